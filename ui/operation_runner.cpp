#include "operation_runner.h"

#include <atomic>
#include <exception>
#include <utility>

#include "engine_texts.h"
#include "message_box.h"
#include "ui_texts.h"
#include "worker_adapters.h"

namespace fendrill::ui {

namespace {

// The page's prompter. A notice holds the whole window; the outcome and a
// question hold only their page, the rest of the window usable meanwhile.
class CLiftingPrompter : public Prompter {
 public:
  CLiftingPrompter(Prompter& page, COperationRunner& runner) : m_page(page), m_runner(runner) {}
  // Notices and the outcome come once the work is decided: a stop asked
  // for now would stop nothing and leave what the operation wrote.
  void Notify(const std::string& text) override {
    m_runner.Concluding();
    m_page.Notify(text);
  }
  void Inform(const std::string& text, const std::string& caption) override {
    m_runner.Concluding();
    Lift lift(m_runner);
    m_page.Inform(text, caption);
  }
  bool AskOkCancel(const std::string& text, const std::string& caption) override {
    Lift lift(m_runner);
    return m_page.AskOkCancel(text, caption);
  }

 private:
  struct Lift {
    explicit Lift(COperationRunner& r) : runner(r) { runner.LiftForBox(true); }
    ~Lift() { runner.LiftForBox(false); }
    COperationRunner& runner;
  };
  Prompter& m_page;
  COperationRunner& m_runner;
};

// The engine's progress on the progress window: its label names the piece
// being written, from its first byte on; its bar counts the pieces done.
class CPieceProgress : public ProgressSink {
 public:
  explicit CPieceProgress(ProgressDisplay& display) : m_display(display) {}
  void Show() override { m_display.Show(); }
  void Hide() override { m_display.Hide(); }
  void Update(const Progress& now) override {
    const std::string& text = now.writing.empty() ? now.text : now.writing;
    const bool first = !m_bStarted;
    if (first || text != m_text) m_display.SetText(text);
    if (first || now.pieces != m_nPieces) m_display.SetRange(now.pieces);
    if (first || text != m_text || now.pieces != m_nPieces || now.piece != m_nPiece) m_display.SetPos(now.piece);
    m_display.SetBytes(now.done, now.total);
    m_bStarted = true;
    m_text = text;
    m_nPieces = now.pieces;
    m_nPiece = now.piece;
  }

 private:
  ProgressDisplay& m_display;
  bool m_bStarted = false;
  std::string m_text;
  std::uint64_t m_nPieces = 0;
  std::uint64_t m_nPiece = 0;
};

bool IsStop(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const OperationStopped&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

void CBusyItem::Enable(bool enable) const {
  if (!dialog) return;
  if (id == kWholeWindow) dialog->EnableWindow(enable);
  else dialog->EnableItem(id, enable);
}

void COperationRunner::LiftForBox(bool up) {
  if (!m_bRunning) return;
  for (const CBusyItem& item : m_passiveItems) item.Enable(up);
  // The other operation page can be used, but starts nothing while this
  // operation has not ended.
  for (COperationPage& page : m_operationPages) {
    if (page.dialog == m_pRunningPage) continue;
    if (up) page.dialog->EnableItem(page.startId, false);
    page.dialog->EnableWindow(up);
  }
}

void COperationRunner::SetBusy(bool busy) {
  if (busy) {
    m_focusBefore.Save();
    for (COperationPage& page : m_operationPages) page.startWasEnabled = page.dialog->IsItemEnabled(page.startId);
  }
  for (const CBusyItem& item : m_busyItems) item.Enable(!busy);
  if (!busy) {
    for (COperationPage& page : m_operationPages) {
      if (page.dialog != m_pRunningPage) page.dialog->EnableItem(page.startId, page.startWasEnabled);
    }
    m_focusBefore.Restore();
  }
}

void COperationRunner::Concluding() {
  m_bConcluding = true;
  // The work is decided: a question whether to stop it no longer matters.
  if (m_pStopQuestion) m_pStopQuestion->Withdraw();
}

bool COperationRunner::AskToStop(CLayoutDialog* owner) {
  if (!m_bRunning || m_pStopQuestion || m_bConcluding) return false;
  CBoxTicket question;
  m_pStopQuestion = &question;
  const BoxAnswer answer = ShowMessageBox(owner, texts::kAskStop, ApplicationTitle(), BoxIcon::Question,
                                          BoxButtons::OkCancel, BoxHolds::Owner, &question);
  m_pStopQuestion = nullptr;
  // Withdrawn: the work ended while the question was up; it goes on to its
  // outcome as if nothing had been asked.
  if (answer != BoxAnswer::Ok) return false;
  if (m_bRunning && !m_bConcluding) RequestStop();
  return true;
}

OperationOutcome COperationRunner::RunShowing(CProgressDlg& progress, bool showProgress, Prompter& prompter,
                                              OperationLog& log, const EngineWork& work) {
  return Run(progress, prompter, log, [&](const WorkerSinks& sinks) {
    SilentProgress silent;
    CPieceProgress shown(sinks.progress);
    ReporterFor reporter(sinks.prompter);
    return work(
        EngineSinks{showProgress ? static_cast<ProgressSink&>(shown) : silent, reporter, sinks.log, sinks.stop});
  });
}

OperationOutcome COperationRunner::Run(CProgressDlg& progress, Prompter& prompter, OperationLog& log,
                                       const Work& work) {
  CLiftingPrompter lifting(prompter, *this);
  CCrossingProgress crossingProgress(progress);
  CCrossingPrompter crossingPrompter(lifting, crossingProgress);
  CCrossingLog crossingLog(log);
  const WorkerSinks sinks{crossingProgress, crossingPrompter, crossingLog, &m_stop};

  if (m_beforeRun) m_beforeRun();
  m_bRunning = true;
  m_bConcluding = false;
  m_pRunningPage = progress.GetParent();
  m_stop.Clear();
  SetBusy(true);
  std::atomic<bool> workEnded = false;

  // Escape pressed in the progress window or in the main window while the
  // operation runs asks whether to stop it; a box's own Escape stays the box's.
  CLayoutDialog* mainWindow = progress.GetParent() ? &progress.GetParent()->GetTopLevel() : nullptr;
  OperationOutcome outcome{};
  std::exception_ptr error;
  {
    CEscapeHook escape([&](CLayoutDialog* window) {
      if (window != &progress && window != mainWindow) return false;
      AskToStop(progress.IsWindowVisible() ? &progress : mainWindow);
      return true;
    });
    RunOnWorkerThread(
        [&] {
          try {
            outcome = work(sinks);
          } catch (...) {
            error = std::current_exception();
          }
          workEnded = true;
        },
        kPaintIntervalMs,
        [&] {
          crossingProgress.Flush();
          // Ended on an error, or a stop, while the question was up: it is
          // taken down, and the run goes on to say how it ended.
          if (workEnded && m_pStopQuestion) m_pStopQuestion->Withdraw();
        });
  }

  crossingProgress.Publish();
  crossingProgress.Flush();
  if (error) progress.Hide();
  SetBusy(false);
  m_bRunning = false;
  m_pRunningPage = nullptr;
  if (error && IsStop(error)) {
    ShowMessageBox(progress.GetParent(), texts::kStoppedNothingLeft, ApplicationTitle(), BoxIcon::Information);
  }
  // After the page's handler has returned, not inside it; dropped if the
  // window goes first.
  if (m_whenEnded) progress.PostCall(std::exchange(m_whenEnded, {}));
  if (error) std::rethrow_exception(error);
  return outcome;
}

}  // namespace fendrill::ui
