// The settings of an atlas filled by option name and value, their digest, and
// the pipeline built from them as a front end other than the command line
// calls it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CliHarness.h"
#include "build/Pipeline.h"
#include "cli/CliOptions.h"
#include "settings/Options.h"

namespace {

using cli_test::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Exercises the settings from reading to build without starting the command-line program. Words go
// through ParseOptions, or one option at a time through TOptionReader, into settings; SettingsHash
// digests those, and BuildAtlas turns them into files while reporting through a TBuildEvents
// object. TRecorder is that object in the pipeline tests: it keeps what it is told and checks the
// thread and the progress counts as they arrive. The last test walks OptionTable, which ties each
// option to a statement on whether it changes the digest. The pipeline tests do not skip when the
// font at this path is absent.
constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct SameHashCase {
  std::vector<std::string> a, b;
  bool same;
};

void PrintTo(const SameHashCase& c, std::ostream* os) {
  for (const std::string& arg : c.a) *os << arg << ' ';
  *os << (c.same ? "== " : "!= ");
  for (const std::string& arg : c.b) *os << arg << ' ';
}

class SettingsHashTest : public ::testing::TestWithParam<SameHashCase> {};

TEST_P(SettingsHashTest, CountsWhatChangesTheFilesOnly) {
  const auto hash = [](const std::vector<std::string>& args) {
    return SettingsHash(ParseOptions(args));
  };
  if (GetParam().same) {
    EXPECT_EQ(hash(GetParam().a), hash(GetParam().b));
  } else {
    EXPECT_NE(hash(GetParam().a), hash(GetParam().b));
  }
}

// In the equal rows different words come to the same result: characters are a set, so ab matches
// ba plus a, and a single padding of 2 stands for all four sides. The unequal rows include pairs
// whose measures agree: $200 is 512 in hexadecimal, and size 15 at 96 dpi is 20 pixels (15 * 96 /
// 72), yet how the size was given counts. An empty --preview also differs from none.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsHashTest,
    ::testing::Values(
        SameHashCase{{"--pack", "--jobs", "1"}, {"--pack", "--jobs", "7"}, true},
        SameHashCase{{"--force", "--report"}, {}, true}, SameHashCase{{"--strict"}, {}, true},
        SameHashCase{
            {"--pack", "--chars", "ab"}, {"--pack", "--chars", "ba", "--chars", "a"}, true},
        SameHashCase{{"--pack", "--padding", "2"}, {"--pack", "--padding", "2,2,2,2"}, true},
        SameHashCase{{"--pixels", "20"}, {"--pixels", "21"}, false},
        SameHashCase{{"--pixels", "20"}, {"--size", "15"}, false},
        SameHashCase{{"--color", "FF0000"}, {"--color", "FF0001"}, false},
        SameHashCase{{"--pack", "--chars", "ab"}, {"--pack", "--chars", "abc"}, false},
        SameHashCase{{"--pack", "--padding", "1,2,3,4"}, {"--pack", "--padding", "4,3,2,1"}, false},
        SameHashCase{{"--width", "512"}, {"--width", "$200"}, false},  // the proposed name
        SameHashCase{{"--pack"}, {}, false},
        SameHashCase{{"--pack", "--preview", ""}, {"--pack"}, false},
        SameHashCase{{"--gamma", "1.8"}, {"--gamma", "1.9"}, false},
        SameHashCase{{"-o", "a"}, {"-o", "b"}, false}));

TEST(SettingsHashTest, IsTheSameFromRunToRun) {
  // Held fixed: a changed digest of the same settings makes every recorded
  // atlas look out of date.
  // A setting left at its default does not count, so one added later keeps
  // these.
  // The first is FNV-1a of "settings", 0, the length 1 in eight bytes and "1".
  EXPECT_EQ(SettingsHash(TAtlasSettings{}), 0x9495ca1b52de16b8ULL);
  EXPECT_EQ(SettingsHash(ParseOptions({"--pack", "--pixels", "24", "--ranges", "32-126"})),
            0x48300ac3b93dc53dULL);
}

