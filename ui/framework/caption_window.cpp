/*
 * Runs a frameless top-level window with a one-pixel black border that is dragged by its caption.
 * CreateTopLevel has to come first, since it makes the controls and the border ring; DoModal then
 * shows the window and blocks in an event loop of its own until an accepted close ends it. Move,
 * resize, show, hide and state events keep the ring in step with the window.
 */
#include "caption_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWindow>

namespace fendrill::ui {

namespace {

class CBorderRing : public QWidget {
 public:
  explicit CBorderRing(QWidget* owner)
      : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
  void resizeEvent(QResizeEvent*) override {
    // Only the ring belongs to the window: the owner shows through it. (The
    // offscreen platform of the tests draws no windows and takes no masks.)
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(1, 1, -1, -1))));
  }
};

}  // namespace

bool CCaptionWindow::CreateTopLevel() {
  const bool ok = Create(nullptr, Qt::Window | Qt::FramelessWindowHint);
  // Made only after Create, hence the null checks in PlaceBorder and hideEvent; as a child of this
  // window it is deleted with it.
  m_border = new CBorderRing(this);
  PlaceBorder();
  return ok;
}

void CCaptionWindow::PlaceBorder() {
  if (!m_border) return;
  // One pixel larger on each side: a 400 x 300 window at (100, 50) gets a 402 x 302 ring at (99,
  // 49).
  m_border->setGeometry(geometry().adjusted(-1, -1, 1, 1));
  const bool shown = isVisible() && !isMinimized();
  if (shown && !m_border->isVisible()) m_border->show();
  if (!shown && m_border->isVisible()) m_border->hide();
}

void CCaptionWindow::moveEvent(QMoveEvent* event) {
  CLayoutDialog::moveEvent(event);
  PlaceBorder();
}

void CCaptionWindow::resizeEvent(QResizeEvent* event) {
  CLayoutDialog::resizeEvent(event);
  PlaceBorder();
}

void CCaptionWindow::showEvent(QShowEvent* event) {
  CLayoutDialog::showEvent(event);
  PlaceBorder();
}

void CCaptionWindow::hideEvent(QHideEvent* event) {
  CLayoutDialog::hideEvent(event);
  if (m_border) m_border->hide();
}

void CCaptionWindow::changeEvent(QEvent* event) {
  CLayoutDialog::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) PlaceBorder();
}

void CCaptionWindow::DoModal() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect work = screen->availableGeometry();
    move(work.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  QEventLoop loop;
  m_loop = &loop;
  loop.exec(QEventLoop::DialogExec);
  // The loop lives on this stack frame, so closeEvent must not find its address afterwards.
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
  // OnNcLButtonDown may have closed or minimized the window; then there is nothing left to drag.
  if (!isVisible() || isMinimized()) return;
  // The caption drags the window: the window manager moves it where there is
  // one, otherwise the window follows the pointer itself.
  QWindow* handle = windowHandle();
  if (handle && handle->startSystemMove()) return;
  m_manualMove = true;
  // Pressed at (250, 120) with the frame at (200, 100), the offset is (50, 20); a pointer at (300,
  // 130) then puts the window at (250, 110).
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
  // A refused close leaves DoModal running.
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
