#include "operation_runner.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <exception>
#include <thread>

#include "engine_texts.h"
#include "message_box.h"
#include "text.h"
#include "ui_texts.h"
#include "worker_adapters.h"

namespace fendrill::ui {

namespace {

// Escape pressed in the progress window or in the main window while the
// operation runs asks whether to stop it; a box's own Escape stays the box's.
class EscapeAsksToStop : public QObject {
 public:
  EscapeAsksToStop(COperationRunner& runner, CProgressDlg& progress, QWidget* mainWindow)
      : m_runner(runner), m_progress(progress), m_mainWindow(mainWindow) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    QWidget* window = widget->window();
    if (window != &m_progress && window != m_mainWindow) return false;
    m_runner.AskToStop(m_progress.isVisible() ? static_cast<QWidget*>(&m_progress) : m_mainWindow);
    return true;
  }

 private:
  COperationRunner& m_runner;
  CProgressDlg& m_progress;
  QWidget* m_mainWindow;
};

// The page's prompter, with the rest of the window usable while its box is up.
class LiftingPrompter : public Prompter {
 public:
  LiftingPrompter(Prompter& page, COperationRunner& runner) : m_page(page), m_runner(runner) {}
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

void COperationRunner::SetBusyWidgets(std::vector<QWidget*> widgets) {
  m_busyWidgets.assign(widgets.begin(), widgets.end());
}

void COperationRunner::SetPassiveWidgets(std::vector<QWidget*> passive) {
  m_passiveWidgets.assign(passive.begin(), passive.end());
}

void COperationRunner::LiftForBox(bool up) {
  if (!m_running) return;
  for (const QPointer<QWidget>& w : m_passiveWidgets) {
    if (w) w->setEnabled(up);
  }
}

void COperationRunner::SetBusy(bool busy) {
  if (busy) m_focusBefore = QApplication::focusWidget();
  for (const QPointer<QWidget>& w : m_busyWidgets) {
    if (w) w->setEnabled(!busy);
  }
  if (!busy && m_focusBefore && m_focusBefore->isEnabled()) m_focusBefore->setFocus();
}

bool COperationRunner::AskToStop(QWidget* owner) {
  if (!m_running || m_asking || m_concluding) return false;
  m_asking = true;
  const BoxAnswer answer =
      ShowMessageBox(owner, Q(texts::kAskStop), ApplicationTitle(), BoxIcon::Question, BoxButtons::OkCancel);
  m_asking = false;
  if (answer != BoxAnswer::Ok) return false;
  // The work may have ended while the question was up; then there is
  // nothing left to stop.
  if (m_running) RequestStop();
  return true;
}

OperationOutcome COperationRunner::Run(CProgressDlg& progress, Prompter& prompter, OperationLog& log,
                                       const Work& work) {
  LiftingPrompter lifting(prompter, *this);
  CrossingProgress crossingProgress(progress, m_context);
  CrossingPrompter crossingPrompter(lifting, crossingProgress, m_context);
  CrossingLog crossingLog(log, m_context);
  const WorkerSinks sinks{crossingProgress, crossingPrompter, crossingLog, &m_stop};

  m_running = true;
  m_concluding = false;
  m_stop.Clear();
  SetBusy(true);

  QWidget* mainWindow = progress.parentWidget() ? progress.parentWidget()->window() : nullptr;
  EscapeAsksToStop escape(*this, progress, mainWindow);
  qApp->installEventFilter(&escape);

  QTimer painter;
  painter.setInterval(kPaintIntervalMs);
  QObject::connect(&painter, &QTimer::timeout, &m_context, [&] { crossingProgress.Flush(); });
  painter.start();

  QEventLoop loop;
  OperationOutcome outcome{};
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      outcome = work(sinks);
    } catch (...) {
      error = std::current_exception();
    }
    // Queued: when the worker is quicker than the loop's start, the loop
    // still finds it waiting.
    QMetaObject::invokeMethod(&m_context, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();

  qApp->removeEventFilter(&escape);
  painter.stop();
  crossingProgress.Publish();
  crossingProgress.Flush();
  if (error) progress.Hide();
  SetBusy(false);
  m_running = false;
  const bool stopped = error && IsStop(error);
  if (stopped) {
    ShowMessageBox(progress.parentWidget(), Q(texts::kStoppedNothingLeft), ApplicationTitle(),
                   BoxIcon::Information);
  }
  if (m_whenEnded) {
    // After the page's handler has returned, not inside it.
    QTimer::singleShot(0, &m_context, std::exchange(m_whenEnded, {}));
  }
  if (error) std::rethrow_exception(error);
  return outcome;
}

}  // namespace fendrill::ui
