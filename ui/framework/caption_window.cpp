#include "caption_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

namespace fendrill::ui {

bool CCaptionWindow::CreateTopLevel() { return Create(nullptr, Qt::Window | Qt::FramelessWindowHint); }

void CCaptionWindow::DoModal() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect work = screen->availableGeometry();
    move(work.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  QEventLoop loop;
  m_loop = &loop;
  loop.exec(QEventLoop::DialogExec);
  m_loop = nullptr;
}

void CCaptionWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint client = event->position().toPoint();
  if (OnNcHitTest(client) != Hit::Caption) {
    // A press in the client area that no control took is consumed.
    event->accept();
    return;
  }
  OnNcLButtonDown(client);
  event->accept();
  if (!isVisible() || isMinimized()) return;
  // The caption drags the window: the window manager moves it where there is
  // one, otherwise the window follows the pointer itself.
  QWindow* handle = windowHandle();
  if (handle && handle->startSystemMove()) return;
  m_manualMove = true;
  m_grabOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CCaptionWindow::mouseMoveEvent(QMouseEvent* event) {
  if (m_manualMove && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - m_grabOffset);
  event->accept();
}

void CCaptionWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_manualMove = false;
  event->accept();
}

void CCaptionWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (event->isAccepted() && m_loop) m_loop->exit();
}

void CCaptionWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace fendrill::ui
