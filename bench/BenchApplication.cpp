/*
 * Builds the application on the first call, setting the platform variable before Qt reads it, and
 * returns that same object ever after.
 */
#include "BenchApplication.h"

#include <stdlib.h>

#include <QCoreApplication>

TApplication& BenchApplication() {
  static TApplication* application = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "glyphloom_bench";
    static char* argv[] = {name, nullptr};
    auto* made = new TApplication(argc, argv);
    made->Initialize();
    made->Title = "Glyphloom";
    return made;
  }();
  return *application;
}
