#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "message_box.h"
#include "qt_peer.h"
#include "text.h"

namespace fendrill::ui {

namespace {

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
                         BoxButtons buttons) {
  BoxRequest request{dialog, std::string(text), caption.empty() ? ApplicationTitle() : std::string(caption), icon,
                     buttons};
  if (Hook()) return Hook()(request);
  QWidget* owner = dialog ? QtWindow(*dialog) : nullptr;

  // The box holds only its owner: the owner is disabled meanwhile, and a
  // page's box leaves the tab strip and the other pages usable. The caller
  // still waits for the answer.
  QPointer<QWidget> held = owner;
  const bool heldWasEnabled = owner && !owner->testAttribute(Qt::WA_ForceDisabled);
  if (owner) owner->setEnabled(false);
  QMessageBox box(ToQt(icon), Q(request.caption), Q(request.text), QMessageBox::NoButton, owner);
  box.setWindowModality(Qt::NonModal);
  QPushButton* ok = box.addButton(Buttons().ok, QMessageBox::AcceptRole);
  QPushButton* cancel = nullptr;
  if (buttons == BoxButtons::OkCancel) cancel = box.addButton(Buttons().cancel, QMessageBox::RejectRole);
  // The owner may be disabled while an operation runs; its box must still
  // take an answer.
  box.setEnabled(true);
  box.setDefaultButton(ok);
  box.setEscapeButton(cancel ? cancel : ok);
  QEventLoop loop;
  QObject::connect(&box, &QMessageBox::finished, &loop, &QEventLoop::quit);
  box.show();
  loop.exec(QEventLoop::DialogExec);
  if (held && heldWasEnabled) held->setEnabled(true);
  return box.clickedButton() == ok ? BoxAnswer::Ok : BoxAnswer::Cancel;
}

}  // namespace fendrill::ui
