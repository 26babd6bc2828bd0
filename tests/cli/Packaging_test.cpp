// What a new user meets around the programs: the desktop entries and
// metainfo agree with the package, the man pages name the files and
// variables the programs use, and the make targets' helpers behave on a
// machine without a display or with another apt run going on.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "CliHarness.h"

namespace {

using namespace cli_test;
using ::testing::HasSubstr;
using ::testing::Not;

std::string Source(const std::string& path) {
  return ReadText(std::string(GLYPHLOOM_SOURCE "/") + path);
}

// What a file of the tree must say, and what it must not.
struct FileCase {
  const char* path;
  std::vector<std::string> says;
  std::vector<std::string> saysNot;
};

void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.path;
}

class TreeFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(TreeFileTest, SaysWhatTheProgramDoes) {
  const std::string text = Source(GetParam().path);
  ASSERT_FALSE(text.empty()) << GetParam().path;
  for (const std::string& part : GetParam().says) EXPECT_THAT(text, HasSubstr(part));
  for (const std::string& part : GetParam().saysNot) EXPECT_THAT(text, Not(HasSubstr(part)));
}

INSTANTIATE_TEST_SUITE_P(
    Files, TreeFileTest,
    ::testing::Values(
        // The studio opens manifests, not every text file.
        FileCase{"data/example.glyphloom.Studio.desktop.in",
                 {"MimeType=application/toml;"},
                 {"text/plain"}},
        FileCase{"data/example.glyphloom.Studio.metainfo.xml",
                 {"saved as a glyphloom.toml manifest"},
                 {"file of glyphloom-cli options"}},
        // Each license of the tree has its stanza, so lintian has nothing to say.
        FileCase{"debian/copyright",
                 {"Files: data/*.metainfo.xml\nCopyright: 2026 the Glyphloom authors\nLicense: "
                  "CC0-1.0\n",
                  "\"/usr/share/common-licenses/CC0-1.0\""},
                 {}},
        FileCase{"man/glyphloom-cli.1.scd",
                 {"# ENVIRONMENT", "*LC_ALL*, *LC_CTYPE*, *LANG*", "*LC_ALL*, *LC_NUMERIC*, *LANG*",
                  "# FILES", ".glyphloom.toml.log"},
                 {}},
        FileCase{"man/glyphloom-studio.1.scd", {"# FILES", "glyphloom/glyphloom-studio.conf"}, {}},
        // An apt run of another program holds the lock for a while.
        FileCase{"tools/install-packages", {"DPkg::Lock::Timeout="}, {}}),
    [](const auto& info) {
      std::string name = info.param.path;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// The metainfo's release is the package's: its version and its date.
TEST(Metainfo, ReleasesThePackagesVersionOnItsDate) {
  const std::string changelog = Source("debian/changelog");
  std::smatch version, date;
  ASSERT_TRUE(std::regex_search(changelog, version, std::regex("^glyphloom \\(([^)]+)\\)")));
  ASSERT_TRUE(
      std::regex_search(changelog, date, std::regex(" -- .*>  \\w+, (\\d+) (\\w+) (\\d+)")));
  const std::vector<std::string> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto month = std::find(months.begin(), months.end(), date[2].str()) - months.begin() + 1;
  char iso[16];
  std::snprintf(iso, sizeof iso, "%s-%02d-%02d", date[3].str().c_str(), static_cast<int>(month),
                std::stoi(date[1].str()));
  for (const char* id : {"example.glyphloom.Glyphloom", "example.glyphloom.Studio"}) {
    EXPECT_THAT(Source(std::string("data/") + id + ".metainfo.xml"),
                HasSubstr("<release version=\"" + version[1].str() + "\" date=\"" + iso + "\">"))
        << id;
  }
}

// make run says before it builds that the window needs a display, and what
// to use instead; with one it says nothing.
TEST(MakeRun, SaysWithoutADisplayThatTheCommandLineIsThere) {
  TempDir dir;
  const std::string script = GLYPHLOOM_SOURCE "/tools/display-check";
  const RunResult none = RunProgram(
      dir, "/usr/bin/env",
      {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", "bash", script, "out"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_THAT(none.err, HasSubstr("the window needs a display"));
  EXPECT_THAT(none.err, HasSubstr("out/src/cli/glyphloom-cli"));
  for (const char* display :
       {"DISPLAY=:7", "WAYLAND_DISPLAY=wayland-1", "QT_QPA_PLATFORM=offscreen"}) {
    const RunResult shown = RunProgram(dir, "/usr/bin/env",
                                       {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                                        "QT_QPA_PLATFORM", display, "bash", script});
    EXPECT_EQ(shown.exitCode, 0) << display;
    EXPECT_EQ(shown.err, "") << display;
  }
}

// make deb with DEB_BUILD_OPTIONS= hands dpkg no empty word: the lines of
// tools/make-deb that form the options, run as they stand.
TEST(MakeDeb, FormsTheBuildOptionsWithoutAnEmptyWord) {
  const std::string script = Source("tools/make-deb");
  const std::size_t begin = script.find("options=${DEB_BUILD_OPTIONS");
  const std::size_t end = script.find("\necho ", begin);
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  TempDir dir;
  WriteText(dir / "options.sh",
            script.substr(begin, end - begin) + "\nprintf '[%s]' \"$options\"\n");
  for (const auto& [given, formed] : std::vector<std::pair<std::string, std::string>>{
           {"DEB_BUILD_OPTIONS=", "[parallel=3]"},
           {"DEB_BUILD_OPTIONS= nocheck ", "[nocheck parallel=3]"},
           {"DEB_BUILD_OPTIONS=parallel=2", "[parallel=2]"}}) {
    const RunResult run =
        RunProgram(dir, "/usr/bin/env", {given, "JOBS=3", "bash", "-u", "options.sh"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, formed) << given;
  }
}

}  // namespace
