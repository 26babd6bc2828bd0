// glyphloom-cli as a whole process at its defaults, beside the benchmark's
// minimal program, and the command line's peak memory (the child's maximum
// resident set, from wait4).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "Harness.h"

extern char** environ;

namespace {

constexpr int kWidth = 512, kHeight = 256;  // the command line's default atlas

struct TChild {
  bool ok = false;
  long peakBytes = 0;
  double cpuSeconds = 0;  // user and system time, all its threads
};

// Starts the processes. A child's maximum resident set as wait4 reports it
// is never below what its parent's memory held when it was forked, so the
// children are started by a helper forked before any benchmark grew this
// process: what is measured is the child's own peak.
class TLauncher {
 public:
  TLauncher() {
    int request[2], reply[2];
    if (pipe(request) != 0 || pipe(reply) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
      close(request[1]);
      close(reply[0]);
      Serve(request[0], reply[1]);
      _exit(0);
    }
    close(request[0]);
    close(reply[1]);
    if (pid > 0) {
      requests_ = request[1];
      replies_ = reply[0];
    }
  }

  // Runs `arguments` to its end with standard output and error discarded.
  TChild Run(const std::vector<std::string>& arguments) {
    std::string message;
    for (const std::string& a : arguments) message.append(a).push_back('\0');
    const auto size = static_cast<std::uint32_t>(message.size());
    TChild child;
    if (requests_ < 0 || !WriteFull(requests_, &size, sizeof size) ||
        !WriteFull(requests_, message.data(), size) || !ReadFull(replies_, &child, sizeof child)) {
      return TChild{};
    }
    return child;
  }

