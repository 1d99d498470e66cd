#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "message_box.h"
#include "win32_peer.h"

namespace fendrill::ui {

namespace {

BoxHook& Hook() {
  static BoxHook hook;
  return hook;
}

struct ButtonTexts {
  std::wstring ok, cancel;
};

ButtonTexts& Buttons() {
  static ButtonTexts texts;
  return texts;
}

UINT IconStyle(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Information: return MB_ICONINFORMATION;
    case BoxIcon::Exclamation: return MB_ICONEXCLAMATION;
    case BoxIcon::Question: return MB_ICONQUESTION;
    case BoxIcon::None: break;
  }
  return 0;
}

HHOOK g_boxHook = nullptr;
HWND g_box = nullptr;
HWND g_boxOwner = nullptr;

// Centred over its owner, inside the owner's screen: the system places a box
// by its owner's state, and one whose owner is held while it is up lands
// elsewhere.
void CenterOverOwner(HWND box) {
  if (!g_boxOwner || !IsWindow(g_boxOwner)) return;
  RECT owner{}, r{};
  GetWindowRect(g_boxOwner, &owner);
  GetWindowRect(box, &r);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(g_boxOwner, MONITOR_DEFAULTTOPRIMARY), &info);
  const int w = r.right - r.left, h = r.bottom - r.top;
  int x = (owner.left + owner.right - w) / 2, y = (owner.top + owner.bottom - h) / 2;
  x = std::max<int>(info.rcWork.left, std::min<int>(x, info.rcWork.right - w));
  y = std::max<int>(info.rcWork.top, std::min<int>(y, info.rcWork.bottom - h));
  SetWindowPos(box, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Room beside the caption for the box's close button and the frame.
constexpr int kCaptionRoomPx = 48;

// A box at least as wide as its caption needs: the system sizes it by its
// text alone, and cuts a longer caption short. Its buttons stay centred.
void WidenForCaption(HWND box) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return;
  const int length = GetWindowTextLengthW(box);
  std::wstring caption(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(box, caption.data(), length + 1);
  caption.resize(static_cast<std::size_t>(length));
  HDC dc = GetDC(box);
  HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
  const HGDIOBJ old = SelectObject(dc, font);
  SIZE extent{};
  GetTextExtentPoint32W(dc, caption.c_str(), length, &extent);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(box, dc);
  RECT r{};
  GetWindowRect(box, &r);
  const int grow = extent.cx + kCaptionRoomPx - (r.right - r.left);
  if (grow <= 0) return;
  SetWindowPos(box, nullptr, r.left - grow / 2, r.top, r.right - r.left + grow, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  for (int id : {IDOK, IDCANCEL}) {
    HWND button = GetDlgItem(box, id);
    if (!button) continue;
    RECT b{};
    GetWindowRect(button, &b);
    MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&b), 2);
    SetWindowPos(button, nullptr, b.left + grow / 2, b.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// The system's box reads the system's language; ours read the program's.
LRESULT CALLBACK OnBoxCreated(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    const auto box = reinterpret_cast<HWND>(wParam);
    wchar_t cls[16] = {};
    GetClassNameW(box, cls, static_cast<int>(std::size(cls)));
    if (std::wstring_view(cls) == L"#32770") {
      if (!Buttons().ok.empty()) SetDlgItemTextW(box, IDOK, Buttons().ok.c_str());
      if (!Buttons().cancel.empty()) SetDlgItemTextW(box, IDCANCEL, Buttons().cancel.c_str());
      WidenForCaption(box);
      CenterOverOwner(box);
      g_box = box;
      UnhookWindowsHookEx(g_boxHook);
      g_boxHook = nullptr;
      return 0;
    }
  }
  return CallNextHookEx(g_boxHook, code, wParam, lParam);
}

BOOL CALLBACK CollectWindow(HWND w, LPARAM found) {
  reinterpret_cast<std::vector<HWND>*>(found)->push_back(w);
  return TRUE;
}

// The whole window a box holds: the top-level window and the pages in it,
// which are windows of their own here. Those that were enabled, to give back.
std::vector<HWND> HoldTopLevel(CLayoutDialog& owner) {
  CLayoutDialog& top = owner.GetTopLevel();
  const HWND topHwnd = top.GetPeer().m_hwnd;
  std::vector<HWND> all, held;
  EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&all));
  for (HWND w : all) {
    const bool inTop =
        w == topHwnd || (GetWindow(w, GW_OWNER) == topHwnd && CLayoutDialog::Peer::DialogOf(w) &&
                         CLayoutDialog::Peer::DialogOf(w)->GetPeer().m_role == CLayoutDialog::Peer::Role::Page);
    if (!inTop || !IsWindowEnabled(w)) continue;
    EnableWindow(w, FALSE);
    held.push_back(w);
  }
  return held;
}

}  // namespace

