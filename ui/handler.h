// The edge of every handler: the file layer's error stops the operation where
// it stood and is shown in a box; it never reaches the event loop. Nor does
// a stop the user asked for.
#pragma once

#include <utility>

#include "file_service.h"
#include "layout_dialog.h"
#include "stop.h"

namespace fendrill::ui {

void ShowFileError(CLayoutDialog* owner, const FileError& error);

template <typename F>
void RunHandler(CLayoutDialog* owner, F&& handler) {
  try {
    std::forward<F>(handler)();
  } catch (const FileError& error) {
    ShowFileError(owner, error);
  } catch (const OperationStopped&) {
    // The runner has said so already; the page stays as it was.
  }
}

}  // namespace fendrill::ui
