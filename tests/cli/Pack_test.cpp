// glyphloom-cli --pack run as a build runs it: the descriptors read back by
// the tests' own readers of every form, text laid out from them and the pages
// compared pixel for pixel with the rasteriser, the options' refusals.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "CliHarness.h"
#include "DescriptorReaders.h"
#include "cli/CliOptions.h"
#include "pack/Preview.h"
#include "platform/Bitmap.h"
#include "platform/CodePage.h"
#include "platform/TextEngine.h"
#include "settings/Options.h"
#include "text/CharacterSet.h"

namespace {

using namespace cli_test;
using namespace descriptor_test;

// Both the program, through --font-file, and the test's own rasteriser open these files, so the
// faces must be installed at exactly these paths.
constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kSerifItalic[] = "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf";
constexpr char kDroid[] = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// The order matters: the first form is the reference the others are compared with, and its run
// supplies the pages. The results are collected in this order too, so kForms[i] names the form of
// the i-th descriptor.
const TFntForm kForms[] = {TFntForm::Text, TFntForm::Xml, TFntForm::Binary, TFntForm::Json};

// The word that --fnt takes for the form. Json is what remains after the other three, so a new
// form needs a branch here or it would be asked for as json.
std::string FormName(TFntForm form) {
  return form == TFntForm::Text     ? "text"
         : form == TFntForm::Xml    ? "xml"
         : form == TFntForm::Binary ? "binary"
                                    : "json";
}

// Picks the reader that belongs to the form. The binary descriptor is read as raw bytes, the other
// three as text, and Json takes the default branch.
TBMFont ReadDescriptor(TFntForm form, const std::string& path) {
  switch (form) {
    case TFntForm::Text:
      return ReadTextForm(cli_test::ReadText(path));
    case TFntForm::Xml:
      return ReadXmlForm(cli_test::ReadText(path));
    case TFntForm::Binary:
      return ReadBinaryForm(ReadBytes(path));
    default:
      return ReadJsonForm(cli_test::ReadText(path));
  }
}

// One font, size and text to pack. The same values drive the program's command line and the
// rasteriser that draws the picture to compare with, so both sides always work from one
// description.
struct TSample {
  const char* Name;
  const char* File;
  int Pixels;
  bool Italic;                     // drawn slanted by the rasteriser: the face is upright
  // DEFAULT_CHARSET marks a text without such a code page and sends DrawByRasteriser to its
  // FreeType loop.
  TFontCharset Charset;            // a code page that holds every character of Text
  const char* Text;                // UTF-8; "\n" starts a line
  std::vector<std::string> Extra;  // more options
};

// The sample drawn straight by the rasteriser at the pen positions the
// descriptor gives: the row engine where a code page holds the text, else a
// FreeType loop of the test's own with the engine's load flags, its baseline
// `base` below each line's top.
void DrawByRasteriser(TBitmap& target, int x0, int y0, const TSample& s, int base,
                      const std::vector<TPenPosition>& layout, std::uint32_t pixel) {
  if (s.Charset != DEFAULT_CHARSET) {
    TFont font;
    // Negative, by the Windows convention, in which this gives the em height and not the height of
    // the whole cell. The FreeType branch below sets the same em.
    font.Height = -s.Pixels;
    font.Charset = s.Charset;
    if (s.Italic) font.Style = fsItalic;
    const auto realized = DefaultTextEngine().RealizeFile(s.File, 0, font);
    // DrawGlyph gets the line's top and no baseline, so the pictures can agree only if the
    // engine's ascent is the descriptor's base. A mismatch would shift every glyph up or down.
    EXPECT_EQ(realized->Ascent(), base);
    const TCodePageTable& table = CodePageTable(CodePageOfCharset(s.Charset));
    for (const TPenPosition& at : layout) {
      // Turns the code point back into its byte by searching the table, with entry 0 left out. In
      // code page 1252, for instance, U+0192 is found at 131. A character that is not there gives
      // the index of the table's end, which the next line rejects.
      const auto byte = std::find(table.begin() + 1, table.end(), at.Code) - table.begin();
      // An ASSERT_ macro returns from the function it stands in, which must therefore be void. It
      // ends this helper but not the calling test, which still goes on to compare the pictures.
      ASSERT_LT(byte, 256) << CodePointName(at.Code) << " is not in the sample's code page";
      realized->DrawGlyph(target, x0 + at.X, y0 + at.Y, static_cast<std::uint8_t>(byte), pixel);
    }
    return;
  }
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(library, s.File, 0, &face), 0);
  // The size is in 64ths of a point, and at 72 dpi a point is a pixel: 32 pixels become 32 * 64 =
  // 2048, an em of 32 pixels.
  FT_Set_Char_Size(face, 0, s.Pixels * 64, 72, 72);
  for (const TPenPosition& at : layout) {
    ASSERT_EQ(FT_Load_Char(face, at.Code, FT_LOAD_TARGET_LIGHT), 0);
    // Light mode renders 8-bit coverage, one byte a pixel, which is blended with the ink below.
    ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_LIGHT), 0);
    const FT_Bitmap& b = face->glyph->bitmap;
    // bitmap_left counts to the right from the pen and bitmap_top upwards from the baseline, hence
    // the minus. With a base of 30 and a bitmap_top of 24 the glyph's first row lies 6 rows below
    // the line's top.
    CompositeCoverage(target, x0 + at.X + face->glyph->bitmap_left,
                      y0 + at.Y + base - face->glyph->bitmap_top, static_cast<int>(b.width),
                      static_cast<int>(b.rows), b.buffer, b.pitch, pixel);
  }
  // The face goes before the library: FT_Done_FreeType also discards the faces still open, after
  // which this handle would be invalid.
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