 private:
  static bool WriteFull(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = write(fd, p, size);
      if (n <= 0) return false;
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  static bool ReadFull(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
      const ssize_t n = read(fd, p, size);
      if (n <= 0) return false;
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  [[noreturn]] static void Serve(int requests, int replies) {
    for (;;) {
      std::uint32_t size = 0;
      if (!ReadFull(requests, &size, sizeof size)) _exit(0);
      std::vector<char> message(size);
      if (!ReadFull(requests, message.data(), size)) _exit(0);
      std::vector<char*> argv;
      for (std::size_t i = 0; i < size; i += std::strlen(message.data() + i) + 1) {
        argv.push_back(message.data() + i);
      }
      argv.push_back(nullptr);
      TChild child;
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      pid_t pid = 0;
      if (!argv.empty() && argv[0] != nullptr &&
          posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid) {
          child.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
          child.peakBytes = usage.ru_maxrss * 1024L;
          child.cpuSeconds =
              static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
        }
      }
      posix_spawn_file_actions_destroy(&actions);
      if (!WriteFull(replies, &child, sizeof child)) _exit(0);
    }
  }

  int requests_ = -1;
  int replies_ = -1;
};

// Made while the program starts, before main: the helper is as small as this
// program ever is.
TLauncher launcher;

void Process(benchmark::State& state, const std::vector<std::string>& arguments) {
  long peak = 0;
  for (auto _ : state) {
    const TChild child = launcher.Run(arguments);
    if (!child.ok) {
      state.SkipWithError(("failed: " + arguments[0]).c_str());
      break;
    }
    peak = std::max(peak, child.peakBytes);
  }
  state.counters["peak_bytes"] = static_cast<double>(peak);
}

// A run's processor time, all its threads together, as the iteration's time.
void ProcessCpu(benchmark::State& state, const std::vector<std::string>& arguments) {
  for (auto _ : state) {
    const TChild child = launcher.Run(arguments);
    if (!child.ok) {
      state.SkipWithError(("failed: " + arguments[0]).c_str());
      break;
    }
    state.SetIterationTime(child.cpuSeconds);
  }
}

// The same for a run of a few milliseconds, most of whose time can be its
// three syncs: an iteration is the middle of three runs, so that a stall of
// the shared disk in one of them does not decide the iteration.
void ShortProcess(benchmark::State& state, const std::vector<std::string>& arguments) {
  long peak = 0;
  for (auto _ : state) {
    std::array<double, 3> seconds{};
    for (double& s : seconds) {
      const auto start = std::chrono::steady_clock::now();
      const TChild child = launcher.Run(arguments);
      s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!child.ok) {
        state.SkipWithError(("failed: " + arguments[0]).c_str());
        return;
      }
      peak = std::max(peak, child.peakBytes);
    }
    std::sort(seconds.begin(), seconds.end());
    state.SetIterationTime(seconds[1]);
  }
  state.counters["peak_bytes"] = static_cast<double>(peak);
}

// The command line at its defaults, replacing its output in the scratch folder.
std::vector<std::string> CliArguments() {
  return {GLYPHLOOM_CLI, "--force", "-o", ScratchFolder() + "/cli.bmp"};
}

// The command line at its defaults at `side` x `side` (0: the default
// 512 x 256), with or without the PNG beside the image file.
std::vector<std::string> CliSizeArguments(int side, bool png) {
  std::vector<std::string> arguments = {GLYPHLOOM_CLI, "--force", "-o",
                                        ScratchFolder() + "/cli-size.bmp"};
  if (side > 0) {
    arguments.insert(arguments.end(),
                     {"--width", std::to_string(side), "--height", std::to_string(side)});
  }
  if (png) arguments.emplace_back("--png");
  return arguments;
}

// The same with the face given as the file fontconfig matches it to.
std::vector<std::string> CliFileArguments() {
  const TStartGlyphs& start = StartGlyphs();
  return {GLYPHLOOM_CLI, "--force",        "-o",           ScratchFolder() + "/cli-file.bmp",
          "--font-file", start.match.File, "--face-index", std::to_string(start.match.Index)};
}

// The minimal program finding the default face by name, or given its file.
std::vector<std::string> MinimalArguments(bool byName) {
  const TStartGlyphs& start = StartGlyphs();
  return {GLYPHLOOM_MINIMAL,
          byName ? "--name" : "--file",
          byName ? StartFont().Name() : start.match.File,
          std::to_string(start.pixels),
          std::to_string(kWidth),
          std::to_string(kHeight),
          ScratchFolder() + "/minimal.bmp"};
}

// A packed atlas's pages as an engine holds them: RGBA, 4 bytes a pixel, from
// the `common` line of its text descriptor.
double PagesBytes(const std::string& descriptor) {
  std::ifstream in(descriptor);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("common ")) continue;
    auto value = [&](const std::string& key) {
      const std::size_t at = line.find(" " + key + "=");
      return at == std::string::npos ? 0.0 : std::atof(line.c_str() + at + key.size() + 2);
    };
    return value("scaleW") * value("scaleH") * value("pages") * 4;
  }
  return 0;
}

// The packed mode of 20,000 CJK characters or of cp1252, and its floor.
constexpr char kDroid[] = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kCjkRange[] = "0x4E00-0x9C1F";  // 20,000 code points

// jobs 0: as many threads as the machine has processors.
std::vector<std::string> PackArguments(bool cjk, int jobs = 0) {
  const std::string out = ScratchFolder() + (cjk ? "/pack-cjk" : "/pack-cp1252");
  if (cjk) {
    std::vector<std::string> arguments = {GLYPHLOOM_CLI, "--pack",   "--force",
                                          "--font-file", kDroid,     "--pixels",
                                          "32",          "--ranges", kCjkRange};
    if (jobs > 0) arguments.insert(arguments.end(), {"--jobs", std::to_string(jobs)});
    arguments.insert(arguments.end(), {"-o", out});
    return arguments;
  }
  return {GLYPHLOOM_CLI, "--pack",    "--force", "--font-file", kDejaVu, "--pixels",
          "19",          "--charset", "ANSI",    "-o",          out};
}

