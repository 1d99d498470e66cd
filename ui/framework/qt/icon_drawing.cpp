/*
 * Decodes pictures with QImageReader, from bytes in memory or, for the group box frame, from a Qt
 * resource. The SVG drawing calls share one reader function, which sets the size before rendering
 * and settles the pixel format. No state is kept between calls, and a failed read comes back as a
 * null image for the caller to test.
 */
#include "icon_drawing.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace fendrill::ui {

namespace {

constexpr char kFormat[] = "svg";

QImage Read(const QByteArray& svg, QSize size) {
  QBuffer buffer;
  buffer.setData(svg);
  // The format is known: no other plugin is asked whether it reads it.
  QImageReader reader(&buffer, QByteArray(kFormat));
  reader.setAutoDetectImageFormat(false);
  // DrawPicture passes an invalid QSize(), which leaves the SVG at its own size.
  if (size.isValid()) reader.setScaledSize(size);
  QImage image = reader.read();
  if (image.isNull()) return image;
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

QImage DrawIcon(const QByteArray& svg, int size, int drawnSize) {
  // With size 16 and drawnSize 20 the SVG is rendered at 20 x 20, then smoothed down to 16 x 16.
  if (drawnSize > 0 && size != drawnSize) {
    return Read(svg, QSize(drawnSize, drawnSize))
        .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  return Read(svg, QSize(size, size));
}

QImage DrawPicture(const QByteArray& svg) { return Read(svg, QSize()); }

QSize PictureSize(const QByteArray& svg) {
  QBuffer buffer;
  buffer.setData(svg);
  QImageReader reader(&buffer, QByteArray(kFormat));
  reader.setAutoDetectImageFormat(false);
  return reader.size();
}

QImage DecodeBmp(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer, QByteArrayLiteral("bmp"));
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

QImage ReadGroupBoxFrame() {
  QFile file(QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&file, QByteArrayLiteral("png"));
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

}  // namespace fendrill::ui