// How many pixels of two pictures of one size differ, and where the first do.
std::string Differences(const TBitmap& a, const TBitmap& b) {
  // The loops run over the size of `a`, so `b` must be at least as large. Equal pictures give an
  // empty string, which lets the caller compare with "" and get the details printed on a failure.
  std::string text;
  int count = 0;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.ScanLine(y)[x] == b.ScanLine(y)[x]) continue;
      // Every difference is counted, but just the first five, row by row from the top, are named,
      // to keep the message short.
      if (++count <= 5) text += "(" + std::to_string(x) + ", " + std::to_string(y) + ") ";
    }
  }
  return count == 0 ? "" : std::to_string(count) + " pixels differ, first at " + text;
}

// The rectangles are half open, so neighbours that touch do not overlap: one at X 0 with width 10
// and one at X 10 give 10 < 10, which is false. Characters on different pages never overlap.
bool Overlap(const TBMChar& a, const TBMChar& b) {
  return a.Page == b.Page && a.X < b.X + b.Width && b.X < a.X + a.Width && a.Y < b.Y + b.Height &&
         b.Y < a.Y + a.Height;
}

class PackSample : public testing::TestWithParam<TSample> {};

// Runs the program once for each form and holds the later descriptors to the first, field by
// field. Then it checks the first one's rectangles against the pages, and finally draws the text
// twice, once from descriptor and pages and once by the rasteriser, at the same pen positions.
TEST_P(PackSample, EveryFormReadsBackAlikeAndLaysTextOutAsTheRasteriserDrawsIt) {
  const TSample& s = GetParam();
  const TCharacterSet chars = TCharacterSet::OfFileText(s.Text);
  // Looks for the value given to --format among the extra options. Alpha pages are grey images,
  // and ReadPage has to be told so.
  const bool grey = std::find(s.Extra.begin(), s.Extra.end(), "alpha") != s.Extra.end();
  std::vector<TBMFont> read;
  std::vector<TPage> pages;
  for (TFntForm form : kForms) {
    // A new folder for each form: three of the four write t.fnt, and a run without --force refuses
    // to replace an existing descriptor.
    TempDir dir;
    std::vector<std::string> args{
        "--pack", "--font-file",  s.File, "--pixels", std::to_string(s.Pixels), "--chars", s.Text,
        "--fnt",  FormName(form), "-o",   "t"};
    if (s.Italic) args.push_back("--italic");
    args.insert(args.end(), s.Extra.begin(), s.Extra.end());
    const RunResult run = RunCli(dir, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    read.push_back(ReadDescriptor(form, dir / (form == TFntForm::Json ? "t.json" : "t.fnt")));
    // The pages are read once, from the first form's run, and while its folder is still in scope.
    // The other forms are held to the same page names below.
    if (pages.empty()) {
      for (const std::string& name : read.back().Pages) {
        pages.push_back(ReadPage(ReadBytes(dir / name), grey));
      }
    }
  }
  const TBMFont& f = read.front();
  for (std::size_t i = 1; i < read.size(); ++i) {
    SCOPED_TRACE(FormName(kForms[i]));
    const TBMFont& g = read[i];
    EXPECT_EQ(g.Face, f.Face);
    EXPECT_EQ(g.Size, f.Size);
    EXPECT_EQ(g.Padding, f.Padding);
    EXPECT_EQ(std::tie(g.LineHeight, g.Base, g.ScaleW, g.ScaleH, g.SpacingH, g.SpacingV),
              std::tie(f.LineHeight, f.Base, f.ScaleW, f.ScaleH, f.SpacingH, f.SpacingV));
    EXPECT_EQ(std::tie(g.AlphaChnl, g.RedChnl, g.GreenChnl, g.BlueChnl),
              std::tie(f.AlphaChnl, f.RedChnl, f.GreenChnl, f.BlueChnl));
    EXPECT_EQ(g.Pages, f.Pages);
    // Must stop the test on a mismatch, because the loop below indexes both lists with one
    // counter. Comparing by position also demands the same order of characters in every form.
    ASSERT_EQ(g.Chars.size(), f.Chars.size());
    for (std::size_t k = 0; k < f.Chars.size(); ++k) {
      const TBMChar &a = f.Chars[k], &b = g.Chars[k];
      EXPECT_EQ(std::tie(a.Id, a.X, a.Y, a.Width, a.Height, a.XOffset, a.YOffset, a.XAdvance,
                         a.Page, a.Chnl),
                std::tie(b.Id, b.X, b.Y, b.Width, b.Height, b.XOffset, b.YOffset, b.XAdvance,
                         b.Page, b.Chnl))
          << CodePointName(a.Id);
    }
  }

  // Every character once, inside its page, apart from the others.
  ASSERT_EQ(pages.size(), f.Pages.size());
  // Comparing the whole list of ids with the set finds a character that is missing, added,
  // repeated or out of order in one check.
  std::vector<char32_t> ids;
  for (const TBMChar& c : f.Chars) ids.push_back(c.Id);
  EXPECT_EQ(ids, chars.Characters());
  for (std::size_t k = 0; k < f.Chars.size(); ++k) {
    const TBMChar& c = f.Chars[k];
    // A character of width 0 has no rectangle on a page, so there is nothing to place or to
    // overlap.
    if (c.Width == 0) continue;
    // at() throws for a page number beyond the list, so a bad number fails the test instead of
    // reading past the end.
    const TPage& page = pages.at(static_cast<std::size_t>(c.Page));
    // The descriptor gives one size for all pages, so each page used must have exactly that size.
    EXPECT_EQ(page.Width, f.ScaleW);
    EXPECT_EQ(page.Height, f.ScaleH);
    EXPECT_LE(c.X + c.Width, static_cast<std::uint32_t>(page.Width));
    EXPECT_LE(c.Y + c.Height, static_cast<std::uint32_t>(page.Height));
    // Looking back at the earlier characters alone compares each pair once.
    for (std::size_t j = 0; j < k; ++j) EXPECT_FALSE(Overlap(c, f.Chars[j]));
  }

  // The text laid out from the descriptor and pages alone, against the
  // rasteriser at the same pen positions: the same pixels, none cut off.
  const std::u32string text = DecodeUtf8(s.Text);
  const std::vector<TPenPosition> layout = LayOutText(f, text);
  // Each line break adds a line to the first, so a text with one "\n" makes two.
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), U'\n')) + 1;
  int width = 0;
  for (const TPenPosition& at : layout) {
    // Has to stop the test here, since the next line reads the advance through this pointer. It is
    // null for a character the descriptor does not have.
    ASSERT_NE(at.Char, nullptr) << CodePointName(at.Code);
    width = std::max(width, at.X + at.Char->XAdvance);
  }
  // Ink may reach left of the first pen position, past the last advance or below the last line. A
  // border of one em on each side, 64 pixels for the 64-pixel sample, keeps such overhang inside
  // the picture, where it is compared.
  const int margin = s.Pixels;
  TBitmap fromDescriptor, fromRasteriser;
  // Both pictures are prepared by the same steps, so a difference can come from the drawing alone.
  // The count of inked pixels below takes opaque black as the background.
  for (TBitmap* b : {&fromDescriptor, &fromRasteriser}) {
    b->Canvas().Brush.Color = clBlack;
    b->SetSize(width + 2 * margin, lines * f.LineHeight + 2 * margin);
  }
  // The colour channels all differ, so a mix-up of two of them in one of the drawings would show.
  const std::uint32_t ink = 0xFFFFCC00;
  DrawLaidOutText(fromDescriptor, margin, margin, pages, layout, ink);
  DrawByRasteriser(fromRasteriser, margin, margin, s, f.Base, layout, ink);
  EXPECT_EQ(Differences(fromDescriptor, fromRasteriser), "");
  // Two blank pictures would also be equal, so the comparison proves something only if ink was
  // drawn.
  int inked = 0;
  for (int y = 0; y < fromDescriptor.Height(); ++y) {
    for (int x = 0; x < fromDescriptor.Width(); ++x) {
      inked += fromDescriptor.ScanLine(y)[x] != 0xFF000000u;
    }
  }
  EXPECT_GT(inked, 0);
}

