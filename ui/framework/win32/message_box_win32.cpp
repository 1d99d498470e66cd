#include <windows.h>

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

// The system's box reads the system's language; ours read the program's.
LRESULT CALLBACK OnBoxCreated(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    const auto box = reinterpret_cast<HWND>(wParam);
    wchar_t cls[16] = {};
    GetClassNameW(box, cls, static_cast<int>(std::size(cls)));
    if (std::wstring_view(cls) == L"#32770") {
      if (!Buttons().ok.empty()) SetDlgItemTextW(box, IDOK, Buttons().ok.c_str());
      if (!Buttons().cancel.empty()) SetDlgItemTextW(box, IDCANCEL, Buttons().cancel.c_str());
      UnhookWindowsHookEx(g_boxHook);
      g_boxHook = nullptr;
      return 0;
    }
  }
  return CallNextHookEx(g_boxHook, code, wParam, lParam);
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
                         BoxButtons buttons) {
  BoxRequest request{dialog, std::string(text), caption.empty() ? ApplicationTitle() : std::string(caption), icon,
                     buttons};
  if (Hook()) return Hook()(request);
  // The system disables the owner, and only the owner, while the box is up,
  // and gives it back as it was: a page's box leaves the rest of the window
  // usable, and a disabled owner stays disabled.
  const HWND owner = dialog ? dialog->GetPeer().m_hwnd : nullptr;
  const UINT style = IconStyle(icon) | (buttons == BoxButtons::OkCancel ? MB_OKCANCEL : MB_OK) |
                     (owner ? MB_APPLMODAL : MB_TASKMODAL) | MB_SETFOREGROUND;
  g_boxHook = SetWindowsHookExW(WH_CBT, OnBoxCreated, nullptr, GetCurrentThreadId());
  const int answer = MessageBoxW(owner, Wide(request.text).c_str(), Wide(request.caption).c_str(), style);
  if (g_boxHook) {
    UnhookWindowsHookEx(g_boxHook);
    g_boxHook = nullptr;
  }
  return answer == IDOK ? BoxAnswer::Ok : BoxAnswer::Cancel;
}

}  // namespace fendrill::ui
