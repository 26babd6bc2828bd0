// Packed atlases from several faces, run through the program: fallbacks by
// name, by file and fontconfig's own, the one metric set laid out from the
// descriptor, colour glyphs on colour pages, variable fonts, shared boxes.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <tuple>

#include "CliHarness.h"
#include "DescriptorReaders.h"
#include "build/Pipeline.h"
#include "cli/CliOptions.h"
#include "pack/Preview.h"
#include "platform/Bitmap.h"
#include "platform/Blend.h"
#include "platform/CodePage.h"
#include "settings/Options.h"

namespace {

using namespace cli_test;
using namespace descriptor_test;

// The tests open these files by path, while several also ask for DejaVu Sans, Droid Sans Fallback
// and Noto Color Emoji by name. Those families must therefore be installed where the program's
// font lookup finds them.
constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kDroid[] = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
constexpr char kInter[] = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";

// A linear search that returns the first match, or null when the character is absent. The pointer
// leads into the font's own Chars, so it must not outlive the font or a change to that vector.
const TBMChar* CharOf(const TBMFont& f, char32_t id) {
  for (const TBMChar& c : f.Chars) {
    if (c.Id == id) return &c;
  }
  return nullptr;
}

long PageInk(const TempDir& dir, const TBMFont& f) {
  long ink = 0;
  for (const std::string& name : f.Pages) {
    const TPage page = ReadPage(ReadBytes(dir / name), false);
    // The initial 0L makes accumulate add up in long; the coverage values are bytes, and a fully
    // covered pixel adds 255.
    ink += std::accumulate(page.Coverage.begin(), page.Coverage.end(), 0L);
  }
  return ink;
}

TEST(Faces, EmojiKeepTheirColorsBesideGlyphsOfTheFontColor) {
  TempDir dir;
  const RunResult run =
      RunCli(dir, {"--pack", "--font", "DejaVu Sans", "--pixels", "32", "--chars", "Aé中文😀🎉",
                   "--fallback", "Droid Sans Fallback", "--fallback", "Noto Color Emoji", "--color",
                   "3366CC", "--preview", "A😀", "--report", "-o", "t"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Droid Sans Fallback"), std::string::npos) << run.out;
  EXPECT_EQ(ReportValue(run.out, "characters without a glyph in any face"), "none");
  const TBMFont f = ReadTextForm(ReadText(dir / "t.fnt"));
  ASSERT_EQ(f.Chars.size(), 6u);
  // The pixel check below reads just the first page, so everything has to be on it.
  ASSERT_EQ(f.Pages.size(), 1u);
  const std::vector<std::uint8_t> rgba = ReadRgbaPage(ReadBytes(dir / f.Pages[0]));
  // The colours inside a char's box: how many opaque pixels are far from
  // grey, and whether every inked pixel is the font colour.
  const auto colors = [&](char32_t id) {
    const TBMChar* c = CharOf(f, id);
    int vivid = 0;
    bool fontColor = true;
    for (std::uint32_t y = c->Y; y < c->Y + c->Height; ++y) {
      for (std::uint32_t x = c->X; x < c->X + c->Width; ++x) {
        // ScaleW serves as the row length in pixels, and the four bytes of a pixel are red, green,
        // blue and alpha.
        const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * f.ScaleW + x) * 4;
        if (p[3] == 0) continue;
        // A spread above 100 between the largest and smallest channel means a strong colour. The
        // font colour 3366CC has a spread of 153 and passes as well, so this count alone does not
        // tell an emoji from text; the flag below does.
        if (p[3] > 200 && std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 100) {
          ++vivid;
        }
        // The flag stays true as long as each inked pixel has exactly the font colour. Soft edges
        // do not break it, because they show in alpha and not in the colour bytes.
        fontColor = fontColor && p[0] == 0x33 && p[1] == 0x66 && p[2] == 0xCC;
      }
    }
    return std::pair(vivid, fontColor);
  };
  // An emoji needs both results: enough vivid pixels, and at least one that is not in the font
  // colour.
  for (char32_t id : {U'😀', U'🎉'}) {
    EXPECT_GT(colors(id).first, 20) << CodePointName(id);
    EXPECT_FALSE(colors(id).second) << CodePointName(id);
  }
  for (char32_t id : {U'A', U'é', U'中', U'文'})
    EXPECT_TRUE(colors(id).second) << CodePointName(id);
  // The preview draws the emoji in their colours too: the smile's yellow,
  // which no blend of the blue font colour over the background gives.
  const std::vector<std::uint8_t> preview = ReadRgbaPage(ReadBytes(dir / "t_preview.png"));
  int yellow = 0;
  for (std::size_t i = 0; i < preview.size(); i += 4) {
    yellow += preview[i] > 200 && preview[i + 1] > 150 && preview[i + 2] < 100;
  }
  EXPECT_GT(yellow, 20);
}

// The text laid out from the descriptor and its pages alone puts each
// fallback's pixels where that face's rasteriser puts them on the main
// face's baseline, at the same em.
TEST(Faces, TextLaidOutAcrossFacesStandsOnOneBaseline) {
  const char* const text = "Ag中文x";
  for (int pixels : {17, 40}) {
    SCOPED_TRACE(pixels);
    TempDir dir;
    const RunResult run =
        RunCli(dir, {"--pack", "--font-file", kDejaVu, "--fallback-file", kDroid, "--pixels",
                     std::to_string(pixels), "--chars", text, "-o", "t"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const TBMFont f = ReadTextForm(ReadText(dir / "t.fnt"));
    std::vector<TPage> pages;
    for (const std::string& name : f.Pages) pages.push_back(ReadPage(ReadBytes(dir / name), false));
    const std::vector<TPenPosition> layout = LayOutText(f, DecodeUtf8(text));
    int width = 0;
    for (const TPenPosition& at : layout) {
      ASSERT_NE(at.Char, nullptr);
      width = std::max(width, at.X + at.Char->XAdvance);
    }
    // One em of margin on all sides leaves room for glyphs that reach beyond the line or their
    // advance.
    const int margin = pixels;
    TBitmap fromDescriptor, fromRasteriser;
    // Both bitmaps get the same size and black ground, so after drawing they can be compared pixel
    // by pixel.
    for (TBitmap* b : {&fromDescriptor, &fromRasteriser}) {
      b->Canvas().Brush.Color = clBlack;
      b->SetSize(width + 2 * margin, f.LineHeight + 2 * margin);
    }
    const std::uint32_t ink = 0xFFFFCC00;
    DrawLaidOutText(fromDescriptor, margin, margin, pages, layout, ink);
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face main, fallback;
    ASSERT_EQ(FT_New_Face(library, kDejaVu, 0, &main), 0);
    ASSERT_EQ(FT_New_Face(library, kDroid, 0, &fallback), 0);
    int fromFallback = 0;
    // FreeType takes the size in 1/64 points, and at 72 dpi a point is a pixel, so 17 pixels are
    // passed as 1088. The width of 0 means the same as the height.
    for (FT_Face face : {main, fallback}) FT_Set_Char_Size(face, 0, pixels * 64, 72, 72);
    for (const TPenPosition& at : layout) {
      // Index 0 is FreeType's answer for a character the face lacks. The main face is asked first,
      // so the fallback draws just the gaps, here the two CJK characters.
      const bool own = FT_Get_Char_Index(main, at.Code) != 0;
      fromFallback += !own;
      FT_Face face = own ? main : fallback;
      // Hinting and render mode decide the exact coverage values, so both must match what the
      // program uses for the difference to be zero.
      ASSERT_EQ(FT_Load_Char(face, at.Code, FT_LOAD_TARGET_LIGHT), 0);
      ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_LIGHT), 0);
      const FT_Bitmap& b = face->glyph->bitmap;
      // Bitmap_top counts upwards from the baseline, so it is subtracted from Base: with a base of
      // 16 and a top of 12, the bitmap starts 4 rows below the top of the line. Using the
      // descriptor's one Base for both faces is what tests the shared baseline.
      CompositeCoverage(fromRasteriser, margin + at.X + face->glyph->bitmap_left,
                        margin + at.Y + f.Base - face->glyph->bitmap_top, static_cast<int>(b.width),
                        static_cast<int>(b.rows), b.buffer, b.pitch, ink);
    }
    // The faces belong to the library, so they are released before it. The glyph bitmaps go with
    // them, and by now they have all been drawn.
    FT_Done_Face(main);
    FT_Done_Face(fallback);
    FT_Done_FreeType(library);
    EXPECT_EQ(fromFallback, 2);
    int differ = 0;
    for (int y = 0; y < fromDescriptor.Height(); ++y) {
      for (int x = 0; x < fromDescriptor.Width(); ++x) {
        differ += fromDescriptor.ScanLine(y)[x] != fromRasteriser.ScanLine(y)[x];
      }
    }
    EXPECT_EQ(differ, 0);
  }
}

TEST(Faces, AutomaticFallbacksCoverHebrewThaiAndCjkUnderStrict) {
  const std::vector<std::string> base{"--pack",  "--font",        "DejaVu Sans", "--pixels", "20",
                                      "--chars", "Aשלוםสวัสดี中文", "--strict",    "-o",       "t"};
  {
    // The run without fallbacks must fail first; it proves that the main face lacks some of the
    // text and that the later success is due to the fallbacks. U+0E2A is the first Thai letter of
    // that text.
    TempDir dir;
    const RunResult alone = RunCli(dir, base);
    EXPECT_EQ(alone.exitCode, 5) << alone.err;
    EXPECT_NE(alone.err.find("U+0E2A"), std::string::npos) << alone.err;
  }
  TempDir dir;
  std::vector<std::string> args = base;
  args.insert(args.end(), {"--fallback", "auto", "--report"});
  const RunResult run = RunCli(dir, args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReportValue(run.out, "characters without a glyph in any face"), "none");
  // A second face in the report shows that a fallback was really taken into use.
  EXPECT_NE(ReportValue(run.out, "face 2"), "") << run.out;
  const TBMFont f = ReadTextForm(ReadText(dir / "t.fnt"));
  for (char32_t id : {U'ש', U'ส', U'中'}) {
    const TBMChar* c = CharOf(f, id);
    ASSERT_NE(c, nullptr) << CodePointName(id);
    // Being listed is not enough: one character of each script must have a box with some width.
    EXPECT_GT(c->Width, 0u) << CodePointName(id);
  }
}

TEST(Faces, CharactersOfOneGlyphShareOneBox) {
  TempDir dir;
  // Five unassigned characters show the one .notdef.
  const RunResult run =
      RunCli(dir, {"--pack", "--font-file", kDejaVu, "--pixels", "24", "--ranges",
                   "0x41-0x42,0x378-0x379,0x380-0x382", "--keep-missing", "-o", "t"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const TBMFont f = ReadTextForm(ReadText(dir / "t.fnt"));
  // The three ranges hold 2, 2 and 3 characters, and sharing a box must not drop any of them from
  // the descriptor.
  ASSERT_EQ(f.Chars.size(), 7u);
  // The set keeps equal boxes once, so its size is the number of different places on the page: one
  // for A, one for B and one for the shared glyph.
  std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>> boxes;
  for (const TBMChar& c : f.Chars) {
    if (c.Width > 0) boxes.insert({c.X, c.Y, c.Width, c.Height});
  }
  EXPECT_EQ(boxes.size(), 3u);
  for (char32_t id : {0x379, 0x380, 0x381, 0x382}) {
    EXPECT_EQ(CharOf(f, id)->X, CharOf(f, 0x378)->X);
    EXPECT_EQ(CharOf(f, id)->Y, CharOf(f, 0x378)->Y);
  }
}

TEST(Faces, AHeavierInstanceCarriesMoreInk) {
  // Each call builds an atlas in a fresh folder with the same font, size and text, so the sums
  // differ just by the variation options passed in.
  const auto ink = [](std::vector<std::string> extra) {
    TempDir dir;
    std::vector<std::string> args{"--pack",  "--font-file",     kInter, "--pixels", "32",
                                  "--chars", "Hamburgefontsiv", "-o",   "t"};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult run = RunCli(dir, args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return PageInk(dir, ReadTextForm(ReadText(dir / "t.fnt")));
  };
  const long regular = ink({"--axis", "wght=400"});
  // Integer arithmetic in tenths: 13 / 10 asks for more than 1.3 times the regular ink, and the
  // named instance below for more than 1.2 times.
  EXPECT_GT(ink({"--axis", "wght=800"}), regular * 13 / 10);
  EXPECT_GT(ink({"--instance", "Bold"}), regular * 12 / 10);
  // A slant of 0 is that axis's default, so naming it must not change a single coverage sum.
  EXPECT_EQ(ink({"--axis", "wght=400,slnt=0"}), regular);

  TempDir dir;
  const RunResult report =
      RunCli(dir, {"--pack", "--font-file", kInter, "--chars", "A", "--report", "-o", "t"});
  // No axis is set in this run, so the report shows the ranges and defaults of the font itself.
  EXPECT_EQ(ReportValue(report.out, "axes"),
            "wght 100..900 (default 400), slnt -10..0 (default 0)");
  EXPECT_NE(ReportValue(report.out, "named instances").find("Extra Bold"), std::string::npos);
}

TEST(Faces, WhatCannotBeDrawnIsRefusedNamingIt) {
  TempDir dir;
  // This file exists but cannot be parsed, whereas missing.ttf is never created, so the table
  // covers both ways in which a fallback file can fail.
  WriteText(dir / "junk.ttf", "not a font");
  // Each case gives the arguments added to a common command, the expected exit code and a piece of
  // text the message must contain, such as the bad name or the range that was exceeded.
  const struct {
    std::vector<std::string> args;
    int exit;
    const char* named;
  } cases[] = {
      {{"--font-file", kDejaVu, "--fallback", "No Such Face Qwzx"}, 2, "No Such Face Qwzx"},
      {{"--font-file", kDejaVu, "--fallback-file", "junk.ttf"}, 2, "--fallback-file junk.ttf"},
      {{"--font-file", kDejaVu, "--fallback-file", "missing.ttf"}, 2, "missing.ttf"},
      {{"--font-file", kDejaVu, "--fallback-file", std::string(kDejaVu) + ":3"}, 2, ":3"},
      {{"--font-file", kInter, "--axis", "wght=1000"}, 2, "100..900"},
      {{"--font-file", kInter, "--axis", "wght"}, 2, "TAG=NUMBER"},
      {{"--font-file", kInter, "--axis", "wdth=90"}, 2, "--axis"},
      {{"--font-file", kInter, "--instance", "Heavyish"}, 2, "Extra Bold"},
      {{"--font-file", kDejaVu, "--instance", "Bold"}, 2, "not a variable font"},
      {{"--font-file", kDejaVu, "--fallback", "Noto Color Emoji", "--chars", "A🎉", "--format",
        "alpha"},
       2,
       "--format alpha"},
      {{"--font-file", kDejaVu, "--fallback", "Noto Color Emoji", "--pixels", "300"}, 2, "300"},
      {{"--font-file", kDejaVu, "--fallback", "Noto Color Emoji", "--sdf", "4"}, 2, "--sdf"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--pack", "--chars", "A中", "-o", "t"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = RunCli(dir, args);
    EXPECT_EQ(run.exitCode, c.exit) << c.named << ": " << run.err;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    // Exactly one line break means that the refusal is a single line, with no second message after
    // it.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // All cases share one folder, so a descriptor left behind by any of them would make this fail
    // for the following ones too.
    EXPECT_FALSE(fs::exists(dir / "t.fnt")) << c.named;
  }
  // The grid is the window's single face.
  const RunResult grid = RunCli(dir, {"--fallback", "auto", "-o", "g.bmp"});
  // The command has no --pack, so it asks for the grid, where a fallback is refused instead of
  // being silently ignored.
  EXPECT_EQ(grid.exitCode, 2);
  EXPECT_NE(grid.err.find("--fallback"), std::string::npos) << grid.err;
}

// What a build holds in memory is what its descriptor says, in each of the
// four forms as the tests' own readers read them back; each char names the
// face that drew it: the fallback for what the main face lacks.
TEST(Faces, TheBuildsContentsAreItsDescriptorAndNameEachCharsFace) {
  for (const std::string form : {"text", "xml", "binary", "json"}) {
    SCOPED_TRACE(form);
    TempDir dir;
    TBuildEvents quiet;
    // The build is called in this process and not through the program, since the in-memory
    // contents cannot be seen from outside. The output is therefore given with its folder.
    const TBuildResult result = BuildAtlas(
        ParseOptions({"--pack", "--font-file", kDejaVu, "--fallback-file", kDroid, "--pixels", "20",
                      "--chars", "AVÅ中", "--kerning", "--fnt", form, "-o", dir / "t"}),
        quiet);
    ASSERT_EQ(result.Outcome, TBuildOutcome::Built) << result.Message;
    const TBMFont read = form == "json"     ? ReadJsonForm(ReadText(dir / "t.json"))
                         : form == "xml"    ? ReadXmlForm(ReadText(dir / "t.fnt"))
                         : form == "binary" ? ReadBinaryForm(ReadBytes(dir / "t.fnt"))
                                            : ReadTextForm(ReadText(dir / "t.fnt"));
    const TAtlasContents& contents = result.Contents;
    // Equal sizes come first because the loop pairs entries by index; the order in the file must
    // also be the order in memory.
    ASSERT_EQ(contents.Descriptor.Chars.size(), read.Chars.size());
    for (std::size_t i = 0; i < read.Chars.size(); ++i) {
      const TBMChar &made = contents.Descriptor.Chars[i], &file = read.Chars[i];
      EXPECT_EQ(std::tie(made.Id, made.X, made.Y, made.Width, made.Height, made.XOffset,
                         made.YOffset, made.XAdvance, made.Page, made.Chnl),
                std::tie(file.Id, file.X, file.Y, file.Width, file.Height, file.XOffset,
                         file.YOffset, file.XAdvance, file.Page, file.Chnl));
    }
    // The loop below would pass with nothing to compare, so the text has to produce at least one
    // kerning pair.
    ASSERT_FALSE(read.Kernings.empty());
    ASSERT_EQ(contents.Descriptor.Kernings.size(), read.Kernings.size());
    for (std::size_t i = 0; i < read.Kernings.size(); ++i) {
      const TBMKerning &made = contents.Descriptor.Kernings[i], &file = read.Kernings[i];
      EXPECT_EQ(std::tie(made.First, made.Second, made.Amount),
                std::tie(file.First, file.Second, file.Amount));
    }
    EXPECT_EQ(contents.Descriptor.Pages, read.Pages);

    // CharFaces runs parallel to Chars: entry i is the index in Faces of the face that drew
    // character i. The main face is 0 and the fallback 1, so A, V and Å give 0 and 中 gives 1.
    ASSERT_EQ(contents.CharFaces.size(), contents.Descriptor.Chars.size());
    ASSERT_EQ(contents.Faces.size(), 2u);
    EXPECT_EQ(contents.Faces[0].File, kDejaVu);
    EXPECT_EQ(contents.Faces[0].Family, "DejaVu Sans");
    EXPECT_EQ(contents.Faces[1].File, kDroid);
    EXPECT_EQ(contents.Faces[1].Family, "Droid Sans Fallback");
    for (std::size_t i = 0; i < contents.CharFaces.size(); ++i) {
      const char32_t id = contents.Descriptor.Chars[i].Id;
      EXPECT_EQ(contents.CharFaces[i], id == U'中' ? 1 : 0) << CodePointName(id);
    }
  }
}

// The grid is drawn in one face, and its contents are there whether or not
// a descriptor file is written.
TEST(Faces, TheGridsContentsNameItsOneFace) {
  TempDir dir;
  TBuildEvents quiet;
  // Neither --pack nor --fnt is given, so this builds the grid without a descriptor file, which
  // the check for g.fnt confirms.
  const TBuildResult result = BuildAtlas(
      ParseOptions({"--font-file", kDejaVu, "--charset", "ANSI", "-o", dir / "g"}), quiet);
  ASSERT_EQ(result.Outcome, TBuildOutcome::Built) << result.Message;
  EXPECT_FALSE(fs::exists(dir / "g.fnt"));
  const TAtlasContents& contents = result.Contents;
  ASSERT_EQ(contents.Faces.size(), 1u);
  EXPECT_EQ(contents.Faces[0].Family, "DejaVu Sans");
  const TBMChar* a = CharOf(contents.Descriptor, U'A');
  ASSERT_NE(a, nullptr);
  EXPECT_GT(a->Width, 0u);
  // Comparing with a vector of zeros as long as Chars checks two things at once: that each
  // character has an entry, and that each entry names the single face.
  EXPECT_EQ(contents.CharFaces, std::vector<int>(contents.Descriptor.Chars.size(), 0));
}

}  // namespace
