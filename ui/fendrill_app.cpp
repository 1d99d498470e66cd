#include "fendrill_app.h"

#include "main_dlg.h"
#include "worker_thread.h"

namespace fendrill::ui {

int CFendrillApp::Main(int argc, char** argv) {
  ReportMissingDisplay();
  CFendrillApp app(argc, argv);
  return app.Run();
}

bool CFendrillApp::InitInstance() {
  CMainDlg dlg;
  dlg.CreateTopLevel();
  // `fendrill FILE`: the file is opened once the window shows, so that any
  // box it raises has the window beneath it. Only the first file is taken:
  // the window shows one source or one set at a time.
  std::vector<std::string> files = Arguments();
  if (!files.empty() && files.front() == "--") files.erase(files.begin());
  if (!files.empty()) {
    const std::string first = files.front();
    dlg.PostCall([&dlg, first] { dlg.OpenArgument(first); });
  }
  dlg.DoModal();
  return false;
}

}  // namespace fendrill::ui
