// Starts as `fendrill` starts and ends the program at its first paint, so
// that the time of the whole process is the time to a window on the screen.
// Built a second time with FENDRILL_BARE_WINDOW: an empty Qt window linked
// to Qt Widgets alone, what a window costs before the program adds anything.
// Built a third time with FENDRILL_TEXT_WINDOW as well: the bare window with
// one line of Chinese in Qt's default font, what drawing any text costs
// (fontconfig, the font file, shaping, glyphs) before a program's own work.
// All end at once (no teardown), so none pays for leaving.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#ifndef FENDRILL_BARE_WINDOW
#include "fendrill_app.h"
#endif

namespace {

// The first paint event of any widget: the rest of that repaint runs in the
// same call, so the queued end comes after the whole frame.
class EndAtFirstPaint : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()) {
      m_seen = true;
      QTimer::singleShot(0, [] {
        std::fflush(nullptr);
        std::_Exit(0);
      });
    }
    return false;
  }

 private:
  bool m_seen = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
#ifdef FENDRILL_BARE_WINDOW
  QApplication app(argc, argv);
  EndAtFirstPaint end;
  app.installEventFilter(&end);
  QWidget window;
  window.resize(480, 360);
#ifdef FENDRILL_TEXT_WINDOW
  QLabel line(QString::fromUtf8("选择要分割的文件："), &window);
  line.move(12, 12);
#endif
  window.show();
  app.exec();
#else
  fendrill::ui::CFendrillApp app(argc, argv);
  EndAtFirstPaint end;
  // The window layer's application object has made the QApplication.
  QCoreApplication::instance()->installEventFilter(&end);
  app.InitInstance();
#endif
  // Only reached when no paint came.
  std::fprintf(stderr, "no window was painted\n");
  return 1;
}
