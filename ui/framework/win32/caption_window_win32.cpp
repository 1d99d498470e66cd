#include <windows.h>

#include <vector>

#include "caption_window.h"
#include "win32_peer.h"

namespace fendrill::ui {

void CCaptionWindow::DoModal() {
  const HWND hwnd = GetPeer().m_hwnd;
  // Centred in the work area of the primary screen.
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT r{};
  GetWindowRect(hwnd, &r);
  SetWindowPos(hwnd, nullptr, work.left + (work.right - work.left - (r.right - r.left)) / 2,
               work.top + (work.bottom - work.top - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // The pages shown before the window are shown again after it, so that
  // they lie above it on every display, Wine's without a window manager too.
  std::vector<HWND> shown;
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (GetWindow(w, GW_OWNER) == hwnd && ::IsWindowVisible(w)) shown.push_back(w);
  }
  for (HWND w : shown) ::ShowWindow(w, SW_HIDE);
  ::ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  for (HWND w : shown) ::ShowWindow(w, SW_SHOWNOACTIVATE);
  // And once more when the display has taken the window in: Wine's puts it
  // on top a moment after it is shown.
  PostMessageW(hwnd, kRaiseOwnedMessage, 0, 0);
  if (UnderWine()) ::SetTimer(hwnd, kRaiseOwnedTimer, 300, nullptr);
  GetPeer().m_bRunning = true;
  m_bRunning = true;
  MSG msg;
  while (GetPeer().m_bRunning) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got > 0) DispatchLoopMessage(msg);
  }
  GetPeer().m_bRunning = false;
  m_bRunning = false;
}

void CCaptionWindow::Minimize() { ::ShowWindow(GetPeer().m_hwnd, SW_MINIMIZE); }

bool CCaptionWindow::IsMinimized() const { return IsIconic(GetPeer().m_hwnd) != FALSE; }

}  // namespace fendrill::ui
