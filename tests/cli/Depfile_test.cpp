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

// Checks the depfile at three depths: the text that MakeName and DepfileText return, the file a
// run of the program leaves in a temporary folder, and what make and ninja conclude from that
// file. The run tests place inputs in a TempDir, start the program there through RunCli, check the
// exit code first and then compare the depfile byte for byte, so the order of its names counts.
// Tables of cases drive the escaping, refusal and tool tests. Checks that need make or ninja are
// skipped where the tool is missing. The font named here must be installed, since the tests copy
// it or hand it to the program.
constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct NameCase {
  const char* path;
  const char* name;  // nullptr: no rule can name it
};

// GoogleTest finds this by the argument's namespace, so it must stay beside the struct; without it
// a failing case is shown as raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.path;
}

class MakeNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(MakeNameTest, EscapesWhatMakeWouldSplitOrExpand) {
  const std::optional<std::string> name = MakeName(GetParam().path);
  if (GetParam().name == nullptr) {
    // The streamed *name is evaluated when the expectation fails, which is just when there is a
    // value to read.
    EXPECT_FALSE(name.has_value()) << *name;
  } else {
    // ASSERT leaves the test here, so an empty optional is not dereferenced below.
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(*name, GetParam().name);
  }
}

// The literals double their backslashes. A backslash before an ordinary character stays as it is:
// a\b is unchanged. Before a space or a # the run of backslashes is doubled and one more added for
// the character itself: one before a space becomes 2 + 1 = 3, two before a # become 4 + 1 = 5. A
// tab or line break gives no name.
INSTANTIATE_TEST_SUITE_P(Paths, MakeNameTest,
                         ::testing::Values(NameCase{"fonts/a.ttf", "fonts/a.ttf"},
                                           NameCase{"my fonts/a b.ttf", "my\\ fonts/a\\ b.ttf"},
                                           NameCase{"a#1.ttf", "a\\#1.ttf"},
                                           NameCase{"$HOME.ttf", "$$HOME.ttf"},
                                           NameCase{"a\tb", nullptr}, NameCase{"a\\b", "a\\b"},
                                           NameCase{"a\\ b", "a\\\\\\ b"},
                                           NameCase{"a\\\\#", "a\\\\\\\\\\#"},
                                           NameCase{"a\nb", nullptr}, NameCase{"a\rb", nullptr}));

TEST(DepfileTextTest, OneRuleForTheOutputsAndAnEmptyOneForEachInput) {
  // f.ttf is given twice and comes out once, at its first place. The closing rules without
  // prerequisites let make carry on when an input has been deleted.
  EXPECT_EQ(DepfileText({"a_0.png", "a.fnt"}, {"f.ttf", "c d.txt", "f.ttf"}),
            "a_0.png a.fnt: f.ttf c\\ d.txt\nf.ttf:\nc\\ d.txt:\n");
  std::string unnamed;
  // With an input that cannot be named there is no text at all, and the out parameter receives
  // that name raw, with its line break unescaped.
  EXPECT_FALSE(DepfileText({"a.fnt"}, {"x\ny"}, &unnamed).has_value());
  EXPECT_EQ(unnamed, "x\ny");
}

