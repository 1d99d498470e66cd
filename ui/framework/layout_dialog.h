// A window built from a declarative layout: its controls are made, placed in
// pixels from dialog units, styled and ordered for the keyboard as the layout
// says, and found afterwards by their numbers.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMimeData>
#include <QWidget>
#include <optional>
#include <functional>
#include <map>
#include <vector>

#include "layout.h"
#include "static_text.h"

namespace fendrill::ui {

class CLayoutDialog : public QWidget {
  Q_OBJECT
 public:
  explicit CLayoutDialog(const layout::Layout& layout);

  // Makes the window and its controls, then runs OnInitDialog. Without a
  // parent the window is a top-level one with the given flags.
  bool Create(QWidget* parent, Qt::WindowFlags flags = Qt::Widget);

  // The layout's size in pixels.
  QSize LayoutSize() const;

  bool HasControl(int id) const { return m_byId.count(id) != 0; }
  // The control of that number. A number the layout does not hold, or a
  // control of another kind, is a fault in the program: it throws.
  QWidget& Control(int id) const;
  template <typename T>
  T* ControlAs(int id) const {
    T* control = qobject_cast<T*>(&Control(id));
    if (!control) WrongKind(id, T::staticMetaObject.className());
    return control;
  }

  // Text and state by control number, for the kinds that have them.
  QString ItemText(int id) const;
  void SetItemText(int id, const QString& text);
  void EnableItem(int id, bool enable);
  bool IsChecked(int id) const;
  void SetChecked(int id, bool checked);
  // Files dropped anywhere on the window: one local file that `accepts`
  // takes is handed to `take`; anything else is refused while it is dragged.
  void AcceptFileDrops(std::function<bool(const QString&)> accepts, std::function<void(const QString&)> take);
  // The one local file a drag carries, or nothing.
  static std::optional<QString> DraggedFile(const QMimeData* mime);

  // The controls in keyboard order, as the layout lists them.
  const std::vector<QWidget*>& Controls() const { return m_controls; }

 protected:
  virtual bool OnInitDialog() { return true; }
  // Enter presses the button that has the focus, else the default button
  // when it is enabled; Escape does nothing inside a page.
  void keyPressEvent(QKeyEvent* event) override;
  // A page is a keyboard cycle of its own: Tab from its last control goes
  // back to its first, in the layout's order.
  bool focusNextPrevChild(bool next) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QWidget* MakeControl(const layout::Control& c);
  void NameFieldsByTheirLabels();
  [[noreturn]] void WrongKind(int id, const char* wanted) const;

  const layout::Layout& m_layout;
  std::map<int, QWidget*> m_byId;
  std::vector<QWidget*> m_controls;
  QPushButton* m_defaultButton = nullptr;
  std::function<bool(const QString&)> m_dropAccepts;
  std::function<void(const QString&)> m_dropTake;
};

}  // namespace fendrill::ui