// Each sample takes a path of its own. SyntheticItalic has the engine slant an upright face,
// Accents adds uneven padding, and Cyrillic uses another code page and grey pages. Cjk goes
// through the FreeType loop, and its 64x64 pages have room for about four ideographs of 32 pixels
// while the text has five different ones. The names become parts of test names, so they must be
// unique and may hold no spaces or hyphens.
INSTANTIATE_TEST_SUITE_P(
    Strings, PackSample,
    testing::Values(
        // J's hook and ƒ's tail reach left of the pen and below the line.
        TSample{
            "DejaVuJHookAndFTail", kDejaVu, 64, false, ANSI_CHARSET, "J\xC6\x92g\nJ\xC6\x92", {}},
        TSample{"SerifItalicFAndJ", kSerifItalic, 32, false, ANSI_CHARSET, "fjf jfj\nfff", {}},
        TSample{"SyntheticItalic", kDejaVu, 32, true, ANSI_CHARSET, "fjJ\xC6\x92", {}},
        TSample{"Accents",
                kDejaVu,
                24,
                false,
                ANSI_CHARSET,
                "\xC3\x83\xC3\x91\xC3\x92\xC3\x93\xC3\x94\xC3\x95 gypq",
                {"--padding", "1,2,3,4"}},
        TSample{
            "Cyrillic",
            kDejaVu,
            24,
            false,
            RUSSIAN_CHARSET,
            "\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5\n\xD0\xB5\xD1\x89\xD1\x91",
            {"--spacing", "3,0", "--format", "alpha"}},
        TSample{"Cjk",
                kDroid,
                32,
                false,
                DEFAULT_CHARSET,
                "\xE6\xB1\x89\xE5\xAD\x97\xE6\xB5\x8B\xE8\xAF\x95\n\xE6\xBC\xA2\xE5\xAD\x97",
                {"--max-size", "64x64"}}),
    [](const testing::TestParamInfo<TSample>& info) { return info.param.Name; });

