/*
 * Brings a manifest's atlases up to date, several at once. Each atlas is compared with its record
 * from the last build, and the stale ones are built as separate work, whose text lines carry the
 * inputs, outputs and a closing message back to the parent. The parent turns those lines into new
 * records, and it alone writes the log, the depfile and the stamp. Those come in that order after
 * the last atlas has ended, the depfile and stamp only if none failed. The exit code is that of
 * the first failed atlas in manifest order.
 */
#include "cli/BuildCommand.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

#include "build/OutputNames.h"
#include "build/Pipeline.h"
#include "build/Report.h"
#include "cli/BuiltLine.h"
#include "cli/Cli.h"
#include "cli/CliOptions.h"
#include "cli/ExitCodes.h"
#include "cli/ProgressLine.h"
#include "cli/UpToDate.h"
#include "export/AtlasFiles.h"
#include "export/Depfile.h"
#include "export/OutputFiles.h"
#include "platform/Disk.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/Parallel.h"
#include "platform/RunTime.h"
#include "platform/SeparateWork.h"
#include "platform/Temporaries.h"
#include "settings/Manifest.h"
#include "settings/Options.h"

#ifndef GLYPHLOOM_VERSION
// Used when the build defines no version. It becomes part of ProgramIdentity and so of the
// records.
#define GLYPHLOOM_VERSION "1.0.0.0"
#endif

namespace {

struct TBuildArgs {
  std::string Manifest = "glyphloom.toml";
  int Jobs = 0;  // 0: one atlas a processor
  bool Always = false, DryRun = false;
  TVerbosity Verbosity = TVerbosity::Normal;
  // Empty means the option was not given, and the file is not written.
  std::string Stamp, Depfile;
  std::string Into;  // the folder the outputs and records go under; "" the manifest's
  bool Help = false;
};

constexpr char kBuildHelp[] = R"(Usage: glyphloom-cli build [MANIFEST] [options]
Builds every atlas of MANIFEST (default glyphloom.toml) that is not up to date:
its settings, the program, a file it read or one it wrote changed since the
last build, whose records are kept in .MANIFEST.log beside it.
  -j N             N atlases at once (default: one a processor)
  -B, --always     every atlas, up to date or not
  -n, --dry-run    build nothing; say what would be built, and why
  -q, --quiet      errors only
  -v, --verbose    also a line for each atlas built, with why
  --stamp PATH     once every atlas is in place, the empty file PATH
  --depfile PATH   a rule for make and Ninja: the stamp (else every output)
                   and every file the atlases read and wrote
  --into FOLDER    the atlases and the records under FOLDER, not beside the
                   manifest
  -h, --help       this text
)";

