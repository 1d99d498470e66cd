#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include "app.h"
#include "win32_peer.h"

namespace fendrill::ui {

struct CWinApp::Impl {};

CWinApp::CWinApp(int& argc, char** argv) : m_impl(std::make_unique<Impl>()) {
  (void)argc;
  (void)argv;
  // The narrow arguments went through the ANSI code page; the wide ones
  // hold every name whole.
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) m_arguments.push_back(Utf8(wide[i]));
    LocalFree(wide);
  }
}

CWinApp::~CWinApp() = default;

int CWinApp::Run() {
  if (!InitInstance()) return 0;
  MSG msg;
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    if (got > 0) DispatchLoopMessage(msg);
  }
  return static_cast<int>(msg.wParam);
}

// Windows always has its desktop.
void CWinApp::ReportMissingDisplay(std::string_view text) { (void)text; }

void CWinApp::SetUpLook(std::span<const CPlatformText> extraTexts) {
  // The system's own dialogs (boxes, the chooser) speak the system's language.
  (void)extraTexts;
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC =
      ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS;
  InitCommonControlsEx(&controls);
  MessageWindow();
}

}  // namespace fendrill::ui
