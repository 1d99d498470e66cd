#include "fendrill_app.h"

#include <vector>

#include "main_dlg.h"
#include "message_box.h"
#include "ui_texts.h"

namespace fendrill::ui {

namespace {

// What the platform's own Chinese translations lack.
const std::vector<CPlatformText>& PlatformTexts() {
  static const std::vector<CPlatformText> texts = [] {
    std::vector<CPlatformText> t;
    for (const auto& f : texts::kQtTextFallbacks) t.push_back({f.context, f.english, f.chinese});
    return t;
  }();
  return texts;
}

}  // namespace

CFendrillApp::CFendrillApp(int& argc, char** argv) : CWinApp(argc, argv) {
  SetUpLook(PlatformTexts());
  SetMessageBoxButtonTexts(texts::kButtonOk, texts::kButtonCancel);
}

int CFendrillApp::Main(int argc, char** argv) {
  ReportMissingDisplay(texts::kNoDisplay);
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
