// Atlases built from the strings they are to draw: every glyph HarfBuzz
// shapes the strings to is in the atlas, those no character names in the
// JSON descriptor's glyphs table alone.

#include <hb.h>

#include <algorithm>
#include <set>

#include "CliHarness.h"
#include "DescriptorReaders.h"
#include "cli/ExitCodes.h"
#include "text/CharacterSet.h"

namespace {

using cli_test::ReadBytes;
using cli_test::ReadText;
using cli_test::ReportValue;
using cli_test::RunCli;
using cli_test::RunResult;
using cli_test::TempDir;
using descriptor_test::ReadJsonForm;

const std::string kNoto = "/usr/share/fonts/truetype/noto/";
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The glyph ids HarfBuzz itself shapes `text` to with `font`, as one run of
// the script and direction it guesses, and `features`.
std::set<unsigned> HarfBuzzGlyphs(const std::string& font, const std::string& text,
                                  const std::vector<std::string>& features = {}) {
  hb_blob_t* blob = hb_blob_create_from_file(font.c_str());
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* hbFont = hb_font_create(face);
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, -1);
  hb_buffer_guess_segment_properties(buffer);
  std::vector<hb_feature_t> parsed(features.size());
  for (std::size_t i = 0; i < features.size(); ++i) {
    hb_feature_from_string(features[i].c_str(), -1, &parsed[i]);
  }
  hb_shape(hbFont, buffer, parsed.data(), static_cast<unsigned>(parsed.size()));
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  std::set<unsigned> ids;
  for (unsigned i = 0; i < count; ++i) ids.insert(infos[i].codepoint);
  hb_buffer_destroy(buffer);
  hb_font_destroy(hbFont);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return ids;
}

std::set<unsigned> NominalGlyphs(const std::string& font, const std::string& text) {
  hb_blob_t* blob = hb_blob_create_from_file(font.c_str());
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* hbFont = hb_font_create(face);
  std::set<unsigned> ids;
  for (char32_t c : DecodeUtf8(text)) {
    hb_codepoint_t glyph = 0;
    if (hb_font_get_nominal_glyph(hbFont, c, &glyph)) ids.insert(glyph);
  }
  hb_font_destroy(hbFont);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return ids;
}

struct TScriptCase {
  const char* name;
  std::string font;
  std::string text;
  std::vector<std::string> features;
  bool glyphsBeyondChars;  // the text shapes to glyphs no character names
};

class ScriptTest : public testing::TestWithParam<TScriptCase> {};

// The atlas holds every glyph HarfBuzz shapes the text to, by face and id,
// each in a box of the pages; the chars are the text's characters alone.
TEST_P(ScriptTest, HoldsEveryGlyphTheTextShapesTo) {
  const TScriptCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> args = {"--pack", "--font-file", c.font, "--pixels", "32", "--text",
                                   c.text,   "--fnt",       "json", "--report", "-o", dir / "a"};
  if (!c.features.empty()) {
    std::string list;
    for (const std::string& f : c.features) list += (list.empty() ? "" : ",") + f;
    args.insert(args.end(), {"--features", list});
  }
  const RunResult run = RunCli(dir, args);
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  const TBMFont f = ReadJsonForm(ReadText(dir / "a.json"));
  ASSERT_EQ(f.GlyphFaces.size(), 1u);
  std::set<unsigned> ids;
  for (const TBMGlyph& g : f.Glyphs) {
    EXPECT_EQ(g.Face, 0);
    ids.insert(g.Index);
    EXPECT_LE(g.X + g.Width, static_cast<unsigned>(f.ScaleW));
  }
  const std::set<unsigned> shaped = HarfBuzzGlyphs(c.font, c.text, c.features);
  EXPECT_TRUE(std::includes(ids.begin(), ids.end(), shaped.begin(), shaped.end()));
  // Nothing beyond the shaped glyphs and those of the characters.
  std::set<unsigned> expected = NominalGlyphs(c.font, c.text);
  expected.insert(shaped.begin(), shaped.end());
  EXPECT_EQ(ids, expected);
  std::vector<std::uint32_t> chars;
  for (const TBMChar& ch : f.Chars) chars.push_back(ch.Id);
  const TCharacterSet set = TCharacterSet::OfText(c.text);
  EXPECT_EQ(chars, std::vector<std::uint32_t>(set.Characters().begin(), set.Characters().end()));
  const bool beyond = std::any_of(shaped.begin(), shaped.end(), [&](unsigned id) {
    return !NominalGlyphs(c.font, c.text).contains(id);
  });
  EXPECT_EQ(beyond, c.glyphsBeyondChars);
  EXPECT_EQ(ReportValue(run.out, "glyphs without a character, in the JSON descriptor alone") != "0",
            c.glyphsBeyondChars)
      << run.out;
  EXPECT_EQ(ReportValue(run.out, "strings that need a glyph no face has"), "none");
}

