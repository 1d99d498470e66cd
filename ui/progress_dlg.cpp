#include "progress_dlg.h"

#include <algorithm>

#include "ui_texts.h"

namespace fendrill::ui {

using namespace layouts;

CProgressDlg::CProgressDlg() : CLayoutDialog(kProgress) {}

bool CProgressDlg::Create(CLayoutDialog* owner) {
  // A window of its own that stays above its owner, with no title bar; an
  // owned tool window, so it has no taskbar entry of its own.
  const bool ok = CreatePopup(owner);
  SetAccessibleName(progress::kBar, texts::kAccProgressBar);
  return ok;
}

void CProgressDlg::Show() {
  CenterOnScreen();
  // Its owner is disabled while an operation runs; the window is not.
  EnableWindow(true);
  ShowWindow(true);
  BringToTop();
}

void CProgressDlg::Hide() { ShowWindow(false); }

void CProgressDlg::SetText(const std::string& text) { SetItemText(progress::kText, text); }

void CProgressDlg::SetRange(std::uint64_t upper) {
  m_upper = static_cast<std::uint16_t>(upper % 65536);
  // A bar of range 0 ... 0 draws as empty until a position past it: the same
  // as a range of 0 ... 1 with positions held to the upper bound.
  SetProgressRange(progress::kBar, std::max<int>(m_upper, 1));
  SetProgressPos(progress::kBar, 0);
}

void CProgressDlg::SetPos(std::uint64_t pos) {
  const auto top = static_cast<std::uint64_t>(GetProgressUpper(progress::kBar));
  SetProgressPos(progress::kBar, static_cast<int>(std::min(pos, top)));
}

void CProgressDlg::Repaint() { UpdateWindow(); }

void CProgressDlg::OnPaint(CDC& dc) {
  const CSize size = GetWindowSize();
  dc.DrawDialogFrame(CRect{0, 0, size.cx, size.cy});
}

}  // namespace fendrill::ui
