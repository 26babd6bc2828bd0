// A face name is matched as the font configuration matches it: the face
// glyphloom-cli draws is the one fc-match gives for the same name and the
// same properties (pixel size, weight, slant, the code page's language),
// under the system's configuration and under a user's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CliHarness.h"

namespace {

using cli_test::ReportValue;
using cli_test::RunCli;
using cli_test::RunProgram;
using cli_test::TempDir;
using cli_test::WriteText;

constexpr char kFcMatch[] = "/usr/bin/fc-match";

struct MatchCase {
  const char* label;
  const char* name;
  std::vector<std::string> style;  // --bold, --italic, --charset ...
  const char* properties;          // the same for fc-match
};

void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << c.label;
}

struct TFace {
  std::string file, index;
  bool operator==(const TFace&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TFace& face) {
  return os << face.file << " #" << face.index;
}

// The face drawn for the name, whatever stands in: a name the configuration
// does not know is refused without --allow-substitute.
TFace CliFace(const TempDir& dir, const MatchCase& c, const std::vector<std::string>& env) {
  std::vector<std::string> args = {
      "--font", c.name, "--allow-substitute", "--pixels", "19", "--report", "-o", "atlas"};
  args.insert(args.end(), c.style.begin(), c.style.end());
  const auto run = RunProgram(dir, GLYPHLOOM_CLI, args, env);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return {ReportValue(run.out, "font file"), ReportValue(run.out, "face index")};
}

TFace FcMatchFace(const TempDir& dir, const MatchCase& c, const std::vector<std::string>& env) {
  const auto run = RunProgram(
      dir, kFcMatch,
      {"-f", "%{file}\n%{index}\n", std::string(c.name) + ":pixelsize=19:" + c.properties}, env);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::size_t end = run.out.find('\n');
  return {run.out.substr(0, end), end == std::string::npos ? "" : run.out.substr(end + 1, 1)};
}

class FontMatch : public ::testing::TestWithParam<MatchCase> {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kFcMatch)) GTEST_SKIP() << "no " << kFcMatch << " (fontconfig)";
  }
};

TEST_P(FontMatch, IsTheFaceFcMatchGivesForTheSameName) {
  const MatchCase& c = GetParam();
  TempDir dir;
  const TFace drawn = CliFace(dir, c, {});
  EXPECT_FALSE(drawn.file.empty());
  EXPECT_EQ(drawn, FcMatchFace(dir, c, {}));
}

// A user's own configuration (its folder named by XDG_CONFIG_HOME, read
// through the system configuration's include of it) that makes a name of
// its own stand for DejaVu Serif and prefers Liberation Mono for monospace.
TEST_P(FontMatch, FollowsTheUsersOwnConfiguration) {
  const MatchCase& c = GetParam();
  TempDir dir;
  std::filesystem::create_directories(dir.Path() / "config/fontconfig");
  WriteText(dir / "config/fontconfig/fonts.conf", R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>Glyphloom Test Face</family>
    <prefer><family>DejaVu Serif</family></prefer>
  </alias>
  <alias>
    <family>monospace</family>
    <prefer><family>Liberation Mono</family></prefer>
  </alias>
</fontconfig>
)");
  const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + dir / "config",
                                        "XDG_CACHE_HOME=" + dir / "cache"};
  const TFace drawn = CliFace(dir, c, env);
  EXPECT_EQ(drawn, FcMatchFace(dir, c, env));
  const std::string file = std::filesystem::path(drawn.file).filename().string();
  if (c.name == std::string("Glyphloom Test Face")) {
    EXPECT_TRUE(file.starts_with("DejaVuSerif")) << file;
  }
  if (c.name == std::string("monospace")) {
    EXPECT_TRUE(file.starts_with("LiberationMono")) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, FontMatch,
    ::testing::Values(
        MatchCase{"DejaVuSans", "DejaVu Sans", {"--charset", "ANSI"}, "weight=80:slant=0:lang=en"},
        MatchCase{
            "WindowDefault", "MS Sans Serif", {"--charset", "ANSI"}, "weight=80:slant=0:lang=en"},
        MatchCase{"CourierNewBold",
                  "Courier New",
                  {"--bold", "--charset", "ANSI"},
                  "weight=200:slant=0:lang=en"},
        MatchCase{"SerifItalicRussian",
                  "serif",
                  {"--italic", "--charset", "RUSSIAN"},
                  "weight=80:slant=100:lang=ru"},
        MatchCase{"Monospace", "monospace", {"--charset", "GREEK"}, "weight=80:slant=0:lang=el"},
        MatchCase{"NameOfTheUsers",
                  "Glyphloom Test Face",
                  {"--charset", "ANSI"},
                  "weight=80:slant=0:lang=en"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
