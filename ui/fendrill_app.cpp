#include "fendrill_app.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstring>

#include "font.h"
#include "ui_texts.h"
#include "main_dlg.h"

// The pictures live in a static library; name them so the linker keeps them.
static void InitResources() { Q_INIT_RESOURCE(fendrill); }

namespace fendrill::ui {

namespace {

QtMessageHandler g_previousHandler = nullptr;

// Qt ends the program when it cannot reach a display; say what to do instead.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(texts::kNoDisplay.size()), texts::kNoDisplay.data());
  }
  if (g_previousHandler) g_previousHandler(type, context, message);
}

}  // namespace

int CFendrillApp::Main(int argc, char** argv) {
  g_previousHandler = qInstallMessageHandler(OnQtMessage);
  CFendrillApp app(argc, argv);
  qInstallMessageHandler(g_previousHandler);
  return app.InitInstance() ? app.exec() : 0;
}

CFendrillApp::CFendrillApp(int& argc, char** argv) : QApplication(argc, argv) { SetUpLook(); }

void CFendrillApp::SetUpLook() {
  InitResources();
  // One look wherever it runs, close to the platform the layouts were drawn for.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  QApplication::setFont(DialogFont());
  LoadQtTranslations();
}

namespace {

// What qtbase's Chinese translations lack; asked only after them.
class FallbackTranslator : public QTranslator {
 public:
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                    int /*n*/) const override {
    for (const auto& t : texts::kQtTextFallbacks) {
      if (std::strcmp(context, t.context) == 0 && std::strcmp(source, t.english) == 0) {
        return QString::fromUtf8(t.chinese.data(), static_cast<qsizetype>(t.chinese.size()));
      }
    }
    return {};
  }
};

}  // namespace

void CFendrillApp::LoadQtTranslations() {
  // Installed first, so asked last.
  static FallbackTranslator fallback;
  QCoreApplication::installTranslator(&fallback);
  // Qt's own texts (the chooser, the edit fields' menu) in Simplified
  // Chinese, like the rest of the window. Without the translations
  // installed they stay English; nothing else depends on them.
  static QTranslator qtbase;
  static const bool loaded = qtbase.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (loaded) QCoreApplication::installTranslator(&qtbase);
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

bool CFendrillApp::InitInstance() {
  CMainDlg dlg;
  dlg.CreateTopLevel();
  // `fendrill FILE`: the file is opened once the window shows, so that any
  // box it raises has the window beneath it. Only the first file is taken:
  // the window shows one source or one set at a time.
  QStringList files = arguments().mid(1);
  if (!files.isEmpty() && files.constFirst() == QLatin1String("--")) files.removeFirst();
  if (!files.isEmpty()) {
    const QString first = files.constFirst();
    QTimer::singleShot(0, &dlg, [&dlg, first] { dlg.OpenArgument(first); });
  }
  dlg.DoModal();
  return false;
}

}  // namespace fendrill::ui
