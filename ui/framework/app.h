// The application object of the window layer: the look every window shares,
// the program's arguments, and the loop that runs the windows.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fendrill::ui {

// A text of the platform's own (a chooser's, say) that its translations
// lack: where `source` is asked for in `context`, `translation` is given.
struct CPlatformText {
  const char* context;
  const char* source;
  std::string_view translation;
};

class CWinApp {
 public:
  CWinApp(int& argc, char** argv);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // Runs the program's windows. False: there is no further loop to enter.
  virtual bool InitInstance() = 0;
  // InitInstance, then the loop if it asks for one; the exit status.
  int Run();
  // The arguments after the program's name.
  const std::vector<std::string>& Arguments() const { return m_arguments; }

  // Fonts, style and the platform's own texts in Chinese, for every window,
  // with `extraTexts` where the platform's translations fall short.
  static void SetUpLook(std::span<const CPlatformText> extraTexts);
  // Before the application is made: prints `text` on standard error if the
  // platform cannot reach a display.
  static void ReportMissingDisplay(std::string_view text);

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
  std::vector<std::string> m_arguments;
};

}  // namespace fendrill::ui
