// --kerning, --sdf and the render controls, through the program itself.

#include <ft2build.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <hb-ft.h>
#include FT_FREETYPE_H

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "../KerningFonts.h"
#include "CliHarness.h"
#include "DescriptorReaders.h"
#include "pack/EngineGlyphs.h"
#include "pack/Preview.h"
#include "platform/CodePage.h"
#include "platform/TextEngine.h"
#include "settings/Options.h"

namespace {

using namespace cli_test;
using namespace descriptor_test;
using testing::HasSubstr;

// Runs the command-line program in temporary directories and holds what it writes to expectations
// worked out apart from it. Kerning is compared with the engine's own pairs and with HarfBuzz's
// shaping, distance fields with a plain run of the same glyphs, and the render controls with the
// coverage of the page. A test checks the exit code first, since the descriptors and pages it then
// reads exist only after a run that succeeded. Refused runs must name the option at fault and
// leave their directory empty.
constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kLiberationMono[] =
    "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf";

// Picks the reader by the name given to --fnt; a form other than text, xml or binary is read as
// JSON.
TBMFont ReadForm(const std::string& form, const std::string& path) {
  if (form == "text") return ReadTextForm(cli_test::ReadText(path));
  if (form == "xml") return ReadXmlForm(cli_test::ReadText(path));
  if (form == "binary") return ReadBinaryForm(ReadBytes(path));
  return ReadJsonForm(cli_test::ReadText(path));
}

using TPairs = std::map<std::pair<std::uint32_t, std::uint32_t>, int>;
// Keyed by both ids, so two descriptors compare equal whatever order they list their pairs in. A
// pair listed twice keeps its last amount.
TPairs PairsOf(const TBMFont& f) {
  TPairs pairs;
  for (const TBMKerning& k : f.Kernings) pairs[{k.First, k.Second}] = k.Amount;
  return pairs;
}

// The pairs the kerning pass gives the engine's face of the file at an em height.
TPairs ExpectedPairs(const char* file, int pixels, const std::vector<char32_t>& chars) {
  TFont font;
  // The pixel count goes in negated, which is how an em height is asked for; the HarfBuzz test
  // below passes -32 for --pixels 32 in the same way.
  font.Height = -pixels;
  TPairs pairs;
  for (const TKerningPair& k : EngineKerningPairs({file, 0, font}, chars)) {
    pairs[{k.First, k.Second}] = k.Amount;
  }
  return pairs;
}

// One run of --kerning. Args must not be empty and must start with --pack for a packed atlas,
// because the test tells the two layouts apart by the first argument alone. CodePage and BytesIds
// have to agree with the --charset and --fnt-ids in Args, as the expected pairs are built from
// them.
struct TKerningCase {
  const char* Name;
  std::vector<std::string> Args;  // beside --font-file, --kerning, --fnt and -o
  const char* Form;
  int Pixels;
  int CodePage;  // the characters' code page; with ids as bytes when BytesIds
  bool BytesIds;
};
// GoogleTest finds this by argument-dependent lookup and shows the name for the parameter in place
// of its raw bytes.
void PrintTo(const TKerningCase& c, std::ostream* out) {
  *out << c.Name;
}

class KerningOption : public testing::TestWithParam<TKerningCase> {};

// Every form carries the pairs of the kerning pass over the atlas's
// characters, with the descriptor's ids.
TEST_P(KerningOption, WritesThePairsOfTheAtlasCharacters) {
  const TKerningCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> args = c.Args;
  for (std::string a : {"--font-file", kDejaVu, "--kerning", "--fnt", c.Form, "-o", "k"}) {
    args.push_back(a);
  }
  args.push_back("--pixels");
  args.push_back(std::to_string(c.Pixels));
  const RunResult run = RunCli(dir, args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const bool packed = c.Args.front() == "--pack";
  // Only the packed JSON descriptor has the .json extension; the other cases read k.fnt.
  const TBMFont f = ReadForm(
      c.Form,
      dir / (std::string("k.") + (c.Form == std::string("json") && packed ? "json" : "fnt")));

  const TCodePageTable& table = CodePageTable(c.CodePage);
  std::vector<char32_t> chars;
  std::map<char32_t, std::uint32_t> byteOf;
  // Rebuilds the atlas's character set from the code page: the grid starts at byte 1, the packed
  // atlas at 32.
  for (std::uint32_t b = packed ? 32 : 1; b < 256; ++b) {
    // Besides bytes with no character, the packed set leaves out the control characters from 0x7F
    // to 0x9F. The test is on the character as well as the byte: in 1252 byte 0x80 is the euro
    // sign, U+20AC, and stays in, while 0x7F maps to itself and is dropped.
    if (table[b] == kNoCharacter || (packed && b >= 0x7F && b < 0xA0 && table[b] < 0xA0)) continue;
    // When two bytes give the same character the first one keeps it, so the character goes into
    // the kerning pass once and has one byte id.
    if (byteOf.emplace(table[b], b).second) chars.push_back(table[b]);
  }
  TPairs expected;
  for (const auto& [pair, amount] : ExpectedPairs(kDejaVu, c.Pixels, chars)) {
    // The kerning pass speaks in characters, so its pairs are turned into bytes for a descriptor
    // with byte ids: in 1251 the Cyrillic capital A, U+0410, becomes 192.
    if (c.BytesIds) {
      expected[{byteOf[pair.first], byteOf[pair.second]}] = amount;
    } else {
      expected[pair] = amount;
    }
  }
  // Without this, a kerning pass that found nothing and a descriptor without pairs would compare
  // equal and the test would pass.
  EXPECT_GT(expected.size(), 100u);
  EXPECT_EQ(PairsOf(f), expected);
}

// The packed cases differ only in the form written. The Cyrillic case is the one where ids and
// characters part ways, so it is the one that shows the ids being translated.
INSTANTIATE_TEST_SUITE_P(
    Forms, KerningOption,
    testing::Values(TKerningCase{"PackedText", {"--pack"}, "text", 24, 1252, false},
                    TKerningCase{"PackedXml", {"--pack"}, "xml", 24, 1252, false},
                    TKerningCase{"PackedBinary", {"--pack"}, "binary", 24, 1252, false},
                    TKerningCase{"PackedJson", {"--pack"}, "json", 24, 1252, false},
                    TKerningCase{"GridText", {"--charset", "ANSI"}, "text", 19, 1252, false},
                    TKerningCase{"GridCyrillicBytes",
                                 {"--charset", "RUSSIAN", "--fnt-ids", "bytes"},
                                 "binary",
                                 21,
                                 1251,
                                 true}),
    [](const auto& info) { return std::string(info.param.Name); });

// One font made for the test and how its run must end. Pairs counts only when Exit is 0, Message
// only when it is not.
struct TCraftedRun {
  const char* Name;
  const char* File;
  int Exit;
  std::size_t Pairs;    // in the descriptor, when written
  const char* Message;  // on the error stream, when refused
};
void PrintTo(const TCraftedRun& c, std::ostream* out) {
  *out << c.Name;
}

class CraftedKerningRun : public testing::TestWithParam<TCraftedRun> {};

// A font whose kerning would be quadratic in the characters is either quick
// or refused before anything is drawn or written.
TEST_P(CraftedKerningRun, WritesEveryPairOrRefusesBeforeWriting) {
  const TCraftedRun& c = GetParam();
  TempDir dir;
  const std::string file = kerning_fonts::Font(GLYPHLOOM_FIXTURES, c.File);
  // The range 0x4E00-0x9E1F spans 20,512 code points, enough for the square of the character count
  // to pass the limits on kerning work.
  const RunResult run = RunCli(dir, {"--pack", "--font-file", file, "--pixels", "32", "--kerning",
                                     "--ranges", "65,86,0x4E00-0x9E1F", "-o", "k"});
  ASSERT_EQ(run.exitCode, c.Exit) << run.err;
  // A refused run leaves no descriptor to read, so the case ends here once its single error line
  // and the empty directory are checked.
  if (c.Exit != 0) {
    ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.Message));
    EXPECT_THAT(run.err, HasSubstr("--kerning"));
    EXPECT_TRUE(dir.Entries().empty());
    return;
  }
  // No --fnt is given, and the descriptor is then in the text form.
  EXPECT_EQ(ReadForm("text", dir / "k.fnt").Kernings.size(), c.Pairs);
}

