#include "fendrill_app.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>

#include <cstring>

#include "font.h"
#include "ui_texts.h"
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
  const QStringList files = arguments().mid(1);
  if (!files.isEmpty()) {
    const QString first = files.constFirst();
    QTimer::singleShot(0, &dlg, [&dlg, first] { dlg.OpenArgument(first); });
  }
  dlg.DoModal();
  return false;
}

}  // namespace fendrill::ui