// 1,000 for 1000.
std::string GroupedCount(int count) {
  std::string digits = std::to_string(count);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return digits;
}

// The first `count` CJK characters at 16 px, all on one page, and the floor
// of the same glyphs; jobs 0: every processor.
std::string CjkRange(int count) {
  char range[32];
  std::snprintf(range, sizeof range, "0x4E00-0x%X", 0x4E00 + count - 1);
  return range;
}

std::vector<std::string> SizedPackArguments(int count, int jobs) {
  std::vector<std::string> arguments = {GLYPHLOOM_CLI,
                                        "--pack",
                                        "--force",
                                        "--font-file",
                                        kDroid,
                                        "--pixels",
                                        "16",
                                        "--ranges",
                                        CjkRange(count),
                                        "-o",
                                        ScratchFolder() + "/pack-sized"};
  if (jobs > 0) arguments.insert(arguments.end() - 2, {"--jobs", std::to_string(jobs)});
  return arguments;
}

std::vector<std::string> MinimalSizedPackArguments(int count, int jobs) {
  std::vector<std::string> arguments = {
      GLYPHLOOM_MINIMAL_PACK, kDroid, "16",
      CjkRange(count),        "1024", ScratchFolder() + "/minimal-pack-sized"};
  if (jobs > 0) arguments.push_back(std::to_string(jobs));
  return arguments;
}

// The cp1252 run with its kerning pairs.
std::vector<std::string> KernedPackArguments() {
  std::vector<std::string> arguments = PackArguments(false);
  arguments.insert(arguments.end() - 2, "--kerning");
  arguments.back() += "-kerned";
  return arguments;
}

std::vector<std::string> MinimalPackArguments(bool cjk, int jobs = 0) {
  const std::string out = ScratchFolder() + (cjk ? "/minimal-pack-cjk" : "/minimal-pack-cp1252");
  std::vector<std::string> arguments = {
      GLYPHLOOM_MINIMAL_PACK,
      cjk ? kDroid : kDejaVu,
      cjk ? "32" : "19",
      cjk ? kCjkRange
          : "0x20-0x7E,0xA0-0xFF,0x152-0x153,0x160-0x161,0x178,0x17D-0x17E,0x192,0x2C6,"
            "0x2DC,0x2013-0x2014,0x2018-0x201A,0x201C-0x201E,0x2020-0x2022,0x2026,0x2030,"
            "0x2039-0x203A,0x20AC,0x2122",
      "1024",
      out};
  if (jobs > 0) arguments.push_back(std::to_string(jobs));
  return arguments;
}

// The fonts whose kerning a pair search over characters makes quadratic,
// made once in the scratch folder (tests/fixtures/make_kerning_fonts.py).
const std::string& KerningFonts() {
  static const std::string folder = [] {
    const std::string made = ScratchFolder() + "/kerning-fonts";
    const std::string command = "mkdir -p '" + made + "' && /usr/bin/python3 '" +
                                GLYPHLOOM_FIXTURES "/make_kerning_fonts.py' '" + made + "'";
    return std::system(command.c_str()) == 0 ? made : std::string();
  }();
  return folder;
}

// A packed atlas of A, V and 20,000 ideographs from one of those fonts, with
// or without --kerning.
std::vector<std::string> CraftedKerningArguments(const std::string& font, bool kerning) {
  std::vector<std::string> arguments = {GLYPHLOOM_CLI,
                                        "--pack",
                                        "--force",
                                        "--font-file",
                                        KerningFonts() + "/" + font,
                                        "--pixels",
                                        "32",
                                        "--ranges",
                                        "65,86,0x4E00-0x9E1F",
                                        "--max-size",
                                        "2048x2048",
                                        "-o",
                                        ScratchFolder() + "/crafted-kerning"};
  if (kerning) arguments.emplace_back("--kerning");
  return arguments;
}

