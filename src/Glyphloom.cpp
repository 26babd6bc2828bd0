// Glyphloom: turns an installed font into a texture atlas. One window; every
// action afterwards is a response to one of its events.

#include <cstdio>
#include <cstdlib>

#include "MyUnit.h"
#include "widgets/Application.h"

namespace {

// Whether Qt has a display to open: a platform asked for by name, or an X11 or
// Wayland display.
bool DisplayAvailable() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (!DisplayAvailable()) {
    std::fputs("Glyphloom needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set.\n", stderr);
    return 1;
  }
  TApplication application(argc, argv);
  QCoreApplication::setApplicationName("glyphloom");
  QCoreApplication::setApplicationVersion(GLYPHLOOM_VERSION);
  QGuiApplication::setDesktopFileName("glyphloom");
  Application->Initialize();
  Application->Title = "Glyphloom";
  Application->CreateForm(Form1);
  return Application->Run();
}
