// The application object of the window layer: the look every window shares,
// the program's arguments, and the loop that runs the windows.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace fendrill::ui {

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

  // Fonts, style and the platform's own texts in Chinese, for every window;
  // tests call it too.
  static void SetUpLook();
  // Says so on standard error when the platform cannot reach a display.
  static void ReportMissingDisplay();

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
  std::vector<std::string> m_arguments;
};

}  // namespace fendrill::ui
