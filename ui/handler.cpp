/*
 * Puts a file error's description before the user.
 */
#include "handler.h"

#include "message_box.h"

namespace fendrill::ui {

void ShowFileError(CLayoutDialog* owner, const FileError& error) {
  // The empty caption becomes the application's title.
  ShowMessageBox(owner, DescribeFileError(error), {}, BoxIcon::Exclamation);
}

}  // namespace fendrill::ui
