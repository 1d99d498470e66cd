#include "fendrill_app.h"

#include <QStyleFactory>

#include "font.h"
#include "main_dlg.h"

// The pictures live in a static library; name them so the linker keeps them.
static void InitResources() { Q_INIT_RESOURCE(fendrill); }

namespace fendrill::ui {

CFendrillApp::CFendrillApp(int& argc, char** argv) : QApplication(argc, argv) { SetUpLook(); }

void CFendrillApp::SetUpLook() {
  InitResources();
  // One look wherever it runs, close to the platform the layouts were drawn for.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  QApplication::setFont(DialogFont());
}

bool CFendrillApp::InitInstance() {
  CMainDlg dlg;
  dlg.CreateTopLevel();
  dlg.DoModal();
  return false;
}

}  // namespace fendrill::ui
