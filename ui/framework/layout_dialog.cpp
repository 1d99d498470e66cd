/*
 * Builds a window from a layout table and serves its controls by number. Create makes each control
 * through MakeControl, places it in pixels, records it and links the tab order, then names the
 * fields for screen readers and ends with OnInitDialog. Later calls look controls up through
 * Control, which throws on an unknown number, so they belong after Create. File drops pass through
 * two callbacks, and the window settles Tab, Enter and Escape itself.
 */
#include "layout_dialog.h"

#include <QApplication>
#include <QGroupBox>
#include <algorithm>
#include <QHeaderView>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QUrl>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <stdexcept>
#include <string>

#include "dialog_units.h"
#include "font.h"
#include "resources.h"
#include "static_text.h"
#include "tab_strip.h"
#include "text.h"

namespace fendrill::ui {

using layout::Kind;

namespace {

// True when at least one of the bits in `style` is set, so a combined mask asks for either style,
// not for both.
bool Has(const layout::Control& c, std::uint32_t style) { return (c.styles & style) != 0; }

// Closed drop-down lists are as tall as an edit field of the same font.
constexpr int kDropDownHeightPx = 20;

// Flat buttons: a one-pixel frame instead of the raised 3-D edge.
constexpr char kFlatButton[] =
    "QPushButton { border: 1px solid #505050; background: palette(button); padding: 0 2px; }"
    "QPushButton:default { border: 2px solid #202020; }"
    "QPushButton:pressed { background: palette(mid); }"
    "QPushButton:focus { border: 1px dashed #000000; background: #e6ecf5; }"
    "QPushButton:default:focus { border: 2px dashed #000000; }"
    "QPushButton:disabled { color: #a0a0a0; border-color: #a0a0a0; }";

}  // namespace

CLayoutDialog::CLayoutDialog(const layout::Layout& layout) : m_layout(layout) {}

QSize CLayoutDialog::LayoutSize() const { return QSize(DuToPxX(m_layout.width), DuToPxY(m_layout.height)); }

// The result is that of OnInitDialog, which runs last so that it can already reach every numbered
// control.
bool CLayoutDialog::Create(QWidget* parent, Qt::WindowFlags flags) {
  setParent(parent, flags);
  setFont(DialogFont());
  setFixedSize(LayoutSize());
  QWidget* previous = nullptr;
  for (const auto& c : m_layout.controls) {
    QWidget* w = MakeControl(c);
    w->setGeometry(DuRectToPx(c.x, c.y, c.width, c.height));
    // The layout's height for a drop-down list covers the opened list, so the closed control gets
    // a fixed height; MakeControl uses the layout's value for the number of visible rows.
    if (c.kind == Kind::DropDownList) w->resize(w->width(), kDropDownHeightPx);
    if (Has(c, layout::kDisabled)) w->setEnabled(false);
    // Unnumbered controls stay out of the map but are still kept in m_controls. If two controls
    // shared a number, the later one would be the one found.
    if (c.id != layout::kStatic) m_byId[c.id] = w;
    m_controls.push_back(w);
    if (w->focusPolicy() & Qt::TabFocus) {
      // Each focusable control is chained to the one before it, so the order of the layout table
      // is the Tab order.
      if (previous) QWidget::setTabOrder(previous, w);
      previous = w;
    }
  }
  NameFieldsByTheirLabels();
  return OnInitDialog();
}

void CLayoutDialog::NameFieldsByTheirLabels() {
  // A field is read with the label in front of it on its row, as a person
  // reads the page.
  for (QWidget* field : m_controls) {
    if (!qobject_cast<QLineEdit*>(field) && !qobject_cast<QComboBox*>(field)) continue;
    const QRect f = field->geometry();
    CStaticText* best = nullptr;
    for (QWidget* w : m_controls) {
      auto* label = qobject_cast<CStaticText*>(w);
      if (!label || label->text().trimmed().isEmpty()) continue;
      const QRect l = label->geometry();
      // Any vertical overlap counts as the same row, so a label and a taller field need not line
      // up exactly.
      const bool sameRow = l.top() <= f.bottom() && l.bottom() >= f.top();
      if (!sameRow || l.right() > f.left()) continue;
      // The label ending furthest right is the nearest one: with labels ending at 60 and 140 and a
      // field starting at 150, the second names the field.
      if (!best || l.right() > best->geometry().right()) best = label;
    }
    if (best) field->setAccessibleName(best->text().trimmed());
  }
}

// Makes the control for one layout entry as a child of this dialog, which owns it from then on.
// Position, size and the disabled state are left to Create.
QWidget* CLayoutDialog::MakeControl(const layout::Control& c) {
  const QString text = Q(c.text);
  switch (c.kind) {
    case Kind::Label: {
      auto* label = new CStaticText(text, this);
      label->setAlignment(Has(c, layout::kCentered)       ? Qt::AlignHCenter
                          : Has(c, layout::kRightAligned) ? Qt::AlignRight
                                                           : Qt::AlignLeft);
      label->setWordWrap(!Has(c, layout::kNoWordWrap) && !Has(c, layout::kSingleLine));
      return label;
    }
    case Kind::Edit: {
      auto* edit = new QLineEdit(this);
      edit->setReadOnly(Has(c, layout::kReadOnly));
      edit->setFrame(Has(c, layout::kStaticEdge | layout::kBorder));
      edit->setAlignment((Has(c, layout::kRightAligned) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
      if (Has(c, layout::kDigitsOnly)) {
        // Restricts typing to the digits 0 to 9; the star lets the field be emptied. The edit
        // field owns the validator.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
      }
      if (edit->isReadOnly()) {
        // Read-only fields sit on the window's colour, as the platform draws them.
        QPalette p = edit->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Window));
        edit->setPalette(p);
      }
      return edit;
    }
    case Kind::PushButton: {
      auto* button = new QPushButton(text, this);
      button->setAutoDefault(false);
      if (Has(c, layout::kFlat)) button->setStyleSheet(kFlatButton);
      if (Has(c, layout::kDefaultButton)) {
        button->setDefault(true);
        // Remembered for Enter in keyPressEvent; with several default buttons in a layout the last
        // one wins.
        m_defaultButton = button;
      }
      return button;
    }
    case Kind::CheckBox: {
      auto* box = new QCheckBox(text, this);
      box->setStyleSheet(QStringLiteral("QCheckBox { spacing: 3px; }"));
      return box;
    }
    case Kind::DropDownList: {
      auto* combo = new QComboBox(this);
      // A narrow list: a slim arrow and little padding, so that its longest
      // item is read whole while the list is closed.
      combo->setStyleSheet(QStringLiteral(
          "QComboBox { padding: 0px 0px 0px 2px; border: 1px solid #7a7a7a; background: palette(base); }"
          "QComboBox::drop-down { width: 11px; border-left: 1px solid #a0a0a0; }"
          "QComboBox::down-arrow { width: 7px; height: 4px; }"));
      combo->setEditable(false);
      for (auto item : c.items) combo->addItem(Q(item));
      // Rows of 14 px in what the closed height leaves: 100 dialog units are 150 px, and (150 -
      // 20) / 14 gives 9. The lower bound keeps one row for heights too small to hold any.
      combo->setMaxVisibleItems(std::max(1, (DuToPxY(c.height) - kDropDownHeightPx) / 14));
      return combo;
    }
    case Kind::GroupBox: {
      auto* group = new QGroupBox(text, this);
      group->setFocusPolicy(Qt::NoFocus);
      return group;
    }
    case Kind::ProgressBar: {
      auto* bar = new QProgressBar(this);
      bar->setTextVisible(false);
      bar->setRange(0, 100);
      bar->setValue(0);
      return bar;
    }
    case Kind::ListView: {
      auto* list = new QTreeWidget(this);
      // The tree serves as a flat table: no expanders, no sorting, whole rows selected.
      list->setRootIsDecorated(false);
      list->setItemsExpandable(false);
      list->setUniformRowHeights(true);
      list->setSortingEnabled(false);
      list->setAllColumnsShowFocus(true);
      list->setSelectionBehavior(QAbstractItemView::SelectRows);
      list->setTextElideMode(Qt::ElideRight);
      list->setWordWrap(false);
      list->header()->setSectionsClickable(!Has(c, layout::kNoSortHeader));
      list->header()->setSectionsMovable(false);
      list->header()->setStretchLastSection(false);
      list->header()->setHighlightSections(false);
      list->setHeaderHidden(!Has(c, layout::kReportView));
      if (!Has(c, layout::kStaticEdge | layout::kBorder)) list->setFrameStyle(QFrame::NoFrame);
      return list;
    }
    case Kind::TabStrip: return new CTabStrip(Has(c, layout::kTabButtons), this);
    case Kind::Picture: {
      auto* picture = new QLabel(this);
      picture->setFrameStyle(Has(c, layout::kSunken) ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame);
      picture->setAlignment(Qt::AlignCenter);
      if (c.image) picture->setPixmap(LoadPicture(c.image));
      picture->setAccessibleName(text);
      return picture;
    }
  }
  // Reached only by a value outside the enumeration; Create then still gets a widget it can place.
  return new QWidget(this);
}

QWidget& CLayoutDialog::Control(int id) const {
  auto it = m_byId.find(id);
  if (it == m_byId.end()) {
    throw std::logic_error(std::string(metaObject()->className()) + ": no control " + std::to_string(id));
  }
  return *it->second;
}

// Does not return: it throws, which is why ItemText can end on this call without a value. An
// unknown number already throws inside Control.
void CLayoutDialog::WrongKind(int id, const char* wanted) const {
  throw std::logic_error(std::string(metaObject()->className()) + ": control " + std::to_string(id) + " is a " +
                         Control(id).metaObject()->className() + ", not a " + wanted);
}

QString CLayoutDialog::ItemText(int id) const {
  QWidget& w = Control(id);
  if (auto* e = qobject_cast<QLineEdit*>(&w)) return e->text();
  if (auto* l = qobject_cast<CStaticText*>(&w)) return l->text();
  // Covers push buttons and check boxes alike.
  if (auto* b = qobject_cast<QAbstractButton*>(&w)) return b->text();
  if (auto* c = qobject_cast<QComboBox*>(&w)) return c->currentText();
  WrongKind(id, "control with a text");
}

void CLayoutDialog::SetItemText(int id, const QString& text) {
  QWidget& w = Control(id);
  if (auto* e = qobject_cast<QLineEdit*>(&w)) {
    e->setText(text);
    // Shows a text longer than the field from its beginning, not its end.
    e->setCursorPosition(0);
  } else if (auto* l = qobject_cast<CStaticText*>(&w)) {
    l->setText(text);
  } else if (auto* b = qobject_cast<QAbstractButton*>(&w)) {
    b->setText(text);
  } else {
    // Drop-down lists end here too: ItemText reads their current item, but it cannot be set by
    // text.
    WrongKind(id, "control with a text");
  }
}

void CLayoutDialog::EnableItem(int id, bool enable) { Control(id).setEnabled(enable); }

bool CLayoutDialog::IsChecked(int id) const { return ControlAs<QCheckBox>(id)->isChecked(); }

void CLayoutDialog::SetChecked(int id, bool checked) { ControlAs<QCheckBox>(id)->setChecked(checked); }

// Call after Create, because only controls that already exist stop taking drops for themselves.
// `accepts` is asked on entering, on each move and once more at the drop, so it should be quick
// and free of side effects; `take` gets the path once, at the drop.
void CLayoutDialog::AcceptFileDrops(std::function<bool(const QString&)> accepts,
                                    std::function<void(const QString&)> take) {
  m_dropAccepts = std::move(accepts);
  m_dropTake = std::move(take);
  setAcceptDrops(true);
  // The page takes a drop wherever it lands, its fields included.
  for (QWidget* w : m_controls) w->setAcceptDrops(false);
}

// Gives a path only for exactly one local URL; two files dragged together or a web address give
// nothing. Whether the path suits the page is for m_dropAccepts to say.
std::optional<QString> CLayoutDialog::DraggedFile(const QMimeData* mime) {
  if (!mime || !mime->hasUrls() || mime->urls().size() != 1) return std::nullopt;
  const QUrl url = mime->urls().constFirst();
  if (!url.isLocalFile()) return std::nullopt;
  return url.toLocalFile();
}

void CLayoutDialog::dragEnterEvent(QDragEnterEvent* event) {
  const auto file = DraggedFile(event->mimeData());
  if (file && m_dropAccepts && isEnabled() && m_dropAccepts(*file)) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void CLayoutDialog::dragMoveEvent(QDragMoveEvent* event) {
  const auto file = DraggedFile(event->mimeData());
  if (file && m_dropAccepts && isEnabled() && m_dropAccepts(*file)) event->acceptProposedAction();
  else event->ignore();
}

void CLayoutDialog::dropEvent(QDropEvent* event) {
  const auto file = DraggedFile(event->mimeData());
  // Asked again because the page may have been disabled, or the answer changed, since the last
  // drag event.
  if (!file || !m_dropAccepts || !isEnabled() || !m_dropAccepts(*file)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  m_dropTake(*file);
}

// Keeps Tab and Shift+Tab circling within a child page instead of leaving it for the window around
// it; a top-level window keeps Qt's own order. Hidden and disabled controls are left out, judged
// afresh at each key press.
bool CLayoutDialog::focusNextPrevChild(bool next) {
  if (isWindow()) return QWidget::focusNextPrevChild(next);
  std::vector<QWidget*> cycle;
  for (QWidget* w : m_controls) {
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this)) cycle.push_back(w);
  }
  if (cycle.empty()) return false;
  const QWidget* focused = QApplication::focusWidget();
  // The focus may sit on an inner widget of a control, so an ancestor of the focused widget counts
  // as the current stop.
  const auto at = std::find_if(cycle.begin(), cycle.end(),
                               [&](QWidget* w) { return w == focused || w->isAncestorOf(focused); });
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(cycle.size());
  // With no current stop, the start value makes Tab land on the first control and Shift+Tab on the
  // last.
  std::ptrdiff_t i = at == cycle.end() ? (next ? -1 : 0) : at - cycle.begin();
  // Adding n before the second remainder keeps the index from going negative: among 3 controls,
  // back from 0 gives -1, then 2; forward from 2 gives 3, then 0.
  i = ((next ? i + 1 : i - 1) % n + n) % n;
  cycle[static_cast<std::size_t>(i)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void CLayoutDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      auto* focused = qobject_cast<QPushButton*>(focusWidget());
      // A focused push button takes Enter ahead of the default one. If the chosen button is
      // disabled or hidden nothing is clicked, yet the key is still consumed.
      QPushButton* target = focused && isAncestorOf(focused) ? focused : m_defaultButton;
      if (target && target->isEnabled() && target->isVisible()) target->click();
      event->accept();
      return;
    }
    case Qt::Key_Escape:
      // Taken without effect, so that Escape in a page does not travel up to a CCaptionWindow,
      // which would close on it.
      event->accept();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

}  // namespace fendrill::ui
