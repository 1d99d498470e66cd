// Where the choosers keep their folders: the user's settings file in the XDG
// config folder.
#pragma once

#include <QSettings>

namespace fendrill::ui {

QSettings ChooserSettings();

}  // namespace fendrill::ui
