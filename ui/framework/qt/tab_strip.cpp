#include "tab_strip.h"

namespace fendrill::ui {

namespace {

// Raised buttons; the selected one is pressed in.
constexpr char kButtonTabs[] =
    "QTabBar::tab {"
    "  background: palette(button); color: palette(button-text);"
    "  border: 1px solid; border-color: #ffffff #404040 #404040 #ffffff;"
    "  padding: 1px 5px 1px 4px; margin-right: 2px; min-height: 19px; }"
    "QTabBar::tab:selected {"
    "  background: #d8d8d8; border-color: #404040 #ffffff #ffffff #404040; }"
    "QTabBar::tab:!selected:hover { background: #ececec; }";

}  // namespace

CTabStrip::CTabStrip(bool buttons, QWidget* parent) : QTabBar(parent) {
  setIconSize(QSize(16, 16));
  setDrawBase(false);
  setExpanding(false);
  setUsesScrollButtons(false);
  setElideMode(Qt::ElideNone);
  if (buttons) setStyleSheet(kButtonTabs);
}

void CTabStrip::SetImageList(std::vector<QPixmap> images) { m_images = std::move(images); }

int CTabStrip::AddImage(QPixmap image) {
  m_images.push_back(std::move(image));
  return static_cast<int>(m_images.size()) - 1;
}

int CTabStrip::InsertItem(int index, const QString& text, int image) {
  QIcon icon;
  if (image >= 0 && image < static_cast<int>(m_images.size())) icon = QIcon(m_images[static_cast<std::size_t>(image)]);
  const int at = insertTab(index, icon, text);
  m_tabImages.insert(m_tabImages.begin() + at, image);
  return at;
}

int CTabStrip::ItemImage(int index) const {
  return index >= 0 && index < static_cast<int>(m_tabImages.size()) ? m_tabImages[static_cast<std::size_t>(index)] : -1;
}

}  // namespace fendrill::ui
