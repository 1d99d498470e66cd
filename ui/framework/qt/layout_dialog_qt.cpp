/*
 * Builds the Qt widgets of a dialog from its layout table and carries calls and events between the
 * dialog object and the peer widget that stands for it. Create and CreatePopup go through Build,
 * which makes and places the controls, lets the dialog fill them in OnInitDialog and only then
 * connects their signals. Afterwards the dialog reaches a control by its number through Control or
 * ControlAs, which throw for a number or kind that does not fit. In the other direction, clicks,
 * edits, painting, drops, moves and timers arrive at the peer and are passed to the dialog's On...
 * handlers. The maps and lists in the peer are shared by both halves, so the control accessors
 * work only once Build has filled them.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTimer>
#include <utility>
#include <QUrl>
#include <algorithm>
#include <string>

#include "accessibility.h"
#include "dialog_units.h"
#include "drop_down_list.h"
#include "font.h"
#include "group_box.h"
#include "list_view.h"
#include "qt_dc.h"
#include "qt_peer.h"
#include "resources.h"
#include "static_text.h"
#include "tab_strip.h"
#include "text.h"

namespace fendrill::ui {

using layout::Kind;

namespace {

// True when at least one bit of the mask is set, so a combined mask such as kStaticEdge | kBorder
// asks for either style, not for both.
bool Has(const layout::Control& c, std::uint32_t style) { return (c.styles & style) != 0; }

// Goes by width and height because QRect counts its right and bottom pixels as inside: left 10
// with width 20 gives a right() of 29, not 30.
QRect ToQt(const CRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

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

// The dialog.

CLayoutDialog::CLayoutDialog(const layout::Layout& layout) : m_layout(layout), m_peer(std::make_unique<Peer>(*this)) {}

// Defaulted here rather than in the class, since destroying the peer needs its complete type.
CLayoutDialog::~CLayoutDialog() = default;

// The layout's size is in dialog units; this is the pixel size Build fixes the window to.
CSize CLayoutDialog::LayoutSize() const { return CSize{DuToPxX(m_layout.width), DuToPxY(m_layout.height)}; }

// Climbs the parent links until a dialog has none. A pop-up with an owner therefore answers with
// its owner's top level, and a dialog without a parent with itself.
CLayoutDialog& CLayoutDialog::GetTopLevel() {
  CLayoutDialog* dlg = this;
  while (dlg->m_pParent) dlg = dlg->m_pParent;
  return *dlg;
}

// The parent link is set before Build because Build runs OnInitDialog, which may already ask for
// GetTopLevel. The result is OnInitDialog's answer.
bool CLayoutDialog::Create(CLayoutDialog& parent) {
  m_pParent = &parent;
  return m_peer->Build(&parent.GetPeer(), Qt::Widget);
}

// The owner may be null: the pop-up then has no parent widget and is its own top level.
bool CLayoutDialog::CreatePopup(CLayoutDialog* owner) {
  m_pParent = owner;
  return m_peer->Build(owner ? &owner->GetPeer() : nullptr, Qt::Tool | Qt::FramelessWindowHint);
}

// Build does not enter controls numbered layout::kStatic, so they cannot be found or addressed by
// number.
bool CLayoutDialog::HasControl(int id) const { return m_peer->m_byId.count(id) != 0; }

// Tries each kind that has a text. A drop-down list gives its current item here, though
// SetItemText refuses one. WrongKind never returns, so the last line needs no return value.
std::string CLayoutDialog::GetItemText(int id) const {
  QWidget& w = m_peer->Control(id);
  if (auto* e = qobject_cast<QLineEdit*>(&w)) return ToUtf8(e->text());
  if (auto* l = qobject_cast<CStaticText*>(&w)) return ToUtf8(l->text());
  if (auto* b = qobject_cast<QAbstractButton*>(&w)) return ToUtf8(b->text());
  if (auto* c = qobject_cast<QComboBox*>(&w)) return ToUtf8(c->currentText());
  m_peer->WrongKind(id, "control with a text");
}

// Once Build has connected the controls, a text that differs from the present one in an edit field
// also raises OnChange, just as typing does.
void CLayoutDialog::SetItemText(int id, std::string_view utf8) {
  QWidget& w = m_peer->Control(id);
  const QString text = Q(utf8);
  if (auto* e = qobject_cast<QLineEdit*>(&w)) {
    e->setText(text);
    // Qt leaves the cursor at the end after setText, which would scroll a long text to its tail;
    // this shows its beginning.
    e->setCursorPosition(0);
  } else if (auto* l = qobject_cast<CStaticText*>(&w)) {
    l->setText(text);
  } else if (auto* b = qobject_cast<QAbstractButton*>(&w)) {
    b->setText(text);
  } else {
    m_peer->WrongKind(id, "control with a text");
  }
}

void CLayoutDialog::EnableItem(int id, bool enable) { m_peer->Control(id).setEnabled(enable); }
bool CLayoutDialog::IsItemEnabled(int id) const { return m_peer->Control(id).isEnabled(); }
void CLayoutDialog::GotoDlgCtrl(int id) { m_peer->Control(id).setFocus(); }
bool CLayoutDialog::IsChecked(int id) const { return m_peer->ControlAs<QCheckBox>(id)->isChecked(); }
void CLayoutDialog::SetChecked(int id, bool checked) { m_peer->ControlAs<QCheckBox>(id)->setChecked(checked); }

// The answer is -1 when nothing is selected, as Qt reports it for both kinds.
int CLayoutDialog::GetCurSel(int id) const {
  QWidget& w = m_peer->Control(id);
  if (auto* c = qobject_cast<QComboBox*>(&w)) return c->currentIndex();
  if (auto* t = qobject_cast<QTabBar*>(&w)) return t->currentIndex();
  m_peer->WrongKind(id, "list or tab strip");
}

// After Build, a call that really changes the selection comes back as OnChange(id), so a handler
// that sets the same control must expect to be entered again.
void CLayoutDialog::SetCurSel(int id, int index) {
  QWidget& w = m_peer->Control(id);
  if (auto* c = qobject_cast<QComboBox*>(&w)) c->setCurrentIndex(index);
  else if (auto* t = qobject_cast<QTabBar*>(&w)) t->setCurrentIndex(index);
  else m_peer->WrongKind(id, "list or tab strip");
}

void CLayoutDialog::InsertTab(int id, int index, std::string_view text, int iconResource, int drawnSize) {
  CTabStrip* strip = m_peer->ControlAs<CTabStrip>(id);
  // The picture goes into the strip's image list first, because InsertItem takes its position in
  // that list. The 16 pixels match the icon size the strip sets for itself.
  const int image = strip->AddImage(IconPixmap(iconResource, 16, drawnSize));
  strip->InsertItem(index, Q(text), image);
}

void CLayoutDialog::SetProgressRange(int id, int upper) {
  auto* bar = m_peer->ControlAs<QProgressBar>(id);
  // An upper bound of 0 makes Qt show a busy indicator instead of a share done.
  bar->setRange(0, upper);
}

// With a non-empty range Qt ignores a value outside it, so set the range before the position.
void CLayoutDialog::SetProgressPos(int id, int pos) { m_peer->ControlAs<QProgressBar>(id)->setValue(pos); }

int CLayoutDialog::GetProgressUpper(int id) const { return m_peer->ControlAs<QProgressBar>(id)->maximum(); }

void CLayoutDialog::InsertColumn(int id, int column, std::string_view heading, int width) {
  m_peer->ControlAs<CListView>(id)->InsertColumn(column, Q(heading), width);
}

void CLayoutDialog::InsertRow(int id, int row, const std::vector<std::string>& cells) {
  QStringList texts;
  for (const std::string& cell : cells) texts << Q(cell);
  m_peer->ControlAs<CListView>(id)->InsertRow(row, texts);
}

void CLayoutDialog::EnableRowCopy(int id, std::string_view menuText) {
  m_peer->ControlAs<CListView>(id)->EnableCopy(Q(menuText));
}

void CLayoutDialog::SetAccessibleName(int id, std::string_view name) { m_peer->Control(id).setAccessibleName(Q(name)); }

void CLayoutDialog::ShowWindow(bool show) { m_peer->setVisible(show); }
bool CLayoutDialog::IsWindowVisible() const { return m_peer->isVisible(); }
void CLayoutDialog::EnableWindow(bool enable) { m_peer->setEnabled(enable); }
bool CLayoutDialog::IsWindowEnabled() const { return m_peer->isEnabled(); }
void CLayoutDialog::SetWindowText(std::string_view text) { m_peer->setWindowTitle(Q(text)); }
// Before the first paint only the number is kept, a later call replacing an earlier one;
// paintEvent then schedules the loading.
void CLayoutDialog::SetIcon(int resource) {
  if (m_peer->m_bPainted) m_peer->setWindowIcon(LoadIcon(resource));
  else m_peer->m_pendingIcon = resource;
}
void CLayoutDialog::SetAccessibleDescription(std::string_view text) { m_peer->setAccessibleDescription(Q(text)); }

// The rectangle is taken as window pixels, not as dialog units like those in the layout.
void CLayoutDialog::AddAccessibleZone(const CRect& rect, std::string_view name) {
  auto* zone = new CCaptionZone(m_peer.get());
  zone->setGeometry(ToQt(rect));
  zone->setAccessibleName(Q(name));
  m_peer->m_zones.push_back(zone);
}

void CLayoutDialog::MoveWindow(CPoint topLeft) { m_peer->move(topLeft.x, topLeft.y); }
// Fixing the size also keeps the user from resizing the window.
void CLayoutDialog::SetWindowSize(CSize size) { m_peer->setFixedSize(size.cx, size.cy); }
CSize CLayoutDialog::GetWindowSize() const { return CSize{m_peer->width(), m_peer->height()}; }

// Uses the owner's screen, else the primary one, and the area left free by panels. In an area of
// 1920 x 1040 at the origin the centre is (959, 519), so a window of 400 x 300 goes to (759, 369).
// Without a screen the window stays where it is.
void CLayoutDialog::CenterOnScreen() {
  QWidget* owner = m_peer->parentWidget();
  QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen) m_peer->move(screen->availableGeometry().center() - QPoint(m_peer->width() / 2, m_peer->height() / 2));
}

void CLayoutDialog::BringToTop() { m_peer->raise(); }
void CLayoutDialog::Invalidate() { m_peer->update(); }
// Paints at once, while Invalidate only asks for a paint that the event loop delivers later,
// merged with others.
void CLayoutDialog::UpdateWindow() { m_peer->repaint(); }
void CLayoutDialog::SetRedraw(bool redraw) { m_peer->setUpdatesEnabled(redraw); }

void CLayoutDialog::AcceptFileDrops() {
  m_peer->setAcceptDrops(true);
  // The page takes a drop wherever it lands, its fields included.
  for (QWidget* w : m_peer->m_controls) w->setAcceptDrops(false);
}

// Runs f from the event loop, never inside this call. The peer is the timer's context, so a call
// still waiting when the peer is destroyed is dropped.
void CLayoutDialog::PostCall(std::function<void()> f) { QTimer::singleShot(0, m_peer.get(), std::move(f)); }

// Stopping a timer of the same number first makes a second call restart it, and keeps at most one
// map entry for each dialog number, which KillTimer relies on.
void CLayoutDialog::SetTimer(int id, int ms) {
  KillTimer(id);
  m_peer->m_timers[m_peer->startTimer(ms)] = id;
}

// The map is keyed by Qt's timer id, so the dialog's number has to be searched for. Erasing
// invalidates the iterator, hence the immediate return; an unknown number does nothing.
void CLayoutDialog::KillTimer(int id) {
  for (auto it = m_peer->m_timers.begin(); it != m_peer->m_timers.end(); ++it) {
    if (it->second == id) {
      m_peer->killTimer(it->first);
      m_peer->m_timers.erase(it);
      return;
    }
  }
}

void CLayoutDialog::Close() { m_peer->close(); }

// The widget behind it.

CLayoutDialog::Peer::Peer(CLayoutDialog& owner) : m_owner(owner) {}

// The order matters: the font is set before the controls exist so that they inherit it and labels
// are measured with it, and names and tab order are settled before the dialog's own code runs.
// Returns what OnInitDialog returned.
bool CLayoutDialog::Peer::Build(QWidget* parent, Qt::WindowFlags flags) {
  InstallAccessibleInterfaces();
  setParent(parent, flags);
  setFont(DialogFont());
  const CSize size = m_owner.LayoutSize();
  setFixedSize(size.cx, size.cy);
  QWidget* previous = nullptr;
  for (const auto& c : m_owner.m_layout.controls) {
    QWidget* w = MakeControl(c);
    w->setGeometry(ToQt(DuRectToPx(c.x, c.y, c.width, c.height)));
    // The layout's height for a drop-down list takes in its opened list, from which MakeControl
    // works out the visible rows; the closed field gets the fixed height.
    if (c.kind == Kind::DropDownList) w->resize(w->width(), kDropDownHeightPx);
    // Has to follow setGeometry, since the height needed depends on the width at which the text
    // wraps.
    if (auto* label = qobject_cast<CStaticText*>(w)) label->FitTextHeight();
    if (Has(c, layout::kDisabled)) w->setEnabled(false);
    // If two controls share a number, the later one is the one found by it; both still stand in
    // m_controls.
    if (c.id != layout::kStatic) m_byId[c.id] = w;
    m_controls.push_back(w);
    // Chains each control that takes Tab to the one before it, so the keyboard order is the order
    // of the layout.
    if (w->focusPolicy() & Qt::TabFocus) {
      if (previous) QWidget::setTabOrder(previous, w);
      previous = w;
    }
  }
  // Needs every control in place, as it compares positions, and comes before OnInitDialog so that
  // a name set there with SetAccessibleName is kept.
  NameFieldsByTheirLabels();
  // A page or pop-up is hidden until it is shown.
  if (parent) hide();
  // Runs before the signals are connected, so filling in the controls does not raise OnCommand or
  // OnChange.
  const bool ok = m_owner.OnInitDialog();
  ConnectControls();
  return ok;
}

// Check boxes are reached by the button branch and so report OnCommand, not OnChange. Labels, list
// views and progress bars get no connection here.
void CLayoutDialog::Peer::ConnectControls() {
  for (const auto& [id, w] : m_byId) {
    const int n = id;
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      connect(button, &QAbstractButton::clicked, this, [this, n] { m_owner.OnCommand(n); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      connect(edit, &QLineEdit::textChanged, this, [this, n] { m_owner.OnChange(n); });
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      connect(combo, &QComboBox::currentIndexChanged, this, [this, n] { m_owner.OnChange(n); });
    } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
      connect(tabs, &QTabBar::currentChanged, this, [this, n] { m_owner.OnChange(n); });
    }
  }
}

void CLayoutDialog::Peer::NameFieldsByTheirLabels() {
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
      // Overlapping by a single pixel row is enough, so a label set slightly higher or lower than
      // its field still counts.
      const bool sameRow = l.top() <= f.bottom() && l.bottom() >= f.top();
      if (!sameRow || l.right() > f.left()) continue;
      // The nearest label wins: for a field starting at 100, a label ending at 95 beats one ending
      // at 40. On a tie the first in the layout stays.
      if (!best || l.right() > best->geometry().right()) best = label;
    }
    if (best) field->setAccessibleName(best->text().trimmed());
  }
}

// Makes the widget as a child of the peer and sets what depends on its kind; Build does the
// placing, disabling and registering common to all.
QWidget* CLayoutDialog::Peer::MakeControl(const layout::Control& c) {
  const QString text = Q(c.text);
  switch (c.kind) {
    case Kind::Label: {
      auto* label = new CStaticText(text, this);
      // Centring wins when a label carries both alignment styles.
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
        // Filters what the user types or pastes; text set from code with setText is not checked by
        // Qt. The pattern also lets the field be empty.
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
        // The peer is a plain QWidget, not a QDialog, so this gives the button only its look;
        // keyPressEvent presses it through m_defaultButton.
        button->setDefault(true);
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
      auto* combo = new CDropDownList(this);
      for (auto item : c.items) combo->addItem(Q(item));
      // Turns the height left below the closed field into a number of rows: 90 pixels give (90 -
      // 20) / 14 = 5, and 30 pixels give 0, raised to 1 so that at least one item shows.
      combo->setMaxVisibleItems(std::max(1, (DuToPxY(c.height) - kDropDownHeightPx) / 14));
      return combo;
    }
    case Kind::GroupBox: {
      auto* group = new CGroupBox(text, this);
      // Keeps the frame out of the tab order, which Build makes from the focus policy.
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
      auto* list = new CListView(this);
      list->header()->setSectionsClickable(!Has(c, layout::kNoSortHeader));
      list->setHeaderHidden(!Has(c, layout::kReportView));
      if (!Has(c, layout::kStaticEdge | layout::kBorder)) list->setFrameStyle(QFrame::NoFrame);
      return list;
    }
    // The strip attaches its page-switching shortcuts to the parent it is given, so they work
    // throughout the window that holds this peer.
    case Kind::TabStrip: return new CTabStrip(Has(c, layout::kTabButtons), this);
    case Kind::Picture: {
      auto* picture = c.image ? NewPictureLabel(c.image, this) : new QLabel(this);
      picture->setFrameStyle(Has(c, layout::kSunken) ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame);
      picture->setAlignment(Qt::AlignCenter);
      // The layout's text is not drawn for a picture; it serves as the name that assistive tools
      // read.
      picture->setAccessibleName(text);
      return picture;
    }
  }
  // A kind the switch does not handle still yields a widget, since Build uses the result without a
  // null check.
  return new QWidget(this);
}

QWidget& CLayoutDialog::Peer::Control(int id) const {
  auto it = m_byId.find(id);
  if (it == m_byId.end())
    throw std::logic_error(std::string(typeid(m_owner).name()) + ": no control " + std::to_string(id));
  return *it->second;
}

// Looks the control up again to name its real class, so an unknown number ends in Control's own
// exception instead.
void CLayoutDialog::Peer::WrongKind(int id, const char* wanted) const {
  throw std::logic_error(std::string(typeid(m_owner).name()) + ": control " + std::to_string(id) + " is a " +
                         Control(id).metaObject()->className() + ", not a " + wanted);
}

// Gives nothing for two or more files, for a web address or for a drag without URLs.
std::optional<QString> CLayoutDialog::Peer::DraggedFile(const QMimeData* mime) {
  if (!mime || !mime->hasUrls() || mime->urls().size() != 1) return std::nullopt;
  const QUrl url = mime->urls().constFirst();
  if (!url.isLocalFile()) return std::nullopt;
  return url.toLocalFile();
}

// Starts with the widget itself and climbs, so with nested pages the innermost dialog is found.
// Peer declares no Q_OBJECT, hence dynamic_cast rather than qobject_cast.
CLayoutDialog* CLayoutDialog::Peer::DialogOf(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* peer = dynamic_cast<Peer*>(w)) return &peer->m_owner;
  }
  return nullptr;
}

void CLayoutDialog::Peer::paintEvent(QPaintEvent*) {
  {
    // The inner block ends the painter before the first-frame bookkeeping below.
    QPainter painter(this);
    CQtDC dc(painter, *this);
    m_owner.OnPaint(dc);
  }
  if (!m_bPainted) {
    m_bPainted = true;
    // After this frame reaches the screen, not before it.
    if (m_pendingIcon) {
      QTimer::singleShot(0, this, [this] {
        if (m_pendingIcon) setWindowIcon(LoadIcon(*std::exchange(m_pendingIcon, std::nullopt)));
      });
    }
  }
}

namespace {

// A dropped file is only read: it is taken as a copy whatever the source
// proposes, so that no source deletes the user's file after a "move".
bool AcceptAsCopy(QDropEvent* event) {
  if (!(event->possibleActions() & Qt::CopyAction)) return false;
  // The action is set before a plain accept(); acceptProposedAction() would put the source's
  // proposal back.
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

}  // namespace

void CLayoutDialog::Peer::dragEnterEvent(QDragEnterEvent* event) {
  const auto file = DraggedFile(event->mimeData());
  // The order of the tests counts: the dialog is asked only about a single local file while the
  // peer is enabled, and AcceptAsCopy comes last because it already accepts the event.
  if (!file || !isEnabled() || !m_owner.OnCanDropFile(ToUtf8(*file)) || !AcceptAsCopy(event)) event->ignore();
}

void CLayoutDialog::Peer::dragMoveEvent(QDragMoveEvent* event) {
  const auto file = DraggedFile(event->mimeData());
  // Asked again on each move, so a change in the dialog's answer during the drag takes effect.
  if (!file || !isEnabled() || !m_owner.OnCanDropFile(ToUtf8(*file)) || !AcceptAsCopy(event)) event->ignore();
}

void CLayoutDialog::Peer::dropEvent(QDropEvent* event) {
  const auto file = DraggedFile(event->mimeData());
  // Tested once more, as the dialog's state may have changed since the last move; OnDropFile runs
  // only after the drop is settled as a copy.
  if (!file || !isEnabled() || !m_owner.OnCanDropFile(ToUtf8(*file)) || !AcceptAsCopy(event)) {
    event->ignore();
    return;
  }
  m_owner.OnDropFile(ToUtf8(*file));
}

// Windows keep Qt's own order; a page instead gathers its enabled, visible tab stops and wraps
// within them.
bool CLayoutDialog::Peer::focusNextPrevChild(bool next) {
  if (isWindow()) return QWidget::focusNextPrevChild(next);
  std::vector<QWidget*> cycle;
  for (QWidget* w : m_controls) {
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this)) cycle.push_back(w);
  }
  if (cycle.empty()) return false;
  const QWidget* focused = QApplication::focusWidget();
  // The focus may lie on a child inside a control, so an ancestor of the focused widget counts as
  // the current stop.
  const auto at =
      std::find_if(cycle.begin(), cycle.end(), [&](QWidget* w) { return w == focused || w->isAncestorOf(focused); });
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(cycle.size());
  std::ptrdiff_t i = at == cycle.end() ? (next ? -1 : 0) : at - cycle.begin();
  // Adding n before the second remainder keeps the index from going negative. With three stops,
  // forward from 2 gives 0 and back from 0 gives -1, then 2. With no stop focused, the start
  // values of -1 and 0 lead to the first and the last.
  i = ((next ? i + 1 : i - 1) % n + n) % n;
  cycle[static_cast<std::size_t>(i)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

// A page accepts Enter and Escape even when it does nothing with them; passed on, they would reach
// the parent and could close the caption window.
void CLayoutDialog::Peer::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (m_bCaptionWindow) {
    // Escape and Enter that no page took end the run.
    if (enter || event->key() == Qt::Key_Escape) {
      event->accept();
      close();
      return;
    }
    QWidget::keyPressEvent(event);
    return;
  }
  // Enter presses the button that has the focus, else the default button
  // when it is enabled; Escape does nothing inside a page.
  if (enter) {
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    // A focused button takes precedence even when disabled, in which case nothing is pressed and
    // the default button is not tried.
    QPushButton* target = focused && isAncestorOf(focused) ? focused : m_defaultButton;
    if (target && target->isEnabled() && target->isVisible()) target->click();
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CLayoutDialog::Peer::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // The border is a window of its own and does not move with this one, so it is placed anew before
  // the dialog hears of the move.
  PlaceBorder();
  m_owner.OnMove();
}

// Translates Qt's timer id into the dialog's number; timers not started through SetTimer go to the
// base class.
void CLayoutDialog::Peer::timerEvent(QTimerEvent* event) {
  auto it = m_timers.find(event->timerId());
  if (it == m_timers.end()) {
    QWidget::timerEvent(event);
    return;
  }
  m_owner.OnTimer(it->second);
}

}  // namespace fendrill::ui
