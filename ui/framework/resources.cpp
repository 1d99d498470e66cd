/*
 * Renders SVG resources into transparent images and hands them out as pixmaps. IconPixmap and
 * LoadPicture choose the size for Render, and LoadIcon gathers two results of IconPixmap.
 */
#include "resources.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include "layouts.h"

namespace fendrill::ui {

namespace {

QString SvgPath(int resource) { return QStringLiteral(":/fendrill/icons/%1.svg").arg(resource); }

// The pictures that exist only in their 32-pixel form.
bool Only32(int resource) { return resource == layouts::kAboutIcon; }

QImage Render(int resource, QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QSvgRenderer renderer(SvgPath(resource));
  QPainter painter(&image);
  // No bounds are given, so the drawing fills the whole image.
  renderer.render(&painter);
  return image;
}

}  // namespace

QPixmap IconPixmap(int resource, int size) {
  if (Only32(resource) && size != 32) {
    return QPixmap::fromImage(Render(resource, QSize(32, 32))
                                  .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }
  return QPixmap::fromImage(Render(resource, QSize(size, size)));
}

// The icon holds drawings of 16 and 32 pixels only; other sizes are served from these.
QIcon LoadIcon(int resource) {
  QIcon icon;
  icon.addPixmap(IconPixmap(resource, 16));
  icon.addPixmap(IconPixmap(resource, 32));
  return icon;
}

QPixmap LoadPicture(int resource) {
  QSvgRenderer renderer(SvgPath(resource));
  // The SVG is loaded twice: here for its own size, and in Render to draw it.
  return QPixmap::fromImage(Render(resource, renderer.defaultSize()));
}

QPixmap BuiltInCaptionPicture() { return QPixmap(QStringLiteral(":/fendrill/cap.bmp"), "BMP"); }

}  // namespace fendrill::ui
