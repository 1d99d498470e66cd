#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <utility>

#include "message_box.h"
#include "qt_peer.h"
#include "text.h"

namespace fendrill::ui {

namespace {

// Beside a caption, a window manager draws the box's icon and its buttons.
constexpr int kCaptionRoomPx = 140;

BoxHook& Hook() {
  static BoxHook hook;
  return hook;
}

struct ButtonTexts {
  QString ok = QStringLiteral("OK");
  QString cancel = QStringLiteral("Cancel");
};

ButtonTexts& Buttons() {
  static ButtonTexts texts;
  return texts;
}

QMessageBox::Icon ToQt(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Exclamation: return QMessageBox::Warning;
    case BoxIcon::Question: return QMessageBox::Question;
    case BoxIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

std::string ApplicationTitle() { return ToUtf8(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()); }

void SetMessageBoxHook(BoxHook hook) { Hook() = std::move(hook); }

void SetMessageBoxButtonTexts(std::string_view ok, std::string_view cancel) { Buttons() = {Q(ok), Q(cancel)}; }

BoxAnswer ShowMessageBox(CLayoutDialog* dialog, std::string_view text, std::string_view caption, BoxIcon icon,
                         BoxButtons buttons, BoxHolds holds, CBoxTicket* ticket) {
  if (ticket && ticket->Withdrawn()) return BoxAnswer::Withdrawn;
  BoxRequest request{dialog, std::string(text), caption.empty() ? ApplicationTitle() : std::string(caption),
                     icon,   buttons,           holds,
                     ticket};
  if (Hook()) {
    const BoxAnswer answer = Hook()(request);
    return ticket && ticket->Withdrawn() ? BoxAnswer::Withdrawn : answer;
  }
  QWidget* owner = dialog ? QtWindow(*dialog) : nullptr;
  QWidget* held = owner && holds == BoxHolds::TopLevel ? owner->window() : owner;

  // The box holds only what `holds` says: that is disabled meanwhile, the
  // rest of the program's windows stay usable. The caller still waits for
  // the answer.
  QPointer<QWidget> heldWidget = held;
  const bool heldWasEnabled = held && !held->testAttribute(Qt::WA_ForceDisabled);
  if (held) held->setEnabled(false);
  QMessageBox box(ToQt(icon), Q(request.caption), Q(request.text), QMessageBox::NoButton, owner);
  box.setWindowModality(Qt::NonModal);
  QPushButton* ok = box.addButton(Buttons().ok, QMessageBox::AcceptRole);
  QPushButton* cancel = nullptr;
  if (buttons == BoxButtons::OkCancel) cancel = box.addButton(Buttons().cancel, QMessageBox::RejectRole);
  // The window manager writes the caption in the box's title bar, beside its
  // own buttons: a box narrower than that elides its caption.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const int wanted = QFontMetrics(box.font()).horizontalAdvance(box.windowTitle()) + kCaptionRoomPx;
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  // The owner may be disabled while an operation runs; its box must still
  // take an answer.
  box.setEnabled(true);
  box.setDefaultButton(ok);
  box.setEscapeButton(cancel ? cancel : ok);
  QEventLoop loop;
  QObject::connect(&box, &QMessageBox::finished, &loop, &QEventLoop::quit);
  bool released = false;
  const auto release = [&] {
    if (released) return;
    released = true;
    if (heldWidget && heldWasEnabled) heldWidget->setEnabled(true);
  };
  // Taken down: what it held is free at once, not only once the call that
  // took it down has returned to this loop.
  if (ticket)
    ticket->SetTakeDown([&] {
      box.done(QMessageBox::Cancel);
      release();
    });
  box.show();
  loop.exec(QEventLoop::DialogExec);
  if (ticket) ticket->SetTakeDown({});
  release();
  if (ticket && ticket->Withdrawn()) return BoxAnswer::Withdrawn;
  return box.clickedButton() == ok ? BoxAnswer::Ok : BoxAnswer::Cancel;
}

}  // namespace fendrill::ui
