// A group box that looks the style's own, drawn without the image plugins:
// the style reads its frame from a PNG file by name, and reading a picture by
// its name loads every image plugin to ask whether one knows the format
// better, which costs the window's first frame several libraries.
#pragma once

#include <QGroupBox>
#include <QPixmap>

namespace fendrill::ui {

class CGroupBox : public QGroupBox {
  Q_OBJECT
 public:
  explicit CGroupBox(const QString& title, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The frame picture the style draws group boxes with, as decoded when the
// program was built (or read by Qt's own PNG reader alone); null when the
// style has none.
const QPixmap& GroupBoxFramePicture();

}  // namespace fendrill::ui
