// The window tests run the real application object, offscreen.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtGlobal>

#include "fendrill_app.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The choosers' remembered folders go to a config folder of the run's own.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  ::testing::InitGoogleTest(&argc, argv);
  fendrill::ui::CFendrillApp app(argc, argv);
  return RUN_ALL_TESTS();
}
