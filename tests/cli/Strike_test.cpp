// A fixed-size (bitmap) face asked for at a size it has no strike of is
// drawn at its nearest strike: --report names the strike used and the size
// asked, --strict refuses the atlas (exit 5, nothing written), in the grid
// and the packed layout alike.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CliHarness.h"

namespace {

using cli_test::ReportValue;
using cli_test::RunCli;
using cli_test::TempDir;

// xfonts-base: one strike of 20 pixels.
constexpr char kPixelFont[] = "/usr/share/fonts/X11/misc/10x20.pcf.gz";
constexpr char kScalable[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct StrikeCase {
  const char* label;
  const char* file;
  const char* pixels;
  bool pack;
  const char* reported;  // the report's strike line; "" where it has none
  int strictExit;
};

void PrintTo(const StrikeCase& c, std::ostream* os) {
  *os << c.label;
}

class StrikeTest : public ::testing::TestWithParam<StrikeCase> {};

TEST_P(StrikeTest, ReportNamesTheStrikeAndStrictRefusesAnother) {
  const StrikeCase& c = GetParam();
  if (!std::filesystem::exists(c.file)) GTEST_SKIP() << c.file << " is not installed";
  TempDir dir;
  std::vector<std::string> args = {"--font-file", c.file, "--pixels", c.pixels, "-o", "atlas"};
  if (c.pack) args.insert(args.begin(), "--pack");

  std::vector<std::string> report = args;
  report.push_back("--report");
  const auto reported = RunCli(dir, report);
  ASSERT_EQ(reported.exitCode, 0) << reported.err;
  EXPECT_EQ(ReportValue(reported.out, "strike"), c.reported) << reported.out;

  TempDir strictDir;
  std::vector<std::string> strict = args;
  strict.push_back("--strict");
  const auto refused = RunCli(strictDir, strict);
  EXPECT_EQ(refused.exitCode, c.strictExit) << refused.err;
  if (c.strictExit == 5) {
    EXPECT_NE(refused.err.find("no strike of " + std::string(c.pixels) + " px"), std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.ErrLines().size(), 1u) << refused.err;
    EXPECT_TRUE(strictDir.Entries().empty());  // nothing written
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faces, StrikeTest,
    ::testing::Values(
        StrikeCase{"GridOtherStrike", kPixelFont, "24", false, "20 px (24 px asked)", 5},
        StrikeCase{"GridStrikeAsAsked", kPixelFont, "20", false, "20 px (as asked)", 0},
        StrikeCase{"PackedOtherStrike", kPixelFont, "24", true, "20 px (24 px asked)", 5},
        StrikeCase{"PackedSmallerAsked", kPixelFont, "16", true, "20 px (16 px asked)", 5},
        StrikeCase{"PackedStrikeAsAsked", kPixelFont, "20", true, "20 px (as asked)", 0},
        StrikeCase{"ScalableHasNoStrike", kScalable, "12", false, "", 0},
        StrikeCase{"PackedScalableHasNoStrike", kScalable, "23", true, "", 0}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