// The ink of a grey image on white: its rows and columns that are not white.
std::vector<std::vector<int>> InkOf(const TPage& page) {
  int left = page.Width, top = page.Height, right = 0, bottom = 0;
  for (int y = 0; y < page.Height; ++y) {
    for (int x = 0; x < page.Width; ++x) {
      if (page.Coverage[static_cast<std::size_t>(y) * page.Width + x] == 255) continue;
      left = std::min(left, x), top = std::min(top, y);
      right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
    }
  }
  std::vector<std::vector<int>> ink;
  for (int y = top; y < bottom; ++y) {
    ink.emplace_back();
    for (int x = left; x < right; ++x) {
      ink.back().push_back(page.Coverage[static_cast<std::size_t>(y) * page.Width + x]);
    }
  }
  return ink;
}

// The preview of an atlas built from the text, drawn from its pages, is
// HarfBuzz's own rendering of the text (hb-view, same face, size and
// features, outlines unhinted as HarfBuzz draws them): the same ink box, and
// each pixel within the antialiasing of a glyph placed at a whole pixel
// where HarfBuzz places it at a fraction of one (at most 64 of 255, a mean
// below 1).
TEST_P(ScriptTest, ThePreviewIsHarfBuzzsOwnRendering) {
  const TScriptCase& c = GetParam();
  TempDir dir;
  std::string features;
  for (const std::string& f : c.features) features += (features.empty() ? "" : ",") + f;
  std::vector<std::string> args = {
      "--pack", "--font-file",  c.font,   "--pixels",  "32",     "--hinting",
      "none",   "--text",       c.text,   "--preview", c.text,   "--color",
      "000000", "--background", "FFFFFF", "-o",        dir / "a"};
  if (!features.empty()) args.insert(args.end(), {"--features", features});
  const RunResult run = RunCli(dir, args);
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  std::vector<std::string> view = {"--font-size=32", "--background=FFFFFF", "--foreground=000000",
                                   "-o", dir / "hb.png"};
  if (!features.empty()) view.push_back("--features=" + features);
  // The text from a file: hb-view reads its arguments in the locale's
  // encoding, which need not be UTF-8 (a bare C locale refuses the text).
  cli_test::WriteText(dir / "text.txt", c.text);
  view.insert(view.end(), {"--text-file=" + dir / "text.txt", c.font});
  const RunResult hb = cli_test::RunProgram(dir, "/usr/bin/hb-view", view, {"LC_ALL=C.UTF-8"});
  ASSERT_EQ(hb.exitCode, 0) << "hb-view (libharfbuzz-bin): " << hb.err;
  const auto ours = InkOf(descriptor_test::ReadPage(ReadBytes(dir / "a_preview.png"), true));
  const auto theirs = InkOf(descriptor_test::ReadPage(ReadBytes(dir / "hb.png"), true));
  ASSERT_EQ(ours.size(), theirs.size());
  ASSERT_FALSE(ours.empty());
  ASSERT_EQ(ours[0].size(), theirs[0].size());
  int worst = 0;
  double sum = 0;
  for (std::size_t y = 0; y < ours.size(); ++y) {
    for (std::size_t x = 0; x < ours[y].size(); ++x) {
      const int d = std::abs(ours[y][x] - theirs[y][x]);
      worst = std::max(worst, d);
      sum += d;
    }
  }
  EXPECT_LE(worst, 64);
  EXPECT_LT(sum / static_cast<double>(ours.size() * ours[0].size()), 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptTest,
    testing::Values(
        TScriptCase{"Arabic",
                    kNoto + "NotoSansArabic-Regular.ttf",
                    "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
                    {},
                    true},
        TScriptCase{"Hebrew",
                    kNoto + "NotoSansHebrew-Regular.ttf",
                    "\u05e9\u05b8\u05c1\u05dc\u05d5\u05b9\u05dd",
                    {},
                    false},
        TScriptCase{"Devanagari",
                    kNoto + "NotoSansDevanagari-Regular.ttf",
                    "\u0915\u094d\u0937\u093f\u0924\u093f \u0928\u092e\u0938\u094d\u0924\u0947",
                    {},
                    true},
        TScriptCase{"Thai",
                    kNoto + "NotoSansThai-Regular.ttf",
                    "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35\u0e04\u0e23\u0e31\u0e1a",
                    {},
                    false},
        TScriptCase{"LatinLigatures", kDejaVu, "office fish", {}, true},
        TScriptCase{"LatinLigaturesOff", kDejaVu, "office fish", {"-liga"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A Latin text without ligatures gives the atlas its characters give, byte
// for byte, whether typed or read from a file.
TEST(TextGlyphsTest, ALatinTextGivesTheAtlasOfItsCharacters) {
  TempDir dir;
  const std::string text = "Hello, World";
  cli_test::WriteText(dir / "strings.txt", "Hello, \nWorld\n");
  const std::vector<std::string> base = {"--pack", "--font-file", kDejaVu, "--pixels", "24"};
  const auto build = [&](std::vector<std::string> chars, const std::string& name) {
    std::vector<std::string> args = base;
    args.insert(args.end(), chars.begin(), chars.end());
    args.insert(args.end(), {"-o", dir / name});
    const RunResult run = RunCli(dir, args);
    EXPECT_EQ(run.exitCode, kExitOk) << run.err;
  };
  build({"--chars", text}, "chars");
  build({"--text", text}, "text");
  build({"--text-file", dir / "strings.txt"}, "file");
  for (const std::string name : {"text", "file"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadBytes(dir / (name + "_0.png")), ReadBytes(dir / "chars_0.png"));
    std::string fnt = ReadText(dir / (name + ".fnt")), chars = ReadText(dir / "chars.fnt");
    // The page's name differs with the atlas's.
    fnt.replace(fnt.find(name + "_0.png"), name.size() + 6, "chars_0.png");
    EXPECT_EQ(fnt, chars);
  }
}

// The report names each string of a file by its line when it needs a glyph
// no face has, and the text form keeps characters alone.
TEST(TextGlyphsTest, TheReportNamesTheStringsWithoutAGlyph) {
  TempDir dir;
  const std::string file = dir / "strings.txt";
  cli_test::WriteText(file, "office\n\xe6\xbc\xa2\xe5\xad\x97\nfish\nok \xe4\xb8\x80\n");
  const RunResult run = RunCli(
      dir, {"--pack", "--font-file", kDejaVu, "--text-file", file, "--report", "-o", dir / "a"});
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  EXPECT_EQ(ReportValue(run.out, "strings that need a glyph no face has"),
            file + ":2, " + file + ":4");
  EXPECT_EQ(ReadText(dir / "a.fnt").find("id=2147"), std::string::npos);
}

// Glyphs by id: those of the main face asked for, none beyond its glyphs;
// refusals name the option.
TEST(TextGlyphsTest, TakesGlyphsById) {
  TempDir dir;
  const RunResult run = RunCli(dir, {"--pack", "--font-file", kDejaVu, "--glyphs", "3-5,70000",
                                     "--fnt", "json", "-o", dir / "a"});
  EXPECT_EQ(run.exitCode, kExitUsage) << run.err;
  EXPECT_THAT(run.err, testing::HasSubstr("--glyphs: '70000'"));
  const RunResult ok = RunCli(dir, {"--pack", "--font-file", kDejaVu, "--glyphs", "3-5,9", "--fnt",
                                    "json", "-o", dir / "a"});
  ASSERT_EQ(ok.exitCode, kExitOk) << ok.err;
  const TBMFont f = ReadJsonForm(ReadText(dir / "a.json"));
  std::vector<unsigned> ids;
  for (const TBMGlyph& g : f.Glyphs) ids.push_back(g.Index);
  EXPECT_EQ(ids, (std::vector<unsigned>{3, 4, 5, 9}));
  EXPECT_TRUE(f.Chars.empty());
  cli_test::ExpectRefused(
      dir, {"--pack", "--font-file", kDejaVu, "--text", "fi", "--features", "=1", "-o", dir / "b"},
      kExitUsage, "--features: '=1' is not a feature");
}

// A manifest's keys are the options': a text file beside the manifest,
// features, language and glyph ids give the command line's files.
TEST(TextGlyphsTest, AManifestGivesTheBytesOfTheCommandLine) {
  TempDir dir;
  std::filesystem::create_directories(dir.Path() / "project");
  cli_test::WriteText(dir / "strings.txt", "office\n\u0645\u0631\u062d\u0628\u0627\n");
  cli_test::WriteText(dir / "project/glyphloom.toml",
                      "[[atlas]]\n"
                      "pack = true\n"
                      "font-file = \"" +
                          kDejaVu +
                          "\"\n"
                          "pixels = 20\n"
                          "text-file = \"../strings.txt\"\n"
                          "text = \"fish\"\n"
                          "language = \"ar\"\n"
                          "features = \"smcp,kern=0\"\n"
                          "glyphs = \"3-4\"\n"
                          "fnt = \"json\"\n"
                          "output = \"a\"\n");
  const RunResult manifest = RunCli(dir, {"build", "project/glyphloom.toml"});
  ASSERT_EQ(manifest.exitCode, kExitOk) << manifest.err;
  const RunResult cli =
      RunCli(dir, {"--pack", "--font-file", kDejaVu, "--pixels", "20", "--text-file", "strings.txt",
                   "--text", "fish", "--language", "ar", "--features", "smcp,kern=0", "--glyphs",
                   "3-4", "--fnt", "json", "-o", "a"});
  ASSERT_EQ(cli.exitCode, kExitOk) << cli.err;
  EXPECT_EQ(ReadText(dir / "project/a.json"), ReadText(dir / "a.json"));
  EXPECT_EQ(ReadBytes(dir / "project/a_0.png"), ReadBytes(dir / "a_0.png"));
}

}  // namespace
