// Glyphloom: turns an installed font into a texture atlas. One window; every
// action afterwards is a response to one of its events.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "MyUnit.h"
#include "platform/ProcessHandlers.h"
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

constexpr char kHelp[] =
    "Usage: glyphloom [Qt options]\n"
    "Opens the Glyphloom window: the 255 characters of a single-byte code page\n"
    "laid out in rows in the chosen font, saved with \"Save as ...\" as a BMP\n"
    "image N, the cell table N.crd and the coordinates listing N.txt.\n"
    "glyphloom-cli makes the same files without a display.\n"
    "\n"
    "Options:\n"
    "  -h, --help         this text\n"
    "  -v, --version      the version\n"
    "  -platform NAME     the Qt platform plugin (xcb, wayland, offscreen, ...)\n"
    "  -display DISPLAY   the X display to open\n"
    "\n"
    "Needs a display: DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM.\n"
    "Exit status: 0 when the window is closed, 1 without a display.\n";

// --help and --version are answered before Qt looks for a platform, so
// they work without a display. Returns the exit status, or -1 to go on.
int AnswerInformation(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const char* text = nullptr;
    if (arg == "--help" || arg == "-h") text = kHelp;
    if (arg == "--version" || arg == "-v") text = "glyphloom " GLYPHLOOM_VERSION "\n";
    if (text == nullptr) continue;
    const bool written = std::fputs(text, stdout) >= 0;
    return std::fclose(stdout) == 0 && written ? 0 : 1;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  InstallProcessHandlers();
  if (const int status = AnswerInformation(argc, argv); status >= 0) return status;
  if (!DisplayAvailable()) {
    std::fputs("Glyphloom needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set.\n", stderr);
    return 1;
  }
  TApplication application(argc, argv);
  QCoreApplication::setApplicationName("glyphloom");
  QCoreApplication::setApplicationVersion(GLYPHLOOM_VERSION);
  QGuiApplication::setDesktopFileName("example.glyphloom.Glyphloom");
  Application->Initialize();
  Application->Title = "Glyphloom";
  Application->CreateForm(Form1);
  return Application->Run();
}
