/*
 * Moves work between the window's thread and a worker, and keeps watch on Escape and the focus.
 * RunOnWorkerThread holds its caller in a nested event loop, so the window still repaints and
 * ticks while the work runs. That loop also serves the calls the worker makes through
 * SendToWindowThread, which waits for its answer, and PostToWindowThread, which does not.
 */
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <exception>
#include <thread>

#include "qt_peer.h"
#include "worker_thread.h"

namespace fendrill::ui {

void RunOnWorkerThread(const std::function<void()>& work, int tickMs, const std::function<void()>& tick) {
  // Lives on the window's thread: the worker's last word is delivered to it.
  QObject context;
  QTimer clock;
  clock.setInterval(tickMs);
  QObject::connect(&clock, &QTimer::timeout, &context, [&] { tick(); });
  clock.start();

  QEventLoop loop;
  std::thread worker([&] {
    // An exception that left this thread would end the program, so work has to catch its own.
    work();
    // Queued: when the worker is quicker than the loop's start, the loop
    // still finds it waiting.
    QMetaObject::invokeMethod(
        &context, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  // Must come before the return: the worker uses context, loop and work by reference.
  worker.join();
  clock.stop();
}

void SendToWindowThread(const std::function<void()>& f) {
  QCoreApplication* app = QCoreApplication::instance();
  // A blocking queued call to one's own thread would wait for itself for ever, so f runs directly.
  if (QThread::currentThread() == app->thread()) {
    f();
    return;
  }
  std::exception_ptr error;
  QMetaObject::invokeMethod(
      app,
      [&] {
        try {
          f();
        } catch (...) {
          // Kept here and thrown again on the calling thread, since an exception must not pass
          // through Qt's event loop.
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (error) std::rethrow_exception(error);
}

// The caller does not wait, so f must own whatever it uses.
void PostToWindowThread(std::function<void()> f) { QTimer::singleShot(0, QCoreApplication::instance(), std::move(f)); }

struct CEscapeHook::Impl : QObject {
  explicit Impl(std::function<bool(CLayoutDialog*)> f) : onEscape(std::move(f)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    CLayoutDialog* window = CLayoutDialog::Peer::DialogOf(widget->window());
    if (!window) return false;
    // True stops the key press here; false lets it go on to the widget.
    return onEscape(window);
  }
  std::function<bool(CLayoutDialog*)> onEscape;
};

CEscapeHook::CEscapeHook(std::function<bool(CLayoutDialog* window)> onEscape)
    : m_impl(std::make_unique<Impl>(std::move(onEscape))) {
  qApp->installEventFilter(m_impl.get());
}

// The application object must still exist at this point.
CEscapeHook::~CEscapeHook() { qApp->removeEventFilter(m_impl.get()); }

struct CSavedFocus::Impl {
  QPointer<QWidget> widget;
};

CSavedFocus::CSavedFocus() : m_impl(std::make_unique<Impl>()) {}
CSavedFocus::~CSavedFocus() = default;
void CSavedFocus::Save() { m_impl->widget = QApplication::focusWidget(); }
void CSavedFocus::Restore() {
  // The QPointer turns null when the widget is deleted, so a widget that has gone is passed over
  // like a disabled one.
  if (m_impl->widget && m_impl->widget->isEnabled()) m_impl->widget->setFocus();
}

}  // namespace fendrill::ui
