// glyphloom-cli as a new user first runs it: each case starts in an empty
// folder, runs its steps one after another (commands, and files written or
// removed between them), and checks what the last command ends with and
// leaves.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "CliHarness.h"
#include "settings/Options.h"
#include "settings/PeerOptions.h"

namespace {

using namespace cli_test;
using ::testing::HasSubstr;

// Plays short sessions of the command line, mostly from a table of cases run by one parameterised
// test. A case is a list of steps carried out in order in a fresh folder that holds only a copy of
// a font. The state passed between steps is the files in that folder, which is how the cases show
// what a second run replaces, keeps or refuses. Single tests after the table cover font lookup and
// the help texts, and a last one checks the table of other programs' options against the program's
// own.
constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A PNG that is no one's in particular: a signature and its end, no text.
const std::string kForeignPng("\x89PNG\r\n\x1a\n\0\0\0\0IEND\xae\x42\x60\x82", 20);

// A step: a command line of glyphloom-cli, or, when it starts with "write"
// or "rm", a file written (NAME TEXT) or removed (NAME) in the folder.
using TStep = std::vector<std::string>;

// Cases fill this in by position, so a new field in the middle would shift the values of every
// case. Put new ones at the end with a default, as lines has.
struct FirstRunCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores, and no
  // two cases may share one.
  const char* name;
  std::vector<TStep> steps;
  // In the table, 0 is success, with or without a warning. 2 goes with a command line or a font
  // name that is refused, 3 with a folder that cannot be made, and 4 with an existing file that is
  // left alone.
  int exitCode;                             // of the last command
  // Checked for being there, not for content, and failing runs may list files too: the stamp case
  // ends with 3, yet out/m.fnt has been written by then. A file in neither this list nor the next
  // is not checked at all, so an empty list does not mean that the folder is empty.
  std::vector<std::string> made;            // files there at the end
  // Used both for files that must survive untouched and for exact output, such as the depfile that
  // has to list the charset file beside the font.
  std::map<std::string, std::string> kept;  // files with these contents at the end
  const char* err;                          // in the last command's standard error; "" none
  // The manifest case with an unknown font is the one that expects 2 lines; the other cases with a
  // message keep the default.
  std::size_t lines = 1;                    // of that standard error, when err is given
};

void PrintTo(const FirstRunCase& c, std::ostream* os) {
  *os << c.name;
}

class FirstRunTest : public ::testing::TestWithParam<FirstRunCase> {};

// Carries out the steps, then looks at the last command's result and at the folder. The exit codes
// of earlier commands are not checked, so a setup command that fails shows only through what it
// leaves undone.
TEST_P(FirstRunTest, EndsAsANewUserExpects) {
  TempDir dir;
  // The copy lets the steps name the font by a short relative path, which also keeps the expected
  // depfile text the same on every machine.
  fs::copy_file(kDejaVu, dir / "face.ttf");
  // Overwritten by each command and left alone by "write" and "rm", so it ends up holding the last
  // command even when file steps follow it.
  RunResult last;
  for (const TStep& step : GetParam().steps) {
    // The first word decides the kind of step. "write" and "rm" are taken here and never reach the
    // program, while its own command "build" falls through to the last branch.
    if (step.front() == "write") {
      // The text may hold zero bytes, as kForeignPng and the listing of 8192 zeros do, so steps
      // carry it as std::string with its length and not as a C string.
      WriteText(dir / step.at(1), step.at(2));
    } else if (step.front() == "rm") {
      // Removing a file that is not there returns false and throws nothing, so a misspelled name
      // in a step would go unnoticed.
      fs::remove(dir / step.at(1));
    } else {
      last = RunCli(dir, step);
    }
  }
  EXPECT_EQ(last.exitCode, GetParam().exitCode) << last.err;
  for (const std::string& name : GetParam().made) {
    EXPECT_TRUE(fs::is_regular_file(dir / name)) << name << " is not there; " << last.err;
  }
  // The whole content is compared, so a file that was replaced, cut short or added to fails the
  // case.
  for (const auto& [name, text] : GetParam().kept) EXPECT_EQ(ReadText(dir / name), text) << name;
  // A case without a message demands an empty standard error. An unexpected warning therefore
  // fails it even when the exit code is 0.
  if (*GetParam().err == '\0') {
    EXPECT_EQ(last.err, "");
  } else {
    // Only a part of the message has to match, so a case can stop before text that depends on the
    // machine, such as the font that fontconfig would pick. The line count then catches anything
    // extra printed around it.
    EXPECT_THAT(last.err, HasSubstr(GetParam().err));
    EXPECT_EQ(last.ErrLines().size(), GetParam().lines) << last.err;
  }
}

