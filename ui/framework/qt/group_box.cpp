/*
 * Paints a group box in two steps: the frame from a cached picture, then the remaining parts
 * through the style. Without a picture, or under a style other than Fusion, all painting goes to
 * QGroupBox.
 */
#include "group_box.h"

#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <algorithm>
#include <qdrawutil.h>

#include "baked_icons.h"
#include "icon_drawing.h"
#include "resources.h"

namespace fendrill::ui {

namespace {

// The style's own margins around the frame's picture, and the room above it.
constexpr int kFrameCorner = 6;
constexpr int kFrameTopMargin = 3;

}  // namespace

const QPixmap& GroupBoxFramePicture() {
  // Made on first use and kept, even if null; a QPixmap needs the application object to exist by
  // then.
  static const QPixmap picture = [] {
    QPixmap baked = BakedPixmap(kBakedGroupBoxFrame);
    return baked.isNull() ? QPixmap::fromImage(ReadGroupBoxFrame()) : baked;
  }();
  return picture;
}

CGroupBox::CGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

void CGroupBox::paintEvent(QPaintEvent* event) {
  const QPixmap& picture = GroupBoxFramePicture();
  if (picture.isNull() || !style()->inherits("QFusionStyle")) {
    QGroupBox::paintEvent(event);
    return;
  }
  QStylePainter painter(this);
  QStyleOptionGroupBox option;
  initStyleOption(&option);
  if (option.subControls & QStyle::SC_GroupBoxFrame) {
    // The frame as the style draws it, from the same picture.
    const QRect frame = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, this);
    // The frame starts below the title: with an indicator of 14 and a font height of 16, top is 3
    // + 16 = 19. With neither title nor check box it stays 3.
    int top = kFrameTopMargin;
    if (isCheckable() || !title().isEmpty()) {
      top += std::max(style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, &option, this),
                      option.fontMetrics.height());
    }
    qDrawBorderPixmap(&painter, frame.adjusted(0, top, 0, 0),
                      QMargins(kFrameCorner, kFrameCorner, kFrameCorner, kFrameCorner), picture);
    // Cleared so that the style does not draw the frame a second time below.
    option.subControls &= ~QStyle::SC_GroupBoxFrame;
  }
  painter.drawComplexControl(QStyle::CC_GroupBox, option);
}

}  // namespace fendrill::ui
