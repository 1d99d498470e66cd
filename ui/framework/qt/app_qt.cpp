#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "app.h"
#include "font.h"
#include "text.h"

// The pictures live in a static library; name them so the linker keeps them.
static void InitResources() { Q_INIT_RESOURCE(fendrill); }

namespace fendrill::ui {

namespace {

bool g_reportMissingDisplay = false;
std::string g_noDisplayText;
QtMessageHandler g_previousHandler = nullptr;

// Qt ends the program when it cannot reach a display; say what to do instead.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", g_noDisplayText.c_str());
  }
  if (g_previousHandler) g_previousHandler(type, context, message);
}

// What qtbase's Chinese translations lack; asked only after them.
class CFallbackTranslator : public QTranslator {
 public:
  std::span<const CPlatformText> texts;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* /*disambiguation*/, int /*n*/) const override {
    for (const auto& t : texts) {
      if (std::strcmp(context, t.context) == 0 && std::strcmp(source, t.source) == 0) return Q(t.translation);
    }
    return {};
  }
};

void LoadQtTranslations(std::span<const CPlatformText> extraTexts) {
  // Installed first, so asked last.
  static CFallbackTranslator fallback;
  fallback.texts = extraTexts;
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

QApplication* MakeApplication(int& argc, char** argv) {
  StartFontconfig();
  if (g_reportMissingDisplay) g_previousHandler = qInstallMessageHandler(OnQtMessage);
  auto* app = new QApplication(argc, argv);
  if (g_reportMissingDisplay) qInstallMessageHandler(g_previousHandler);
  return app;
}

}  // namespace

struct CWinApp::Impl {
  Impl(int& argc, char** argv) : app(MakeApplication(argc, argv)) {}
  std::unique_ptr<QApplication> app;
};

CWinApp::CWinApp(int& argc, char** argv) : m_impl(std::make_unique<Impl>(argc, argv)) {
  for (const QString& a : QCoreApplication::arguments().mid(1)) m_arguments.push_back(ToUtf8(a));
}

CWinApp::~CWinApp() = default;

int CWinApp::Run() { return InitInstance() ? QApplication::exec() : 0; }

void CWinApp::ReportMissingDisplay(std::string_view text) {
  g_reportMissingDisplay = true;
  g_noDisplayText = std::string(text);
}

void CWinApp::SetUpLook(std::span<const CPlatformText> extraTexts) {
  InitResources();
  // One look wherever it runs, close to the platform the layouts were drawn for.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  QApplication::setFont(DialogFont());
  LoadQtTranslations(extraTexts);
}

}  // namespace fendrill::ui
