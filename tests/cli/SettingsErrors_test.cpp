// A refused setting as data: which setting, the value refused and where in a
// manifest, apart from the text, so that a front end shows the error beside
// the setting's control without reading the text. The text itself stays the
// line the command line prints.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CliHarness.h"
#include "build/Pipeline.h"
#include "cli/CliOptions.h"
#include "settings/Manifest.h"
#include "settings/Options.h"

namespace {

// Feeds settings that must be refused through three entry points and checks the refusal as data as
// well as text. ParseOptions takes command-line words and ReadManifestText takes manifest text;
// both must throw ESettingsError, whose fields are compared with the row. BuildAtlas gets settings
// that have already parsed, so its refusals come back in a TBuildResult with an outcome and a
// setting. Each suite is a table of rows run through one test body, and the build suites make a
// fresh temporary folder per row.
struct TCommandLineCase {
  std::vector<std::string> Args;
  // Empty when the words name no known option, as with --colour or the stray atlas.bmp.
  std::optional<TSettingId> Setting;
  // Empty when no single value is at fault: an option without its value, or a rule between two
  // options.
  std::optional<std::string> Value;
  std::string Text;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TCommandLineCase; a failing row then shows its expected text.
void PrintTo(const TCommandLineCase& c, std::ostream* out) {
  *out << c.Text;
}

class CommandLineError : public testing::TestWithParam<TCommandLineCase> {};

TEST_P(CommandLineError, NamesItsSettingAndValue) {
  try {
    ParseOptions(GetParam().Args);
    FAIL() << "accepted";
  } catch (const ESettingsError& e) {
    EXPECT_EQ(e.Setting, GetParam().Setting);
    EXPECT_EQ(e.Value, GetParam().Value);
    EXPECT_EQ(e.Text, GetParam().Text);
    EXPECT_EQ(e.Message, e.Text) << "the command line's text has no place";
    EXPECT_FALSE(e.Place.has_value());
  }
}

// The setting blamed follows the rule and not the order of the words: --pixels comes before --size
// in its row, yet Size is expected. Short forms are reported under the long name, so -q with -v
// gives Quiet and a text about --quiet. In --spacing=1,2,3 the value is only what follows the
// equals sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineError,
    testing::Values(
        // A row's own refusal of its value.
        TCommandLineCase{{"--gamma", "0"},
                         TSettingId::Gamma,
                         "0",
                         "--gamma: '0' is not a gamma; give a number from 0.1 to 10, such as 1.8"},
        TCommandLineCase{{"--pack", "--spacing=1,2,3"},
                         TSettingId::Spacing,
                         "1,2,3",
                         "--spacing: '1,2,3' is not a spacing; give whole numbers from 0 to 255"},
        // A value the settings' check refuses, and a rule between two.
        TCommandLineCase{{"--width", "51x2"},
                         TSettingId::Width,
                         "51x2",
                         "--width: '51x2' is not a valid integer value; give the atlas width in "
                         "pixels, such as 512"},
        TCommandLineCase{{"--pack", "--height", "70000"},
                         TSettingId::Height,
                         "70000",
                         "--height 70000: a page side is 1 to 65535 pixels; give one in that "
                         "range, or leave it out for the smallest page that holds the set"},
        TCommandLineCase{{"--pixels", "12", "--size", "10"},
                         TSettingId::Size,
                         std::nullopt,
                         "--size and --pixels both give the font size; keep one of them"},
        TCommandLineCase{{"--frames", "--pack"},
                         TSettingId::Frames,
                         std::nullopt,
                         "--frames draws a dotted frame around every cell of the code page grid, "
                         "which --pack does not lay out; leave it out with --pack"},
        // The reading of the words themselves.
        TCommandLineCase{
            {"--dpi"}, TSettingId::Dpi, std::nullopt, "--dpi needs a value (see --help)"},
        TCommandLineCase{{"-q", "-v"},
                         TSettingId::Quiet,
                         std::nullopt,
                         "--quiet and --verbose ask for less and more; keep one of them"},
        TCommandLineCase{{"--colour"},
                         std::nullopt,
                         std::nullopt,
                         "unknown option --colour; did you mean --color? (see --help)"},
        TCommandLineCase{{"atlas.bmp"},
                         std::nullopt,
                         std::nullopt,
                         "unexpected argument 'atlas.bmp'; give the output file with --output "
                         "(see --help)"}));

struct TManifestCase {
  // Becomes the last part of the test's name, so it must be unique in the suite and hold only
  // letters, digits and underscores.
  const char* Name;
  std::string Text;
  std::optional<TSettingId> Setting;
  std::optional<std::string> Value;
  int Line, Column;  // 0: the file as a whole
  std::string Says;  // the whole message
};
void PrintTo(const TManifestCase& c, std::ostream* out) {
  *out << c.Name;
}

class ManifestError : public testing::TestWithParam<TManifestCase> {};

TEST_P(ManifestError, NamesItsSettingValueAndPlace) {
  try {
    // The text is handed over directly; "m.toml" is the name that must come back in the place and
    // at the head of the message.
    ReadManifestText(GetParam().Text, "m.toml");
    FAIL() << "accepted";
  } catch (const ESettingsError& e) {
    EXPECT_EQ(e.Setting, GetParam().Setting);
    EXPECT_EQ(e.Value, GetParam().Value);
    // Stops the test when there is no place, since the next check dereferences it.
    ASSERT_TRUE(e.Place.has_value());
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(*e.Place, (TSettingsPlace{"m.toml", GetParam().Line, GetParam().Column}));
    EXPECT_EQ(e.Message, GetParam().Says);
    // The text is the message without its place.
    EXPECT_TRUE(e.Message.ends_with(": " + e.Text)) << e.Text;
    EXPECT_FALSE(e.Text.starts_with("m.toml")) << e.Text;
  }
}

const std::string kAtlas = "[[atlas]]\nfont = \"DejaVu Sans\"\n";

// The place narrows to what the fault can be pinned on: the value for a bad value or type, the key
// for an unknown one, the start of the [[atlas]] table for a missing output or a conflict of two
// keys, and 0, 0 when there is no such table. NotToml points at column 9 because '[[atlas]' has
// eight characters and the parser meets the line break next.
INSTANTIATE_TEST_SUITE_P(
    Faults, ManifestError,
    testing::Values(
        TManifestCase{"ValueOfItsOption",
                      kAtlas + "pack = true\nspacing = \"-1\"\noutput = \"a\"\n",
                      TSettingId::Spacing, "-1", 4, 11,
                      "m.toml:4: --spacing: '-1' is not a spacing; give whole numbers from 0 to "
                      "255"},
        TManifestCase{"WrongType", kAtlas + "pixels = \"12\"\noutput = \"a\"\n", TSettingId::Pixels,
                      std::nullopt, 3, 10,
                      "m.toml:3: pixels takes an integer, such as pixels = 12"},
        TManifestCase{"RuleBetweenTwo", kAtlas + "size = 12\npixels = 14\noutput = \"a\"\n",
                      TSettingId::Size, std::nullopt, 1, 1,
                      "m.toml:1: --size and --pixels both give the font size; keep one of them"},
        TManifestCase{"NoOutput", kAtlas, TSettingId::Output, std::nullopt, 1, 1,
                      "m.toml:1: the atlas has no output; give output = \"NAME\", the name of "
                      "its files"},
        TManifestCase{"UnknownKey", kAtlas + "colour = \"FF0000\"\n", std::nullopt, std::nullopt, 3,
                      1, "m.toml:3: unknown key 'colour'; did you mean 'color'?"},
        TManifestCase{"NotToml", "[[atlas]\n", std::nullopt, std::nullopt, 1, 9,
                      "m.toml:1:9: Error while parsing table header: expected ']', saw '\\n'; "
                      "give the manifest as TOML in UTF-8"},
        TManifestCase{"NoAtlas", "[defaults]\npixels = 12\n", std::nullopt, std::nullopt, 0, 0,
                      "m.toml: no [[atlas]] table; give one for each atlas to build"}),
    [](const auto& info) { return std::string(info.param.Name); });

// What the build itself refuses reaches a front end with its setting.
struct TBuildCase {
  std::vector<std::string> Args;  // "DIR/" stands for the test's folder
  std::optional<TSettingId> Setting;
};
void PrintTo(const TBuildCase& c, std::ostream* out) {
  for (const std::string& arg : c.Args) *out << arg << ' ';
}

class BuildError : public testing::TestWithParam<TBuildCase> {};

TEST_P(BuildError, NamesItsSetting) {
  cli_test::TempDir dir;
  // A folder under the descriptor's name: output DIR/taken needs taken.fnt, which then cannot be
  // written as a file.
  std::filesystem::create_directory(dir / "taken.fnt");
  std::filesystem::create_directory(dir / "deps");
  std::vector<std::string> args;
  for (std::string arg : GetParam().Args) {
    // Drops the four characters of "DIR/" and puts the rest under the temporary folder. The loop
    // variable is a copy because the parameter itself is const.
    if (arg.starts_with("DIR/")) arg = dir / arg.substr(4);
    args.push_back(arg);
  }
  TBuildEvents quiet;
  // ParseOptions stands outside any try, so every row must get through it; an ESettingsError from
  // it would fail the test. The refusal looked for is the one BuildAtlas returns.
  const TBuildResult result = BuildAtlas(ParseOptions(args), quiet);
  EXPECT_EQ(result.Outcome, TBuildOutcome::BadSettings) << result.Message;
  EXPECT_EQ(result.Setting, GetParam().Setting) << result.Message;
}

// Rows that test something other than the font file name this real one, so that the font is not
// what gets refused. They need it installed at this path, as no row is skipped without it.
constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildError,
    testing::Values(
        TBuildCase{{"--pack", "--font-file", kDejaVu, "-o", "DIR/taken"}, TSettingId::Output},
        TBuildCase{{"--font-file", "DIR/none.ttf"}, TSettingId::FontFile},
        TBuildCase{{"--font-file", kDejaVu, "--face-index", "7"}, TSettingId::FaceIndex},
        TBuildCase{
            {"--pack", "--font-file", kDejaVu, "--fallback", "No Such Face Qwzx", "-o", "DIR/a"},
            TSettingId::Fallback},
        TBuildCase{{"--font-file", kDejaVu, "--depfile", "DIR/deps", "-o", "DIR/a"},
                   TSettingId::Depfile}));