// Writes ui_0.png and ui.fnt. It has no --force, so running it twice shows by itself what the
// program is willing to replace.
const TStep kPacked = {"--pack", "--font-file", "face.ttf", "--chars", "AB", "-o", "ui"};
// Without --pack the output is a grid: grid.bmp with its listings grid.bmp.crd and grid.bmp.txt,
// and grid.png when --png is added.
const TStep kGrid = {"--font-file", "face.ttf", "-o", "grid"};
// The output lies in a folder that does not exist yet, so a build from this manifest has to make
// out/ as well.
const char kManifest[] =
    "[[atlas]]\npack = true\nfont-file = \"face.ttf\"\nchars = \"Hi\"\n"
    "output = \"out/m\"\n";

// Takes the step by value, so the shared constants stay as they are. Options are added at the end
// and may repeat earlier ones; the later one is expected to count. With(kPacked, {"-o",
// "assets/ui"}) still contains "-o ui", yet its files belong in assets.
TStep With(TStep step, const std::vector<std::string>& more) {
  step.insert(step.end(), more.begin(), more.end());
  return step;
}

// The cases go from missing folders, through sets made again and files of others, to font names
// and options borrowed from other tools. For overwriting, the pairs matter: a second run over the
// program's own set succeeds, while the same run with a foreign page, a descriptor naming another
// page, or a depfile for other targets ends with 4. The --chars warning counts distinct
// characters: "32-126" is six long, but 2 occurs twice, which leaves 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstRunTest,
    ::testing::Values(
        // The folders of the outputs are made, as build tools make them.
        FirstRunCase{
            "PackedSetIntoFoldersNotThereYet",
            {With(kPacked, {"--preview", "AB", "-o", "assets/fonts/ui"})},
            0,
            {"assets/fonts/ui_0.png", "assets/fonts/ui.fnt", "assets/fonts/ui_preview.png"},
            {},
            ""},
        FirstRunCase{"GridAndItsDepfileIntoFoldersNotThereYet",
                     {With(kGrid, {"--png", "--depfile", "deps/grid.d", "-o", "assets/grid"})},
                     0,
                     {"assets/grid.bmp", "assets/grid.bmp.crd", "assets/grid.bmp.txt",
                      "assets/grid.png", "deps/grid.d"},
                     {},
                     ""},
        FirstRunCase{"ManifestWithDepfileAndStampInFoldersNotThereYet",
                     {{"write", "glyphloom.toml", kManifest},
                      {"build", "--depfile", "deps/all.d", "--stamp", "stamps/all.stamp"}},
                     0,
                     {"out/m_0.png", "out/m.fnt", "deps/all.d", "stamps/all.stamp"},
                     {},
                     ""},
        FirstRunCase{"AFileInTheWayOfTheFolderIsNamed",
                     {{"write", "assets", "a file"}, With(kPacked, {"-o", "assets/ui"})},
                     3,
                     {},
                     {{"assets", "a file"}},
                     "--output assets/ui_0.png: the folder assets cannot be made: a file of that "
                     "name is in the way; choose another --output"},
        FirstRunCase{"AFileInTheWayOfTheDepfilesFolderIsNamed",
                     {{"write", "deps", "a file"}, With(kPacked, {"--depfile", "deps/ui.d"})},
                     3,
                     {},
                     {{"deps", "a file"}},
                     "--depfile deps/ui.d: the folder deps cannot be made: a file of that name "
                     "is in the way; give another --depfile"},
        FirstRunCase{"AFileInTheWayOfTheStampsFolderIsNamed",
                     {{"write", "glyphloom.toml", kManifest},
                      {"write", "stamps", "a file"},
                      {"build", "--stamp", "stamps/all.stamp"}},
                     3,
                     {"out/m.fnt"},
                     {{"stamps", "a file"}},
                     "--stamp stamps/all.stamp: the folder stamps cannot be made"},
        // A set Glyphloom wrote is made again without --force.
        FirstRunCase{"PackedSetMadeAgain",
                     {kPacked, With(kPacked, {"--chars", "ABC"})},
                     0,
                     {"ui_0.png", "ui.fnt"},
                     {},
                     ""},
        FirstRunCase{
            "PackedSetInEachFormMadeAgainInAnother",
            {With(kPacked, {"--fnt", "binary"}), With(kPacked, {"--fnt", "binary"}),
             With(kPacked, {"--fnt", "xml", "-o", "x"}), With(kPacked, {"--fnt", "xml", "-o", "x"}),
             With(kPacked, {"--fnt", "json", "-o", "j"}),
             With(kPacked, {"--fnt", "json", "-o", "j"})},
            0,
            {"ui.fnt", "x.fnt", "j.json"},
            {},
            ""},
        FirstRunCase{"GridMadeAgain",
                     {kGrid, With(kGrid, {"--width", "300"})},
                     0,
                     {"grid.bmp", "grid.bmp.crd", "grid.bmp.txt"},
                     {},
                     ""},
        FirstRunCase{"GridWithItsPngMadeAgain",
                     {With(kGrid, {"--png"}), {"rm", "grid.bmp.txt"}, With(kGrid, {"--png"})},
                     0,
                     {"grid.bmp", "grid.bmp.crd", "grid.bmp.txt", "grid.png"},
                     {},
                     ""},
        // What the depfile of the last run names is that run's.
        FirstRunCase{"PackedSetWhosePageWasRemovedMadeAgainByItsDepfile",
                     {With(kPacked, {"--depfile", "ui.d"}),
                      {"rm", "ui_0.png"},
                      With(kPacked, {"--depfile", "ui.d"})},
                     0,
                     {"ui_0.png", "ui.fnt", "ui.d"},
                     {},
                     ""},
        // Files of anyone else's stay.
        FirstRunCase{"SomeoneElsesPageIsKept",
                     {{"write", "ui_0.png", kForeignPng}, kPacked},
                     4,
                     {},
                     {{"ui_0.png", kForeignPng}},
                     "ui_0.png exists; give --force to replace it, or another --output"},
        FirstRunCase{"APageRepaintedElsewhereIsKept",
                     {kPacked, {"write", "ui_0.png", kForeignPng}, kPacked},
                     4,
                     {"ui.fnt"},
                     {{"ui_0.png", kForeignPng}},
                     "ui_0.png exists; give --force"},
        FirstRunCase{"ADescriptorNamingSomeoneElsesPageIsKept",
                     {kPacked,
                      {"write", "other_0.png", kForeignPng},
                      {"write", "ui.fnt", "page id=0 file=\"other_0.png\"\n"},
                      kPacked},
                     4,
                     {},
                     {{"ui.fnt", "page id=0 file=\"other_0.png\"\n"}},
                     "ui.fnt exists; give --force"},
        FirstRunCase{"SomeoneElsesBitmapIsKept",
                     {{"write", "grid.bmp", "BM of my own"}, kGrid},
                     4,
                     {},
                     {{"grid.bmp", "BM of my own"}},
                     "grid.bmp exists; give --force"},
        FirstRunCase{"ABitmapBesideAListingOfAnotherTableIsKept",
                     {kGrid, {"write", "grid.bmp.crd", std::string(8192, '\0')}, kGrid},
                     4,
                     {},
                     {},
                     "grid.bmp exists; give --force"},
        FirstRunCase{"ADepfileNamesOnlyItsOwnTargets",
                     {{"write", "ui_0.png", kForeignPng},
                      {"write", "ui.d", "other_0.png other.fnt: face.ttf\n"},
                      With(kPacked, {"--depfile", "ui.d"})},
                     4,
                     {},
                     {{"ui_0.png", kForeignPng}},
                     "ui_0.png exists; give --force"},
        // A face name fontconfig only guesses at is refused, naming the
        // guess and the leave to draw it; one it declares is drawn.
        FirstRunCase{"AFaceNoOneHasIsRefused",
                     {{"--font", "NoSuchFontXYZ", "-o", "x"}},
                     2,
                     {},
                     {},
                     "--font \"NoSuchFontXYZ\": no installed face has that name, and fontconfig "
                     "would draw "},
        FirstRunCase{"AFaceNoOneHasIsDrawnWhenAllowed",
                     {{"--font", "NoSuchFontXYZ", "--allow-substitute", "-o", "x"}},
                     0,
                     {"x.bmp"},
                     {},
                     "warning: no installed face is called \"NoSuchFontXYZ\""},
        FirstRunCase{"AManifestsFaceNoOneHasIsRefused",
                     {{"write", "glyphloom.toml",
                       "[[atlas]]\npack = true\nfont = \"NoSuchFontXYZ\"\nchars = \"A\"\n"
                       "output = \"a\"\n"},
                      {"build"}},
                     2,
                     {},
                     {},
                     "atlas 'a': --font \"NoSuchFontXYZ\": no installed face has that name",
                     2},
        FirstRunCase{"AMetricCompatibleFaceIsDrawn",
                     {{"--font", "Arial", "-o", "x"}},
                     0,
                     {"x.bmp"},
                     {},
                     "Liberation Sans stood in for it"},
        FirstRunCase{
            "AGenericNameIsDrawn", {{"--font", "monospace", "-o", "x"}}, 0, {"x.bmp"}, {}, ""},
        // Peers' habits: told, with ours for them.
        FirstRunCase{"FontbmsRangeInChars",
                     {With(kPacked, {"--chars", "32-126"})},
                     0,
                     {"ui.fnt"},
                     {},
                     "warning: --chars 32-126 gives the 5 characters '-', '1', '2', '3', '6'; for "
                     "the code points 32-126 give --ranges 32-126"},
        FirstRunCase{"MsdfAtlasGensCharsetInCharsFile",
                     {{"write", "set.txt", "[0x41, 0x43], 'Z'\n"},
                      With(kPacked, {"--chars-file", "set.txt"})},
                     0,
                     {"ui.fnt"},
                     {},
                     "warning: --chars-file set.txt is written in msdf-atlas-gen's charset syntax"},
        FirstRunCase{"MsdfAtlasGensCharsetRead",
                     {{"write", "set.txt", "[0x41, 0x43], 'Z'\n"},
                      With(kPacked, {"--charset-file", "set.txt", "--depfile", "ui.d"})},
                     0,
                     {"ui.fnt"},
                     {{"ui.d", "ui_0.png ui.fnt: face.ttf set.txt\nface.ttf:\nset.txt:\n"}},
                     ""},
        FirstRunCase{"MsdfAtlasGensFontOption",
                     {{"-font", "face.ttf"}},
                     2,
                     {},
                     {},
                     "-font is msdf-atlas-gen's option; here: --font-file PATH"},
        FirstRunCase{"MsdfAtlasGensPxrange",
                     {With(kPacked, {"-pxrange", "4"})},
                     2,
                     {},
                     {},
                     "-pxrange is msdf-atlas-gen's option; here: --range R"},
        FirstRunCase{"FontbmsFontSize",
                     {With(kPacked, {"--font-size", "32"})},
                     2,
                     {},
                     {},
                     "--font-size is fontbm's option; here: --pixels N"},
        FirstRunCase{"FontbmsDataFormat",
                     {With(kPacked, {"--data-format=xml"})},
                     2,
                     {},
                     {},
                     "--data-format is fontbm's option; here: --fnt text, xml, binary or json"},
        FirstRunCase{"FontbmsTextureSize",
                     {With(kPacked, {"--texture-size", "512x512"})},
                     2,
                     {},
                     {},
                     "--texture-size is fontbm's option; here: --max-size WxH"},
        FirstRunCase{"ATypoOfOurs",
                     {With(kPacked, {"--fild", "sdf"})},
                     2,
                     {},
                     {},
                     "unknown option --fild; did you mean --field? (see --help)"},
        FirstRunCase{"ATypoOfTheCommand",
                     {{"buld"}},
                     2,
                     {},
                     {},
                     "unknown command 'buld'; did you mean 'build'? (see --help)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A family and style typed as one name finds that face.
TEST(FirstRun, AFamilyAndStyleInOneNameFindTheFace) {
  TempDir dir;
  const RunResult run = RunCli(dir, {"--font", "DejaVu Sans Bold", "--report", "-o", "b"});
  // Stops the test here on failure, because the report lines read below would then mean nothing.
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Only the end of the path is compared, since the folder of installed fonts differs between
  // systems.
  EXPECT_THAT(ReportValue(run.out, "font file"), ::testing::EndsWith("/DejaVuSans-Bold.ttf"));
  EXPECT_EQ(ReportValue(run.out, "substituted"), "no");
}

// build --help tells the build's own options.
TEST(FirstRun, BuildHelpTellsTheBuildsOptions) {
  TempDir dir;
  const RunResult run = RunCli(dir, {"build", "--help"});
  // Help that was asked for is a success and goes to standard output. Compare the run without
  // options below, which prints its usage to standard error and ends with 2.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(run.out, ::testing::StartsWith("Usage: glyphloom-cli build [MANIFEST] [options]\n"));
  // These are looked for anywhere in the text, so the help can be reordered or reworded as long as
  // the spellings stay, with their value names: "-j N" and not just "-j".
  for (const char* option :
       {"-j N", "--dry-run", "--stamp PATH", "--depfile PATH", "--into FOLDER"}) {
    EXPECT_THAT(run.out, HasSubstr(option));
  }
  // Asking for help must not start a build or leave a file behind.
  EXPECT_TRUE(dir.Entries().empty());
}

// No options at all: the usage, as both peers give it, and no file made.
TEST(FirstRun, NoOptionsAtAllGiveTheUsage) {
  TempDir dir;
  const RunResult run = RunCli(dir, {});
  // The same code as for a refused option, so a script that loses its arguments by mistake does
  // not go on as if something had been made.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_THAT(run.err, ::testing::StartsWith("Usage: glyphloom-cli [options]\n"));
  EXPECT_THAT(run.err, HasSubstr("glyphloom-cli --help tells every option"));
  // Standard output stays empty, so a caller that reads it does not take the usage for a result.
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace

namespace {

// The table of other programs' options names none of ours (which it would
// hide) and only options of ours as what to give instead.
TEST(PeerOptions, NameOnlyOptionsOfOursInstead) {
  // Matches two dashes, a lowercase letter and then any lowercase letters or dashes. From "--fnt
  // text, xml, binary or json" it takes just "--fnt", and from "--max-size WxH" just "--max-size".
  // An option spelled with a digit or a capital would be cut off at that character, and the
  // pattern would need widening.
  const std::regex option("--[a-z][a-z-]*");
  for (const TPeerOption& row : PeerOptions()) {
    // Adds the row's spelling to any failure in the loop body; the messages themselves do not say
    // which row they come from.
    SCOPED_TRACE(row.Spelling);
    // One dash is never an option of ours; two must not be one.
    if (std::string_view(row.Spelling).starts_with("--")) {
      EXPECT_EQ(FindOption(row.Spelling), nullptr) << "an option of ours";
    }
    // Has to be a named string that lives through the loop, because the regex iterators point into
    // it. Building it inside the call would leave them pointing at freed memory.
    const std::string instead = row.Instead;
    // One text may name several options, and each is looked up. A default-made iterator marks the
    // end, so a text that names none passes without a check.
    for (auto it = std::sregex_iterator(instead.begin(), instead.end(), option);
         it != std::sregex_iterator(); ++it) {
      // The two dashes are cut off before the lookup: "--range R" matches as "--range" and is
      // looked up as "range". Renaming an option without updating the texts that recommend it
      // fails here.
      EXPECT_NE(FindOption(it->str().substr(2)), nullptr) << it->str() << " is no option of ours";
    }
  }
}

}  // namespace
