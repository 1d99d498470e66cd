// Pictures compiled into the program, by resource number.
#pragma once

#include <QIcon>
#include <QLabel>
#include <QPixmap>

#include "icon_drawing.h"

namespace fendrill::ui {

// An icon drawn at `size` pixels. An icon drawn only at one size
// (`drawnSize`, 0 for any) is drawn at that size and scaled.
QPixmap IconPixmap(int resource, int size, int drawnSize = 0);
// The icon, drawn from its SVG at any size asked for.
QIcon LoadIcon(int resource);
// A picture at its own size.
QPixmap LoadPicture(int resource);
// A label that shows the picture: at its own size from the start, drawn
// only when the label is first shown, so that a page no one has opened yet
// costs the window's start nothing (the logo's text needs two more fonts).
QLabel* NewPictureLabel(int resource, QWidget* parent);
// A picture decoded when the program was built, by its name (baked_icons.h);
// null when there is none.
QPixmap BakedPixmap(const char* name);
// The caption picture used when there is no readable cap.bmp.
QPixmap BuiltInCaptionPicture();

}  // namespace fendrill::ui
