// Glyphloom Studio: the settings of an atlas, and the atlas itself rebuilt
// as they change. --version and --help are answered before Qt looks for a
// display.

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ProcessHandlers.h"
#include "studio/StudioWindow.h"

#ifndef GLYPHLOOM_VERSION
#define GLYPHLOOM_VERSION "1.0.0.0"
#endif

namespace {

constexpr const char* kHelp =
    "Usage: glyphloom-studio [--grab FILE] [SETTINGS]\n"
    "Shows the atlas of a font as its settings change, and exports it as\n"
    "glyphloom-cli writes it.\n"
    "\n"
    "  SETTINGS     a manifest (NAME.toml) or a file of glyphloom-cli options\n"
    "  --grab FILE  once the atlas is built, writes a picture of the window to\n"
    "               FILE (PNG) and exits\n"
    "  --help       this text\n"
    "  --version    the program's version\n";

bool DisplayAvailable() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  InstallProcessHandlers();
  const char* settings = nullptr;
  const char* grab = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--grab") == 0) {
      if (i + 1 == argc) {
        std::fputs("glyphloom-studio: --grab needs a file to write the picture to (FILE.png)\n",
                   stderr);
        return 2;
      }
      grab = argv[++i];
      continue;
    }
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
  // With --grab: the window as it shows the build of its settings;
  // settings that cannot be built are shown with their messages at once.
  bool done = false;
  quint64 finished = 0;  // the newest request whose build has reached the views
  const QString file = grab != nullptr ? QString::fromLocal8Bit(grab) : QString();
  if (grab != nullptr) {
    const auto grabWhenBuilt = [&] {
      if (done) return;
      const bool built = window.Worker().Requested() == finished;
      if (window.Settings() && !built) return;
      done = true;
      if (!window.grab().save(file, "PNG")) {
        std::fprintf(stderr,
                     "glyphloom-studio: --grab: %s cannot be written; give a PNG file in a "
                     "writable folder\n",
                     grab);
        application.exit(1);
        return;
      }
      application.exit(0);
    };
    QObject::connect(
        &window, &TStudioWindow::Shows, &window,
        // A copy of grabWhenBuilt: this block ends before the event loop runs.
        [&finished, grabWhenBuilt](quint64 request) {
          finished = request;
          grabWhenBuilt();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(0, &window, grabWhenBuilt);
    // A build that never ends is a fault, not a picture.
    QTimer::singleShot(120000, &window, [&] {
      if (done) return;
      done = true;
      std::fputs("glyphloom-studio: --grab: the atlas was not built within 120 s\n", stderr);
      application.exit(1);
    });
  }
  return application.exec();
}
