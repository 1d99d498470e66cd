// The application object: its start routine runs the main window to its end.
#pragma once

#include <QApplication>

namespace fendrill::ui {

class CFendrillApp : public QApplication {
  Q_OBJECT
 public:
  CFendrillApp(int& argc, char** argv);
  // Runs the main window until it closes. False: there is no further loop to
  // enter, the program ends.
  bool InitInstance();

  // Runs the program's window to its end; the exit status.
  static int Main(int argc, char** argv);

  // Fonts and style every window of the program shares; tests call it too.
  static void SetUpLook();
  // Qt's own Simplified Chinese translations.
  static void LoadQtTranslations();
};

}  // namespace fendrill::ui
