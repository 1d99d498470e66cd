// Pictures compiled into the program, by resource number.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace fendrill::ui {

// An icon drawn at `size` pixels. Icons drawn only at 32 pixels are drawn at
// 32 and shrunk.
QPixmap IconPixmap(int resource, int size);
// The icon, drawn from its SVG at any size asked for.
QIcon LoadIcon(int resource);
// A picture at its own size.
QPixmap LoadPicture(int resource);
// The caption picture used when there is no readable cap.bmp.
QPixmap BuiltInCaptionPicture();

}  // namespace fendrill::ui