// cp1252 at 48 px in DejaVu Sans, with more options.
std::vector<std::string> Pack48Arguments(std::vector<std::string> more) {
  std::vector<std::string> arguments = {GLYPHLOOM_CLI,
                                        "--pack",
                                        "--force",
                                        "--font-file",
                                        kDejaVu,
                                        "--pixels",
                                        "48",
                                        "--charset",
                                        "ANSI",
                                        "-o",
                                        ScratchFolder() + "/pack-48"};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

void PackProcess(benchmark::State& state, bool cjk, int jobs) {
  Process(state, PackArguments(cjk, jobs));
  state.counters["pages_bytes"] = PagesBytes(PackArguments(cjk).back() + ".fnt");
}

// Twenty packed atlases of one face at twenty sizes: as one manifest built
// with -j, and as twenty command lines run one after another.
constexpr int kManifestAtlases = 20;

std::vector<std::string> ManifestAtlasArguments(int i) {
  return {"--pack",
          "--force",
          "--font-file",
          kDejaVu,
          "--pixels",
          std::to_string(12 + 2 * i),
          "--charset",
          "ANSI",
          "--kerning",
          "-o",
          ScratchFolder() + "/manifest-cli/a" + std::to_string(i)};
}

std::string WriteBenchManifest() {
  const std::string folder = ScratchFolder() + "/manifest";
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(ScratchFolder() + "/manifest-cli");
  std::string text = std::string("[defaults]\npack = true\nfont-file = \"") + kDejaVu +
                     "\"\ncharset = \"ANSI\"\nkerning = true\n";
  for (int i = 0; i < kManifestAtlases; ++i) {
    text += "\n[[atlas]]\npixels = " + std::to_string(12 + 2 * i) + "\noutput = \"a" +
            std::to_string(i) + "\"\n";
  }
  const std::string path = folder + "/glyphloom.toml";
  std::ofstream(path) << text;
  return path;
}

void ManifestBuild(benchmark::State& state) {
  const std::vector<std::string> arguments = {GLYPHLOOM_CLI, "build", WriteBenchManifest(), "-B"};
  Process(state, arguments);
}

void CommandLines(benchmark::State& state) {
  std::filesystem::create_directories(ScratchFolder() + "/manifest-cli");
  for (auto _ : state) {
    for (int i = 0; i < kManifestAtlases; ++i) {
      std::vector<std::string> arguments = ManifestAtlasArguments(i);
      arguments.insert(arguments.begin(), GLYPHLOOM_CLI);
      if (!launcher.Run(arguments).ok) {
        state.SkipWithError("failed: glyphloom-cli");
        return;
      }
    }
  }
}

void RegisterProcess(const char* name, std::vector<std::string> (*arguments)()) {
  benchmark::RegisterBenchmark(
      name, [arguments](benchmark::State& state) { Process(state, arguments()); })
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

void RegisterShortProcess(const char* name, std::vector<std::string> (*arguments)()) {
  benchmark::RegisterBenchmark(
      name, [arguments](benchmark::State& state) { ShortProcess(state, arguments()); })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

TComparison Memory(int order, std::string figure, std::string run, double target) {
  TComparison row;
  row.Order = order;
  row.Figure = std::move(figure);
  row.Floor = "bitmap bytes + 25 MB";
  row.FigureRun = std::move(run);
  row.Counter = "peak_bytes";
  row.FloorBytes = kWidth * kHeight * 4.0 + 25.0 * 1024 * 1024;
  row.Target = target;
  return row;
}

const bool registered = [] {
  benchmark::RegisterBenchmark("manifest_build/20_atlases", ManifestBuild)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("command_lines/20_atlases", CommandLines)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  AddComparison(59, "glyphloom-cli build -j, a manifest of 20 packed atlases",
                "20 command lines one after another", "manifest_build/20_atlases",
                "command_lines/20_atlases", 0);
  RegisterShortProcess("cli_process/defaults", CliArguments);
  RegisterShortProcess("cli_process/font_file", CliFileArguments);
  RegisterShortProcess("minimal_process/by_name", [] { return MinimalArguments(true); });
  RegisterShortProcess("minimal_process/by_file", [] { return MinimalArguments(false); });
  AddComparison(50, "glyphloom-cli whole process, defaults", "minimal program, face by name",
                "cli_process/defaults", "minimal_process/by_name", 1.5);
  AddComparison(51, "glyphloom-cli whole process, defaults", "minimal program, font file",
                "cli_process/defaults", "minimal_process/by_file", 0);
  AddComparison(52, "glyphloom-cli whole process, --font-file", "minimal program, font file",
                "cli_process/font_file", "minimal_process/by_file", 1.1);
  AddComparison(Memory(53, "glyphloom-cli peak memory, defaults", "cli_process/defaults", 1.0));
  AddComparison(
      Memory(54, "minimal program peak memory, face by name", "minimal_process/by_name", 0));
  // What --png adds to a run, and its peak memory beside the image file's
  // bytes, a coverage plane and 8 MB.
  RegisterShortProcess("cli_png/512x256", [] { return CliSizeArguments(0, true); });
  RegisterProcess("cli_no_png/4096x4096", [] { return CliSizeArguments(4096, false); });
  RegisterProcess("cli_png/4096x4096", [] { return CliSizeArguments(4096, true); });
  AddComparison(70, "glyphloom-cli --png, 512 × 256", "the same run without --png",
                "cli_png/512x256", "cli_process/defaults", 1.25);
  AddComparison(71, "glyphloom-cli --png, 4096 × 4096", "the same run without --png",
                "cli_png/4096x4096", "cli_no_png/4096x4096", 1.5);
  TComparison pngMemory;
  pngMemory.Order = 72;
  pngMemory.Figure = "glyphloom-cli --png peak memory, 4096 × 4096";
  pngMemory.Floor = "BMP bytes + coverage plane + 8 MB";
  pngMemory.FigureRun = "cli_png/4096x4096";
  pngMemory.Counter = "peak_bytes";
  pngMemory.FloorBytes = 4096.0 * 4096 * (4 + 1) + 54 + 8.0 * 1024 * 1024;
  pngMemory.Target = 1.0;
  AddComparison(pngMemory);
  // --kerning on the fonts that made the pair search quadratic: a legacy
  // kern table with a subtable of an unknown format, and 20,000 characters
  // on one kerned glyph.
  int order = 73;
  for (const char* font : {"legacy-kern.ttf", "one-glyph.ttf"}) {
    const std::string name = font;
    for (bool kerning : {false, true}) {
      benchmark::RegisterBenchmark(
          ("crafted_kerning/" + name + (kerning ? "/kerning" : "")).c_str(),
          [name, kerning](benchmark::State& state) {
            Process(state, CraftedKerningArguments(name, kerning));
          })
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
    AddComparison(order++, "glyphloom-cli --pack --kerning, " + name + ", 20,002 characters",
                  "the same run without --kerning", "crafted_kerning/" + name + "/kerning",
                  "crafted_kerning/" + name, 5);
  }
  // What an outline adds: the stroker, the outline layer and the colour
  // pages, beside the plain run of the same glyphs.
  RegisterProcess("pack_process/cp1252_48", [] { return Pack48Arguments({}); });
  RegisterProcess("pack_process/cp1252_48_outline2", [] {
    return Pack48Arguments({"--outline", "2"});
  });
  AddComparison(59, "glyphloom-cli --pack --outline 2, cp1252 at 48 px",
                "the same run without --outline", "pack_process/cp1252_48_outline2",
                "pack_process/cp1252_48", 1.5);
  // Sets of one page from a thousand glyphs up, on every processor and on
  // one, beside the floor on as many.
  for (const int count : {1000, 5000, 20000}) {
    for (const int jobs : {0, 1}) {
      const std::string name =
          std::to_string(count) + (jobs == 0 ? "" : "_jobs" + std::to_string(jobs));
      benchmark::RegisterBenchmark(("pack_sized/" + name).c_str(),
                                   [count, jobs](benchmark::State& state) {
                                     Process(state, SizedPackArguments(count, jobs));
                                   })
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("minimal_pack_sized/" + name).c_str(),
                                   [count, jobs](benchmark::State& state) {
                                     Process(state, MinimalSizedPackArguments(count, jobs));
                                   })
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
      AddComparison(57,
                    "glyphloom-cli --pack, " + GroupedCount(count) + " CJK at 16 px on one page" +
                        (jobs == 0 ? "" : ", 1 thread"),
                    "the floor of the same glyphs" + std::string(jobs == 0 ? "" : " on 1 thread"),
                    "pack_sized/" + name, "minimal_pack_sized/" + name, 1.2);
    }
  }
  for (bool cjk : {false, true}) {
    const std::string name = cjk ? "cjk" : "cp1252";
    const std::string what =
        cjk ? "glyphloom-cli --pack, 20,000 CJK at 32 px" : "glyphloom-cli --pack, cp1252 at 19 px";
    // The CJK set also on one and four threads, to show how it scales.
    for (int jobs : cjk ? std::vector<int>{0, 1, 4} : std::vector<int>{0}) {
      const std::string suffix = jobs == 0 ? "" : "_jobs" + std::to_string(jobs);
      benchmark::RegisterBenchmark(
          ("pack_process/" + name + suffix).c_str(),
          [cjk, jobs](benchmark::State& state) { PackProcess(state, cjk, jobs); })
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(
          ("minimal_pack_process/" + name + suffix).c_str(),
          [cjk, jobs](benchmark::State& state) { Process(state, MinimalPackArguments(cjk, jobs)); })
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
      AddComparison(
          cjk ? 57 : 55,
          what +
              (jobs == 0 ? "" : ", " + std::to_string(jobs) + " thread" + (jobs == 1 ? "" : "s")),
          "bare parallel FreeType loop + shelves + grey PNG pages of 1024², a thread a page" +
              (jobs == 0 ? std::string() : " on as many threads"),
          "pack_process/" + name + suffix, "minimal_pack_process/" + name + suffix,
          cjk ? 1.2 : 1.3);
    }
    // The processor time of the run at its defaults beside the floor's.
    benchmark::RegisterBenchmark(
        ("pack_cpu/" + name).c_str(),
        [cjk](benchmark::State& state) { ProcessCpu(state, PackArguments(cjk)); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        ("minimal_pack_cpu/" + name).c_str(),
        [cjk](benchmark::State& state) { ProcessCpu(state, MinimalPackArguments(cjk)); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    AddComparison(cjk ? 57 : 55, what + ", processor time",
                  "the floor's processor time, all threads", "pack_cpu/" + name,
                  "minimal_pack_cpu/" + name, cjk ? 1.2 : 1.3);
    if (!cjk) {
      benchmark::RegisterBenchmark(
          "pack_process/cp1252_kerning",
          [](benchmark::State& state) { Process(state, KernedPackArguments()); })
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
      AddComparison(55, what + " --kerning", "the same run without --kerning",
                    "pack_process/cp1252_kerning", "pack_process/cp1252", 1.2);
    }
    TComparison memory;
    memory.Order = cjk ? 58 : 56;
    memory.Figure = what + " peak memory";
    memory.Floor = cjk ? "1.5 × pages' RGBA bytes + 32 MB" : "pages' RGBA bytes + 25 MB";
    memory.FigureRun = "pack_process/" + name;
    memory.Counter = "peak_bytes";
    memory.FloorBytes = (cjk ? 32.0 : 25.0) * 1024 * 1024;
    memory.FloorCounter = "pages_bytes";
    memory.FloorCounterScale = cjk ? 1.5 : 1;
    memory.Target = cjk ? 1.0 : 0;
    AddComparison(memory);
  }
  return true;
}();

}  // namespace
