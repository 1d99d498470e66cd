// The about page: the logo and the project's texts, nothing more.
#pragma once

#include "layout_dialog.h"
#include "layouts.h"

namespace fendrill::ui {

class CAboutPage : public CLayoutDialog {
 public:
  CAboutPage() : CLayoutDialog(layouts::kAbout) {}
};

}  // namespace fendrill::ui
