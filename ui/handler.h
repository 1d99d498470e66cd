// The edge of every handler: the file layer's error stops the operation where
// it stood and is shown in a box; it never reaches the event loop. Nor does
// a stop the user asked for.
#pragma once

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "file_service.h"
#include "layout_dialog.h"
#include "stop.h"
#include "wording.h"

namespace fendrill::ui {

void ShowFileError(CLayoutDialog* owner, const FileError& error);

// Runs an operation's `run`; when the memory it copies through cannot be had
// (the file layer's NoMemory, or an allocation that failed), tells the user
// `noMemory` with `prompter` and returns nullopt: nothing was kept, the page
// keeps its fields. Any other error goes on.
template <typename F>
auto UnlessOutOfMemory(Prompter& prompter, std::string_view noMemory, F&& run)
    -> std::optional<decltype(std::forward<F>(run)())> {
  try {
    return std::forward<F>(run)();
  } catch (const FileError& error) {
    if (error.fault() != FileFault::NoMemory) throw;
  } catch (const std::bad_alloc&) {
  }
  prompter.Notify(std::string(noMemory));
  return std::nullopt;
}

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