std::string ApplicationTitle() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  // The base name: without the last extension, as the shell shows it.
  if (const std::size_t dot = name.find_last_of(L'.'); dot != std::wstring::npos && dot > 0) name.resize(dot);
  return Utf8(name);
}

void SetMessageBoxHook(BoxHook hook) { Hook() = std::move(hook); }

void SetMessageBoxButtonTexts(std::string_view ok, std::string_view cancel) { Buttons() = {Wide(ok), Wide(cancel)}; }

BoxAnswer ShowMessageBox(CLayoutDialog* dialog, std::string_view text, std::string_view caption, BoxIcon icon,
                         BoxButtons buttons, BoxHolds holds, CBoxTicket* ticket) {
  if (ticket && ticket->Withdrawn()) return BoxAnswer::Withdrawn;
  BoxRequest request{dialog, std::string(text), caption.empty() ? ApplicationTitle() : std::string(caption),
                     icon,   buttons,           holds,
                     ticket};
  if (Hook()) {
    const BoxAnswer answer = Hook()(request);
    return ticket && ticket->Withdrawn() ? BoxAnswer::Withdrawn : answer;
  }
  // The system disables the owner while the box is up and gives it back as
  // it was: a page's box leaves the rest of the window usable, and a
  // disabled owner stays disabled. A box that holds the whole window
  // disables the rest of it too.
  const HWND owner = dialog ? dialog->GetPeer().m_hwnd : nullptr;
  const UINT style = IconStyle(icon) | (buttons == BoxButtons::OkCancel ? MB_OKCANCEL : MB_OK) |
                     (owner ? MB_APPLMODAL : MB_TASKMODAL) | MB_SETFOREGROUND;
  const std::vector<HWND> held = dialog && holds == BoxHolds::TopLevel ? HoldTopLevel(*dialog) : std::vector<HWND>{};
  g_box = nullptr;
  g_boxOwner = owner;
  g_boxHook = SetWindowsHookExW(WH_CBT, OnBoxCreated, nullptr, GetCurrentThreadId());
  // Taken down by the program: the box ends as if cancelled.
  if (ticket)
    ticket->SetTakeDown([] {
      if (g_box && IsWindow(g_box)) EndDialog(g_box, IDCANCEL);
    });
  const int answer = MessageBoxW(owner, Wide(request.text).c_str(), Wide(request.caption).c_str(), style);
  if (ticket) ticket->SetTakeDown({});
  g_box = nullptr;
  if (g_boxHook) {
    UnhookWindowsHookEx(g_boxHook);
    g_boxHook = nullptr;
  }
  for (HWND w : held) {
    if (IsWindow(w)) EnableWindow(w, TRUE);
  }
  if (ticket && ticket->Withdrawn()) return BoxAnswer::Withdrawn;
  return answer == IDOK ? BoxAnswer::Ok : BoxAnswer::Cancel;
}

}  // namespace fendrill::ui
