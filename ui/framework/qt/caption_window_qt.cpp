#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "caption_window.h"
#include "qt_peer.h"

namespace fendrill::ui {

namespace {

// How long a window manager is given to take a minimized window away.
constexpr int kMinimizeSettleMs = 300;

class CBorderRing : public QWidget {
 public:
  explicit CBorderRing(QWidget* owner)
      : QWidget(owner,
                Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput) {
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

bool CLayoutDialog::CreateTopLevelWindow() {
  m_peer->m_bCaptionWindow = true;
  const bool ok = m_peer->Build(nullptr, Qt::Window | Qt::FramelessWindowHint);
  m_peer->m_border = new CBorderRing(m_peer.get());
  m_peer->PlaceBorder();
  return ok;
}

void CCaptionWindow::DoModal() {
  QWidget& w = GetPeer();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect work = screen->availableGeometry();
    w.move(work.center() - QPoint(w.width() / 2, w.height() / 2));
  }
  w.show();
  QEventLoop loop;
  GetPeer().m_loop = &loop;
  m_bRunning = true;
  loop.exec(QEventLoop::DialogExec);
  m_bRunning = false;
  GetPeer().m_loop = nullptr;
}

void CCaptionWindow::Minimize() {
  QWidget& w = GetPeer();
  w.showMinimized();
  // Only a window manager iconifies: it takes the window off the screen.
  // Where there is none the window stays exposed; it then stays as it was,
  // not stuck in a minimized state that nothing will end.
  QTimer::singleShot(kMinimizeSettleMs, &w, [&w] {
    if (w.isMinimized() && w.windowHandle() && w.windowHandle()->isExposed()) {
      w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
      w.update();
    }
  });
}

bool CCaptionWindow::IsMinimized() const { return GetPeer().isMinimized(); }

void CLayoutDialog::Peer::PlaceBorder() {
  if (!m_border) return;
  m_border->setGeometry(geometry().adjusted(-1, -1, 1, 1));
  const bool shown = isVisible() && !isMinimized();
  if (shown && !m_border->isVisible()) m_border->show();
  if (!shown && m_border->isVisible()) m_border->hide();
}

void CLayoutDialog::Peer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceBorder();
}

void CLayoutDialog::Peer::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  PlaceBorder();
}

void CLayoutDialog::Peer::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (m_border) m_border->hide();
}

void CLayoutDialog::Peer::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) PlaceBorder();
}

void CLayoutDialog::Peer::mousePressEvent(QMouseEvent* event) {
  if (!m_bCaptionWindow) {
    QWidget::mousePressEvent(event);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  const QPoint client = event->position().toPoint();
  if (m_owner.OnNcHitTest(CPoint{client.x(), client.y()}) != Hit::Caption) {
    // A press in the client area that no control took is consumed.
    event->accept();
    return;
  }
  m_owner.OnNcLButtonDown(CPoint{client.x(), client.y()});
  event->accept();
  if (!isVisible() || isMinimized()) return;
  // The caption drags the window: the window manager moves it where there is
  // one, otherwise the window follows the pointer itself.
  QWindow* handle = windowHandle();
  if (handle && handle->startSystemMove()) return;
  m_bManualMove = true;
  m_grabOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CLayoutDialog::Peer::mouseMoveEvent(QMouseEvent* event) {
  if (!m_bCaptionWindow) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  if (m_bManualMove && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - m_grabOffset);
  event->accept();
}

void CLayoutDialog::Peer::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_bCaptionWindow) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  if (event->button() == Qt::LeftButton) m_bManualMove = false;
  event->accept();
}

void CLayoutDialog::Peer::closeEvent(QCloseEvent* event) {
  if (!m_owner.OnClose()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
  if (event->isAccepted() && m_loop) m_loop->exit();
}

}  // namespace fendrill::ui
