/*
 * Turns a FileError into an exclamation box: the heading with the path, then after a line break
 * the reason.
 */
#include "handler.h"

#include "engine_texts.h"
#include "message_box.h"
#include "text.h"

namespace fendrill::ui {

void ShowFileError(QWidget* owner, const FileError& error) {
  const QString text = Q(texts::kFileErrorHeading) + Q(error.path()) + "\n" + Q(texts::kFileErrorReasonLead) +
                       Q(error.reason());
  ShowMessageBox(owner, text, QString(), BoxIcon::Exclamation);
}

}  // namespace fendrill::ui
