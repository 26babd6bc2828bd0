#include "cli/Cli.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "build/Pipeline.h"
#include "build/Report.h"
#include "cli/BuildCommand.h"
#include "cli/BuiltLine.h"
#include "cli/CliOptions.h"
#include "cli/ExitCodes.h"
#include "cli/ProgressLine.h"
#include "platform/CodePage.h"
#include "platform/Font.h"
#include "platform/FontCatalogue.h"
#include "platform/RunTime.h"
#include "settings/Manifest.h"
#include "settings/Options.h"

#ifndef GLYPHLOOM_VERSION
#define GLYPHLOOM_VERSION "1.0.0.0"
#endif

namespace {

// The first error of a write to standard output (errno), 0 while there is
// none; and whether anything was given to it.
int outputError = 0;
bool printed = false;

void FlushOutput() {
  if (std::fflush(stdout) != 0 && outputError == 0) outputError = errno;
}

// The text is passed on at once, before any output file is opened: with
// standard output closed, a file may take its descriptor.
void Print(const std::string& text) {
  printed = printed || !text.empty();
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && outputError == 0) {
    outputError = errno;
  }
  FlushOutput();
}

void SayError(const std::string& line) {
  const std::string text = "glyphloom-cli: " + OneLine(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// Prints "glyphloom-cli: LINE" to standard error as one line and gives `code`.
int Fail(int code, const std::string& line) {
  FlushOutput();
  SayError(line);
  return code;
}

std::string CharsetList() {
  std::string text = "NAME        NUMBER  CODE PAGE\n";
  for (const TCharsetFacts& entry : CharsetFacts()) {
    std::string line = entry.Name;
    line.resize(12, ' ');
    std::string number = IntToStr(entry.Charset);
    number.resize(8, ' ');
    line += number;
    const int codePage = CodePageOfCharset(entry.Charset);
    if (entry.Charset == SYMBOL_CHARSET) {
      line += "the font's symbol map";
    } else {
      line += "cp" + IntToStr(codePage);
      if (entry.FromLocale != TFromLocale::No) line += " (the locale's)";
    }
    text += line + "\n";
  }
  return text;
}

void WriteError(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

// Whether the run speaks to a person: standard error is a terminal and -q
// was not given. Then the progress line shows, and a built atlas is told.
bool ToAPerson(TVerbosity verbosity) {
  return verbosity != TVerbosity::Quiet && ::isatty(STDERR_FILENO) == 1;
}

// What a build says while it runs: the report on standard output as soon as
// it is made; warnings, the progress line on a terminal and, with -v, each
// stage's time on standard error.
class TCliEvents : public TBuildEvents {
 public:
  explicit TCliEvents(const TCliOptions& options)
      : options_(options), progress_(ToAPerson(options.Verbosity), WriteError) {}

  void Stage(TBuildStage stage) override {
    EndStage();
    stage_ = stage;
    started_ = std::chrono::steady_clock::now();
    progress_.Stage(StageName(stage));
  }
  void Progress(std::size_t done, std::size_t total) override { progress_.Progress(done, total); }
  void Report(const std::string& text) override {
    progress_.Clear();
    Print(text);
  }
  void Warning(const std::string& line) override {
    if (options_.Verbosity == TVerbosity::Quiet) return;
    progress_.Clear();
    SayError("warning: " + line);
  }
  // The last stage's time, and the line off the terminal: before the run's
  // last word.
  void End() {
    EndStage();
    progress_.Clear();
  }

 private:
  void EndStage() {
    if (!stage_ || options_.Verbosity != TVerbosity::Verbose) return;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started_);
    progress_.Clear();
    SayError(std::string(StageName(*stage_)) + ": " + IntToStr(took.count()) + " ms");
    stage_.reset();
  }

  const TCliOptions& options_;
  TProgressLine progress_;
  std::optional<TBuildStage> stage_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace

int ExitCodeOf(TBuildOutcome outcome) {
  switch (outcome) {
    case TBuildOutcome::Built:
      return kExitOk;
    case TBuildOutcome::BadSettings:
      return kExitUsage;
    case TBuildOutcome::CannotDraw:
      return kExitRender;
    case TBuildOutcome::CannotWrite:
      return kExitIO;
    case TBuildOutcome::OutputExists:
      return kExitExists;
    case TBuildOutcome::StrictRefused:
      return kExitStrict;
    case TBuildOutcome::Cancelled:
      return kExitRender;
  }
  return kExitRender;
}

namespace {

// A packed atlas sized in points, where both peers take a size as pixels:
// the pixels it makes, once, to a person at a terminal.
void TellPointsInPixels(const TCliOptions& options) {
  if (!ToAPerson(options.Verbosity) || options.Layout != TAtlasLayout::Packed ||
      !options.WasGiven(TSettingId::Size) || options.Pixels) {
    return;
  }
  PixelsPerInch = options.Dpi;
  TFont font;
  font.SetSize(options.Points);
  const std::string points = IntToStr(options.Points);
  SayError("--size " + points + " is " + IntToStr(-font.Height) + " px at " +
           IntToStr(options.Dpi) + " dpi; --pixels " + points + " gives a " + points + " px em");
}

int Build(const TCliOptions& options) {
  TellPointsInPixels(options);
  const auto started = std::chrono::steady_clock::now();
  TCliEvents events(options);
  const TBuildResult result = BuildAtlas(options, events);
  events.End();
  if (result.Outcome != TBuildOutcome::Built)
    return Fail(ExitCodeOf(result.Outcome), result.Message);
  if (ToAPerson(options.Verbosity)) {
    FlushOutput();
    // The start-up face is a stand-in by design, which scripts need not
    // hear of; a person is told what was drawn.
    const std::vector<TFaceMatch>& faces = result.Contents.Faces;
    if (!options.WasGiven(TSettingId::Font) && options.FontFile.empty() && !faces.empty() &&
        faces.front().Substituted) {
      SayError("note: the start-up face \"" + options.FontName + "\" is not installed; " +
               faces.front().Family + " stood in for it (" + OptionName(TSettingId::Font) + " or " +
               OptionName(TSettingId::FontFile) + " chooses the face)");
    }
    SayError(BuiltLine("", result,
                       std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started)));
  }
  return kExitOk;
}

int Run(const std::vector<std::string>& args) {
  try {
    const TCliOptions options = ParseOptions(args);
    switch (options.Action) {
      case TCliAction::Help:
        Print(HelpText());
        return kExitOk;
      case TCliAction::Version:
        Print(std::string("glyphloom-cli ") + GLYPHLOOM_VERSION + "\n");
        return kExitOk;
      case TCliAction::ListFonts:
        for (const std::string& family : InstalledFamilies()) Print(OneLine(family) + "\n");
        return kExitOk;
      case TCliAction::ListCharsets:
        Print(CharsetList());
        return kExitOk;
      case TCliAction::Render:
        break;
    }
    return Build(options);
  } catch (const ESettingsError& e) {
    return Fail(kExitUsage, e.Message);
  } catch (const std::bad_alloc&) {
    return Fail(kExitRender, "Out of system resources; give a smaller --width or --height");
  } catch (const std::exception& e) {
    return Fail(kExitRender, e.what());
  }
}

// Standard output closed as the last step, so that what did not reach it is
// an I/O error. A closed descriptor to which nothing was given is no fault.
int OutputClosed(int code) {
  errno = 0;
  if (std::fclose(stdout) != 0 && outputError == 0 && (printed || errno != EBADF)) {
    outputError = errno;
  }
  if (outputError == 0) return code;
  SayError(std::string("standard output could not be written: ") + std::strerror(outputError) +
           "; send it to a file or program that takes it");
  return code == kExitOk ? kExitIO : code;
}

}  // namespace

namespace {

// The usage lines of --help ("Usage:" and those indented under it) and where
// to read more: what a run with no options at all says, as it makes nothing.
std::string UsageText() {
  const std::string help = HelpText();
  std::string usage;
  for (std::size_t at = 0; at < help.size();) {
    const std::size_t end = std::min(help.find('\n', at), help.size());
    const std::string_view line(help.data() + at, end - at);
    if (!(usage.empty() ? line.starts_with("Usage:") : line.starts_with(" "))) break;
    usage.append(line) += '\n';
    at = end + 1;
  }
  return usage +
         "glyphloom-cli --help tells every option; man glyphloom-cli tells them at length.\n";
}

}  // namespace

int RunCli(const std::vector<std::string>& args) {
  if (args.empty()) {
    // Nothing asked: an atlas of the start-up face in the current folder is
    // never what a first run wants.
    const std::string usage = UsageText();
    std::fwrite(usage.data(), 1, usage.size(), stderr);
    return OutputClosed(kExitUsage);
  }
  // A command mistyped ("buld") is named as the one meant.
  if (const std::string& word = args.front(); !word.starts_with("-") && word != "build") {
    if (NearestKey(word, {"build"}) == "build") {
      return OutputClosed(
          Fail(kExitUsage, "unknown command '" + word + "'; did you mean 'build'? (see --help)"));
    }
  }
  if (args.front() == "build") {
    return OutputClosed(RunBuildCommand(std::vector<std::string>(args.begin() + 1, args.end())));
  }
  return OutputClosed(Run(args));
}
