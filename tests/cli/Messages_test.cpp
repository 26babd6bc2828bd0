// What a run says besides its files: the progress line on a terminal, the
// warning of a stand-in face, -q and -v, and options read from @FILEs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "CliHarness.h"
#include "cli/CliOptions.h"
#include "cli/ExitCodes.h"
#include "cli/ProgressLine.h"
#include "settings/OptionFiles.h"
#include "settings/Options.h"

namespace {

using namespace cli_test;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Tests that pass this path need the font at that very place. Naming the file keeps fontconfig's
// choice of face out of the glyph counts and page comparisons below.
constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A progress line on a clock the test moves, writing into a string.
struct ProgressFixture {
  // The callbacks given to line hold this, so a fixture is built where it is used and must not be
  // copied or moved. line stands last: it is built after the members it writes and reads, and
  // destroyed before them.
  std::chrono::steady_clock::time_point now{};
  std::string written;
  TProgressLine line{true, [this](std::string_view s) { written += s; }, [this] { return now; }};
};

// The 499 ms here and the 600 ms of the next test bracket the delay before the first draw. Clear
// on a line that was not drawn must write nothing either, or a short run would leave an escape
// sequence behind.
TEST(ProgressLineTest, ShowsNothingForAShortRun) {
  ProgressFixture f;
  f.line.Stage("glyphs");
  f.now += 499ms;
  f.line.Progress(10, 100);
  f.line.Clear();
  EXPECT_EQ(f.written, "");
}

// Each draw starts with a carriage return and the terminal's erase-to-end-of-line sequence, so a
// shorter text leaves no tail of a longer one. The stage set at time zero was not drawn by itself;
// the first draw at 600 ms carries both stage and count.
TEST(ProgressLineTest, ShowsTheStageAndCountInPlaceAndClearsIt) {
  ProgressFixture f;
  f.line.Stage("glyphs");
  f.now += 600ms;
  f.line.Progress(10, 100);
  EXPECT_EQ(f.written, "\r\x1b[Kglyphloom-cli: glyphs 10 of 100");
  f.written.clear();
  f.now += 50ms;  // too soon to draw the count again
  f.line.Progress(20, 100);
  EXPECT_EQ(f.written, "");
  f.line.Stage("packing");  // a new stage is shown at once
  EXPECT_EQ(f.written, "\r\x1b[Kglyphloom-cli: packing");
  f.written.clear();
  // The clock stands at 750 ms, 100 ms after the stage was drawn at 650 ms, so a count may be
  // drawn again. The 50 ms tried above was too short a gap.
  f.now += 100ms;
  f.line.Progress(1, 2);
  f.line.Clear();
  // The second Clear finds nothing on the screen and adds nothing: the expected text ends in a
  // single erase sequence.
  f.line.Clear();
  EXPECT_EQ(f.written, "\r\x1b[Kglyphloom-cli: packing 1 of 2\r\x1b[K");
}

// Text() gives the wording whether or not it is due on the screen, so this test can read it
// without moving the clock.
TEST(ProgressLineTest, NamesTheAtlasOfSeveralAndNothingWhenNotShown) {
  ProgressFixture f;
  f.line.Atlas(2, 5);
  f.line.Stage("glyphs");
  f.line.Progress(3, 9);
  EXPECT_EQ(f.line.Text(), "glyphloom-cli: atlas 2 of 5: glyphs 3 of 9");
  // Going to another atlas drops the stage and count of the last one, and a lone atlas is not
  // numbered, which leaves just the program's name.
  f.line.Atlas(1, 1);
  EXPECT_EQ(f.line.Text(), "glyphloom-cli: ");

  // Both outlive the inner block because the callbacks hold references to them. The check comes
  // after that block, so anything written while hidden is destroyed would be caught too.
  std::string written;
  auto now = std::chrono::steady_clock::time_point{};
  {
    TProgressLine hidden(
        false, [&](std::string_view s) { written += s; }, [&] { return now; });
    // Ten seconds is far past the delay for a first draw, so the silence comes from the false
    // given to the constructor and not from a short run.
    now += 10s;
    hidden.Stage("glyphs");
    hidden.Progress(1, 2);
  }
  EXPECT_EQ(written, "");
}

// The guess is the stage's time so far, scaled by what is left over what is done. It is held back
// at 1 s and given at 2.5 s; the 7.5 s worked out there is shown rounded, as 8.
TEST(ProgressLineTest, GivesTheShareAndTimeLeftOnceAStageHasRunAWhile) {
  ProgressFixture f;
  f.line.Stage("glyphs");
  f.now += 1s;
  f.line.Progress(100, 1000);
  EXPECT_EQ(f.line.Text(), "glyphloom-cli: glyphs 100 of 1000") << "too soon to guess";
  f.now += 1500ms;
  f.line.Progress(250, 1000);
  // 2.5 s for a quarter: 7.5 s for the rest.
  EXPECT_EQ(f.line.Text(), "glyphloom-cli: glyphs 250 of 1000, 25%, about 8 s left");
  // The stage has now run 2.5 + 147.5 = 150 s for half of its glyphs, so the other half takes 150
  // s more, written as 2 min 30 s.
  f.now += 147500ms;
  f.line.Progress(500, 1000);
  EXPECT_EQ(f.line.Text(), "glyphloom-cli: glyphs 500 of 1000, 50%, about 2 min 30 s left");
  f.line.Stage("pages");  // a new stage starts its own guess
  // One of four would be 25%, but the new stage has run for no time at all, so neither share nor
  // time is given.
  f.line.Progress(1, 4);
  EXPECT_EQ(f.line.Text(), "glyphloom-cli: pages 1 of 4");
}

// The build's time runs from the making of the line, not from the first Atlas call. Atlas 3 of 5
// has only begun, so two count as done: 2 / 5 is 40%, at 5 s each.
TEST(ProgressLineTest, GivesTheAtlasesShareOnceTheBuildHasRunAWhile) {
  ProgressFixture f;
  f.now += 10s;
  f.line.Atlas(3, 5);
  // Two atlases in 10 s: three more in 15 s.
  EXPECT_EQ(f.line.Text(), "glyphloom-cli: atlas 3 of 5, 40%, about 15 s left");
  // Once a stage is named, the share of the whole build gives way to it; the two are not shown
  // together.
  f.line.Stage("glyphs");
  EXPECT_EQ(f.line.Text(), "glyphloom-cli: atlas 3 of 5: glyphs");
}

// What a run says at a terminal: one line for each atlas built, nothing
// under -q, and nothing at all where no person reads it.
struct TerminalCase {
  // Also becomes part of the test's name, so it has to be unique in the list and made of letters
  // and digits.
  const char* name;
  // Each entry is a full argument list. They run in order in the same folder, so a later run finds
  // the files of the earlier ones.
  std::vector<std::vector<std::string>> runs;  // the last is the one looked at
  // MatchesRegex compares the whole line, so dots and brackets of the real text are escaped. An
  // empty list means that nothing at all may be said.
  std::vector<std::string> lines;              // its lines at the terminal, as patterns
  bool onTerminal = true;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages in place of a
// dump of the struct's bytes.
void PrintTo(const TerminalCase& c, std::ostream* os) {
  *os << c.name;
}

class TerminalTest : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalTest, SaysWhatWasBuilt) {
  TempDir dir;
  // The manifest lies in the folder for every case, though the runs without build name just their
  // own output. Both atlases take the font and packing from the defaults; \"Title\" has five
  // different letters, hence the 5 glyphs expected of the second.
  WriteText(dir / "glyphloom.toml",
            std::string("[defaults]\nfont-file = \"") + kDejaVu +
                "\"\npack = true\n[[atlas]]\noutput = \"out/ui\"\nchars = \"AB\"\n"
                "[[atlas]]\noutput = \"title\"\nchars = \"Title\"\nfnt = \"json\"\n");
  RunResult last;
  for (const auto& run : GetParam().runs) {
    last = GetParam().onTerminal ? RunCliOnTerminal(dir, run) : RunCli(dir, run);
    // An earlier run that failed would leave the last one in another state than the case means, so
    // the test stops here at once.
    ASSERT_EQ(last.exitCode, kExitOk) << last.err;
  }
  // Matchers are built one for each pattern, so the comparison below checks number and order of
  // the lines as well as their text.
  std::vector<::testing::Matcher<std::string>> lines;
  for (const std::string& line : GetParam().lines) lines.push_back(MatchesRegex(line));
  EXPECT_THAT(last.ErrLines(), ElementsAreArray(lines)) << last.err;
}

// The counts follow from the arguments: 32-126 is 126 - 32 + 1 = 95 glyphs, and 32 points at 96
// dpi are 32 x 96 / 72 = 42.67, told as 43 px. Times and some page counts vary, so they are
// patterns. The manifest is built with one job because its two lines are matched in order.
// ManifestUpToDate needs its first run to make the files that the second finds current.
INSTANTIATE_TEST_SUITE_P(
    Runs, TerminalTest,
    ::testing::Values(
        TerminalCase{"Packed",
                     {{"--pack", "--font-file", kDejaVu, "--chars", "AB", "-o", "ui"}},
                     {"glyphloom-cli: wrote ui_0\\.png, ui\\.fnt: 1 page, 2 glyphs, [0-9]+ ms"}},
        TerminalCase{"PackedWithManyFiles",
                     {{"--pack", "--font-file", kDejaVu, "--ranges", "32-126", "--pixels", "40",
                       "--max-size", "128x128", "-o", "many"}},
                     {"glyphloom-cli: wrote many_0\\.png \\.\\.\\. many\\.fnt \\([0-9]+ "
                      "files\\): [0-9]+ pages, 95 glyphs, [0-9.]+ m?s"}},
        TerminalCase{"Grid",
                     {{"--font-file", kDejaVu, "--fnt", "text", "-o", "g"}},
                     {"glyphloom-cli: wrote g\\.bmp, g\\.bmp\\.crd, g\\.bmp\\.txt, g\\.fnt: 1 "
                      "page, [0-9]+ glyphs, [0-9]+ ms"}},
        // Both peers take a size as pixels: the points' pixels are told.
        TerminalCase{
            "PackedInPoints",
            {{"--pack", "--font-file", kDejaVu, "--chars", "AB", "--size", "32", "-o", "ui"}},
            {"glyphloom-cli: --size 32 is 43 px at 96 dpi; --pixels 32 gives a 32 px em",
             "glyphloom-cli: wrote ui_0\\.png, ui\\.fnt: 1 page, 2 glyphs, [0-9]+ ms"}},
        // The start-up face's stand-in is told to a person alone.
        TerminalCase{"StartUpFace",
                     {{"-o", "g"}},
                     {"glyphloom-cli: note: the start-up face \"MS Sans Serif\" is not installed; "
                      ".+ stood in for it \\(--font or --font-file chooses the face\\)",
                      "glyphloom-cli: wrote g\\.bmp, g\\.bmp\\.crd, g\\.bmp\\.txt: 1 page, "
                      "[0-9]+ glyphs, [0-9]+ ms"}},
        TerminalCase{"QuietSaysNothing",
                     {{"--pack", "--font-file", kDejaVu, "--chars", "AB", "-q", "-o", "ui"}},
                     {}},
        TerminalCase{"NoTerminalNoWords",
                     {{"--pack", "--font-file", kDejaVu, "--chars", "AB", "-o", "ui"}},
                     {},
                     false},
        TerminalCase{
            "ManifestAnAtlasALine",
            {{"build", "-j", "1"}},
            {"glyphloom-cli: out/ui: wrote out/ui_0\\.png, out/ui\\.fnt: 1 page, 2 glyphs, "
             "[0-9]+ ms",
             "glyphloom-cli: title: wrote title_0\\.png, title\\.json: 1 page, 5 "
             "glyphs, [0-9]+ ms"}},
        TerminalCase{"ManifestUpToDate",
                     {{"build"}, {"build"}},
                     {"glyphloom-cli: all 2 atlases are up to date"}},
        TerminalCase{"ManifestQuiet", {{"build", "-q"}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct WarningCase {
  std::vector<std::string> args;
  int exitCode;
  // When false, exitCode decides what is expected instead: silence after success, or one line of
  // refusal that does not speak of a warning.
  bool warned;
};

void PrintTo(const WarningCase& c, std::ostream* os) {
  for (const std::string& arg : c.args) *os << arg << ' ';
}

class StandInWarningTest : public ::testing::TestWithParam<WarningCase> {};

// These runs go through RunCli, without a terminal, where the lines about built atlases stay away.
// The warning must still come, since a script may be the one that misspelt the face.
TEST_P(StandInWarningTest, IsOneLineOnEveryRunThatNamedTheFace) {
  TempDir dir;
  const RunResult run = RunCli(dir, GetParam().args);
  EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
  if (GetParam().warned) {
    // The lines are counted apart from the match because the .* in the pattern could take in a
    // line break. What stands in depends on the fonts installed, so its name is left open.
    ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
    EXPECT_THAT(run.err, MatchesRegex("glyphloom-cli: warning: no installed face is called "
                                      "\"DejaVu Sanz\"; .* stood in for it\\. Name an installed "
                                      "face \\(--list-fonts\\) or give --font-file\n"));
  } else if (GetParam().exitCode == kExitOk) {
    // Covers -q, an exact face name, and the start-up face, whose note is given at a terminal and
    // not here.
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_EQ(run.ErrLines().size(), 1u) << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("warning")));
  }
}

// \"DejaVu Sanz\" is one letter away from the real name in the last case, close enough for a guess
// but not a match. The same name then runs through the grid, the report, the packed layout, -q,
// --strict and no leave at all, so that only the options differ.
INSTANTIATE_TEST_SUITE_P(
    Runs, StandInWarningTest,
    ::testing::Values(
        // A name fontconfig only guesses at is drawn when the stand-in is allowed.
        WarningCase{{"--font", "DejaVu Sanz", "--allow-substitute", "-o", "a"}, kExitOk, true},
        WarningCase{
            {"--font", "DejaVu Sanz", "--allow-substitute", "--report", "-o", "a"}, kExitOk, true},
        WarningCase{
            {"--pack", "--font", "DejaVu Sanz", "--allow-substitute", "--chars", "A", "-o", "a"},
            kExitOk,
            true},
        WarningCase{
            {"--font", "DejaVu Sanz", "--allow-substitute", "-q", "-o", "a"}, kExitOk, false},
        // --strict refuses the stand-in in its own words.
        WarningCase{{"--font", "DejaVu Sanz", "--strict", "-o", "a"}, kExitStrict, false},
        // Without that leave it is refused, naming the guess and the leave.
        WarningCase{{"--font", "DejaVu Sanz", "-o", "a"}, kExitUsage, false},
        // The start-up face is a stand-in by design.
        WarningCase{{"-o", "a"}, kExitOk, false},
        WarningCase{{"--font", "DejaVu Sans", "-o", "a"}, kExitOk, false}));

TEST(VerboseTest, GivesEachStageItsTimeInOrder) {
  TempDir dir;
  const RunResult run = RunCli(
      dir, {"--pack", "--font-file", kDejaVu, "--chars", "AV", "--kerning", "-v", "-o", "a"});
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  std::vector<std::string> stages;
  for (const std::string& line : run.ErrLines()) {
    EXPECT_THAT(line, MatchesRegex("glyphloom-cli: [a-z]+: [0-9]+ ms"));
    // \"glyphloom-cli: \" is 15 characters long, so the stage starts at 15 and ends before the
    // next colon. In \"glyphloom-cli: font: 3 ms\" that colon is at 19, which gives 4 characters,
    // \"font\".
    stages.push_back(line.substr(15, line.find(':', 15) - 15));
  }
  EXPECT_THAT(stages, ElementsAre("font", "kerning", "glyphs", "packing", "pages", "writing"));

  // The run above has already written a, and --force keeps those files from being the reason for
  // the refusal. What remains is the clash of -q with -v.
  const RunResult both = RunCli(dir, {"-q", "-v", "--force", "-o", "a"});
  EXPECT_EQ(both.exitCode, kExitUsage);
  EXPECT_EQ(both.err,
            "glyphloom-cli: --quiet and --verbose ask for less and more; keep one of them\n");
}

struct OptionFileCase {
  const char* text;  // the file "a.opts"; "b.opts" holds "--bold"
  std::vector<std::string> words;
};

void PrintTo(const OptionFileCase& c, std::ostream* os) {
  *os << c.text;
}

class OptionFileTest : public ::testing::TestWithParam<OptionFileCase> {};

// The option file is put between other words to show that its words take its place and leave the
// neighbours alone. After \"--\" a word such as @y is plain text, so no file y is looked for.
TEST_P(OptionFileTest, ReadsWordsAsCompilersDo) {
  TempDir dir;
  WriteText(dir / "a.opts", GetParam().text);
  WriteText(dir / "b.opts", "--bold\n");
  std::vector<std::string> words = GetParam().words;
  for (std::string& word : words) {
    if (word == "@b") word = "--bold";
  }
  std::vector<std::string> read;
  EXPECT_THAT(ExpandOptionFiles({"-o", "x", "@" + (dir / "a.opts"), "--", "@y"}, read),
              ElementsAreArray([&] {
                // The expected list is the fixed words around the case's own, in the order of the
                // command line.
                std::vector<std::string> all{"-o", "x"};
                all.insert(all.end(), words.begin(), words.end());
                all.insert(all.end(), {"--", "@y"});
                return all;
              }()));
  // Files are recorded by path, without the @ that named them.
  EXPECT_EQ(read.front(), dir / "a.opts");
}

// The quoting rules, case by case: in single quotes a backslash is an ordinary character; in
// double quotes it escapes a quote or a backslash and otherwise stays, so \\c remains two
// characters; outside quotes it keeps a space or # in the word. Quotes that touch other text join
// it, as x\"\"y gives xy, while '' alone is an empty word and not nothing. A carriage return
// separates words like a space.
INSTANTIATE_TEST_SUITE_P(
    Texts, OptionFileTest,
    ::testing::Values(OptionFileCase{"--pack\n--pixels 24\n", {"--pack", "--pixels", "24"}},
                      OptionFileCase{"  --font \"DejaVu Sans\"\t--bold\r\n",
                                     {"--font", "DejaVu Sans", "--bold"}},
                      OptionFileCase{"--chars 'a \"b\\'", {"--chars", "a \"b\\"}},
                      OptionFileCase{"--chars \"a\\\"b\\\\c\\d\"", {"--chars", "a\"b\\c\\d"}},
                      OptionFileCase{"--chars a\\ b\\#", {"--chars", "a b#"}},
                      OptionFileCase{"# a comment --bold\n  # another\n--italic", {"--italic"}},
                      OptionFileCase{"--chars #x", {"--chars", "#x"}},  // not at a line's start
                      OptionFileCase{"--chars '' x\"\"y", {"--chars", "", "xy"}},
                      OptionFileCase{"", {}}));

TEST(OptionFileTest, NamesTheFileAndLineOfWhatItCannotRead) {
  TempDir dir;
  WriteText(dir / "quote.opts", "--pack\n--chars \"abc\n\n");
  // A file that names itself is the shortest round of files; reading must end with a message
  // instead of going on without end.
  WriteText(dir / "self.opts", "--bold @" + (dir / "self.opts"));
  std::filesystem::create_directory(dir / "folder");
  const std::string q = dir / "quote.opts", s = dir / "self.opts", f = dir / "folder",
                    m = dir / "missing";
  // Whole messages are compared, so a change of wording in the reader needs the same change here.
  // The path missing is left without a file on purpose.
  for (auto [file, message] :
       {std::pair(q, "@" + q +
                         ":2: the double quote is not closed; close it, or put \\ before it to "
                         "keep it as it is"),
        std::pair(s, "@" + s + ": the option files name each other round (" + s + " ... " + s +
                         "); name each file once"),
        std::pair(f, "@" + f + ": " + f + " is a folder; give a file of options"),
        std::pair(m, "@" + m + ": cannot read " + m + "; give a readable file of options")}) {
    std::vector<std::string> read;
    try {
      ExpandOptionFiles({"@" + file}, read);
      // ADD_FAILURE notes the failure without leaving the test, so the remaining files are still
      // tried.
      ADD_FAILURE() << file << " accepted";
    } catch (const ESettingsError& e) {
      EXPECT_EQ(e.Message, message);
    }
  }
}

TEST(OptionFileTest, GivesTheSameAtlasAsTheOptionsTyped) {
  TempDir dir;
  // The file holds a comment, several options on a line and a quoted value with a space, so the
  // comparison covers the reading of words as well as the options themselves.
  WriteText(dir / "ui.opts", "# the UI font\n--pack --font-file " + std::string(kDejaVu) +
                                 "\n--pixels 16 --chars 'Hello, world' --fnt json\n");
  const RunResult typed = RunCli(dir, {"--pack", "--font-file", kDejaVu, "--pixels", "16",
                                       "--chars", "Hello, world", "--fnt", "json", "-o", "t"});
  const RunResult filed = RunCli(dir, {"@ui.opts", "-o", "f"});
  ASSERT_EQ(typed.exitCode, kExitOk) << typed.err;
  ASSERT_EQ(filed.exitCode, kExitOk) << filed.err;
  EXPECT_EQ(ReadBytes(dir / "t_0.png"), ReadBytes(dir / "f_0.png"));
  std::string json = ReadText(dir / "f.json");
  // The two descriptors may differ only in the page's file name, so that is made equal first; both
  // names are 7 characters long. Were the name not in the text, replace would throw and the test
  // would fail.
  json.replace(json.find("f_0.png"), 7, "t_0.png");
  EXPECT_EQ(ReadText(dir / "t.json"), json);
  // ParseOptions works in the test's own process, not in the temporary folder as the runs above
  // do, so the file is given by its full path.
  EXPECT_EQ(ParseOptions({"@" + (dir / "ui.opts")}).SettingsFiles,
            std::vector<std::string>{dir / "ui.opts"});
}

}  // namespace