TEST(OptionReaderTest, FillsSettingsByNameAsTheCommandLineDoes) {
  TOptionReader reader;
  // std::pair turns the literals into const char pointers, so the entries share one type despite
  // their different lengths. Names come with and without the leading dashes, and both must find
  // their row.
  for (auto [name, value] :
       {std::pair("pack", ""), std::pair("pixels", "24"), std::pair("--chars", "AB"),
        std::pair("chars", "C"), std::pair("padding", "1,2,3,4")}) {
    const TOptionRow* row = FindOption(name);
    // FindOption gives null for an unknown name, so this must stop the test before the row is
    // dereferenced.
    ASSERT_NE(row, nullptr) << name;
    reader.Set(*row, value);
  }
  // Finish is called on an rvalue, which gives the reader up; nothing may use it afterwards.
  const TAtlasSettings read = std::move(reader).Finish();
  EXPECT_EQ(read, ParseOptions({"--pack", "--pixels", "24", "--chars", "AB", "--chars", "C",
                                "--padding", "1,2,3,4"}));
  // The second chars entry adds to the first instead of replacing it: AB and then C give three
  // characters.
  EXPECT_THAT(read.Characters.Characters(), ElementsAre(U'A', U'B', U'C'));
  EXPECT_EQ(FindOption("colour"), nullptr);
  // A short form is not a name to this lookup, even for an option that has one.
  EXPECT_EQ(FindOption("-o"), nullptr);
}

TEST(OptionReaderTest, RulesBetweenOptionsHoldWhateverTheReader) {
  TOptionReader reader;
  // Both calls to Set stand outside the try, so each option must be accepted by itself. The
  // conflict can only be judged once every option is in, which is why Finish has to raise it.
  reader.Set(*FindOption("size"), "12");
  reader.Set(*FindOption("pixels"), "16");
  try {
    std::move(reader).Finish();
    FAIL() << "accepted";
  } catch (const ESettingsError& e) {
    EXPECT_EQ(e.Message, "--size and --pixels both give the font size; keep one of them");
  }
}

TEST(OptionTableTest, SaysWhatKindOfValueEachOptionTakes) {
  EXPECT_EQ(FindOption("bold")->KindOfValue(), TOptionKind::Switch);
  EXPECT_EQ(FindOption("pixels")->KindOfValue(), TOptionKind::Number);
  EXPECT_EQ(FindOption("font-file")->KindOfValue(), TOptionKind::Path);
  EXPECT_EQ(FindOption("chars-file")->KindOfValue(), TOptionKind::Path);
  EXPECT_EQ(FindOption("output")->KindOfValue(), TOptionKind::Path);
  // Sizes are texts the window's conversion reads ("$200").
  EXPECT_EQ(FindOption("width")->KindOfValue(), TOptionKind::Text);
  EXPECT_TRUE(FindOption("ranges")->Repeats);
  EXPECT_FALSE(FindOption("pixels")->Repeats);
}

// What a build told its front end.
struct TRecorder : TBuildEvents {
  std::vector<TBuildStage> stages;
  std::vector<std::string> warnings, reports;
  // Counts from the last Progress call of the current stage; a total of 0 means that no count has
  // come yet.
  std::size_t lastDone = 0, lastTotal = 0;
  std::vector<std::pair<TBuildStage, std::size_t>> finished;  // stages told done of all
  // Taken when the recorder is built, which is on the thread that then calls BuildAtlas. Stage and
  // Progress compare against it, so a build that reports them from a worker thread fails the test.
  const std::thread::id caller = std::this_thread::get_id();
  void Stage(TBuildStage stage) override {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    stages.push_back(stage);
    // Each stage counts afresh, so the checks in Progress must not compare with the stage before.
    lastDone = lastTotal = 0;
  }
  // Within a stage done may repeat but not fall, and total must stay as first told. A Stage call
  // has to come first, since this reads stages.back().
  void Progress(std::size_t done, std::size_t total) override {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    EXPECT_LE(done, total);
    EXPECT_GE(done, lastDone);
    if (lastTotal != 0) {
      EXPECT_EQ(total, lastTotal);
    }
    lastDone = done, lastTotal = total;
    // Keeps a repeated final call from being listed twice: after Progress(4, 4) in Glyphs, a
    // second one finds the stage already at the end of finished.
    const bool told = !finished.empty() && finished.back().first == stages.back();
    if (done == total && !told) finished.emplace_back(stages.back(), total);
  }
  void Warning(const std::string& line) override { warnings.push_back(line); }
  void Report(const std::string& text) override { reports.push_back(text); }
};

