// Work on another thread, and the window's thread: calls carried back to it,
// a clock on it, the keyboard focus kept across a run.
#pragma once

#include <functional>
#include <memory>

namespace fendrill::ui {

class CLayoutDialog;

// Runs `work` on a worker thread. Meanwhile the window's thread goes on
// handling the windows and runs `tick` every `tickMs` milliseconds; the
// call returns once `work` has ended. What `work` throws is the caller's
// to catch inside it: nothing may leave it.
void RunOnWorkerThread(const std::function<void()>& work, int tickMs, const std::function<void()>& tick);

// Runs `f` on the window's thread and waits for it; on the window's thread
// already, it just runs. What `f` throws is rethrown to the caller.
void SendToWindowThread(const std::function<void()>& f);

// Runs `f` on the window's thread later, once the current handler is done.
void PostToWindowThread(std::function<void()> f);

// While it lives, Escape pressed in any of the program's dialogs goes to
// `onEscape` with the top-level dialog it was pressed in; true takes the
// key. Escape in a message box or a chooser stays theirs.
class CEscapeHook {
 public:
  explicit CEscapeHook(std::function<bool(CLayoutDialog* window)> onEscape);
  ~CEscapeHook();
  CEscapeHook(const CEscapeHook&) = delete;
  CEscapeHook& operator=(const CEscapeHook&) = delete;

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};

// The control that has the keyboard focus now; Restore gives it back if it
// is still there and enabled.
class CSavedFocus {
 public:
  CSavedFocus();
  ~CSavedFocus();
  void Save();
  void Restore();

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};

}  // namespace fendrill::ui
