// The command line read into settings: the window's start-up values as
// defaults, the forms a charset and a colour may take, and the refusals.

#include "settings/Options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "platform/CodePage.h"

namespace {

using ::testing::HasSubstr;

// An empty command line is accepted, even without an output name. Changing a default changes what
// existing commands make, so each one is written out here instead of being read from the code.
TEST(CliOptionsTest, DefaultsAreTheWindowsStartUpSettings) {
  const TCliOptions options = ParseOptions({});
  EXPECT_EQ(options.Action, TCliAction::Render);
  EXPECT_EQ(options.FontName, "MS Sans Serif");
  EXPECT_TRUE(options.FontFile.empty());
  EXPECT_EQ(options.Points, 14);
  // Pixels stays unset so that the size is known to come from points and dpi: 14 x 96 / 72, about
  // 18.7 pixels.
  EXPECT_FALSE(options.Pixels.has_value());
  EXPECT_EQ(options.Dpi, 96);
  EXPECT_EQ(options.Style, 0u);
  EXPECT_EQ(options.Charset, DEFAULT_CHARSET);
  EXPECT_EQ(options.Color, clWhite);
  EXPECT_EQ(options.Background, clBlack);
  // A size is kept twice, as the text given and as the number read from it, and the two defaults
  // must agree.
  EXPECT_EQ(options.WidthText, "512");
  EXPECT_EQ(options.HeightText, "256");
  EXPECT_EQ(options.Width, 512);
  EXPECT_EQ(options.Height, 256);
  EXPECT_FALSE(options.Frames);
  EXPECT_TRUE(options.Output.empty());
  EXPECT_FALSE(options.Force || options.Png || options.Report || options.Strict);
  EXPECT_EQ(options.Fnt, TFntForm::None);
}

struct CharsetCase {
  const char* text;
  int charset;  // -1: refused
};

void PrintTo(const CharsetCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class CharsetTextTest : public ::testing::TestWithParam<CharsetCase> {};

// The wanted value doubles as the switch between the two outcomes; -1 is free for that because it
// is no character set and is itself among the refused texts.
TEST_P(CharsetTextTest, ReadsNamesNumbersAndCodePages) {
  const auto parsed = CharsetFromText(GetParam().text);
  if (GetParam().charset < 0) {
    // GoogleTest evaluates the streamed part only when the check fails, that is, when parsed holds
    // a value, so an empty optional is not read here.
    EXPECT_FALSE(parsed.has_value()) << int(*parsed);
  } else {
    // Stops the test before the next line reads an empty optional.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, GetParam().charset);
  }
}

// A name is taken in either case, with or without the whole _CHARSET ending, as is a known number
// or cp with a known code page. The refused texts lie close to these: 5 fits a byte but names no
// character set, 256 does not fit one, \"_CHARSET\" has an ending and no name, \"RUSSIAN_\" has
// part of an ending, and spaces or trailing letters are not skipped.
INSTANTIATE_TEST_SUITE_P(
    Forms, CharsetTextTest,
    ::testing::Values(CharsetCase{"RUSSIAN", RUSSIAN_CHARSET},
                      CharsetCase{"russian", RUSSIAN_CHARSET},
                      CharsetCase{"Russian_Charset", RUSSIAN_CHARSET},
                      CharsetCase{"204", RUSSIAN_CHARSET}, CharsetCase{"cp1251", RUSSIAN_CHARSET},
                      CharsetCase{"CP1250", EASTEUROPE_CHARSET}, CharsetCase{"cp874", THAI_CHARSET},
                      CharsetCase{"cp437", OEM_CHARSET}, CharsetCase{"0", ANSI_CHARSET},
                      CharsetCase{"ansi", ANSI_CHARSET}, CharsetCase{"DEFAULT", DEFAULT_CHARSET},
                      CharsetCase{"2", SYMBOL_CHARSET}, CharsetCase{"", -1},
                      CharsetCase{"KLINGON", -1}, CharsetCase{"5", -1}, CharsetCase{"256", -1},
                      CharsetCase{"-1", -1}, CharsetCase{"cp9999", -1}, CharsetCase{"cp", -1},
                      CharsetCase{"cp1251x", -1}, CharsetCase{"_CHARSET", -1},
                      CharsetCase{"RUSSIAN_", -1}, CharsetCase{" RUSSIAN", -1}),
    [](const auto& info) {
      // GoogleTest wants unique names of letters, digits and underscores. The index makes them
      // unique where the texts alone would not: the empty text becomes \"12_\" and \"-1\" becomes
      // \"16__1\".
      std::string name = std::to_string(info.index) + "_";
      for (const char* c = info.param.text; *c; ++c) name += std::isalnum(*c) ? *c : '_';
      return name;
    });

// Goes round the table in both directions, so two rows that shared a name or a number would fail
// here. A refused text gives an empty optional, which is unequal to the number and fails as well.
TEST(CliOptionsTest, EveryListedCharsetIsReadBackByNameAndNumber) {
  for (const TCharsetFacts& entry : CharsetFacts()) {
    EXPECT_EQ(CharsetFromText(entry.Name), entry.Charset) << entry.Name;
    EXPECT_EQ(CharsetFromText(std::to_string(entry.Charset)), entry.Charset) << entry.Name;
    // Compares the characters; comparing the pointers would depend on where the strings are
    // stored.
    EXPECT_STREQ(CharsetName(entry.Charset), entry.Name);
  }
}

struct ColorCase {
  const char* text;
  // Wider than the colour itself, so -1 can stand beside the full range, and black, which is 0, is
  // not taken for a refusal.
  long long color;  // 0x00BBGGRR, -1: refused
};

void PrintTo(const ColorCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class ColorTextTest : public ::testing::TestWithParam<ColorCase> {};

// The text has red first and the value has it in the lowest byte, so the pairs change places:
// #0080FF is red 00, green 80, blue FF and becomes 0xFF8000. A palindrome such as 000000 could not
// show a swap; abcdef does.
TEST_P(ColorTextTest, ReadsRrggbbIntoTheBgrColorValue) {
  const auto parsed = ColorFromText(GetParam().text);
  if (GetParam().color < 0) {
    EXPECT_FALSE(parsed.has_value());
  } else {
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, static_cast<TColor>(GetParam().color));
  }
}

// Exactly six digits with at most one # before them are taken. The short three-digit form, the 0x
// prefix and a leading space are refused instead of being guessed at.
INSTANTIATE_TEST_SUITE_P(Forms, ColorTextTest,
                         ::testing::Values(ColorCase{"FF0000", 0x0000FF},
                                           ColorCase{"#0080FF", 0xFF8000},
                                           ColorCase{"abcdef", 0xEFCDAB}, ColorCase{"000000", 0},
                                           ColorCase{"", -1}, ColorCase{"FFF", -1},
                                           ColorCase{"GGGGGG", -1}, ColorCase{"#12345", -1},
                                           ColorCase{"1234567", -1}, ColorCase{"0xFF0000", -1},
                                           ColorCase{" FF0000", -1}, ColorCase{"##FF0000", -1}));

// $ and 0x both mark hexadecimal: $200 is 2 x 256 = 512 and 0x40 is 64. Spaces are allowed before
// a number but not after it, as the refusal of '256 ' further down shows.
TEST(CliOptionsTest, SizeTextsAreReadAsTheWindowReadsItsBoxes) {
  const TCliOptions hex = ParseOptions({"--width", "$200", "--height=0x40"});
  EXPECT_EQ(hex.Width, 512);
  EXPECT_EQ(hex.Height, 64);
  // The text stays as typed, so messages can quote the user's own form, as the one about --width
  // $10000 does.
  EXPECT_EQ(hex.WidthText, "$200");
  const TCliOptions spaced = ParseOptions({"--width", "  64", "--height", "-0"});
  EXPECT_EQ(spaced.Width, 64);
  EXPECT_EQ(spaced.Height, 0);
}

// Each value is the last one accepted; RefusalTest holds its neighbour just past the limit. Points
// become pixels as size x dpi / 72, so 600 x 240 / 72 is exactly 2000, and 1 x 36 / 72 is 0.5.
TEST(CliOptionsTest, SizesAtTheLimitsAreAccepted) {
  // 2000 pixels: 600 points at 240 dpi; 0.5 rounds up at 36 dpi.
  EXPECT_EQ(ParseOptions({"--size", "600", "--dpi", "240"}).Points, 600);
  EXPECT_EQ(ParseOptions({"--size", "1", "--dpi", "36"}).Points, 1);
  EXPECT_EQ(ParseOptions({"--pixels", "2000"}).Pixels, 2000);
  // 54 + 4 x 1073741810 is the largest image file.
  EXPECT_EQ(ParseOptions({"--width", "1", "--height", "1073741810"}).Height, 1073741810);
  // A side of 1000000 is the most that --png takes; 1000001 is refused below for either side.
  const TCliOptions png = ParseOptions({"--png", "--width", "1000000", "--height", "1000"});
  EXPECT_EQ(png.Width, 1000000);
  // Sizes the render refuses by itself reach it unchanged.
  EXPECT_EQ(ParseOptions({"--png", "--width", "-2000000", "--height", "0"}).Width, -2000000);
}

// Mixes --name=value with --name value in one command to show that neither form disturbs the words
// after it.
TEST(CliOptionsTest, ValuesInlineOrNextAndStylesAdd) {
  const TCliOptions options =
      ParseOptions({"--font=DejaVu Serif", "--bold", "--strikeout", "--fnt=xml", "--fnt-ids",
                    "bytes", "-o", "atlas", "--pixels", "20", "--charset", "cp1251"});
  EXPECT_EQ(options.FontName, "DejaVu Serif");
  // The style options set separate bits, so a later one adds to an earlier one instead of
  // replacing it.
  EXPECT_EQ(options.Style, fsBold | fsStrikeOut);
  EXPECT_EQ(options.Fnt, TFntForm::Xml);
  EXPECT_EQ(options.FntIds, TFntIds::Bytes);
  EXPECT_EQ(options.Output, "atlas");
  EXPECT_EQ(options.Pixels, 20);
  EXPECT_EQ(options.Charset, RUSSIAN_CHARSET);
}

struct RefusalCase {
  std::vector<std::string> args;
  // Part of the message is enough, so a case quotes just the words that matter to it.
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.message;
}

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// Besides the text, this checks the Setting carried by the error, which tells a caller which
// setting to point at without reading the message.
TEST_P(RefusalTest, SaysWhichOptionAndWhatToGive) {
  try {
    ParseOptions(GetParam().args);
    // FAIL returns from the test and throws nothing, so the handler below does not mistake it for
    // a refusal.
    FAIL() << "accepted";
  } catch (const ESettingsError& e) {
    EXPECT_THAT(e.Message, HasSubstr(GetParam().message));
    // A message that begins with an option is about that setting.
    const std::string first = e.Message.substr(0, e.Message.find_first_of(" :"));
    // first is the message up to its first space or colon: \"--width: '51x2'\" gives --width, and
    // \"--size 1000 at\" gives --size. A message such as \"unknown option --colour\" gives
    // \"unknown\", which is no row, so the error must carry no setting.
    const TOptionRow* named = FindOption(first);
    if (first.starts_with("--") && named != nullptr) {
      EXPECT_EQ(e.Setting, named->Id) << e.Message;
    } else {
      EXPECT_FALSE(e.Setting.has_value()) << e.Message;
    }
  }
}

// The numbers sit just past the limits: 601 x 240 / 72 is 2003 pixels, 35 / 72 rounds to 0, and a
// BMP of 1073741811 rows of 4 bytes plus 54 is 4294967298 bytes, 3 too many. $10000 is 65536, and
// 65536 x 65536 is 2 to the 32nd, which a 32-bit product would turn into 0. After \"--\" every
// word is an argument, even one spelt like an option.
INSTANTIATE_TEST_SUITE_P(
    Options, RefusalTest,
    ::testing::Values(
        RefusalCase{{"--width", "51x2"}, "--width: '51x2' is not a valid integer value; give"},
        RefusalCase{{"--height", "256 "}, "--height: '256 ' is not a valid integer value"},
        RefusalCase{{"--height", ""}, "--height: '' is not a valid integer value"},
        RefusalCase{{"--size", "12", "--pixels", "16"}, "keep one of them"},
        RefusalCase{{"--font", "A", "--font-file", "a.ttf"}, "keep one of them"},
        RefusalCase{{"--size", "0"}, "--size: '0' is not a size in points"},
        RefusalCase{{"--dpi", "9x"}, "--dpi: '9x' is not"},
        RefusalCase{{"--size", "1000", "--dpi", "2400"},
                    "--size 1000 at --dpi 2400 is an em height of 33333 pixels; give a --size or "
                    "--dpi that makes 1 to 2000, or --pixels"},
        RefusalCase{{"--size", "601", "--dpi", "240"}, "is an em height of 2003 pixels"},
        RefusalCase{{"--size", "1", "--dpi", "35"}, "--size 1 at --dpi 35 is an em height of 0"},
        RefusalCase{{"--pixels", "2001"}, "--pixels: '2001' is not an em height in pixels"},
        RefusalCase{{"--face-index", "1"},
                    "--face-index chooses a face of a --font-file; give --font-file too"},
        RefusalCase{{"--pixels", "20", "--dpi", "144"},
                    "--dpi converts --size, not --pixels; leave out one of them"},
        RefusalCase{{"--fnt-ids", "bytes"},
                    "--fnt-ids sets the ids of a descriptor; give --fnt too"},
        RefusalCase{{"--width", "1", "--height", "1073741811"},
                    "--width 1 and --height 1073741811 make an image file of more than "
                    "4294967295 bytes, the most a BMP file can give its size as; give a smaller"},
        RefusalCase{{"--width", "$10000", "--height", "65536"}, "--width $10000 and --height"},
        RefusalCase{{"--png", "--width", "1000001", "--height", "1"},
                    "--png: an atlas of 1000001 x 1 pixels is beyond the 1000000 pixels a side "
                    "that the PNG encoder writes; give a smaller --width and --height, or leave "
                    "out --png"},
        RefusalCase{{"--png", "--width", "1", "--height", "1000001"}, "an atlas of 1 x 1000001"},
        RefusalCase{{"--charset", "KLINGON"}, "--charset: unknown character set 'KLINGON'"},
        RefusalCase{{"--color", "12345G"}, "--color: '12345G' is not a colour"},
        RefusalCase{{"--fnt", "yaml"},
                    "--fnt: unknown form 'yaml'; give text, xml, binary, json or msdf-json"},
        RefusalCase{{"--fnt-ids", "glyphs"}, "give unicode or bytes"},
        RefusalCase{{"--frames=yes"}, "--frames takes no value"},
        RefusalCase{{"--width"}, "--width needs a value"},
        RefusalCase{{"--colour", "FF0000"}, "unknown option --colour"},
        RefusalCase{{"atlas.bmp"},
                    "unexpected argument 'atlas.bmp'; give the output file with --output"},
        RefusalCase{{"--frames", "--", "--png"}, "unexpected argument '--png'"},
        RefusalCase{{"--", "--"}, "unexpected argument '--'"},
        RefusalCase{{"-"}, "unexpected argument '-'"},
        RefusalCase{{"-x"}, "unexpected argument '-x'"},
        RefusalCase{{"-o"}, "--output needs a value"},
        RefusalCase{{"-o", ""}, "--output needs a file name"},
        RefusalCase{{"-hx"}, "--help takes no value"},
        RefusalCase{{"--version=2"}, "--version takes no value"}));

// The forms of a value that name the same output file.
class OutputFormTest : public ::testing::TestWithParam<std::vector<std::string>> {};

// The name starts with a dash and holds an equals sign, the two characters that could mislead the
// reader: a value is taken as it comes even if it looks like an option, and only the first =
// separates name from value.
TEST_P(OutputFormTest, GivesTheSameFile) {
  EXPECT_EQ(ParseOptions(GetParam()).Output, "-atlas=1");
}

INSTANTIATE_TEST_SUITE_P(Forms, OutputFormTest,
                         ::testing::Values(std::vector<std::string>{"-o", "-atlas=1"},
                                           std::vector<std::string>{"-o-atlas=1"},
                                           std::vector<std::string>{"--output", "-atlas=1"},
                                           std::vector<std::string>{"--output=-atlas=1"},
                                           std::vector<std::string>{"-o", "-atlas=1", "--"}));

// Walks the table itself, so a new row is checked without touching this test. The sets catch
// doubles, as insert reports false for a name or letter already there.
TEST(CliOptionsTest, EveryRowOfTheTableIsWellFormedAndShownInHelp) {
  const std::string help = HelpText();
  std::set<std::string> names;
  std::set<char> letters;
  for (const TOptionRow& row : OptionTable()) {
    SCOPED_TRACE(row.Name);
    const std::string name = row.Name;
    EXPECT_TRUE(name.starts_with("--") && name.size() > 2);
    EXPECT_TRUE(names.insert(name).second) << "a second row of that name";
    // Zero marks a row without a one-letter form; such rows must not count as doubles of each
    // other.
    if (row.Short != 0) {
      EXPECT_TRUE(letters.insert(row.Short).second) << "a second -" << row.Short;
    }
    // A row that stores nothing in the settings is a word the command line
    // reads itself.
    if (row.Set == nullptr) {
      // Given alone, such a word has to change either what the program does, as --help does, or
      // how much it says, as -q does. Otherwise the row would have no effect.
      const TCliOptions told = ParseOptions({name});
      EXPECT_TRUE(told.Action != TCliAction::Render || told.Verbosity != TVerbosity::Normal);
    }
    // An option of one layout says why it is refused in the other.
    EXPECT_EQ(row.Only.has_value(), row.Why != nullptr);
    const std::string usage = row.Value ? name + " " + row.Value : name;
    EXPECT_THAT(help, HasSubstr(usage));
    // A row's Value decides how its word is read. With one, the word alone is incomplete; without
    // one, even =1 must be refused, or the value would be dropped unnoticed.
    if (row.Value) {
      EXPECT_THAT([&] { ParseOptions({name}); },
                  ::testing::ThrowsMessage<ESettingsError>(HasSubstr(name + " needs a value")));
    } else {
      EXPECT_THAT([&] { ParseOptions({name + "=1"}); },
                  ::testing::ThrowsMessage<ESettingsError>(HasSubstr(name + " takes no value")));
    }
  }
}

// What a row says its value takes is what its Set takes: a number's range
// holds at both ends and is refused just past them, every word of a choice
// is accepted, and a colour takes six hexadecimal digits.
TEST(CliOptionsTest, EveryRowTakesTheValuesItSaysItTakes) {
  for (const TOptionRow& row : OptionTable()) {
    SCOPED_TRACE(row.Name);
    if (row.Set == nullptr) continue;
    // Starts from fresh settings on each call, so one value cannot influence the next. Just
    // ESettingsError counts as a refusal; another exception leaves the lambda and fails the test.
    const auto takes = [&row](const std::string& value) {
      TAtlasSettings settings;
      try {
        row.Set(settings, value);
        return true;
      } catch (const ESettingsError&) {
        return false;
      }
    };
    // Equal limits mean that the row states no range, so there is nothing to try.
    if (row.High > row.Low) {
      EXPECT_EQ(row.KindOfValue(), TOptionKind::Number);
      EXPECT_TRUE(takes(std::to_string(row.Low)));
      EXPECT_TRUE(takes(std::to_string(row.High)));
      EXPECT_FALSE(takes(std::to_string(row.Low - 1)));
      EXPECT_FALSE(takes(std::to_string(row.High + 1)));
    }
    if (row.Choices != nullptr) {
      const std::vector<std::string> choices = row.Choices();
      // A choice with one word would be no choice.
      EXPECT_GE(choices.size(), 2u);
      for (const std::string& choice : choices) EXPECT_TRUE(takes(choice)) << choice;
    }
    if (row.Colour) {
      EXPECT_TRUE(takes("12AB9F"));
      EXPECT_FALSE(takes("blue"));
    }
  }
  // Every whole-number option but those of several numbers has its range.
  for (const char* name : {"--size", "--pixels", "--dpi", "--range", "--outline", "--jobs"}) {
    EXPECT_GT(FindOption(name)->High, FindOption(name)->Low) << name;
  }
}

// Every option is in one of the groups of an atlas's settings, but for
// those that tell something instead of building; each group's options
// stand together, in the order of the groups, as --help shows them.
TEST(CliOptionsTest, EveryOptionLandsInOneGroup) {
  const std::span<const TOptionRow> table = OptionTable();
  std::size_t group = 0;  // the place in kOptionGroups of the group so far
  for (std::size_t i = 0; i < table.size(); ++i) {
    const TOptionRow& row = table[i];
    SCOPED_TRACE(row.Name);
    const auto* place = std::find(std::begin(kOptionGroups), std::end(kOptionGroups), row.Group);
    // The place is used as an index next, so the test cannot go on with a group that is missing
    // from kOptionGroups.
    ASSERT_NE(place, std::end(kOptionGroups));
    const auto at = static_cast<std::size_t>(place - std::begin(kOptionGroups));
    // Places may repeat or grow but not fall: 0, 0, 1, 2 passes, while 0, 1, 0 fails at the third
    // row.
    EXPECT_GE(at, group) << "listed after the group " << GroupName(kOptionGroups[group]);
    // Keeps the furthest group reached, so one row out of place does not lower the mark for the
    // rows after it.
    group = std::max(group, at);
    // A row named on the line of the row before is in its group.
    if (!row.Help) {
      // Without a row before it, the first row needs a help text of its own. The check has to stop
      // the test, as i - 1 would wrap round at zero.
      ASSERT_GT(i, 0u);
      EXPECT_EQ(row.Group, table[i - 1].Group);
    }
    // Only the command line's own words can tell instead of building.
    const bool tells = row.Value == nullptr && row.Set == nullptr &&
                       ParseOptions({row.Name}).Action != TCliAction::Render;
    // Holds both ways: a row that tells is in this group, and a row in this group tells. -q and -v
    // store nothing either, but they leave the action at Render and so belong elsewhere.
    EXPECT_EQ(row.Group == TOptionGroup::Information, tells);
  }
  const std::string help = HelpText();
  // Each heading is searched from the place of the one before, so a heading that comes too early
  // is not found. A missing one leaves the place as it was, and the remaining groups are still
  // checked.
  std::size_t from = 0;
  for (TOptionGroup g : kOptionGroups) {
    const std::size_t heading = help.find("\n" + std::string(GroupName(g)) + ":\n", from);
    EXPECT_NE(heading, std::string::npos) << GroupName(g);
    from = heading == std::string::npos ? from : heading;
  }
}

TEST(CliOptionsTest, ShortHelpIsTheLongOne) {
  EXPECT_EQ(ParseOptions({"-h"}).Action, TCliAction::Help);
}

TEST(CliOptionsTest, HelpNamesEveryOptionAndExitCode) {
  const std::string help = HelpText();
  // Written out by hand, unlike the test that walks the table, so an option dropped from the table
  // is missed here. The space after --font and --fnt keeps --font-file and --fnt-ids from matching
  // in their stead.
  for (const char* option :
       {"--font ",   "--font-file", "--face-index", "--size",       "--pixels",
        "--dpi",     "--bold",      "--italic",     "--underline",  "--strikeout",
        "--charset", "--color",     "--background", "--width",      "--height",
        "--frames",  "--output",    "--force",      "--png",        "--fnt ",
        "--fnt-ids", "--report",    "--strict",     "--list-fonts", "--list-charsets",
        "--help",    "--version"}) {
    EXPECT_THAT(help, HasSubstr(option));
  }
  // The line break and the spaces on both sides tie the digit to the start of a line in the list
  // of exit codes; a bare digit would be found in other numbers of the help.
  for (const char* code : {"\n  0  ", "\n  1  ", "\n  2  ", "\n  3  ", "\n  4  ", "\n  5  "}) {
    EXPECT_THAT(help, HasSubstr(code));
  }
}

}  // namespace
