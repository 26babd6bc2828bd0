// What a hostile input cannot make the program do: allocate gigabytes for a
// size no output can hold, or hold a long characters file in memory. Each
// run's peak resident memory (the child's maximum resident set, from wait4)
// is held to that of a plain run of the same font and atlas, plus a margin:
// the fonts, the output and the program's fixed base are in both.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "../KerningFonts.h"
#include "CliHarness.h"

namespace {

using namespace cli_test;
using testing::HasSubstr;

constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr long kMargin = 8L << 20;  // bytes a refused or streamed run may add

struct TMeasured {
  int exitCode = -1;
  long peakBytes = 0;
  std::string err;
};

// glyphloom-cli in `dir`, its standard error kept, its peak memory measured.
TMeasured RunMeasured(const TempDir& dir, const std::vector<std::string>& args) {
  const std::string errPath = dir / ".err";
  std::vector<std::string> copies(args);
  std::string program = GLYPHLOOM_CLI;
  std::vector<char*> argv{program.data()};
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_WRONLY);
    if (err < 0 || null < 0) ::_exit(126);
    ::dup2(null, 1);
    ::dup2(err, 2);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  TMeasured result;
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.peakBytes = usage.ru_maxrss * 1024L;
  result.err = ReadText(errPath);
  ::unlink(errPath.c_str());
  return result;
}

// A bitmap font of one 8 x 8 glyph whose metrics claim a line of 30,002
// pixels and an advance of 7,500: four of them make a preview of 30,008 x
// 30,010 pixels, 3.6 GB to draw.
constexpr char kTallBdf[] = R"(STARTFONT 2.1
FONT -misc-tall-medium-r-normal--8-80-75-75-c-80-iso10646-1
SIZE 8 75 75
FONTBOUNDINGBOX 8 30000 0 -2
STARTPROPERTIES 2
FONT_ASCENT 30000
FONT_DESCENT 2
ENDPROPERTIES
CHARS 1
STARTCHAR A
ENCODING 65
SWIDTH 500 0
DWIDTH 7500 0
BBX 8 8 0 0
BITMAP
FF
81
81
81
81
81
81
FF
ENDCHAR
ENDFONT
)";

// 48 MB of five characters, lines of them.
void WriteLongCharsFile(const std::string& path) {
  std::string line;
  for (int i = 0; i < 16; ++i) line += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  line += '\n';
  std::ofstream out(path, std::ios::binary);
  for (std::size_t written = 0; written < (48u << 20); written += line.size()) out << line;
}

struct TLimitRun {
  const char* Name;
  std::vector<std::string> Args;      // the run; TALL and HUGE name the fonts
  std::vector<std::string> Baseline;  // a plain run of the same font and atlas
  int Exit;
  std::vector<std::string> Says;  // on the error stream
};
void PrintTo(const TLimitRun& c, std::ostream* out) {
  *out << c.Name;
}

class Limits : public testing::TestWithParam<TLimitRun> {};

TEST_P(Limits, AreKeptWithoutTheMemory) {
  const TLimitRun& c = GetParam();
  TempDir dir;
  WriteText(dir / "tall.bdf", kTallBdf);
  if (std::find(c.Args.begin(), c.Args.end(), "chars.txt") != c.Args.end()) {
    WriteLongCharsFile(dir / "chars.txt");
  }
  const std::string huge = kerning_fonts::Font(GLYPHLOOM_FIXTURES, "huge-glyph.ttf");
  const auto resolved = [&](std::vector<std::string> args) {
    for (std::string& a : args) {
      if (a == "TALL") a = dir / "tall.bdf";
      if (a == "HUGE") a = huge;
    }
    return args;
  };
  const TMeasured baseline = RunMeasured(dir, resolved(c.Baseline));
  ASSERT_EQ(baseline.exitCode, 0) << baseline.err;
  const TMeasured run = RunMeasured(dir, resolved(c.Args));
  EXPECT_EQ(run.exitCode, c.Exit) << run.err;
  for (const std::string& said : c.Says) EXPECT_THAT(run.err, HasSubstr(said));
  EXPECT_LE(run.peakBytes, baseline.peakBytes + kMargin)
      << "baseline " << baseline.peakBytes << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Limits,
    testing::Values(
        TLimitRun{"LongCharsFile",
                  {"--pack", "--font-file", kDejaVu, "--chars-file", "chars.txt", "-o", "c"},
                  {"--pack", "--font-file", kDejaVu, "--chars",
                   "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", "-o", "b"},
                  0,
                  {}},
        TLimitRun{"PreviewOfATallLine",
                  {"--pack", "--font-file", "TALL", "--chars", "A", "--preview", "AAAA", "-o", "p"},
                  {"--pack", "--font-file", "TALL", "--chars", "A", "-o", "b"},
                  2,
                  {"--preview", "30008 x 30010 pixels (900,540,080)", "67,108,864"}},
        TLimitRun{"HugeOutline",
                  {"--pack", "--font-file", "HUGE", "--chars", "A", "--pixels", "32", "-o", "h"},
                  {"--pack", "--font-file", kDejaVu, "--chars", "A", "--pixels", "32", "-o", "b"},
                  1,
                  {"64002 x 64002 pixels", "67,108,864"}}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
