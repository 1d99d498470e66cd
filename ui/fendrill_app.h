// The application object: its start routine runs the main window to its end.
#pragma once

#include "app.h"

namespace fendrill::ui {

class CFendrillApp : public CWinApp {
 public:
  // The look and the texts every window of the program shares.
  CFendrillApp(int& argc, char** argv);
  // Runs the main window until it closes. False: there is no further loop to
  // enter, the program ends.
  bool InitInstance() override;

  // Runs the program's window to its end; the exit status.
  static int Main(int argc, char** argv);
};

}  // namespace fendrill::ui
