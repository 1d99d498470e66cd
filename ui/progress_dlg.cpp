#include "progress_dlg.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <qdrawutil.h>

#include "text.h"
#include "ui_texts.h"

namespace fendrill::ui {

CProgressDlg::CProgressDlg() : CLayoutDialog(layouts::kProgress) {}

bool CProgressDlg::Create(QWidget* owner) {
  // A window of its own that stays above its owner, with no title bar; an
  // owned tool window, so it has no taskbar entry of its own.
  const bool ok = CLayoutDialog::Create(owner, Qt::Tool | Qt::FramelessWindowHint);
  hide();
  return ok;
}

bool CProgressDlg::OnInitDialog() {
  m_bar = ControlAs<QProgressBar>(layouts::progress::kBar);
  m_bar->setAccessibleName(Q(texts::kAccProgressBar));
  return true;
}

void CProgressDlg::Show() {
  QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (screen) move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  // Its owner is disabled while an operation runs; the window is not.
  setEnabled(true);
  show();
  raise();
}

void CProgressDlg::Hide() { hide(); }

void CProgressDlg::SetText(const std::string& text) { SetItemText(layouts::progress::kText, Q(text)); }

void CProgressDlg::SetRange(std::uint64_t upper) {
  m_upper = static_cast<std::uint16_t>(upper % 65536);
  // A bar of range 0 ... 0 draws as empty until a position past it: the same
  // as a range of 0 ... 1 with positions held to the upper bound.
  Bar()->setRange(0, std::max<int>(m_upper, 1));
  Bar()->setValue(0);
}

void CProgressDlg::SetPos(std::uint64_t pos) {
  const auto top = static_cast<std::uint64_t>(Bar()->maximum());
  Bar()->setValue(static_cast<int>(std::min(pos, top)));
}

void CProgressDlg::Repaint() { repaint(); }

void CProgressDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The dialog frame.
  qDrawWinPanel(&painter, rect(), palette(), false);
}

}  // namespace fendrill::ui
