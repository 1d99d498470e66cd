// Runs a split or a merge on a worker thread while the window's thread goes
// on painting and handling the window. To its caller a run looks like a
// modal one: Run returns when the operation has ended, with its outcome, or
// rethrows what stopped it. The pages and the tab strip are disabled for the
// whole run.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <vector>

#include "interfaces.h"
#include "progress_display.h"
#include "wording.h"
#include "progress_dlg.h"
#include "stop.h"

namespace fendrill::ui {

// What the operation on the worker talks to; every call reaches the window's
// thread.
struct WorkerSinks {
  ProgressDisplay& progress;
  Prompter& prompter;
  OperationLog& log;
  // Set from the window's thread when the user asks the operation to stop.
  const StopSignal* stop;
};

class COperationRunner {
 public:
  COperationRunner() = default;
  COperationRunner(const COperationRunner&) = delete;
  COperationRunner& operator=(const COperationRunner&) = delete;

  // The widgets a run disables: the pages and the tab strip.
  void SetBusyWidgets(std::vector<QWidget*> widgets);

  using Work = std::function<OperationOutcome(const WorkerSinks&)>;
  // Called on the window's thread; `progress`, `prompter` and `log` are the
  // window's own and are only ever called on it. When the work throws, the
  // progress window is hidden before the error goes on to the caller: with
  // no title bar and no button the user could not put it away.
  OperationOutcome Run(CProgressDlg& progress, Prompter& prompter, OperationLog& log, const Work& work);

  bool IsRunning() const { return m_running; }
  // Asks the running operation to stop; the engine looks at it between
  // chunks and pieces.
  void RequestStop() { m_stop.Request(); }
  // Asks the user whether to stop the running operation, in a box over
  // `owner`, and requests the stop on 确定. False when nothing runs, when the
  // question is already up, once the operation is telling its outcome, or
  // on 取消.
  bool AskToStop(QWidget* owner);
  // Runs `f` once the running operation has ended and its last box is gone.
  void WhenEnded(std::function<void()> f) { m_whenEnded = std::move(f); }
  // A box of the running operation is up: the tab strip and the pages that
  // run nothing (`passive`) are usable meanwhile, as the box holds only its
  // own page.
  void SetPassiveWidgets(std::vector<QWidget*> passive);
  void LiftForBox(bool up);
  // The operation's notices and outcome are being told.
  void Concluding() { m_concluding = true; }
  bool StopRequested() const { return m_stop.Requested(); }

  // How often, at most, the progress window is painted during a run.
  static constexpr int kPaintIntervalMs = 33;

 private:
  void SetBusy(bool busy);

  // Lives on the window's thread: the worker's calls are delivered to it.
  QObject m_context;
  std::vector<QPointer<QWidget>> m_busyWidgets;
  QPointer<QWidget> m_focusBefore;
  std::vector<QPointer<QWidget>> m_passiveWidgets;
  bool m_running = false;
  bool m_asking = false;
  // The operation has reached its notices and outcome: what it wrote stays,
  // and there is nothing left to stop.
  bool m_concluding = false;
  std::function<void()> m_whenEnded;
  StopSignal m_stop;
};

}  // namespace fendrill::ui