// The accepted font gives two pairs for each ideograph and one more, so its count grows in step
// with the characters. The refused ones grow with the square: 400,040,001 is 20,001 times 20,001,
// over the limit on pairs written, and 400,080,004 is 20,002 times 20,002, over the separate limit
// on pairs shaped.
INSTANTIATE_TEST_SUITE_P(
    Fonts, CraftedKerningRun,
    testing::Values(TCraftedRun{"LegacyKernTable", "legacy-kern.ttf", 0, 1, ""},
                    TCraftedRun{"ManyCharactersOneGlyph", "one-glyph.ttf", 0,
                                1 + 2 * static_cast<std::size_t>(kerning_fonts::kIdeographs), ""},
                    TCraftedRun{"EveryPairOfOneGlyph", "one-glyph-self.ttf", 2, 0,
                                "400,040,001 pairs of the set's characters, beyond the 1,000,000"},
                    TCraftedRun{"StateTable", "state-kern.ttf", 2, 0,
                                "400,080,004 pairs to shape, beyond the 16,777,216"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The pairs are shaped while the glyphs are drawn; a refusal of the kerning
// is still the run's where the glyphs would fail it too (--strict, with
// characters the font has no glyph for), and leaves nothing written.
TEST(KerningOption, ARefusalComesBeforeWhatTheGlyphsWouldFail) {
  const std::pair<const char*, const char*> cases[] = {
      {"one-glyph-self.ttf", "400,040,001 pairs of the set's characters, beyond the 1,000,000"},
      {"state-kern.ttf", "400,080,004 pairs to shape, beyond the 16,777,216"}};
  for (const auto& [font, says] : cases) {
    // A new directory for each font, so the check that nothing was written speaks of this run
    // alone.
    TempDir dir;
    const RunResult run = RunCli(
        dir, {"--pack", "--font-file", kerning_fonts::Font(GLYPHLOOM_FIXTURES, font), "--pixels",
              "32", "--kerning", "--strict", "--ranges", "65,86,0x4E00-0x9E1F", "-o", "k"});
    EXPECT_EQ(run.exitCode, 2) << font << ": " << run.err;
    EXPECT_THAT(run.err, HasSubstr(says)) << font;
    // One line only: the kerning refusal must not be joined by a complaint of --strict about
    // missing glyphs.
    EXPECT_EQ(run.ErrLines().size(), 1u) << run.err;
    EXPECT_TRUE(dir.Entries().empty()) << font;
  }
}

TEST(KerningOption, AFaceWithoutKerningGivesNoBlockAndTheReportSaysSo) {
  TempDir dir;
  for (const char* form : {"text", "json"}) {
    // Both rounds write under the name m in the same directory, hence --force.
    const RunResult run =
        RunCli(dir, {"--pack", "--font-file", kLiberationMono, "--pixels", "20", "--kerning",
                     "--report", "--force", "--fnt", form, "-o", "m"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(ReportValue(run.out, "kerning pairs"), HasSubstr("none"));
    const std::string descriptor =
        cli_test::ReadText(dir / (form == std::string("json") ? "m.json" : "m.fnt"));
    // The trailing space makes this match a pair's line of the text form, "kerning first=...", and
    // not the word kernings. The JSON form is covered by reading the descriptor back below.
    EXPECT_THAT(descriptor, testing::Not(HasSubstr("kerning ")));
    EXPECT_TRUE(
        ReadForm(form, dir / (form == std::string("json") ? "m.json" : "m.fnt")).Kernings.empty());
  }
  const RunResult kerned = RunCli(dir, {"--pack", "--font-file", kDejaVu, "--pixels", "20",
                                        "--kerning", "--report", "-o", "d"});
  // Reads the number the value starts with. A value such as "none" would make stoi throw, which
  // fails the test too.
  EXPECT_GT(std::stoi(ReportValue(kerned.out, "kerning pairs")), 100);
}

// Without --pack the program makes the grid, and no --fnt is given here, so the pairs would have
// nowhere to go; the run is refused and no image is written either.
TEST(KerningOption, TheGridNeedsADescriptorForIt) {
  TempDir dir;
  const RunResult run = RunCli(dir, {"--kerning", "-o", "a"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_THAT(run.err, HasSubstr("--kerning"));
  EXPECT_TRUE(dir.Entries().empty());
}

// The preview's pens, laid out from the written descriptor, against HarfBuzz
// shaping the whole text with the engine's face and load flags: apart by at
// most the rounding of each kerning pair written.
TEST(KerningOption, PreviewPensFollowHarfBuzz) {
  TempDir dir;
  // The same characters as the --preview argument, as UTF-32, so that index i means the same
  // character in the pens, the text and HarfBuzz's output.
  const std::u32string text = U"AVAWAY To.";
  const RunResult run =
      RunCli(dir, {"--pack", "--font-file", kDejaVu, "--pixels", "32", "--chars", "AVWY To.",
                   "--kerning", "--preview", "AVAWAY To.", "-o", "p"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const TBMFont f = ReadTextForm(cli_test::ReadText(dir / "p.fnt"));
  const std::vector<TPenPosition> pens = LayOutText(f, text);
  ASSERT_EQ(pens.size(), text.size());

  TFont font;
  font.Height = -32;
  const auto face = DefaultTextEngine().OpenFace(kDejaVu, 0, font);
  face->SetHeight(font.Height);
  hb_font_t* hb = hb_ft_font_create_referenced(face->Face());
  // HarfBuzz must load glyphs with the flags the engine draws with, since hinting can change an
  // advance and the pens would then drift apart for a reason other than kerning.
  hb_ft_font_set_load_flags(hb, face->Rendering().LoadFlags());
  hb_buffer_t* buffer = hb_buffer_create();
  // The cast works because both types are 32 bits wide. Offset 0 with length -1 takes the whole
  // text.
  hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(text.data()),
                      static_cast<int>(text.size()), 0, -1);
  // Shaping needs a direction and a script, and both are worked out here from the text itself.
  hb_buffer_guess_segment_properties(buffer);
  // No feature list is passed, so HarfBuzz applies its defaults, and those include kerning.
  hb_shape(hb, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  // One glyph for each character: a ligature would shift the indexes and the loop would compare
  // different characters.
  ASSERT_EQ(count, text.size());
  double pen = 0;
  int kerned = 0;
  for (unsigned i = 0; i < count; ++i) {
    // Each kerning amount is written as a whole number and can be off by up to half a pixel, so
    // the allowance grows with the pairs passed so far: after three of them it is 1.5 + 1/64. The
    // comparison comes before the advance is added because a pen is where its character starts.
    EXPECT_LE(std::abs(pens[i].X - pen), 0.5 * kerned + 1.0 / 64) << "character " << i;
    // HarfBuzz gives advances in 64ths of a pixel at this scale.
    pen += positions[i].x_advance / 64.0;
    if (i + 1 < count) {
      // Counts the pair between this character and the next if the descriptor has it, which widens
      // the allowance from the next character on.
      for (const TBMKerning& k : f.Kernings)
        kerned += k.First == text[i] && k.Second == text[i + 1];
    }
  }
  // Makes sure the text really exercised kerning; with no pairs the loop would only compare plain
  // advances.
  EXPECT_GE(kerned, 4);  // AV VA AW WA AY Y  To
  hb_buffer_destroy(buffer);
  hb_font_destroy(hb);
}

// Each glyph's box with --sdf is its plain box grown by the spread.
TEST(SdfOption, BoxesGrowByTheSpreadAndTheDescriptorSaysSo) {
  TempDir dir;
  constexpr int kSpread = 6;
  for (auto [name, sdf] : {std::pair{"plain", false}, std::pair{"field", true}}) {
    std::vector<std::string> args = {"--pack", "--font-file", kDejaVu, "--pixels", "40", "--chars",
                                     "AgO%",   "--fnt",       "json",  "-o",       name};
    if (sdf) args.insert(args.end(), {"--sdf", std::to_string(kSpread)});
    const RunResult run = RunCli(dir, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  const TBMFont plain = ReadJsonForm(cli_test::ReadText(dir / "plain.json"));
  const TBMFont field = ReadJsonForm(cli_test::ReadText(dir / "field.json"));
  ASSERT_EQ(plain.Chars.size(), field.Chars.size());
  for (std::size_t i = 0; i < plain.Chars.size(); ++i) {
    const TBMChar &p = plain.Chars[i], &s = field.Chars[i];
    SCOPED_TRACE(p.Id);
    // The sizes are unsigned, so they are cast before subtracting to keep a smaller field box from
    // wrapping round. With a spread of 6 the box grows by about 12, and 2 pixels are allowed for
    // outlines that do not end on whole pixels.
    EXPECT_NEAR(static_cast<int>(s.Width) - static_cast<int>(p.Width), 2 * kSpread, 2);
    EXPECT_NEAR(static_cast<int>(s.Height) - static_cast<int>(p.Height), 2 * kSpread, 2);
    EXPECT_NEAR(s.XOffset, p.XOffset - kSpread, 1);
    // The spread widens the box only. If the advance grew with it, text set from the field atlas
    // would be spaced wider than plain text.
    EXPECT_EQ(s.XAdvance, p.XAdvance);
  }
  EXPECT_EQ(field.Padding, (std::array<int, 4>{kSpread, kSpread, kSpread, kSpread}));
  const std::string json = cli_test::ReadText(dir / "field.json");
  // The range counts both sides of the edge, so a spread of 6 is written as 12.
  EXPECT_THAT(json,
              HasSubstr("\"distanceField\": {\"fieldType\": \"sdf\", \"distanceRange\": 12}"));
  EXPECT_THAT(cli_test::ReadText(dir / "plain.json"), testing::Not(HasSubstr("distanceField")));
  // The O's hole is outside the outline: below the edge value; far outside, 0.
  const TPage page = ReadSingleFieldPage(ReadBytes(dir / "field_0.png"));
  // The expected order is by code point, not the order of --chars: % is 37, A is 65, O is 79 and g
  // is 103, which puts O at index 2.
  const TBMChar& o = field.Chars[2];
  ASSERT_EQ(o.Id, U'O');
  const auto at = [&](std::uint32_t x, std::uint32_t y) {
    return page.Coverage[(o.Y + y) * page.Width + o.X + x];
  };
  EXPECT_LT(at(o.Width / 2, o.Height / 2), 128);
  EXPECT_EQ(at(0, 0), 0);
}

// A strike font and the characters to take from it. Chars must be ASCII without repeats, because
// its length in bytes is compared with the number of glyphs.
struct TStrikeCase {
  const char* Name;
  std::string File;
  const char* Chars;
};
void PrintTo(const TStrikeCase& c, std::ostream* out) {
  *out << c.Name;
}

class StrikeField : public testing::TestWithParam<TStrikeCase> {};

// A bitmap strike (X11 PCF, BDF) has no outline: its field is the distance
// transform of its pixels, so the field's inside is exactly the strike's
// pixels, and the box is the strike's grown by the spread.
TEST_P(StrikeField, IsTheFieldOfItsPixels) {
  const TStrikeCase& c = GetParam();
  TempDir dir;
  constexpr int kSpread = 3;
  for (auto [name, sdf] : {std::pair{"plain", false}, std::pair{"field", true}}) {
    // No --pixels here: a strike has a size of its own and the run takes it from the file.
    std::vector<std::string> args = {"--pack", "--font-file", c.File, "--chars", c.Chars,
                                     "--fnt",  "json",        "-o",   name};
    if (sdf) args.insert(args.end(), {"--sdf", std::to_string(kSpread)});
    const RunResult run = RunCli(dir, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  const TBMFont plain = ReadJsonForm(cli_test::ReadText(dir / "plain.json"));
  const TBMFont field = ReadJsonForm(cli_test::ReadText(dir / "field.json"));
  EXPECT_EQ(field.Size, plain.Size);  // the strike's own size
  const TPage plainPage = ReadPage(ReadBytes(dir / "plain_0.png"), false);
  const TPage fieldPage = ReadSingleFieldPage(ReadBytes(dir / "field_0.png"));
  ASSERT_EQ(plain.Chars.size(), std::string(c.Chars).size());
  ASSERT_EQ(field.Chars.size(), plain.Chars.size());
  for (std::size_t i = 0; i < plain.Chars.size(); ++i) {
    const TBMChar &p = plain.Chars[i], &f = field.Chars[i];
    SCOPED_TRACE(p.Id);
    // Exact, unlike the outline test above: a strike is already whole pixels, so nothing is
    // rounded and a spread of 3 adds exactly 6.
    ASSERT_EQ(f.Width, p.Width + 2 * kSpread);
    ASSERT_EQ(f.Height, p.Height + 2 * kSpread);
    EXPECT_EQ(f.XOffset, p.XOffset - kSpread);
    EXPECT_EQ(f.YOffset, p.YOffset - kSpread);
    EXPECT_EQ(f.XAdvance, p.XAdvance);
    for (std::uint32_t y = 0; y < f.Height; ++y) {
      for (std::uint32_t x = 0; x < f.Width; ++x) {
        // The field's pixel (3, 3) is the strike's (0, 0). The bounds are tested first, so the
        // halo counts as empty without reading the plain page, where the same offset could land on
        // a neighbouring glyph.
        const bool ink =
            x >= kSpread && y >= kSpread && x < kSpread + p.Width && y < kSpread + p.Height &&
            plainPage.Coverage[(p.Y + y - kSpread) * plainPage.Width + p.X + x - kSpread] >= 128;
        // 128 is the edge value, so a field pixel is inside from 128 up and must agree with the
        // strike's ink at every position.
        ASSERT_EQ(fieldPage.Coverage[(f.Y + y) * fieldPage.Width + f.X + x] >= 128, ink)
            << x << ", " << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Strikes, StrikeField,
    testing::Values(TStrikeCase{"Pcf", "/usr/share/fonts/X11/misc/9x15.pcf.gz", "AgW%@"},
                    TStrikeCase{"Bdf", std::string(GLYPHLOOM_FIXTURES) + "/tiny.bdf", "AWj"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SdfOption, ThePreviewShowsTheGlyphsNotTheirFields) {
  // The preview of a distance field atlas shows what an engine draws from it:
  // the ink inside the outline, not the field's halo around it.
  TempDir dir;
  std::map<std::string, std::size_t> lit;  // pixels off the black background
  for (auto [name, sdf] : {std::pair{"plain", false}, std::pair{"field", true}}) {
    std::vector<std::string> args = {"--pack", "--font-file", kDejaVu, "--pixels", "32", "--chars",
                                     "Hello",  "--preview",   "Hello", "-o",       name};
    if (sdf) args.insert(args.end(), {"--sdf", "8"});
    const RunResult run = RunCli(dir, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const TPage preview = ReadPage(ReadBytes(dir / (std::string(name) + "_preview.png")), true);
    // Counts every pixel that is not zero, however faint.
    lit[name] = static_cast<std::size_t>(
        std::count_if(preview.Coverage.begin(), preview.Coverage.end(), [](auto v) { return v; }));
  }
  // Guards the division below and shows that the preview drew something.
  ASSERT_GT(lit["plain"], 100u);
  // Antialiasing differs a little between the two, so a quarter either way is allowed. Had the
  // field itself been drawn, its 8 pixel halo would light far more than that at this size.
  EXPECT_NEAR(static_cast<double>(lit["field"]) / lit["plain"], 1.0, 0.25);
}

TEST(RenderOptions, MonoGammaAndHintingChangeTheCoverageAsAsked) {
  TempDir dir;
  // The exit code is checked with EXPECT because ASSERT returns without a value and cannot be used
  // in a lambda that returns one.
  auto page = [&](const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args = {"--pack", "--font-file", kDejaVu, "--pixels", "18", "--chars",
                                     "aeg&",   "--format",    "alpha", "--report", "-o", name};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult run = RunCli(dir, args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return std::pair(ReadPage(ReadBytes(dir / (name + "_0.png")), true), run.out);
  };
  const auto [plain, plainReport] = page("plain", {});
  const auto [mono, monoReport] = page("mono", {"--mono"});
  const auto [gamma, gammaReport] = page("gamma", {"--gamma", "2"});
  const auto [unhinted, unhintedReport] = page("none", {"--hinting", "none"});

  EXPECT_THAT(ReportValue(monoReport, "rendering"), HasSubstr("one bit a pixel"));
  EXPECT_THAT(ReportValue(gammaReport, "rendering"), HasSubstr("gamma 2"));
  EXPECT_THAT(ReportValue(unhintedReport, "rendering"), HasSubstr("hinting none"));
  // Counts the grey edge pixels of the plain page. Without some, the checks of --mono and --gamma
  // below would hold for a page that was already black and white.
  std::size_t partial = 0;
  for (std::uint8_t c : plain.Coverage) partial += c != 0 && c != 255;
  EXPECT_GT(partial, 20u);
  for (std::uint8_t c : mono.Coverage) ASSERT_TRUE(c == 0 || c == 255) << int(c);
  // The same boxes, each coverage value through the curve.
  ASSERT_EQ(gamma.Coverage.size(), plain.Coverage.size());
  for (std::size_t i = 0; i < plain.Coverage.size(); ++i) {
    // Gamma 2 is a square root on coverage scaled to 0..1: 64 becomes 128, while 0 and 255 stay as
    // they are.
    ASSERT_EQ(gamma.Coverage[i], std::lround(255 * std::sqrt(plain.Coverage[i] / 255.0))) << i;
  }
  EXPECT_NE(unhinted.Coverage, plain.Coverage);
}

TEST(RenderOptions, BadValuesAreRefused) {
  TempDir dir;
  // Each case ends in the refused option and its value, since the loop looks for the last argument
  // but one in the message. The last case has a value accepted elsewhere and is refused for want
  // of --pack.
  const std::vector<std::vector<std::string>> cases = {
      {"--hinting", "full"},    {"--gamma", "0"},          {"--gamma", "1,5"},
      {"--pack", "--sdf", "1"}, {"--pack", "--sdf", "33"}, {"--sdf", "8"}};
  for (const auto& args : cases) {
    const RunResult run = RunCli(dir, args);
    EXPECT_EQ(run.exitCode, 2) << args[args.size() - 2];
    EXPECT_THAT(run.err, HasSubstr(args[args.size() - 2])) << run.err;
  }
  EXPECT_TRUE(dir.Entries().empty());
}

// The grid keeps its files byte for byte without the controls, and --mono
// draws its PNG in one bit a pixel.
TEST(RenderOptions, TheGridDrawsWithThem) {
  TempDir dir;
  const std::vector<std::string> base = {"--font-file", kDejaVu, "--pixels", "16", "--png"};
  auto run = [&](const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"-o", name});
    EXPECT_EQ(RunCli(dir, args).exitCode, 0);
    return ReadPage(ReadBytes(dir / (name + ".png")), false);
  };
  const TPage plain = run("plain", {});
  // Gamma 1 leaves each value as it was, so asking for it must give the same page as not asking.
  const TPage same = run("same", {"--gamma", "1"});
  const TPage mono = run("mono", {"--mono"});
  EXPECT_EQ(same.Coverage, plain.Coverage);
  EXPECT_NE(mono.Coverage, plain.Coverage);
  for (std::uint8_t c : mono.Coverage) ASSERT_TRUE(c == 0 || c == 255) << int(c);
}

}  // namespace
