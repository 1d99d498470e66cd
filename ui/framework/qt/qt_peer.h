// The Qt side of a CLayoutDialog: the widget that stands for the dialog, its
// controls by number, and what it hands back to the dialog's handlers. Only
// the window layer's Qt back end and the tests include this.
#pragma once

#include <QEventLoop>
#include <QMimeData>
#include <QPixmap>
#include <QPoint>
#include <QPushButton>
#include <QWidget>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "dc.h"
#include "layout_dialog.h"

namespace fendrill::ui {

struct CBitmap::Impl {
  QPixmap pixmap;
};

struct CLayoutDialog::Peer : QWidget {
  explicit Peer(CLayoutDialog& owner);

  // Makes the controls from the layout, then runs OnInitDialog and connects
  // the controls to the dialog's handlers.
  bool Build(QWidget* parent, Qt::WindowFlags flags);

  // The control of that number; a number the layout does not hold is a
  // fault in the program: it throws.
  QWidget& Control(int id) const;
  template <typename T>
  T* ControlAs(int id) const {
    T* control = qobject_cast<T*>(&Control(id));
    if (!control) WrongKind(id, T::staticMetaObject.className());
    return control;
  }
  [[noreturn]] void WrongKind(int id, const char* wanted) const;
  // The one local file a drag carries, or nothing.
  static std::optional<QString> DraggedFile(const QMimeData* mime);
  // The dialog a widget lies in, or nullptr for one of no dialog's.
  static CLayoutDialog* DialogOf(QWidget* widget);

  CLayoutDialog& m_owner;
  std::map<int, QWidget*> m_byId;
  // The controls in keyboard order, as the layout lists them.
  std::vector<QWidget*> m_controls;
  std::vector<QWidget*> m_zones;
  QPushButton* m_defaultButton = nullptr;
  bool m_bCaptionWindow = false;
  QEventLoop* m_loop = nullptr;
  // The thin border drawn one pixel outside a caption window, as a framed
  // pop-up has it: a window of its own, a one-pixel ring that takes no input.
  QWidget* m_border = nullptr;
  bool m_bManualMove = false;
  QPoint m_grabOffset;
  std::map<int, int> m_timers;  // Qt's timer id -> the dialog's
  // A window's icon waits for its first frame: on X it is handed to the
  // server whole, at every size, as the window is mapped.
  std::optional<int> m_pendingIcon;
  bool m_bPainted = false;

  void PlaceBorder();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // A page is a keyboard cycle of its own: Tab from its last control goes
  // back to its first, in the layout's order.
  bool focusNextPrevChild(bool next) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  QWidget* MakeControl(const layout::Control& c);
  void ConnectControls();
  void NameFieldsByTheirLabels();
};

// For tests: the widgets behind a dialog.
inline QWidget* QtWindow(const CLayoutDialog& dlg) { return &dlg.GetPeer(); }
inline QWidget& QtControl(const CLayoutDialog& dlg, int id) { return dlg.GetPeer().Control(id); }
template <typename T>
T* QtControlAs(const CLayoutDialog& dlg, int id) {
  return dlg.GetPeer().ControlAs<T>(id);
}
inline const std::vector<QWidget*>& QtControls(const CLayoutDialog& dlg) { return dlg.GetPeer().m_controls; }
inline const QPixmap& QtPixmap(const CBitmap& bitmap) { return bitmap.Native().pixmap; }

}  // namespace fendrill::ui
