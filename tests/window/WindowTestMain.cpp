// The test programs of the window: one application object for the whole
// program, as the real program has.

#include <gtest/gtest.h>

#include <cstdlib>

#include "widgets/Application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // No display is needed, also when the tests are only listed.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TApplication application(argc, argv);
  Application->Initialize();
  Application->Title = "Glyphloom";
  return RUN_ALL_TESTS();
}
