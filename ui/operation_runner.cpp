#include "operation_runner.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <thread>

#include "worker_adapters.h"

namespace fendrill::ui {

void COperationRunner::SetBusyWidgets(std::vector<QWidget*> widgets) {
  m_busyWidgets.assign(widgets.begin(), widgets.end());
}

void COperationRunner::SetBusy(bool busy) {
  if (busy) m_focusBefore = QApplication::focusWidget();
  for (const QPointer<QWidget>& w : m_busyWidgets) {
    if (w) w->setEnabled(!busy);
  }
  if (!busy && m_focusBefore && m_focusBefore->isEnabled()) m_focusBefore->setFocus();
}

OperationOutcome COperationRunner::Run(CProgressDlg& progress, Prompter& prompter, OperationLog& log,
                                       const Work& work) {
  CrossingProgress crossingProgress(progress, m_context);
  CrossingPrompter crossingPrompter(prompter, crossingProgress, m_context);
  CrossingLog crossingLog(log, m_context);
  const WorkerSinks sinks{crossingProgress, crossingPrompter, crossingLog, &m_stop};

  m_running = true;
  m_stop.Clear();
  SetBusy(true);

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

  painter.stop();
  crossingProgress.Publish();
  crossingProgress.Flush();
  if (error) progress.Hide();
  SetBusy(false);
  m_running = false;
  if (error) std::rethrow_exception(error);
  return outcome;
}

}  // namespace fendrill::ui
