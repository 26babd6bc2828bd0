// Glyphloom Studio: the settings of an atlas, and the atlas itself rebuilt
// as they change. --version and --help are answered before Qt looks for a
// display.

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "studio/StudioWindow.h"

#ifndef GLYPHLOOM_VERSION
#define GLYPHLOOM_VERSION "1.0.0.0"
#endif

namespace {

constexpr const char* kHelp =
    "Usage: glyphloom-studio [SETTINGS]\n"
    "Shows the atlas of a font as its settings change, and exports it as\n"
    "glyphloom-cli writes it.\n"
    "\n"
    "  SETTINGS   a manifest (NAME.toml) or a file of glyphloom-cli options\n"
    "  --help     this text\n"
    "  --version  the program's version\n";

bool DisplayAvailable() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const char* settings = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kHelp, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs("glyphloom-studio " GLYPHLOOM_VERSION "\n", stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "glyphloom-studio: %s is no option; give --help, --version or a file\n",
                   argv[i]);
      return 2;
    }
    if (settings != nullptr) {
      std::fputs("glyphloom-studio: give one settings file\n", stderr);
      return 2;
    }
    settings = argv[i];
  }
  if (!DisplayAvailable()) {
    std::fputs(
        "glyphloom-studio: needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set; use "
        "glyphloom-cli without one\n",
        stderr);
    return 1;
  }
  QApplication application(argc, argv);
  QCoreApplication::setApplicationName("glyphloom-studio");
  QCoreApplication::setApplicationVersion(GLYPHLOOM_VERSION);
  QGuiApplication::setDesktopFileName("example.glyphloom.Studio");
  TStudioWindow window;
  if (settings != nullptr) {
    QString error;
    if (!window.Open(QString::fromLocal8Bit(settings), error)) {
      std::fprintf(stderr, "glyphloom-studio: %s\n", error.toLocal8Bit().constData());
      return 2;
    }
  }
  window.show();
  return application.exec();
}
