// A tab strip whose tabs each have a 16 x 16 image, drawn as buttons when
// the layout asks for it. Ctrl+Tab and Ctrl+PgDn anywhere in its window go to
// the next tab, Ctrl+Shift+Tab and Ctrl+PgUp to the one before; its focus
// shows on the selected tab.
#pragma once

#include <QPixmap>
#include <QTabBar>
#include <vector>

namespace fendrill::ui {

class CTabStrip : public QTabBar {
  Q_OBJECT
 public:
  explicit CTabStrip(bool buttons, QWidget* parent = nullptr);

  // The image list: 16 x 16 pictures with transparency for a mask.
  void SetImageList(std::vector<QPixmap> images);
  const std::vector<QPixmap>& ImageList() const { return m_images; }
  // Adds a picture to the image list; its index.
  int AddImage(QPixmap image);
  // A tab with its text and the image at `image` in the list.
  int InsertItem(int index, const QString& text, int image);
  int ItemImage(int index) const;
  // The tab `by` places on from the selected one, wrapping round.
  void Step(int by);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<QPixmap> m_images;
  std::vector<int> m_tabImages;
};

}  // namespace fendrill::ui
