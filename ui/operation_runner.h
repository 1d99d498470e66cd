// Runs a split or a merge on a worker thread while the window's thread goes
// on painting and handling the window. To its caller a run looks like a
// modal one: Run returns when the operation has ended, with its outcome, or
// rethrows what stopped it. The pages and the tab strip are disabled for the
// whole run. The thread itself is the window layer's (RunOnWorkerThread);
// this is the window's policy around it.
#pragma once

#include <functional>
#include <vector>

#include "interfaces.h"
#include "progress_display.h"
#include "wording.h"
#include "layout_dialog.h"
#include "message_box.h"
#include "progress_dlg.h"
#include "stop.h"
#include "worker_thread.h"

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

// What the engine's request on the worker is given: the same sinks in the
// engine's own terms.
struct EngineSinks {
  ProgressSink& progress;
  Reporter& reporter;
  OperationLog& log;
  const StopSignal* stop;
};

// A window or one control of it: what a run disables.
struct CBusyItem {
  static constexpr int kWholeWindow = 0;
  CLayoutDialog* dialog = nullptr;
  int id = kWholeWindow;
  void Enable(bool enable) const;
};

class COperationRunner {
 public:
  COperationRunner() = default;
  COperationRunner(const COperationRunner&) = delete;
  COperationRunner& operator=(const COperationRunner&) = delete;

  // What a run disables: the pages and the tab strip.
  void SetBusyItems(std::vector<CBusyItem> items) { m_busyItems = std::move(items); }
  // A box of the running operation is up: the tab strip and the pages that
  // run nothing (`passive`) are usable meanwhile, as the box holds only its
  // own page.
  void SetPassiveItems(std::vector<CBusyItem> passive) { m_passiveItems = std::move(passive); }
  // The pages that run operations, each with its start button: while one's
  // outcome or question is up, the others are usable but start nothing.
  void SetOperationPage(CLayoutDialog* page, int startId) { m_operationPages.push_back({page, startId}); }
  // Called as an operation starts, before any item is disabled: the window
  // makes the pages it has not made yet.
  void SetBeforeRun(std::function<void()> f) { m_beforeRun = std::move(f); }

  using Work = std::function<OperationOutcome(const WorkerSinks&)>;
  using EngineWork = std::function<OperationOutcome(const EngineSinks&)>;
  // Called on the window's thread; `progress`, `prompter` and `log` are the
  // window's own and are only ever called on it. When the work throws, the
  // progress window is hidden before the error goes on to the caller: with
  // no title bar and no button the user could not put it away.
  OperationOutcome Run(CProgressDlg& progress, Prompter& prompter, OperationLog& log, const Work& work);
  // A page's run: the progress window is shown only when the page's check
  // box asks for it.
  OperationOutcome RunShowing(CProgressDlg& progress, bool showProgress, Prompter& prompter, OperationLog& log,
                              const EngineWork& work);

  bool IsRunning() const { return m_bRunning; }
  // Asks the running operation to stop; the engine looks at it between
  // chunks and pieces.
  void RequestStop() { m_stop.Request(); }
  // Asks the user whether to stop the running operation, in a box over
  // `owner`, and requests the stop on 确定. False when nothing runs, when the
  // question is already up, once the operation is telling its outcome, on
  // 取消, and when the work ended while the question was up (it is then
  // taken down, unanswered).
  bool AskToStop(CLayoutDialog* owner);
  // Runs `f` once the running operation has ended and its last box is gone.
  void WhenEnded(std::function<void()> f) { m_whenEnded = std::move(f); }
  void LiftForBox(bool up);
  // The operation's notices and outcome are being told; a stop question
  // still up is taken down.
  void Concluding();
  bool StopRequested() const { return m_stop.Requested(); }

  // How often, at most, the progress window is painted during a run.
  static constexpr int kPaintIntervalMs = 33;

 private:
  void SetBusy(bool busy);

  std::vector<CBusyItem> m_busyItems;
  std::vector<CBusyItem> m_passiveItems;
  struct COperationPage {
    CLayoutDialog* dialog;
    int startId;
    bool startWasEnabled = false;
  };
  std::vector<COperationPage> m_operationPages;
  // The page whose operation runs.
  CLayoutDialog* m_pRunningPage = nullptr;
  CSavedFocus m_focusBefore;
  bool m_bRunning = false;
  // The stop question, while it is up.
  CBoxTicket* m_pStopQuestion = nullptr;
  // The operation has reached its notices and outcome: what it wrote stays,
  // and there is nothing left to stop.
  bool m_bConcluding = false;
  std::function<void()> m_whenEnded;
  std::function<void()> m_beforeRun;
  StopSignal m_stop;
};

}  // namespace fendrill::ui