// The line is put together first and written with one call, so that messages of atlases building
// at the same time are less likely to mix. OneLine keeps a message with line breaks to a single
// line.
void Say(const std::string& line) {
  const std::string text = "glyphloom-cli: " + OneLine(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Reads the arguments from left to right; a later option overrides an earlier one of its kind.
// Faults are thrown as ESettingsError, which RunBuildCommand prints before it returns the usage
// code.
TBuildArgs ParseBuildArgs(const std::vector<std::string>& args) {
  TBuildArgs a;
  bool manifestGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Moves the loop's own index past the value, so that the value is not read again as an option
    // or a manifest.
    auto value = [&](const char* name) -> std::string {
      if (i + 1 >= args.size()) {
        throw ESettingsError(std::string("build ") + name + " needs a value");
      }
      return args[++i];
    };
    // Accepts both "-j 8" and "-j8".
    if (arg == "-j" || (arg.starts_with("-j") && arg.size() > 2)) {
      const std::string text = arg == "-j" ? value("-j") : arg.substr(2);
      int jobs = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
      // from_chars stops at the first character that is no digit, so the end is compared as well:
      // "4x" parses as 4 but is refused. So are 0, 1025 and an empty text.
      if (error != std::errc() || end != text.data() + text.size() || jobs < 1 || jobs > 1024) {
        throw ESettingsError("build -j: '" + text +
                             "' is not a number of atlases at once; give 1 to 1024");
      }
      a.Jobs = jobs;
    } else if (arg == "-B" || arg == "--always") {
      a.Always = true;
    } else if (arg == "-n" || arg == "--dry-run") {
      a.DryRun = true;
    } else if (arg == "-q" || arg == "--quiet") {
      a.Verbosity = TVerbosity::Quiet;
    } else if (arg == "-v" || arg == "--verbose") {
      a.Verbosity = TVerbosity::Verbose;
    } else if (arg == "-h" || arg == "--help") {
      a.Help = true;
    } else if (arg == "--stamp") {
      a.Stamp = value("--stamp");
    } else if (arg == "--depfile") {
      a.Depfile = value("--depfile");
    } else if (arg == "--into") {
      a.Into = value("--into");
      // An empty folder has to be refused, because an empty Into stands for no --into at all.
      if (a.Into.empty()) throw ESettingsError("build --into needs a folder, such as build/assets");
    } else if (arg.starts_with("-") && arg != "-") {
      throw ESettingsError(
          "build: unknown option " + arg +
          "; give -j N, -B, -n, -q, -v, --stamp PATH, --depfile PATH or --into FOLDER "
          "(see build --help)");
    } else if (manifestGiven) {
      // The flag is needed because Manifest already holds a default, which cannot be told from a
      // name the user gave.
      throw ESettingsError("build takes one manifest; " + arg + " is a second");
    } else {
      a.Manifest = arg;
      manifestGiven = true;
    }
  }
  return a;
}

// `path`, which the manifest gave relative to its folder, under `into`
// instead; a path the manifest gave absolute, or one that leads out of its
// folder, as it is.
std::string Rerooted(const std::string& path, const std::string& folder, const std::string& into) {
  // An empty path means none was given; joined to the folder it would turn into a real one.
  if (path.empty()) return path;
  std::string rest;
  if (folder.empty()) {
    if (path.front() == '/') return path;
    rest = path;
  } else if (path.starts_with(folder + "/")) {
    // With the folder "assets" and "build" to go under, "assets/out/ui" leaves "out/ui" and
    // becomes "build/out/ui". The slash in the test keeps "assets2/ui" from matching.
    rest = path.substr(folder.size() + 1);
  } else {
    return path;
  }
  if (rest == ".." || rest.starts_with("../")) return path;
  return into + "/" + rest;
}

// The manifest's atlases with their files under `into`: outputs and
// depfiles, and the keys the records know them by.
void MoveOutputsInto(TManifest& manifest, const std::string& into) {
  for (TManifestAtlas& atlas : manifest.Atlases) {
    atlas.Options.Output = Rerooted(atlas.Options.Output, manifest.Folder, into);
    atlas.Options.Depfile = Rerooted(atlas.Options.Depfile, manifest.Folder, into);
    // The key has to move along with the output, since records are found by it. For the key
    // "/p/assets/out/ui", the manifest folder "/p/assets" and the target "/p/build", the relative
    // part is "out/ui" and the new key "/p/build/out/ui". A key outside the folder stays as it is.
    const std::filesystem::path key(atlas.OutputKey);
    const std::filesystem::path base =
        std::filesystem::absolute(manifest.Folder.empty() ? "." : manifest.Folder)
            .lexically_normal();
    const std::filesystem::path relative = key.lexically_relative(base);
    if (!relative.empty() && !relative.string().starts_with("..")) {
      atlas.OutputKey = (std::filesystem::absolute(into) / relative).lexically_normal().string();
    }
  }
}

// The program as the records know it: its version, and its file's size and
// time, so that a program built again rebuilds what it made.
std::string ProgramIdentity() {
  std::string identity = GLYPHLOOM_VERSION;
  const TFileStatus program = SystemDisk().Status(ProgramFile());
  // If the program's file cannot be found, the identity is the version alone.
  if (program.Exists) {
    identity += " " + IntToStr(static_cast<std::int64_t>(program.Size)) + " " +
                IntToStr(program.Modified / 1'000'000'000);
  }
  return identity;
}

// What an atlas's process says while it builds: warnings and the report,
// each warning naming the atlas.
class TAtlasEvents : public TBuildEvents {
 public:
  TAtlasEvents(std::string name, TVerbosity verbosity)
      : name_(std::move(name)), verbosity_(verbosity) {}
  void Warning(const std::string& line) override {
    // Quiet mutes warnings here, while failures are told by BuildApart whatever the verbosity.
    if (verbosity_ != TVerbosity::Quiet) Say(name_ + ": warning: " + line);
  }
  void Report(const std::string& text) override {
    // The report goes to stdout, apart from the messages Say puts on stderr, so it can be piped on
    // its own.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }

 private:
  std::string name_;
  TVerbosity verbosity_;
};

// A folder of --depfile or --stamp that could not be made.
struct EFolderNotMade : Exception {
  using Exception::Exception;
};

// Makes the missing folders of `path`, the file or folder an option names:
// its folder, or with `whole` the path itself.
void MakeFoldersOf(const std::string& option, const std::string& path, bool whole = false) {
  // An option that names a file needs only the folder around it; --into names a folder, which is
  // made itself.
  const TFolderFailure failure = MakeFolders(whole ? path : FolderOf(path));
  if (failure.Error != 0) {
    // The type of its own lets RunBuildCommand print this message as it is, without the advice it
    // adds to other write failures.
    throw EFolderNotMade(option + " " + path + ": " + FolderFailureText(failure) +
                         "; give another " + option);
  }
}

// An atlas built apart from the others (SeparateWork.h); its result comes
// back as lines: "in PATH" and "out PATH".
int BuildApart(const TManifestAtlas& atlas, const TAtlasSettings& options, TVerbosity verbosity,
               std::string& said) {
  // Starts as a failure, so that only an outcome from BuildAtlas can turn it into success.
  int code = kExitRender;
  try {
    const auto started = std::chrono::steady_clock::now();
    TAtlasEvents events(atlas.Name, verbosity);
    const TBuildResult result = BuildAtlas(options, events);
    code = ExitCodeOf(result.Outcome);
    if (result.Outcome != TBuildOutcome::Built) {
      // A failure is told on stderr straight away and adds no lines to the result, so the parent
      // has only the exit code to go by.
      Say("atlas '" + atlas.Name + "': " + result.Message);
    } else {
      for (const std::string& in : result.Inputs) said += "in " + in + "\n";
      for (const std::string& out : result.Outputs) said += "out " + out + "\n";
      // OneLine matters here because the parent splits the result at line breaks; a break inside
      // the message would start a line of its own.
      said += "told " +
              OneLine(BuiltLine(atlas.Name, result,
                                std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - started))) +
              "\n";
    }
  } catch (const ESettingsError& e) {
    // Exceptions derived from std::exception end here and become an exit code, so the parent sees
    // an ordinary end rather than a signal.
    Say("atlas '" + atlas.Name + "': " + e.Message);
    code = kExitUsage;
  } catch (const std::exception& e) {
    Say("atlas '" + atlas.Name + "': " + e.what());
    code = kExitRender;
  }
  return code;
}

}  // namespace

// Runs in phases that depend on each other: arguments and manifest, the choice of stale atlases,
// the builds, then the records, depfile and stamp. Up to the dry run's return nothing is written
// to disk, so -n and a faulty manifest leave the files as they were.
int RunBuildCommand(const std::vector<std::string>& args) {
  TBuildArgs a;
  TManifest manifest;
  try {
    a = ParseBuildArgs(args);
    if (a.Help) {
      std::fwrite(kBuildHelp, 1, sizeof kBuildHelp - 1, stdout);
      return kExitOk;
    }
    manifest = ReadManifest(a.Manifest);
    // Comes before RefuseSharedFiles, so that the check sees the paths the files will really have.
    if (!a.Into.empty()) MoveOutputsInto(manifest, a.Into);
    RefuseSharedFiles(manifest);
  } catch (const ESettingsError& e) {
    // A manifest's faults, a line each.
    for (std::size_t at = 0; at <= e.Message.size();) {
      // The last line has no break after it, so the size stands in for the position not found. For
      // "a" and "b" on two lines the ends are 1 and 3, and the start then moves to 4, past the
      // size, which ends the loop.
      const std::size_t end = std::min(e.Message.find('\n', at), e.Message.size());
      Say(e.Message.substr(at, end - at));
      at = end + 1;
    }
    return kExitUsage;
  }

  // The records are kept with the outputs.
  const std::string log =
      a.Into.empty() ? BuildLogOf(a.Manifest) : a.Into + "/" + BaseName(BuildLogOf(a.Manifest));
  const TDisk& disk = SystemDisk();
  TBuildLog read = ReadBuildLog(disk, log);
  if (!read.Unread.empty() && a.Verbosity != TVerbosity::Quiet) {
    Say("build: warning: " + read.Unread + "; every atlas is built");
  }
  std::map<std::string, TAtlasRecord> records = std::move(read.Records);
  const std::string program = ProgramIdentity();
  const std::size_t count = manifest.Atlases.size();
  std::vector<std::string> why(count);
  std::vector<std::vector<std::string>> inputs(count);
  std::vector<std::uint64_t> hashes(count);
  std::vector<std::size_t> toBuild;
  for (std::size_t i = 0; i < count; ++i) {
    const TManifestAtlas& atlas = manifest.Atlases[i];
    inputs[i] = AtlasInputs(atlas.Options);
    hashes[i] = SettingsHash(atlas.Options);
    const auto record = records.find(atlas.OutputKey);
    // An empty reason means up to date, and the code below relies on that. An atlas with no record
    // is passed on as null.
    why[i] = a.Always ? "-B rebuilds every atlas"
                      : WhyBuild(disk, record == records.end() ? nullptr : &record->second,
                                 hashes[i], program, inputs[i]);
    if (!why[i].empty()) toBuild.push_back(i);
  }

  if (a.DryRun) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
      // The atlases that are up to date are listed too, in manifest order.
      text += manifest.Atlases[i].Name + ": " + (why[i].empty() ? "up to date" : why[i]) + "\n";
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitOk;
  }

  const int processors = Processors();
  // Without -j, 8 processors and 3 stale atlases give 3 at once, and each then gets 8 / 3 = 2
  // threads. The floor of 1 covers the case where nothing is stale.
  const int atOnce = std::max<int>(
      1, a.Jobs > 0 ? a.Jobs : std::min<int>(processors, static_cast<int>(toBuild.size())));
  // A person at a terminal is told of each atlas built; -q tells nothing.
  const bool toAPerson = a.Verbosity != TVerbosity::Quiet && ::isatty(STDERR_FILENO) == 1;
  TProgressLine progress(toAPerson, [](std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
  });
  // Text still in the buffers when a child process is split off would be copied into it and could
  // come out twice.
  std::fflush(stdout);
  std::fflush(stderr);

  std::vector<int> codes(count, kExitOk);
  TSeparateWork running;
  std::size_t next = 0, done = 0;
  // Runs in the parent for each atlas that has ended. It notes the exit code, replaces the record
  // and moves the progress on.
  auto finish = [&](const TWorkEnded& child) {
    const std::size_t i = child.Key;
    const TManifestAtlas& atlas = manifest.Atlases[i];
    // A process ended by a signal has no exit code, so it counts as a failed render.
    codes[i] = child.Exited ? child.Code : kExitRender;
    if (!child.Exited) {
      progress.Clear();
      Say("atlas '" + atlas.Name + "': its build ended by signal " + IntToStr(child.Signal));
    }
    // The old record goes whatever the result, so an atlas that failed has none and is built again
    // next time.
    records.erase(atlas.OutputKey);
    if (codes[i] == kExitOk) {
      TAtlasRecord record{atlas.OutputKey, hashes[i], program, {}, {}};
      std::size_t at = 0;
      while (at < child.Said.size()) {
        const std::size_t end = child.Said.find('\n', at);
        // Only whole lines count; a last piece without its line break is left out.
        if (end == std::string::npos) break;
        const std::string line = child.Said.substr(at, end - at);
        at = end + 1;
        // The manifest is read by every atlas, but an atlas is out of date
        // only when its own settings in it change, which its digest tells.
        if (line.starts_with("in ") && line.substr(3) != manifest.Path) {
          record.Inputs.push_back(StateOf(disk, line.substr(3)));
        }
        // The state is taken now that the atlas has ended, so the record describes the files as
        // the build left them.
        if (line.starts_with("out ")) record.Outputs.push_back(StateOf(disk, line.substr(4)));
        if (line.starts_with("told ") && toAPerson) {
          progress.Clear();
          Say(line.substr(5));
        }
      }
      records[atlas.OutputKey] = std::move(record);
      if (a.Verbosity == TVerbosity::Verbose) {
        progress.Clear();
        Say(atlas.Name + ": built (" + why[i] + ")");
      }
    }
    ++done;
    // Shows the number of the atlas being worked on, not of those done: after 2 of 5 it says 3,
    // and after the last it stays at 5.
    progress.Atlas(done + 1 <= toBuild.size() ? done + 1 : done, toBuild.size());
  };

  progress.Stage("atlases");
  // Fills the free places, then waits for at least one end before it fills again, so no more than
  // atOnce run together.
  while (next < toBuild.size() || running.Running() > 0) {
    while (next < toBuild.size() && static_cast<int>(running.Running()) < atOnce) {
      const std::size_t i = toBuild[next++];
      // A copy, so the share of threads worked out for this run does not get into the manifest's
      // options.
      TAtlasSettings options = manifest.Atlases[i].Options;
      // Each atlas's own threads share the processors with the others.
      if (!options.WasGiven(TSettingId::Jobs)) options.Jobs = std::max(1, processors / atOnce);
      const TManifestAtlas& atlas = manifest.Atlases[i];
      const TVerbosity verbosity = a.Verbosity;
      // The atlas is captured by reference, which holds because the manifest is not changed after
      // this loop begins.
      if (!running.Start(i, [&atlas, options = std::move(options), verbosity](std::string& said) {
            return BuildApart(atlas, options, verbosity, said);
          })) {
        // The atlas is marked as failed and the loop goes on to the next; it is not tried again in
        // this run.
        Say("build: cannot start the atlas '" + atlas.Name + "': out of processes");
        codes[i] = kExitRender;
      }
    }
    // If none could be started there is nothing to wait for, so the loop must not reach Wait.
    if (running.Running() == 0) break;
    for (const TWorkEnded& child : running.Wait()) finish(child);
  }
  progress.Clear();
  if (toAPerson && toBuild.empty() && count > 0) {
    Say(count == 1 ? "the atlas is up to date"
                   : "all " + IntToStr(static_cast<int>(count)) + " atlases are up to date");
  }

  // Records of atlases the manifest no longer has are dropped.
  std::map<std::string, TAtlasRecord> kept;
  for (const TManifestAtlas& atlas : manifest.Atlases) {
    if (auto record = records.find(atlas.OutputKey); record != records.end()) {
      kept.insert(*record);
    }
  }
  int result = kExitOk;
  std::vector<std::string> failed;
  for (std::size_t i = 0; i < count; ++i) {
    if (codes[i] == kExitOk) continue;
    // Codes are looked at in manifest order, so the result does not depend on which atlas ended
    // first.
    if (result == kExitOk) result = codes[i];
    failed.push_back(manifest.Atlases[i].Name);
  }
  try {
    // Has to come before the log is written, since with --into the log lies in this folder.
    if (!a.Into.empty()) MakeFoldersOf("--into", a.Into, true);
    // Written even when some atlases failed, so that those which succeeded are not built again. If
    // nothing was stale, the log is left alone.
    if (!toBuild.empty()) WriteBuildLog(log, kept);
    if (result == kExitOk && !a.Depfile.empty()) {
      // The manifest is named here because finish keeps it out of the recorded inputs.
      std::vector<std::string> targets, prerequisites{a.Manifest};
      if (!a.Stamp.empty()) targets.push_back(a.Stamp);
      std::vector<std::string> outputs;
      for (const auto& [key, record] : kept) {
        for (const TFileState& f : record.Outputs) outputs.push_back(f.Path);
        for (const TFileState& f : record.Inputs) prerequisites.push_back(f.Path);
      }
      // The stamp is written after every atlas's files, so they are never
      // newer than it; one that is removed makes it out of date, and the
      // build makes that atlas again.
      std::vector<std::string>& named = a.Stamp.empty() ? targets : prerequisites;
      named.insert(named.end(), outputs.begin(), outputs.end());
      std::string unnamed, refused;
      const std::optional<std::string> text =
          DepfileText(targets, prerequisites, &unnamed, &refused);
      // One path that cannot be written in a rule stops the whole depfile, and the message names
      // it.
      if (!text) throw Exception("--depfile: " + OneLine(unnamed) + DepfileRefusal(refused));
      MakeFoldersOf("--depfile", a.Depfile);
      WriteWholeFile(a.Depfile, std::vector<std::uint8_t>(text->begin(), text->end()));
    }
    // Comes last, so a stamp is written only after the atlases, the records and the depfile are in
    // place.
    if (result == kExitOk && !a.Stamp.empty()) {
      MakeFoldersOf("--stamp", a.Stamp);
      WriteWholeFile(a.Stamp, {});
    }
  } catch (const EFolderNotMade& e) {
    Say("build " + e.Message);
    // A failure of the build itself keeps its own code; a failed write only changes a result that
    // was good so far.
    if (result == kExitOk) result = kExitIO;
  } catch (const Exception& e) {
    Say("build: cannot write the build's records or depfile: " + e.Message +
        "; make the manifest's folder writable");
    if (result == kExitOk) result = kExitIO;
  }
  // Closes with the names of the failed atlases together, as their own messages may lie far apart
  // in the output.
  if (!failed.empty()) {
    std::string names;
    for (const std::string& name : failed) names += (names.empty() ? "'" : ", '") + name + "'";
    Say("build: " + IntToStr(static_cast<int>(failed.size())) + " of " +
        IntToStr(static_cast<int>(count)) + " atlases failed: " + names);
  }
  return result;
}
