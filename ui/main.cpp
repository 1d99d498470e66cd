#include <QByteArray>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

#include "fendrill_app.h"
#include "ui_texts.h"

namespace {

QtMessageHandler g_previousHandler = nullptr;

// Qt ends the program when it cannot reach a display; say what to do instead.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(fendrill::texts::kNoDisplay.size()),
                 fendrill::texts::kNoDisplay.data());
  }
  if (g_previousHandler) g_previousHandler(type, context, message);
}

bool HasDisplay() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
  if (!HasDisplay()) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(fendrill::texts::kNoDisplay.size()),
                 fendrill::texts::kNoDisplay.data());
    return 1;
  }
  g_previousHandler = qInstallMessageHandler(OnQtMessage);
  fendrill::ui::CFendrillApp app(argc, argv);
  qInstallMessageHandler(g_previousHandler);
  return app.InitInstance() ? app.exec() : 0;
}