TEST(DepfileRunTest, NamesThePackedSetAndEveryFileRead) {
  TempDir dir;
  WriteText(dir / "chars.txt", "Hello");
  // chars.txt is mentioned inside the options file alone, so finding it in the depfile shows that
  // files reached through @ui.opts are recorded as well as ui.opts itself.
  WriteText(dir / "ui.opts", "--pixels 16 --chars-file chars.txt\n");
  const RunResult run = RunCli(dir, {"--pack", "--font-file", kDejaVu, "@ui.opts", "--preview",
                                     "Hi", "--depfile", "ui.d", "-o", "ui"});
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  // Outputs come first, the preview page after the descriptor; the inputs then run font, character
  // file, options file, and the empty rules repeat that order.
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
  // deps is an ordinary file, so the folder for deps/g.d cannot be made and the run ends as an I/O
  // failure.
  ASSERT_EQ(run.exitCode, kExitIO) << "a file is in the way of the folder deps";
  EXPECT_THAT(run.err, HasSubstr("--depfile deps/g.d: the folder deps cannot be made"));
  EXPECT_FALSE(std::filesystem::exists(dir / "g.bmp")) << "nothing written without its depfile";
  // Once it is gone, the folder is made.
  std::filesystem::remove(dir / "deps");
  const RunResult again = RunCli(dir, {"--font", "DejaVu Sans", "--png", "--fnt", "json",
                                       "--report", "--depfile", "deps/g.d", "-o", "g"});
  ASSERT_EQ(again.exitCode, kExitOk) << again.err;
  // With --font the system picks the file, so the expected path is taken from the run's own report
  // instead of being fixed here.
  const std::string font = ReportValue(again.out, "font file");
  ASSERT_FALSE(font.empty());
  EXPECT_EQ(ReadText(dir / "deps/g.d"),
            "g.bmp g.bmp.crd g.bmp.txt g.png g.json: " + font + "\n" + font + ":\n");
}

struct RefusalCase {
  std::vector<std::string> args;
  int exitCode;
  // Standard error without the program's prefix and the closing newline; the test compares the
  // whole of it.
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.message;
}

class DepfileRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DepfileRefusalTest, LeavesTheOldDepfileAndTheAtlasAsTheyWere) {
  TempDir dir;
  // One set of files serves the whole table: folder stands where a depfile is asked for, p_0.png
  // is a page already there, and the copied font has a line break in its name. old.d and p_0.png
  // hold known text, so that overwriting either would show.
  std::filesystem::create_directory(dir / "folder");
  WriteText(dir / "old.d", "old");
  WriteText(dir / "p_0.png", "old page");
  std::filesystem::copy_file(kDejaVu, dir / "line\nbreak.ttf");
  const RunResult run = RunCli(dir, GetParam().args);
  EXPECT_EQ(run.exitCode, GetParam().exitCode);
  // Equality, not a substring: the message must stay on one line, so the line break in the font's
  // name has to be printed as a backslash and an n.
  EXPECT_EQ(run.err, std::string("glyphloom-cli: ") + GetParam().message + "\n");
  EXPECT_EQ(ReadText(dir / "old.d"), "old");
  EXPECT_EQ(ReadText(dir / "p_0.png"), "old page");
}

// The g.bmp.txt case relies on a run without --pack writing that file for -o g, so the depfile
// would land on it. The last case has a good depfile name but meets p_0.png without --force, and
// old.d must survive that refusal too.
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
  // The Makefile gives atlas.fnt a recipe but no prerequisites; those come from the included
  // atlas.d. The recipe just echoes, so make's decision is tested without building the atlas
  // again.
  WriteText(dir / "Makefile", "atlas.fnt:\n\t@echo remade\ninclude atlas.d\n");
  // -C makes the relative names in atlas.d resolve inside the temporary folder, whatever folder
  // the test runs in.
  const auto make = [&](const std::string& how) {
    return std::system(("make -s -C '" + dir.Path().string() + "' " + how + " atlas.fnt").c_str());
  };
  // With -q make runs no recipe and answers by its exit status: 0 when the target is up to date,
  // nonzero when it is not.
  EXPECT_EQ(make("-q"), 0) << "up to date after the run";
  // The atlas made an hour ago: the font is newer.
  for (const char* made : {"atlas.fnt", "atlas_0.png"}) {
    // Moving the outputs back a whole hour keeps the comparison independent of how finely the file
    // system stores times.
    std::filesystem::last_write_time(
        dir / made, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  }
  EXPECT_NE(make("-q"), 0) << "the font is newer";
  std::filesystem::remove(dir / font);
  // The depfile's empty rule for the font is what makes this pass: without it make would stop,
  // having no rule to make the missing file.
  EXPECT_EQ(make(">/dev/null"), 0) << "a removed font makes the atlas again, not an error";
}

}  // namespace

