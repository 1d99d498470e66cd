#include "tab_strip.h"

#include <QKeySequence>
#include <QPainter>
#include <QShortcut>
#include <QPen>

namespace fendrill::ui {

namespace {

// Raised buttons; the selected one is pressed in. Every colour is the
// palette's, so that a dark palette keeps its light text on a dark button.
constexpr char kButtonTabs[] =
    "QTabBar::tab {"
    "  background: palette(button); color: palette(button-text);"
    "  border: 1px solid; border-color: palette(light) palette(shadow) palette(shadow) palette(light);"
    "  padding: 1px 5px 1px 4px; margin-right: 2px; min-height: 19px; }"
    "QTabBar::tab:selected {"
    "  background: palette(midlight); border-color: palette(shadow) palette(light) palette(light) palette(shadow); }"
    "QTabBar::tab:!selected:hover { background: palette(light); }";

// The keys of a tab control: the next page and the one before, wrapping round.
const QKeySequence kNextKeys[] = {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)};
const QKeySequence kPreviousKeys[] = {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                      QKeySequence(Qt::CTRL | Qt::Key_PageUp)};

}  // namespace

CTabStrip::CTabStrip(bool buttons, QWidget* parent) : QTabBar(parent) {
  setIconSize(QSize(16, 16));
  setDrawBase(false);
  setExpanding(false);
  setUsesScrollButtons(false);
  setElideMode(Qt::ElideNone);
  if (buttons) setStyleSheet(kButtonTabs);
  // Anywhere in the window the strip lies in, its pages included.
  QWidget* window = parent ? parent : this;
  for (const QKeySequence& keys : kNextKeys) {
    auto* shortcut = new QShortcut(keys, window, [this] { Step(+1); });
    shortcut->setContext(Qt::WindowShortcut);
  }
  for (const QKeySequence& keys : kPreviousKeys) {
    auto* shortcut = new QShortcut(keys, window, [this] { Step(-1); });
    shortcut->setContext(Qt::WindowShortcut);
  }
}

void CTabStrip::Step(int by) {
  if (!isEnabled() || !isVisible() || count() == 0) return;
  QWidget* focused = window()->focusWidget();
  setCurrentIndex(((currentIndex() + by) % count() + count()) % count());
  // The focus was on the page that went: the strip takes it.
  if (!focused || !focused->isVisible()) setFocus(Qt::TabFocusReason);
}

void CTabStrip::paintEvent(QPaintEvent* event) {
  QTabBar::paintEvent(event);
  if (!hasFocus() || currentIndex() < 0) return;
  // The strip's focus, on its selected tab: a dotted frame inside its edge.
  QPainter painter(this);
  const QRect focus = tabRect(currentIndex()).adjusted(3, 3, -5, -3);
  painter.setPen(QPen(palette().color(QPalette::ButtonText), 1, Qt::DotLine));
  painter.drawRect(focus);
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
