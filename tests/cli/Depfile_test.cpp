// --depfile: the rule naming what a run wrote and every file it read, as make
// reads it, written with the atlas's files and never without them.

#include "export/Depfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "CliHarness.h"
#include "cli/ExitCodes.h"

namespace {

using namespace cli_test;
using ::testing::HasSubstr;

constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct NameCase {
  const char* path;
  const char* name;  // nullptr: no rule can name it
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.path;
}

class MakeNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(MakeNameTest, EscapesWhatMakeWouldSplitOrExpand) {
  const std::optional<std::string> name = MakeName(GetParam().path);
  if (GetParam().name == nullptr) {
    EXPECT_FALSE(name.has_value()) << *name;
  } else {
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(*name, GetParam().name);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, MakeNameTest,
                         ::testing::Values(NameCase{"fonts/a.ttf", "fonts/a.ttf"},
                                           NameCase{"my fonts/a b.ttf", "my\\ fonts/a\\ b.ttf"},
                                           NameCase{"a#1.ttf", "a\\#1.ttf"},
                                           NameCase{"$HOME.ttf", "$$HOME.ttf"},
                                           NameCase{"a\tb", "a\\\tb"}, NameCase{"a\\b", "a\\b"},
                                           NameCase{"a\\ b", "a\\\\\\ b"},
                                           NameCase{"a\\\\#", "a\\\\\\\\\\#"},
                                           NameCase{"a\nb", nullptr}, NameCase{"a\rb", nullptr}));

TEST(DepfileTextTest, OneRuleForTheOutputsAndAnEmptyOneForEachInput) {
  EXPECT_EQ(DepfileText({"a_0.png", "a.fnt"}, {"f.ttf", "c d.txt", "f.ttf"}),
            "a_0.png a.fnt: f.ttf c\\ d.txt\nf.ttf:\nc\\ d.txt:\n");
  std::string unnamed;
  EXPECT_FALSE(DepfileText({"a.fnt"}, {"x\ny"}, &unnamed).has_value());
  EXPECT_EQ(unnamed, "x\ny");
}

TEST(DepfileRunTest, NamesThePackedSetAndEveryFileRead) {
  TempDir dir;
  WriteText(dir / "chars.txt", "Hello");
  WriteText(dir / "ui.opts", "--pixels 16 --chars-file chars.txt\n");
  const RunResult run = RunCli(dir, {"--pack", "--font-file", kDejaVu, "@ui.opts", "--preview",
                                     "Hi", "--depfile", "ui.d", "-o", "ui"});
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  EXPECT_EQ(ReadText(dir / "ui.d"), std::string("ui_0.png ui.fnt ui_preview.png: ") + kDejaVu +
                                        " chars.txt ui.opts\n" + kDejaVu +
                                        ":\nchars.txt:\nui.opts:\n");
}

TEST(DepfileRunTest, NamesTheGridsFilesAndTheFontFontconfigChose) {
  TempDir dir;
  // A file where the depfile's folder would be: nothing is written.
  WriteText(dir / "deps", "in the way");
  const RunResult run = RunCli(dir, {"--font", "DejaVu Sans", "--png", "--fnt", "json", "--report",
                                     "--depfile", "deps/g.d", "-o", "g"});
  ASSERT_EQ(run.exitCode, kExitIO) << "a file is in the way of the folder deps";
  EXPECT_THAT(run.err, HasSubstr("--depfile deps/g.d: the folder deps cannot be made"));
  EXPECT_FALSE(std::filesystem::exists(dir / "g.bmp")) << "nothing written without its depfile";
  // Once it is gone, the folder is made.
  std::filesystem::remove(dir / "deps");
  const RunResult again = RunCli(dir, {"--font", "DejaVu Sans", "--png", "--fnt", "json",
                                       "--report", "--depfile", "deps/g.d", "-o", "g"});
  ASSERT_EQ(again.exitCode, kExitOk) << again.err;
  const std::string font = ReportValue(again.out, "font file");
  ASSERT_FALSE(font.empty());
  EXPECT_EQ(ReadText(dir / "deps/g.d"),
            "g.bmp g.bmp.crd g.bmp.txt g.png g.json: " + font + "\n" + font + ":\n");
}

struct RefusalCase {
  std::vector<std::string> args;
  int exitCode;
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.message;
}

class DepfileRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DepfileRefusalTest, LeavesTheOldDepfileAndTheAtlasAsTheyWere) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  WriteText(dir / "old.d", "old");
  WriteText(dir / "p_0.png", "old page");
  std::filesystem::copy_file(kDejaVu, dir / "line\nbreak.ttf");
  const RunResult run = RunCli(dir, GetParam().args);
  EXPECT_EQ(run.exitCode, GetParam().exitCode);
  EXPECT_EQ(run.err, std::string("glyphloom-cli: ") + GetParam().message + "\n");
  EXPECT_EQ(ReadText(dir / "old.d"), "old");
  EXPECT_EQ(ReadText(dir / "p_0.png"), "old page");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DepfileRefusalTest,
    ::testing::Values(
        RefusalCase{{"--depfile", ""}, kExitUsage, "--depfile needs a file name, such as atlas.d"},
        RefusalCase{
            {"--pack", "--font-file", kDejaVu, "--chars", "A", "--depfile", "folder", "-o", "n"},
            kExitUsage,
            "--depfile folder is a folder; give a file name, such as folder/atlas.d"},
        RefusalCase{{"--font-file", kDejaVu, "--depfile", "g.bmp.txt", "-o", "g"},
                    kExitUsage,
                    "--depfile g.bmp.txt is one of the atlas's own files; give another name, "
                    "such as g.bmp.txt.d"},
        RefusalCase{{"--pack", "--font-file", "line\nbreak.ttf", "--chars", "A", "--depfile",
                     "old.d", "-o", "n"},
                    kExitUsage,
                    "--depfile: line\\nbreak.ttf holds a line break, which no rule of a depfile "
                    "can name; rename it, or leave out --depfile"},
        RefusalCase{
            {"--pack", "--font-file", kDejaVu, "--chars", "A", "--depfile", "old.d", "-o", "p"},
            kExitExists,
            "p_0.png exists; give --force to replace it, or another --output"}));

