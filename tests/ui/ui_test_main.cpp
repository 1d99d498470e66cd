// The window tests run the real application object, offscreen.
#include <gtest/gtest.h>

#include <QtGlobal>

#include "fendrill_app.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  fendrill::ui::CFendrillApp app(argc, argv);
  return RUN_ALL_TESTS();
}
