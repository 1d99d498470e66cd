#include "operation_runner.h"

#include <exception>
#include <utility>

#include "engine_texts.h"
#include "message_box.h"
#include "ui_texts.h"
#include "worker_adapters.h"

namespace fendrill::ui {

namespace {

// The page's prompter, with the rest of the window usable while its box is up.
class CLiftingPrompter : public Prompter {
 public:
  CLiftingPrompter(Prompter& page, COperationRunner& runner) : m_page(page), m_runner(runner) {}
  // Notices and the outcome come once the work is decided: a stop asked
  // for now would stop nothing and leave what the operation wrote.
  void Notify(const std::string& text) override {
    m_runner.Concluding();
    Lift lift(m_runner);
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
}

void COperationRunner::SetBusy(bool busy) {
  if (busy) m_focusBefore.Save();
  for (const CBusyItem& item : m_busyItems) item.Enable(!busy);
  if (!busy) m_focusBefore.Restore();
}

bool COperationRunner::AskToStop(CLayoutDialog* owner) {
  if (!m_bRunning || m_bAsking || m_bConcluding) return false;
  m_bAsking = true;
  const BoxAnswer answer =
      ShowMessageBox(owner, texts::kAskStop, ApplicationTitle(), BoxIcon::Question, BoxButtons::OkCancel);
  m_bAsking = false;
  if (answer != BoxAnswer::Ok) return false;
  // The work may have ended while the question was up; then there is
  // nothing left to stop.
  if (m_bRunning) RequestStop();
  return true;
}

OperationOutcome COperationRunner::RunShowing(CProgressDlg& progress, bool showProgress, Prompter& prompter,
                                              OperationLog& log, const EngineWork& work) {
  return Run(progress, prompter, log, [&](const WorkerSinks& sinks) {
    SilentProgress silent;
    ProgressOnDisplay shown(sinks.progress);
    ReporterFor reporter(sinks.prompter);
    return work(EngineSinks{showProgress ? static_cast<ProgressSink&>(shown) : silent, reporter, sinks.log, sinks.stop});
  });
}

OperationOutcome COperationRunner::Run(CProgressDlg& progress, Prompter& prompter, OperationLog& log,
                                       const Work& work) {
  CLiftingPrompter lifting(prompter, *this);
  CCrossingProgress crossingProgress(progress);
  CCrossingPrompter crossingPrompter(lifting, crossingProgress);
  CCrossingLog crossingLog(log);
  const WorkerSinks sinks{crossingProgress, crossingPrompter, crossingLog, &m_stop};

  m_bRunning = true;
  m_bConcluding = false;
  m_stop.Clear();
  SetBusy(true);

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
        },
        kPaintIntervalMs, [&] { crossingProgress.Flush(); });
  }

  crossingProgress.Publish();
  crossingProgress.Flush();
  if (error) progress.Hide();
  SetBusy(false);
  m_bRunning = false;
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
