#include "handler.h"

#include "message_box.h"
#include "text.h"

namespace fendrill::ui {

void ShowFileError(QWidget* owner, const FileError& error) {
  ShowMessageBox(owner, Q(DescribeFileError(error)), QString(), BoxIcon::Exclamation);
}

}  // namespace fendrill::ui