// A command line the program must turn down and a part of the message it must give. Some of these
// parts stop in mid-sentence, before words or figures that the test leaves open.
struct TRefusal {
  std::vector<std::string> Args;
  std::string Says;
};

class PackRefuses : public testing::TestWithParam<TRefusal> {};

TEST_P(PackRefuses, WithOneLineThatSaysWhyAndWritesNothing) {
  // The temporary folder lives until the end of this statement, so it exists for the whole run and
  // the check after it.
  ExpectRefused(TempDir(), GetParam().Args, 2, GetParam().Says);
}

// The offsets in the messages count bytes from 0. In "a\xED\xA0\x80" the three bytes after the 'a'
// decode to 0xD000 + (0x20 << 6) + 0 = U+D800, a surrogate at offset 1, and in "ok\xFF" the bad
// byte stands at offset 2. The 60000 letters of the long preview are all in the atlas, so it is
// the size of the image that is refused and not a character.
INSTANTIATE_TEST_SUITE_P(
    Options, PackRefuses,
    testing::Values(
        TRefusal{{"--chars", "x"}, "--chars belongs to the packed atlas; give --pack too"},
        TRefusal{{"--preview", "x"}, "--preview belongs to the packed atlas"},
        TRefusal{{"--pack", "--png"}, "--png adds a PNG beside the grid's BMP"},
        TRefusal{{"--pack", "--frames"}, "--frames draws a dotted frame"},
        TRefusal{{"--pack", "--fnt-ids", "bytes"}, "--pack always gives Unicode ids"},
        TRefusal{{"--pack", "--underline"}, "--underline draws a line"},
        TRefusal{{"--pack", "--ranges", "0xD000-0xE000"}, "surrogates U+D800-U+DFFF"},
        TRefusal{{"--pack", "--ranges", "32-0x110000"}, "0x110000 is beyond U+10FFFF"},
        TRefusal{{"--pack", "--chars", "a\xED\xA0\x80"}, "U+D800 at offset 1 is a surrogate"},
        TRefusal{{"--pack", "--chars", ""}, "the character set is empty"},
        TRefusal{{"--pack", "--chars-file", "none.txt"}, "--chars-file: cannot read none.txt"},
        TRefusal{{"--pack", "--chars-file", "/"}, "--chars-file: / is a folder"},
        TRefusal{{"--pack", "--chars-file", ""},
                 "--chars-file needs the path of a UTF-8 text file"},
        TRefusal{{"--pack", "--chars-file", "/dev/zero"},
                 "--chars-file: /dev/zero is not a plain file (a device or a pipe)"},
        TRefusal{{"--pack", "--pot", "--width", "256"}, "--pot chooses the page size"},
        TRefusal{{"--pack", "--preview", "ok\xFF"}, "--preview: the byte 0xFF at offset 2"},
        TRefusal{{"--pack", "--font-file", kDejaVu, "--chars", "W", "--preview",
                  std::string(60000, 'W')},
                 "--preview: the text makes an image of"},
        TRefusal{{"--pack", "--padding", "1,2"}, "--padding: '1,2' is not a padding"},
        TRefusal{{"--pack", "--spacing", "-1"}, "--spacing: '-1' is not a spacing"},
        TRefusal{{"--pack", "--max-size", "4096"}, "--max-size: '4096' is not a page size"},
        TRefusal{{"--pack", "--width", "0"}, "--width 0: a page side is 1 to 65535"},
        TRefusal{{"--pack", "--format", "rgb"}, "--format: unknown form 'rgb'"},
        TRefusal{{"--pack", "--png-type", "grey"}, "--png-type: unknown type 'grey'"},
        TRefusal{{"--pack", "--png-type", "rgba", "--format", "alpha"},
                 "--format alpha pages are grey"},
        TRefusal{{"--pack", "--jobs", "0"}, "--jobs: '0' is not a number of threads"},
        TRefusal{{"--pack", "--font-file", kDejaVu, "--pixels", "200", "--chars", "AW",
                  "--max-size", "100x100"},
                 "the glyph of U+0041 'A' is"}));

