/*
 * Turns resource numbers and names into pixmaps, icons and labels. Icons and the caption picture
 * are looked up first among the pixels baked into the program, and only on a miss is the resource
 * file read and drawn or decoded. LoadIcon wraps an engine that goes through IconPixmap for each
 * request, while a picture label waits for its first show before it draws.
 */
#include "resources.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <QPainter>

#include "baked_icons.h"
#include "icon_drawing.h"

namespace fendrill::ui {

namespace {

// A number whose SVG cannot be opened gives an empty array, which the callers pass on to the
// drawing functions as it is.
QByteArray Svg(int resource) {
  QFile file(QStringLiteral(":/fendrill/icons/%1.svg").arg(resource));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Drawn when the program was built, if it was drawn at that size then.
const CBakedIcon* Baked(int resource, int size, int drawnSize) {
  // The table is searched for 0 when the drawn size is the size itself: 32 drawn at 32 is sought
  // as 0, but 16 drawn at 32 is sought as 32.
  const int drawn = drawnSize == size ? 0 : drawnSize;
  for (const CBakedIcon& icon : BakedIcons()) {
    if (icon.resource == resource && icon.size == size && icon.drawnSize == drawn) return &icon;
  }
  return nullptr;
}

}  // namespace

QPixmap IconPixmap(int resource, int size, int drawnSize) {
  if (const CBakedIcon* baked = Baked(resource, size, drawnSize)) {
    // The QImage only borrows the baked pixels: four bytes each, with no padding between rows.
    const QImage pixels(reinterpret_cast<const uchar*>(baked->pixels), size, size,
                        static_cast<qsizetype>(size) * 4, QImage::Format_ARGB32_Premultiplied);
    return QPixmap::fromImage(pixels);
  }
  return QPixmap::fromImage(DrawIcon(Svg(resource), size, drawnSize));
}

namespace {

// Draws the icon afresh at whatever size is asked: the tab strip's 16 px, a
// taskbar's 48 or a switcher's 128 are all drawn from the SVG (or were, when
// the program was built).
class CSvgIconEngine : public QIconEngine {
 public:
  explicit CSvgIconEngine(int resource) : m_resource(resource) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    // The drawing is square and fits the shorter side: 48 x 20 gives 20. An empty size gives 1, so
    // IconPixmap is never asked for zero or less.
    const int side = std::max(1, std::min(size.width(), size.height()));
    QPixmap drawn = IconPixmap(m_resource, side);
    if (mode == QIcon::Disabled || mode == QIcon::Selected) {
      QStyleOption option;
      drawn = QApplication::style()->generatedIconPixmap(mode, drawn, &option);
    }
    return drawn;
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    return {QSize(16, 16), QSize(24, 24),   QSize(32, 32),  QSize(48, 48),
            QSize(64, 64), QSize(128, 128), QSize(256, 256)};
  }
  QIconEngine* clone() const override { return new CSvgIconEngine(m_resource); }
  QString key() const override { return QStringLiteral("fendrill-svg"); }

 private:
  int m_resource;
};

}  // namespace

QIcon LoadIcon(int resource) { return QIcon(new CSvgIconEngine(resource)); }

QPixmap LoadPicture(int resource) { return QPixmap::fromImage(DrawPicture(Svg(resource))); }

namespace {

class CPictureLabel : public QLabel {
 public:
  CPictureLabel(int resource, QWidget* parent) : QLabel(parent), m_resource(resource) {
    QPixmap blank(PictureSize(Svg(resource)));
    blank.fill(Qt::transparent);
    setPixmap(blank);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    // Set once and never cleared, so hiding the label and showing it again keeps the first
    // drawing.
    if (!m_drawn) {
      m_drawn = true;
      setPixmap(LoadPicture(m_resource));
    }
    QLabel::showEvent(event);
  }

 private:
  int m_resource;
  bool m_drawn = false;
};

}  // namespace

QLabel* NewPictureLabel(int resource, QWidget* parent) { return new CPictureLabel(resource, parent); }

QPixmap BakedPixmap(const char* name) {
  const CBakedPicture* baked = BakedPicture(name);
  if (!baked) return {};
  // The format is stored as a number and cast back. Rows are taken as width * 4 bytes, so the
  // entry must use a format of four bytes a pixel.
  const QImage pixels(reinterpret_cast<const uchar*>(baked->pixels), baked->width, baked->height,
                      static_cast<qsizetype>(baked->width) * 4, static_cast<QImage::Format>(baked->format));
  return QPixmap::fromImage(pixels);
}

QPixmap BuiltInCaptionPicture() {
  // A null pixmap means nothing was baked under that name, and the bitmap file is decoded instead.
  if (QPixmap baked = BakedPixmap(kBakedCaption); !baked.isNull()) return baked;
  QFile file(QStringLiteral(":/fendrill/cap.bmp"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QPixmap::fromImage(DecodeBmp(file.readAll()));
}

}  // namespace fendrill::ui