TEST(DepfileMakeTest, MakeRebuildsWhenTheFontChangesOrGoes) {
  if (std::system("make --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no make";
  TempDir dir;
  // A name with each character make would split or expand.
  const std::string font = "my font #1 $x.ttf";
  std::filesystem::copy_file(kDejaVu, dir / font);
  const RunResult run = RunCli(
      dir, {"--pack", "--font-file", font, "--chars", "AB", "--depfile", "atlas.d", "-o", "atlas"});
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  WriteText(dir / "Makefile", "atlas.fnt:\n\t@echo remade\ninclude atlas.d\n");
  const auto make = [&](const std::string& how) {
    return std::system(("make -s -C '" + dir.Path().string() + "' " + how + " atlas.fnt").c_str());
  };
  EXPECT_EQ(make("-q"), 0) << "up to date after the run";
  // The atlas made an hour ago: the font is newer.
  for (const char* made : {"atlas.fnt", "atlas_0.png"}) {
    std::filesystem::last_write_time(
        dir / made, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  }
  EXPECT_NE(make("-q"), 0) << "the font is newer";
  std::filesystem::remove(dir / font);
  EXPECT_EQ(make(">/dev/null"), 0) << "a removed font makes the atlas again, not an error";
}

}  // namespace

namespace {

TEST(DepfileRunTest, NamesTheFallbackFacesToo) {
  TempDir dir;
  const std::string serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  const RunResult run = RunCli(dir, {"--pack", "--font-file", kDejaVu, "--fallback-file", serif,
                                     "--chars", "A", "--depfile", "f.d", "-o", "f"});
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  EXPECT_EQ(ReadText(dir / "f.d"), std::string("f_0.png f.fnt: ") + kDejaVu + " " + serif + "\n" +
                                       kDejaVu + ":\n" + serif + ":\n");
}

}  // namespace