// The files of one run, by name.
std::map<std::string, std::vector<std::uint8_t>> Files(const TempDir& dir) {
  // Comparing two such maps compares the names and the contents of all files at once.
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const std::string& name : dir.Entries()) files[name] = ReadBytes(dir / name);
  return files;
}

// Packs the same 2048 characters with one thread and with sixteen. Neither the placing of the
// glyphs nor the bytes of any file may depend on which thread finishes first.
TEST(Pack, TheSameBytesWhateverTheNumberOfJobs) {
  std::vector<std::map<std::string, std::vector<std::uint8_t>>> runs;
  for (const char* jobs : {"1", "16"}) {
    TempDir dir;
    const RunResult run =
        RunCli(dir, {"--pack", "--font-file", kDroid, "--pixels", "20", "--ranges", "0x4E00-0x55FF",
                     "--max-size", "256x256", "--padding", "1", "--fnt", "binary", "--jobs", jobs,
                     "-o", "cjk"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    runs.push_back(Files(dir));
  }
  EXPECT_GT(runs[0].size(), 11u);  // more than ten pages: their names have two digits
  EXPECT_TRUE(runs[0].contains("cjk_00.png"));
  // EXPECT_TRUE and not EXPECT_EQ, so that a failure does not print whole binary files.
  EXPECT_TRUE(runs[0] == runs[1]);
  const TBMFont f = ReadBinaryForm(runs[0].at("cjk.fnt"));
  // The pages and the one descriptor account for every file in the folder, so nothing else was
  // left there.
  EXPECT_EQ(f.Pages.size() + 1, runs[0].size());
  // 0x55FF - 0x4E00 + 1 = 0x800. Characters without a glyph are left out by default, so the full
  // count also shows that the face has them all.
  EXPECT_EQ(f.Chars.size(), 0x800u);
}

// RGBA pages are palette images unless true colour is asked for, and the
// two decode to the same pixels.
TEST(Pack, PalettePagesDecodeToTheTrueColorOnes) {
  std::map<std::string, std::vector<std::uint8_t>> pages;
  for (const char* type : {"indexed", "rgba"}) {
    TempDir dir;
    const RunResult run = RunCli(dir, {"--pack", "--font-file", kDejaVu, "--pixels", "20",
                                       "--color", "33AA77", "--png-type", type, "-o", "a"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    pages[type] = ReadBytes(dir / "a_0.png");
  }
  // The 9 bytes are the width and height, 4 each, and the bit depth, which puts the colour type at
  // offset 25. There 3 stands for a palette image and 6 for true colour with alpha.
  const std::uint8_t colorType = 8 + 8 + 9;  // signature, IHDR's length and type, then 9 bytes
  EXPECT_EQ(pages["indexed"][colorType], 3);
  EXPECT_EQ(pages["rgba"][colorType], 6);
  EXPECT_LT(pages["indexed"].size(), pages["rgba"].size());
  // Decodes either kind to plain RGBA. The order of calls matters: the version is set before the
  // header is read, the format after it, because reading the header fills that field in, and
  // PNG_IMAGE_SIZE needs both the format and the dimensions. The checks are EXPECT_ because
  // ASSERT_ cannot stand in a function that returns a value.
  auto rgba = [](const std::vector<std::uint8_t>& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    return pixels;
  };
  const std::vector<std::uint8_t> indexed = rgba(pages["indexed"]);
  EXPECT_EQ(indexed, rgba(pages["rgba"]));
  ASSERT_GE(indexed.size(), 4u);
  // The first pixel has the red, green and blue of --color 33AA77. Its alpha is not checked here,
  // as that depends on the glyph coverage.
  EXPECT_EQ(indexed[0], 0x33);
  EXPECT_EQ(indexed[1], 0xAA);
  EXPECT_EQ(indexed[2], 0x77);
}

TEST(Pack, MissingCharactersAreReportedLeftOutOrKept) {
  // DejaVu Sans has no CJK glyphs; U+4E00-U+4E02 are missing, 'A' is not.
  const std::vector<std::string> base{"--pack",   "--font-file",      kDejaVu, "--pixels", "16",
                                      "--ranges", "65,0x4E00-0x4E02", "-o",    "m"};
  // Three treatments of the same set of four characters. Left to itself the program drops the
  // three missing ones and keeps 'A', --keep-missing gives all 1 + 3 = 4, and --strict fails with
  // exit code 5.
  struct {
    std::vector<std::string> More;
    int Exit;
    std::size_t Chars;  // in the descriptor; 0: none written
  } cases[] = {{{"--report"}, 0, 1}, {{"--keep-missing"}, 0, 4}, {{"--strict"}, 5, 0}};
  for (const auto& c : cases) {
    TempDir dir;
    std::vector<std::string> args = base;
    args.insert(args.end(), c.More.begin(), c.More.end());
    const RunResult run = RunCli(dir, args);
    EXPECT_EQ(run.exitCode, c.Exit) << run.err;
    if (c.More[0] == "--report") {
      EXPECT_EQ(ReportValue(run.out, "characters without a glyph in the face"), "U+4E00-U+4E02");
      EXPECT_EQ(ReportValue(run.out, "face"), "DejaVu Sans Book");
    }
    // The strict run must name the missing characters in its error and leave the folder empty, so
    // there is no descriptor to read afterwards.
    if (c.Chars == 0) {
      EXPECT_THAT(run.err, testing::HasSubstr("U+4E00-U+4E02"));
      EXPECT_TRUE(dir.Entries().empty());
      continue;
    }
    EXPECT_EQ(ReadTextForm(cli_test::ReadText(dir / "m.fnt")).Chars.size(), c.Chars);
  }
}

TEST(Pack, BlankCharactersWithGlyphsAreNotMissing) {
  // DejaVu Sans has glyphs without ink for the spaces, the grapheme joiner,
  // the braille blank and the variation selectors: blank by right.
  TempDir dir;
  // With --strict, a blank wrongly counted as missing would end the run with an exit code other
  // than 0, and --report would list it by its code.
  const RunResult run = RunCli(
      dir, {"--pack", "--font-file", kDejaVu, "--pixels", "16", "--ranges",
            "65,0x2000-0x200A,0x34F,0x2800,0xFE00-0xFE0F", "--strict", "--report", "-o", "b"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReportValue(run.out, "characters without a glyph in the face"), "none");
}

TEST(Pack, AnExistingDescriptorIsKeptWithoutForce) {
  TempDir dir;
  const std::vector<std::string> args{"--pack", "--font-file", kDejaVu, "--chars",
                                      "ab",     "-o",          "e.fnt"};
  ASSERT_EQ(RunCli(dir, args).exitCode, 0);
  // The file gets contents the program would not write, so the checks can tell a kept file from
  // one written again with the same bytes.
  WriteText(dir / "e.fnt", "mine");
  EXPECT_EQ(RunCli(dir, args).exitCode, 4);
  EXPECT_EQ(cli_test::ReadText(dir / "e.fnt"), "mine");
  std::vector<std::string> forced = args;
  forced.push_back("--force");
  EXPECT_EQ(RunCli(dir, forced).exitCode, 0);
  // Reading two characters back shows that --force really put a new descriptor in place of "mine".
  EXPECT_EQ(ReadTextForm(cli_test::ReadText(dir / "e.fnt")).Chars.size(), 2u);
}

TEST(Pack, TheReportNamesPreviewCharactersTheAtlasLeavesOut) {
  // 'x' is not in the set and U+4E00 has no glyph in DejaVu Sans.
  TempDir dir;
  const RunResult run =
      RunCli(dir, {"--pack", "--font-file", kDejaVu, "--pixels", "16", "--chars", "Hi\xE4\xB8\x80",
                   "--preview", "Hix\n\xE4\xB8\x80x", "--report", "-o", "p"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // U+4E00 was asked for in --chars but dropped for want of a glyph, so it counts as absent just
  // like 'x'. 'x' occurs twice and is listed once, and the line break is not listed.
  EXPECT_EQ(ReportValue(run.out, "preview characters not in the atlas"), "U+0078 U+4E00");
}

TEST(Pack, PreviewShowsTheTextOnTheBackground) {
  TempDir dir;
  const RunResult run =
      RunCli(dir, {"--pack", "--font-file", kDejaVu, "--pixels", "20", "--chars", "Hi", "--preview",
                   "Hi\nHi", "--background", "0000FF", "-o", "p"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const std::vector<std::uint8_t> bytes = ReadBytes(dir / "p_preview.png");
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
  // Three bytes a pixel without alpha, which is why the loop below steps by 3.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  const TBMFont f = ReadTextForm(cli_test::ReadText(dir / "p.fnt"));
  EXPECT_GE(static_cast<int>(image.height), 2 * f.LineHeight);  // two lines
  std::size_t background = 0, white = 0;
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    background += pixels[i] == 0 && pixels[i + 1] == 0 && pixels[i + 2] == 255;
    white += pixels[i] == 255 && pixels[i + 1] == 255 && pixels[i + 2] == 255;
  }
  // There are size / 3 pixels, so size / 6 is half of them: more than half of the picture must be
  // pure background.
  EXPECT_GT(background, pixels.size() / 6);
  // No --color is given, and the glyphs are expected in white. Blended pixels at their edges fall
  // into neither count.
  EXPECT_GT(white, 20u);
}

// A command of several lines as one: continuations joined, spaces collapsed.
std::string OneCommand(const std::string& text) {
  // Lets a command be found however a document wraps or indents it. "a \", a line break and "
  // -b" become "a -b": the backslash and the break are dropped, then the indent adds nothing
  // because a space already ends the result. Leading and trailing spaces go as well.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    const char c = text[i] == '\n' ? ' ' : text[i];
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The commands of --help's packed examples.
std::vector<std::string> HelpExamples() {
  const std::string help = HelpText();
  std::vector<std::string> commands;
  // If the heading is gone from the help, find gives npos and substr throws, so the test fails
  // instead of passing with no examples.
  std::istringstream in(help.substr(help.find("Examples of --pack:")));
  std::string command;
  for (std::string line; std::getline(in, line);) {
    // A command begins at a line indented by four spaces that names the program and goes on as
    // long as lines end in a backslash. Lines outside a command are skipped.
    const bool starts = line.starts_with("    glyphloom-cli ");
    if (!starts && command.empty()) continue;
    // getline removes the line break, and OneCommand needs it after the backslash to recognise a
    // continuation.
    command += line + "\n";
    if (!line.ends_with("\\")) {
      commands.push_back(OneCommand(command));
      command.clear();
    }
  }
  return commands;
}

TEST(Pack, TheExamplesOfHelpAndTheReadmeRunAsTheySay) {
  const std::vector<std::string> commands = HelpExamples();
  ASSERT_EQ(commands.size(), 2u);
  // The README shows the first, the packed atlas's page of the reference both.
  const std::string readme = OneCommand(cli_test::ReadText(GLYPHLOOM_SOURCE "/README.md"));
  const std::string reference =
      OneCommand(cli_test::ReadText(GLYPHLOOM_SOURCE "/docs/packed-atlas.md"));
  // Both commands run in this one folder, since their descriptors are read after the loop.
  TempDir dir;
  const std::string bin = fs::path(GLYPHLOOM_CLI).parent_path().string();
  for (const std::string& command : commands) {
    EXPECT_THAT(reference, testing::HasSubstr(command))
        << "docs/packed-atlas.md shows another command";
    // The loop variable refers to the element itself, so comparing addresses tells whether this is
    // the first command.
    if (&command == &commands.front()) {
      EXPECT_THAT(readme, testing::HasSubstr(command)) << "the README shows another command";
    }
    // The examples call the program by its bare name, so the folder of the program under test
    // comes first in PATH, ahead of any installed copy.
    const RunResult run =
        RunProgram(dir, "/bin/sh", {"-c", command}, {"PATH=" + bin + ":/usr/bin:/bin"});
    ASSERT_EQ(run.exitCode, 0) << command << "\n" << run.err;
  }

  const TBMFont ui = ReadJsonForm(cli_test::ReadText(dir / "ui.json"));
  EXPECT_EQ(ui.Pages, std::vector<std::string>{"ui_0.png"});
  // A text in Cyrillic, Greek and accented Latin: each of its characters must be in the atlas of
  // the first example.
  for (const TPenPosition& at : LayOutText(
           ui, DecodeUtf8("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
                          "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xC3\x85ngstr\xC3\xB6m"))) {
    EXPECT_NE(at.Char, nullptr) << CodePointName(at.Code);
  }
  const TBMFont cjk = ReadTextForm(cli_test::ReadText(dir / "cjk.fnt"));
  EXPECT_EQ(cjk.Chars.size(), 3000u);
  EXPECT_GE(cjk.Pages.size(), 2u);
  EXPECT_LE(cjk.ScaleW, 1024);
  EXPECT_LE(cjk.ScaleH, 1024);
  for (const std::string& page : cjk.Pages) EXPECT_TRUE(fs::exists(dir / page)) << page;
}

TEST(Pack, TheGridsJsonDescriptorSaysWhatItsTextOneSays) {
  TempDir dir;
  for (const char* form : {"text", "json"}) {
    // Each form gets an output name of its own, so the two runs share the folder without one
    // meeting the other's files.
    const RunResult run = RunCli(dir, {"--font-file", kDejaVu, "--pixels", "14", "--png", "--fnt",
                                       form, "-o", std::string("g-") + form});
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  const TBMFont text = ReadTextForm(cli_test::ReadText(dir / "g-text.fnt"));
  const TBMFont json = ReadJsonForm(cli_test::ReadText(dir / "g-json.json"));
  // The page takes its name from -o, so the two descriptors name different images, and this list
  // is checked by itself instead of against the text form's.
  EXPECT_EQ(json.Pages, std::vector<std::string>{"g-json.png"});
  EXPECT_EQ(std::tie(json.Size, json.LineHeight, json.Base, json.ScaleW, json.ScaleH),
            std::tie(text.Size, text.LineHeight, text.Base, text.ScaleW, text.ScaleH));
  ASSERT_EQ(json.Chars.size(), text.Chars.size());
  for (std::size_t i = 0; i < json.Chars.size(); ++i) {
    const TBMChar &a = json.Chars[i], &b = text.Chars[i];
    // Compares the id, the rectangle and the advance. Offsets, page and channel are not part of
    // this comparison.
    EXPECT_EQ(std::tie(a.Id, a.X, a.Y, a.Width, a.Height, a.XAdvance),
              std::tie(b.Id, b.X, b.Y, b.Width, b.Height, b.XAdvance));
  }
}

}  // namespace