namespace {

TEST(DepfileRunTest, NamesTheFallbackFacesToo) {
  TempDir dir;
  const std::string serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  // The fallback face must follow the main font in the rule and have an empty rule of its own.
  const RunResult run = RunCli(dir, {"--pack", "--font-file", kDejaVu, "--fallback-file", serif,
                                     "--chars", "A", "--depfile", "f.d", "-o", "f"});
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  EXPECT_EQ(ReadText(dir / "f.d"), std::string("f_0.png f.fnt: ") + kDejaVu + " " + serif + "\n" +
                                       kDejaVu + ":\n" + serif + ":\n");
}

}  // namespace

namespace {

// A font named with a character make or ninja treat apart, given to a run
// with --depfile: either both read the depfile's name as the font (up to
// date after the run, out of date once the font is newer; ninja records the
// very name), or the run is refused, naming what the name holds.
struct TMakeNinjaCase {
  // Used as the test's name by the generator after the table, so it must be unique there and made
  // of letters and digits.
  const char* name;
  std::string font;     // the font's file name
  std::string output;   // -o
  const char* refused;  // nullptr: named; else what the refusal says it holds
};

void PrintTo(const TMakeNinjaCase& c, std::ostream* os) {
  *os << c.name;
}

class DepfileToolsTest : public ::testing::TestWithParam<TMakeNinjaCase> {};

std::string Quoted(const std::string& word) {
  return "'" + word + "'";  // names with a ' are refused before a shell sees them
}

TEST_P(DepfileToolsTest, MakeAndNinjaReadTheNameOrItIsRefused) {
  const TMakeNinjaCase& c = GetParam();
  TempDir dir;
  std::filesystem::copy_file(kDejaVu, dir / c.font);
  const std::vector<std::string> args{"--pack",    "--font-file", c.font, "--chars", "AB",
                                      "--depfile", "atlas.d",     "-o",   c.output};
  // Refusals are checked before looking for the tools, so these cases run on a machine without
  // make or ninja.
  if (c.refused != nullptr) {
    const RunResult run = RunCli(dir, args);
    EXPECT_EQ(run.exitCode, kExitUsage);
    EXPECT_THAT(run.err, HasSubstr(std::string(" holds ") + c.refused +
                                   ", which make and ninja cannot both read in a depfile"));
    EXPECT_FALSE(std::filesystem::exists(dir / "atlas.d"));
    return;
  }
  if (std::system("make --version >/dev/null 2>&1") != 0 ||
      std::system("ninja --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no make or ninja";
  }
  const std::string descriptor = c.output + ".fnt";
  // Every std::system call starts a new shell, so the change of folder has to lead each command.
  const std::string in = "cd '" + dir.Path().string() + "' && ";
  // Puts escape before the characters in special, and doubles $ when dollars is set. For
  // at:las.fnt, make's form is at\:las.fnt and ninja's is at$:las.fnt.
  const auto escapedFor = [](const std::string& text, const std::string& special,
                             const std::string& escape, bool dollars) {
    std::string out;
    for (const char ch : text) {
      if (dollars && ch == '$') {
        out += "$$";
      } else {
        if (special.find(ch) != std::string::npos) out += escape;
        out += ch;
      }
    }
    return out;
  };
  // make reads the depfile of a run for the descriptor.
  const RunResult run = RunCli(dir, args);
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  WriteText(dir / "Makefile",
            escapedFor(descriptor, " #:", "\\", true) + ":\n\t@echo remade\ninclude atlas.d\n");
  const auto makeQuestion = [&] {
    return std::system((in + "make -s -q " + Quoted(descriptor) + " 2>/dev/null").c_str());
  };
  EXPECT_EQ(makeQuestion(), 0) << "make: up to date after the run";
  // ninja runs the program, reads the depfile it wrote and keeps its names.
  std::string command = GLYPHLOOM_CLI;
  // Ninja's run writes a depfile of its own name, because with deps = gcc ninja takes the file
  // into its log and then deletes it.
  for (const std::string& arg : args)
    command += " " + Quoted(arg == "atlas.d" ? "atlas.ninja.d" : arg);
  // The build line lists no inputs, so ninja can learn of the font through the depfile alone.
  // --force is needed because the run above has already written the same outputs.
  WriteText(dir / "build.ninja", "rule atlas\n  command = " + escapedFor(command, "", "", true) +
                                     " --force\n  depfile = atlas.ninja.d\n  deps = gcc\nbuild " +
                                     escapedFor(descriptor, " :", "$", true) + ": atlas\n");
  // Keeps the depfile of the first run aside, to be put back for make's second question.
  std::filesystem::copy_file(dir / "atlas.d", dir / "atlas.make.d");
  ASSERT_EQ(std::system((in + "ninja >/dev/null").c_str()), 0);
  const auto ninjaWork = [&] {
    // A dry run prints a line starting [1/1] when the one step is due, and grep turns that into
    // the result.
    return std::system((in + "ninja -n | grep -q '^\\[1/1\\]'").c_str()) == 0;
  };
  EXPECT_FALSE(ninjaWork()) << "ninja: up to date after the run";
  const RunResult deps = RunProgram(dir, "/bin/sh", {"-c", "ninja -t deps"});
  // ninja lists recorded names indented by four spaces, one a line; matching the indent and the
  // newline compares the whole name, not a part of it.
  EXPECT_THAT(deps.out, HasSubstr("    " + c.font + "\n")) << deps.out;
  // The font newer than everything made from it.
  std::filesystem::last_write_time(
      dir / c.font, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  std::filesystem::rename(dir / "atlas.make.d", dir / "atlas.d");
  EXPECT_NE(makeQuestion(), 0) << "make: the font is newer";
  EXPECT_TRUE(ninjaWork()) << "ninja: the font is newer";
}

// A % passes in the font's name and is refused in the output's, since a % in a target makes a
// pattern rule for make. The accented name is given as its UTF-8 bytes and must come through
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Names, DepfileToolsTest,
    ::testing::Values(
        TMakeNinjaCase{"Plain", "a.ttf", "atlas", nullptr},
        TMakeNinjaCase{"SpaceHashDollar", "my font #1 $x.ttf", "atlas", nullptr},
        TMakeNinjaCase{"Colon", "a:b.ttf", "atlas", nullptr},
        TMakeNinjaCase{"ColonInTheOutput", "a.ttf", "at:las", nullptr},
        TMakeNinjaCase{"PercentInAFontRead", "50%.ttf", "atlas", nullptr},
        TMakeNinjaCase{"BracketsOfAVariableFont", "Noto[wdth,wght].ttf", "atlas", nullptr},
        TMakeNinjaCase{"BackslashWithin", "a\\b.ttf", "atlas", nullptr},
        TMakeNinjaCase{"NotAscii", "\xC3\xA9t\xC3\xA9.ttf", "atlas", nullptr},
        TMakeNinjaCase{"Semicolon", "a;b.ttf", "atlas", "';'"},
        TMakeNinjaCase{"Bar", "a|b.ttf", "atlas", "'|'"},
        TMakeNinjaCase{"Equals", "a=b.ttf", "atlas", "'='"},
        TMakeNinjaCase{"Star", "a*b.ttf", "atlas", "'*'"},
        TMakeNinjaCase{"Question", "a?b.ttf", "atlas", "'?'"},
        TMakeNinjaCase{"Apostrophe", "Guy's.ttf", "atlas", "'''"},
        TMakeNinjaCase{"Ampersand", "a&b.ttf", "atlas", "'&'"},
        TMakeNinjaCase{"Tab", "a\tb.ttf", "atlas", "a tab"},
        TMakeNinjaCase{"BackslashAtTheEnd", "a.ttf\\", "atlas", "a backslash at its end"},
        TMakeNinjaCase{"PercentInAnOutput", "a.ttf", "at%las", "'%'"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
