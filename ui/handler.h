// The edge of every handler: the file layer's error stops the operation where
// it stood and is shown in a box; it never reaches the event loop.
#pragma once

#include <QWidget>
#include <utility>

#include "file_service.h"

namespace fendrill::ui {

void ShowFileError(QWidget* owner, const FileError& error);

template <typename F>
void RunHandler(QWidget* owner, F&& handler) {
  try {
    std::forward<F>(handler)();
  } catch (const FileError& error) {
    ShowFileError(owner, error);
  }
}

}  // namespace fendrill::ui