TEST(PipelineTest, BuildsAPackedAtlasAndNamesWhatItReadAndWrote) {
  TempDir dir;
  // Five letters but four different characters, H, e, l and o; the glyph count and the report
  // below both expect 4.
  cli_test::WriteText(dir / "chars.txt", "Hello");
  const TCliOptions settings =
      ParseOptions({"--pack", "--font-file", kDejaVu, "--pixels", "16", "--chars-file",
                    dir / "chars.txt", "--report", "--kerning", "-o", dir / "a"});
  TRecorder events;
  const TBuildResult result = BuildAtlas(settings, events);
  ASSERT_EQ(result.Outcome, TBuildOutcome::Built) << result.Message;
  EXPECT_THAT(events.stages,
              ElementsAre(TBuildStage::Font, TBuildStage::Kerning, TBuildStage::Glyphs,
                          TBuildStage::Packing, TBuildStage::Pages, TBuildStage::Writing));
  EXPECT_THAT(events.finished, ElementsAre(std::pair(TBuildStage::Glyphs, std::size_t{4}),
                                           std::pair(TBuildStage::Pages, std::size_t{1})));
  EXPECT_THAT(result.Outputs, ElementsAre(dir / "a_0.png", dir / "a.fnt"));
  for (const std::string& file : result.Outputs) EXPECT_TRUE(std::filesystem::exists(file));
  // The font comes first and the characters file after it; the order is part of the check, as
  // ElementsAre compares by position.
  EXPECT_THAT(result.Inputs, ElementsAre(kDejaVu, dir / "chars.txt"));
  ASSERT_EQ(events.reports.size(), 1u);
  EXPECT_THAT(events.reports[0], HasSubstr("characters: 4\n"));
  EXPECT_TRUE(events.warnings.empty());
}

TEST(PipelineTest, BuildsTheGridAndNamesItsFiles) {
  TempDir dir;
  const TCliOptions settings =
      ParseOptions({"--font-file", kDejaVu, "--png", "--fnt", "json", "-o", dir / "g"});
  TRecorder events;
  const TBuildResult result = BuildAtlas(settings, events);
  ASSERT_EQ(result.Outcome, TBuildOutcome::Built) << result.Message;
  // The name g gains .bmp. The .crd and .txt files add their ending to that full name, while the
  // PNG and JSON files put theirs in place of .bmp.
  EXPECT_THAT(result.Outputs, ElementsAre(dir / "g.bmp", dir / "g.bmp.crd", dir / "g.bmp.txt",
                                          dir / "g.png", dir / "g.json"));
  for (const std::string& file : result.Outputs) EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_THAT(result.Inputs, ElementsAre(kDejaVu));
  EXPECT_TRUE(events.reports.empty());
}

struct OutcomeCase {
  std::vector<std::string> args;  // "DIR/" stands for the test's folder
  TBuildOutcome outcome;
  const char* message;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) {
  *os << c.message;
}

class PipelineOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(PipelineOutcomeTest, SaysWhyNotWithoutPrintingOrExiting) {
  TempDir dir;
  std::filesystem::create_directory(dir / "taken.fnt");
  // Occupies the name of the first page of output DIR/old. Its content is checked at the end of
  // every row, since no refused build may alter it.
  cli_test::WriteText(dir / "old_0.png", "old");
  std::vector<std::string> args;
  for (std::string arg : GetParam().args) {
    if (arg.starts_with("DIR/")) arg = dir / arg.substr(4);
    args.push_back(arg);
  }
  TRecorder events;
  const TBuildResult result = BuildAtlas(ParseOptions(args), events);
  EXPECT_EQ(result.Outcome, GetParam().outcome);
  EXPECT_THAT(result.Message, HasSubstr(GetParam().message));
  EXPECT_EQ(cli_test::ReadText(dir / "old_0.png"), "old");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PipelineOutcomeTest,
    ::testing::Values(OutcomeCase{{"--pack", "--font-file", kDejaVu, "-o", "DIR/taken"},
                                  TBuildOutcome::BadSettings,
                                  "taken.fnt is a folder; give another --output"},
                      OutcomeCase{
                          {"--pack", "--font-file", kDejaVu, "--chars", "A", "-o", "DIR/old"},
                          TBuildOutcome::OutputExists,
                          "old_0.png exists; give --force"},
                      OutcomeCase{{"--pack", "--font-file", kDejaVu, "--chars", "\u4E00",
                                   "--strict", "-o", "DIR/s"},
                                  TBuildOutcome::StrictRefused,
                                  "has no glyph for U+4E00"},
                      OutcomeCase{{"--font-file", "DIR/none.ttf"},
                                  TBuildOutcome::BadSettings,
                                  "none.ttf: no such file"}));

}  // namespace

