// A top-level window without the platform's title bar: it paints its own
// caption strip, is dragged by it, and runs until it is closed. Escape and
// Enter that no page took close it.
#pragma once

#include "layout_dialog.h"

namespace fendrill::ui {

class CCaptionWindow : public CLayoutDialog {
 public:
  using CLayoutDialog::CLayoutDialog;

  // Makes the frameless top-level window from the layout.
  bool CreateTopLevel() { return CreateTopLevelWindow(); }
  // Shows the window centred in the screen's work area and runs until it is
  // closed.
  void DoModal();
  bool IsRunning() const { return m_bRunning; }
  // Minimizes where a window manager can; elsewhere leaves the window as is.
  void Minimize();
  bool IsMinimized() const;

 private:
  bool m_bRunning = false;
};

}  // namespace fendrill::ui
