// Glyphloom Studio: the settings of an atlas, and the atlas itself rebuilt
// as they change. --version and --help are answered before Qt looks for a
// display.

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/ProcessHandlers.h"
#include "settings/CommandWords.h"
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

// The program's options, one row each, read as the command line reads its
// own (SplitCommandWords): "--grab FILE", "--grab=FILE", "--" ends them.
enum class TStudioOption { Grab, Help, Version };
struct TStudioOptionRow {
  TStudioOption Id;
  const char* Name;
  char Short = 0;
  const char* Value = nullptr;    // nullptr: a switch
  const char* Missing = nullptr;  // what a value given no value needs
};
constexpr TStudioOptionRow kStudioOptions[] = {
    {TStudioOption::Grab, "--grab", 0, "FILE", "needs a file to write the picture to (FILE.png)"},
    {TStudioOption::Help, "--help"},
    {TStudioOption::Version, "--version"},
};

struct TStudioArguments {
  std::optional<std::string> Settings;  // the manifest or options file to open
  std::optional<std::string> Grab;
};

// Reads the words in order; the exit code when the program ends at one of
// them (its answer given, or what was wrong said), else nothing.
std::optional<int> ReadArguments(const std::vector<std::string>& args, TStudioArguments& read) {
  for (const auto& word :
       SplitCommandWords(std::span<const TStudioOptionRow>(kStudioOptions), args)) {
    switch (word.Kind) {
      case TWordKind::End:
        continue;
      case TWordKind::Operand:
        if (read.Settings) {
          std::fputs("glyphloom-studio: give one settings file\n", stderr);
          return 2;
        }
        read.Settings = word.Word;
        continue;
      case TWordKind::Unknown:
      case TWordKind::TakesNoValue:
        std::fprintf(stderr,
                     "glyphloom-studio: %s is no option; give --help, --version or a file\n",
                     word.Word.c_str());
        return 2;
      case TWordKind::NeedsValue:
        std::fprintf(stderr, "glyphloom-studio: %s %s\n", word.Option->Name, word.Option->Missing);
        return 2;
      case TWordKind::Option:
        break;
    }
    switch (word.Option->Id) {
      case TStudioOption::Grab:
        read.Grab = word.Value;
        break;
      case TStudioOption::Help:
        std::fputs(kHelp, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
      case TStudioOption::Version:
        std::fputs("glyphloom-studio " GLYPHLOOM_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  InstallProcessHandlers();
  TStudioArguments arguments;
  if (const std::optional<int> end =
          ReadArguments(std::vector<std::string>(argv + 1, argv + argc), arguments)) {
    return *end;
  }
  const char* settings = arguments.Settings ? arguments.Settings->c_str() : nullptr;
  const char* grab = arguments.Grab ? arguments.Grab->c_str() : nullptr;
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