namespace {

// Fills TAtlasSettings by hand, so the rules that ParseOptions or Finish would have applied have
// not run yet and BuildAtlas has to apply them.
TEST(PipelineTest, ChecksSettingsThatNoOptionReaderChecked) {
  TAtlasSettings settings;
  settings.FontFile = kDejaVu;
  settings.Pixels = 12;
  // Marks Dpi as given while its value stays at the default, so the rule has to go by this set and
  // not by the value. Pixels is set without being marked, and still counts as the size asked for.
  settings.Given.insert(TSettingId::Dpi);
  TRecorder events;
  const TBuildResult result = BuildAtlas(settings, events);
  EXPECT_EQ(result.Outcome, TBuildOutcome::BadSettings);
  EXPECT_EQ(result.Message, "--dpi converts --size, not --pixels; leave out one of them");
  EXPECT_TRUE(events.stages.empty()) << "refused before any work";
}

}  // namespace

namespace {

// Every option of the table, and whether it changes the files: an option
// added without a row here fails, so that whoever adds it says whether
// SettingsHash must count it.
struct OptionHashCase {
  const char* option;
  // The words of added go after those of base; the base holds what the option goes with, such as
  // --field sdf for --range.
  std::vector<std::string> base, added;  // the settings without and with it
  bool changes;
};

TEST(SettingsHashTest, EveryOptionIsCountedWhenItChangesTheFiles) {
  TempDir dir;
  const std::string chars = dir / "chars.txt";
  cli_test::WriteText(chars, "AB");
  const std::string charset = dir / "charset.txt";
  cli_test::WriteText(charset, "[65, 70]");
  const std::vector<std::string> grid, pack{"--pack"}, file{"--font-file", "a.ttf"},
      text{"--pack", "--text", "office"};
  // The rows marked false include --depfile, which names a file of its own and is still expected
  // not to count. The rows for --help, --version and the lists need ParseOptions to return for
  // them and not end the program.
  const std::vector<OptionHashCase> cases = {
      {"--font", grid, {"--font", "DejaVu Sans"}, true},
      {"--font-file", grid, file, true},
      {"--face-index", file, {"--face-index", "1"}, true},
      {"--size", grid, {"--size", "20"}, true},
      {"--pixels", grid, {"--pixels", "20"}, true},
      {"--dpi", grid, {"--dpi", "120"}, true},
      {"--bold", grid, {"--bold"}, true},
      {"--italic", grid, {"--italic"}, true},
      {"--underline", grid, {"--underline"}, true},
      {"--strikeout", grid, {"--strikeout"}, true},
      {"--charset", grid, {"--charset", "RUSSIAN"}, true},
      {"--color", grid, {"--color", "FF0000"}, true},
      {"--background", grid, {"--background", "0000FF"}, true},
      {"--width", grid, {"--width", "256"}, true},
      {"--height", grid, {"--height", "128"}, true},
      {"--frames", grid, {"--frames"}, true},
      {"--output", grid, {"-o", "x"}, true},
      {"--force", grid, {"--force"}, false},
      {"--png", grid, {"--png"}, true},
      {"--fnt", grid, {"--fnt", "text"}, true},
      {"--fnt-ids", {"--fnt", "text"}, {"--fnt-ids", "bytes"}, true},
      {"--depfile", grid, {"--depfile", "a.d"}, false},
      {"--pack", grid, pack, true},
      {"--chars", pack, {"--chars", "A"}, true},
      {"--chars-file", pack, {"--chars-file", chars}, true},
      {"--charset-file", pack, {"--charset-file", charset}, true},
      // It lets a guess be drawn; what is drawn is the font's doing.
      {"--allow-substitute", grid, {"--allow-substitute"}, false},
      {"--ranges", pack, {"--ranges", "65-70"}, true},
      {"--text", pack, {"--text", "office"}, true},
      {"--text-file", pack, {"--text-file", chars}, true},
      {"--language", text, {"--language", "tr"}, true},
      {"--features", text, {"--features", "-liga"}, true},
      {"--glyphs", pack, {"--glyphs", "3-5"}, true},
      {"--padding", pack, {"--padding", "2"}, true},
      {"--spacing", pack, {"--spacing", "3"}, true},
      {"--pot", pack, {"--pot"}, true},
      {"--max-size", pack, {"--max-size", "1024x1024"}, true},
      {"--format", pack, {"--format", "alpha"}, true},
      {"--png-type", pack, {"--png-type", "rgba"}, true},
      {"--keep-missing", pack, {"--keep-missing"}, true},
      {"--preview", pack, {"--preview", "Hi"}, true},
      {"--jobs", pack, {"--jobs", "3"}, false},
      {"--sdf", pack, {"--sdf", "4"}, true},
      {"--kerning", pack, {"--kerning"}, true},
      {"--fallback", pack, {"--fallback", "DejaVu Serif"}, true},
      {"--fallback-file", pack, {"--fallback-file", "b.ttf"}, true},
      {"--axis", pack, {"--axis", "wght=700"}, true},
      {"--instance", pack, {"--instance", "Bold"}, true},
      {"--field", pack, {"--field", "msdf"}, true},
      {"--range", {"--pack", "--field", "sdf"}, {"--range", "6"}, true},
      {"--preview-scale", {"--pack", "--preview", "Hi"}, {"--preview-scale", "2"}, true},
      {"--outline", pack, {"--outline", "2"}, true},
      {"--outline-color", {"--pack", "--outline", "2"}, {"--outline-color", "FF0000"}, true},
      {"--shadow", pack, {"--shadow", "2,2"}, true},
      {"--shadow-color", {"--pack", "--shadow", "2,2"}, {"--shadow-color", "00000080"}, true},
      {"--channels", pack, {"--channels", "a=glyph,r=one,g=one,b=one"}, true},
      {"--pack-channels", pack, {"--pack-channels"}, true},
      {"--hinting", grid, {"--hinting", "none"}, true},
      {"--mono", grid, {"--mono"}, true},
      {"--gamma", grid, {"--gamma", "2"}, true},
      {"--report", grid, {"--report"}, false},
      {"--strict", grid, {"--strict"}, false},
      {"--quiet", grid, {"-q"}, false},
      {"--verbose", grid, {"-v"}, false},
      {"--list-fonts", grid, {"--list-fonts"}, false},
      {"--list-charsets", grid, {"--list-charsets"}, false},
      {"--help", grid, {"--help"}, false},
      {"--version", grid, {"--version"}, false},
  };
  for (const TOptionRow& row : OptionTable()) {
    const auto c = std::find_if(cases.begin(), cases.end(), [&](const OptionHashCase& c) {
      // Compares the characters; option is a plain pointer, and the view keeps an address
      // comparison out of it.
      return std::string_view(c.option) == row.Name;
    });
    if (c == cases.end()) {
      ADD_FAILURE() << row.Name
                    << " has no case here: say whether it changes the files (and so whether "
                       "SettingsHash counts it) with a row of this table";
      // Goes on so that one run names every option without a case, and so that the end iterator is
      // not dereferenced below.
      continue;
    }
    std::vector<std::string> with = c->base;
    with.insert(with.end(), c->added.begin(), c->added.end());
    // For --range the base is --pack --field sdf, and adding --range 6 must move the digest; for
    // --jobs, adding --jobs 3 to --pack must leave it alone.
    const bool changed = SettingsHash(ParseOptions(c->base)) != SettingsHash(ParseOptions(with));
    EXPECT_EQ(changed, c->changes) << row.Name;
  }
}

}  // namespace