// A build that fails for another reason than its settings' reading names
// the setting its message asks to change, so that a front end shows it there.
struct TFailureCase {
  const char* Name;
  std::vector<std::string> Args;  // "DIR/" stands for the test's folder
  TBuildOutcome Outcome;
  std::optional<TSettingId> Setting;
};

class BuildFailure : public testing::TestWithParam<TFailureCase> {};

TEST_P(BuildFailure, NamesTheSettingToChange) {
  cli_test::TempDir dir;
  // The packed row runs into theirs.fnt and the grid row into theirs.bmp, so both layouts are seen
  // to refuse a file that is already there.
  cli_test::WriteText(dir / "theirs.fnt", "not a descriptor of ours\n");
  cli_test::WriteText(dir / "theirs.bmp", "not an image of ours\n");
  std::vector<std::string> args;
  for (std::string arg : GetParam().Args) {
    if (arg.starts_with("DIR/")) arg = dir / arg.substr(4);
    args.push_back(arg);
  }
  TBuildEvents quiet;
  const TBuildResult result = BuildAtlas(ParseOptions(args), quiet);
  EXPECT_EQ(result.Outcome, GetParam().Outcome) << result.Message;
  EXPECT_EQ(result.Setting, GetParam().Setting) << result.Message;
}

// The setting named is the one whose change would let the build through: Force is to be added,
// while Strict is already given and would have to be dropped. U+4E01 serves as a character the
// font has no glyph for.
INSTANTIATE_TEST_SUITE_P(Cases, BuildFailure,
                         testing::Values(TFailureCase{"Exists",
                                                      {"--pack", "--font-file", kDejaVu, "--chars",
                                                       "a", "-o", "DIR/theirs"},
                                                      TBuildOutcome::OutputExists,
                                                      TSettingId::Force},
                                         TFailureCase{"StrictMissing",
                                                      {"--pack", "--font-file", kDejaVu, "--chars",
                                                       "\u4E01", "--strict", "-o", "DIR/a"},
                                                      TBuildOutcome::StrictRefused,
                                                      TSettingId::Strict},
                                         TFailureCase{
                                             "GridExists",
                                             {"--font-file", kDejaVu, "-o", "DIR/theirs.bmp"},
                                             TBuildOutcome::OutputExists,
                                             TSettingId::Force}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
