// Pictures made into pixels the one way both the program and the build's
// icon baker make them: SVG through Qt's SVG image reader, so that nothing of
// the SVG module is loaded until a picture is drawn; BMP and PNG by Qt's own
// readers, told the format so that no image plugin is loaded to guess it.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace fendrill::ui {

// Drawn at `size` x `size` pixels; drawn at `drawnSize` and scaled to `size`
// when `drawnSize` is another size (0: drawn at `size`). Premultiplied ARGB.
QImage DrawIcon(const QByteArray& svg, int size, int drawnSize = 0);
// Drawn at its own size; a null image when it is no SVG.
QImage DrawPicture(const QByteArray& svg);
// Its own size, read from the SVG without drawing it.
QSize PictureSize(const QByteArray& svg);
// A BMP file's bytes as a picture; a null image when they are not one.
QImage DecodeBmp(const QByteArray& bytes);
// The frame picture Qt's Fusion style draws group boxes with, from Qt's
// resources; null when it has none.
QImage ReadGroupBoxFrame();

}  // namespace fendrill::ui
