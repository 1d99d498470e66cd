// Pictures compiled into the program, by resource number.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace fendrill::ui {

// An icon drawn at `size` pixels. An icon drawn only at one size
// (`drawnSize`, 0 for any) is drawn at that size and scaled.
QPixmap IconPixmap(int resource, int size, int drawnSize = 0);
// The icon, drawn from its SVG at any size asked for.
QIcon LoadIcon(int resource);
// A picture at its own size.
QPixmap LoadPicture(int resource);
// The caption picture used when there is no readable cap.bmp.
QPixmap BuiltInCaptionPicture();

}  // namespace fendrill::ui
