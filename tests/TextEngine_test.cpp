// The FreeType engine against FreeType's own figures for real fonts from
// Debian (fonts-dejavu-core, fonts-liberation), and the atlas rules with them.

#include "platform/TextEngine.h"

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "atlas/AtlasPaint.h"
#include "platform/Bitmap.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"

namespace {

// A face opened straight with FreeType, as a reference.
struct ReferenceFace {
  ReferenceFace(const std::string& file, int pixels) {
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0) << file;
    FT_Set_Pixel_Sizes(face, 0, pixels);
  }
  ~ReferenceFace() {
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  int LineHeight() const {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const double scale = face->size->metrics.y_scale / 65536.0 / 64.0;
    return static_cast<int>(std::ceil(os2->usWinAscent * scale - 1e-9) +
                            std::ceil(os2->usWinDescent * scale - 1e-9));
  }
  // Advance and glyph image of a character, loaded as fontconfig's default
  // (slight hinting, grey-scale) asks.
  int Advance(char32_t c) const {
    FT_Load_Char(face, c, FT_LOAD_TARGET_LIGHT);
    return static_cast<int>((face->glyph->advance.x + 32) >> 6);
  }
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

struct FaceCase {
  const char* family;
  const char* file;
};

// packages.txt installs fonts-liberation and fonts-liberation2; fontconfig
// prefers the higher font version of a family, the 2.x files.
const FaceCase kFaces[] = {
    {"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
    {"Liberation Sans", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"},
};

TFont Font(const char* family, int height, TFontCharset charset = ANSI_CHARSET) {
  TFont font;
  font.SetName(family);
  font.Height = height;
  font.Charset = charset;
  font.Color = clWhite;
  return font;
}

class RealFont : public ::testing::TestWithParam<FaceCase> {};

TEST_P(RealFont, IsMatchedToItsOwnFile) {
  const TFaceMatch match = DefaultTextEngine().Match(Font(GetParam().family, -19));
  EXPECT_EQ(match.File, GetParam().file);
  EXPECT_FALSE(match.Substituted);
  EXPECT_EQ(match.CodePage, 1252);
}

TEST_P(RealFont, LineHeightAndWidthsAgreeWithFreeType) {
  for (int pixels : {11, 19, 32}) {
    SCOPED_TRACE(pixels);
    const auto font = DefaultTextEngine().Realize(Font(GetParam().family, -pixels));
    ReferenceFace reference(GetParam().file, pixels);
    EXPECT_EQ(font->LineHeight(), reference.LineHeight());
    const TCodePageTable& cp1252 = CodePageTable(1252);
    for (int code = 32; code < 256; ++code) {
      if (cp1252[code] == kNoCharacter) continue;
      ASSERT_EQ(font->Advance(code), reference.Advance(cp1252[code])) << "code " << code;
    }
  }
}

TEST_P(RealFont, PositiveHeightIsTheCellHeight) {
  for (int height : {13, 24, 40}) {
    EXPECT_EQ(DefaultTextEngine().Realize(Font(GetParam().family, height))->LineHeight(), height);
  }
}

INSTANTIATE_TEST_SUITE_P(Debian, RealFont, ::testing::ValuesIn(kFaces),
                         [](const ::testing::TestParamInfo<FaceCase>& info) {
                           std::string name = info.param.family;
                           std::erase(name, ' ');
                           return name;
                         });

// Draws one byte white on black and returns the picture.
std::vector<std::uint32_t> Draw(const TFont& font, std::uint8_t code, int size) {
  TBitmap bitmap;
  bitmap.Canvas().Brush.Color = clBlack;
  bitmap.SetSize(size, size);
  bitmap.Canvas().Font = font;
  const char c = static_cast<char>(code);
  bitmap.Canvas().TextOut(4, 4, {&c, 1});
  return {bitmap.Bits(), bitmap.Bits() + size * size};
}

// The same character drawn by FreeType alone, as coverage scaled to grey.
std::vector<std::uint32_t> DrawReference(const char* file, int pixels, char32_t c, int ascent,
                                         int size) {
  ReferenceFace reference(file, pixels);
  FT_Load_Char(reference.face, c, FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER);
  const FT_GlyphSlot slot = reference.face->glyph;
  std::vector<std::uint32_t> picture(size * size, 0xFF000000);
  for (unsigned y = 0; y < slot->bitmap.rows; ++y) {
    for (unsigned x = 0; x < slot->bitmap.width; ++x) {
      const int px = 4 + slot->bitmap_left + static_cast<int>(x);
      const int py = 4 + ascent - slot->bitmap_top + static_cast<int>(y);
      const std::uint32_t a = slot->bitmap.buffer[y * slot->bitmap.pitch + x];
      if (px >= 0 && py >= 0 && px < size && py < size && a != 0) {
        picture[py * size + px] = 0xFF000000 | a << 16 | a << 8 | a;
      }
    }
  }
  return picture;
}

TEST(CodePages, BytesShowTheCharactersOfTheFontsCodePage) {
  struct {
    TFontCharset charset;
    std::uint8_t code;
    char32_t character;
  } cases[] = {
      {ANSI_CHARSET, 0x80, U'\u20AC'},     // euro sign
      {RUSSIAN_CHARSET, 0xC0, U'\u0410'},  // Cyrillic capital A
      {RUSSIAN_CHARSET, 0xE6, U'\u0436'},  // Cyrillic small zhe
      {GREEK_CHARSET, 0xD3, U'\u03A3'},    // Greek capital sigma
      {EASTEUROPE_CHARSET, 0xA3, U'\u0141'},
  };
  const FaceCase& dejavu = kFaces[0];
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    const TFont font = Font(dejavu.family, -19, c.charset);
    const auto realized = DefaultTextEngine().Realize(font);
    ReferenceFace reference(dejavu.file, 19);
    EXPECT_TRUE(realized->HasGlyph(c.code));
    EXPECT_EQ(realized->Advance(c.code), reference.Advance(c.character));
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(reference.face, FT_SFNT_OS2));
    const int ascent = static_cast<int>(
        std::ceil(os2->usWinAscent * reference.face->size->metrics.y_scale / 65536.0 / 64.0));
    EXPECT_EQ(Draw(font, c.code, 40), DrawReference(dejavu.file, 19, c.character, ascent, 40));
  }
}

TEST(CodePages, BytesWithoutACharacterShowTheDefaultGlyph) {
  const auto font = DefaultTextEngine().Realize(Font("DejaVu Sans", -19));
  EXPECT_FALSE(font->HasGlyph(0x81));  // unassigned in 1252
  EXPECT_FALSE(font->HasGlyph(0x01));  // a control code
  EXPECT_TRUE(font->HasGlyph('A'));
  EXPECT_GT(font->Advance(0x81), 0);
  EXPECT_EQ(font->Advance(0x81), font->Advance(0x01));
}

TEST(TextEngine, CachesRealisedFonts) {
  TFreeTypeEngine& engine = DefaultTextEngine();
  const TFont font = Font("Liberation Sans", -23);
  const auto first = engine.Realize(font);
  const int count = engine.Rasterisations();
  TFont recolored = font;
  recolored.Color = clRed;
  EXPECT_EQ(engine.Realize(recolored), first);
  EXPECT_EQ(engine.Rasterisations(), count);
  engine.Realize(Font("Liberation Sans", -24));
  EXPECT_EQ(engine.Rasterisations(), count + 1);
}

TEST(TextEngine, RedrawWithTheSameFontDoesNotRasteriseAgain) {
  TBitmap bitmap;
  bitmap.SetSize(512, 256);
  static TCharSizeArr table{};
  const TFont font = Font("DejaVu Sans", -17);
  PaintCharTable(bitmap, font, clBlack, table, false);
  const int count = DefaultTextEngine().Rasterisations();
  bitmap.SetSize(1024, 256);
  PaintCharTable(bitmap, font, clNavy, table, true);
  EXPECT_EQ(DefaultTextEngine().Rasterisations(), count);
}

// Each style changes the glyphs, whether the face is one of a family with
// real bold and italic faces (fonts-liberation2) or the only face of its
// family (fonts-noto-mono), whose bold and italic the font configuration
// asks to be synthesised. Each case first checks where its
// styles come from, so that a machine with other fonts cannot hide a fault.
struct StyleCase {
  const char* family;
  const char* regularFile;
  bool realStyles;  // bold and italic are faces of their own
};

void PrintTo(const StyleCase& c, std::ostream* os) {
  *os << c.family;
}

class StylesChangeTheGlyphs : public ::testing::TestWithParam<StyleCase> {};

TEST_P(StylesChangeTheGlyphs, EveryStyle) {
  const TFont plain = Font(GetParam().family, -19);
  ASSERT_EQ(DefaultTextEngine().Match(plain).File, GetParam().regularFile);
  const auto picture = Draw(plain, 'H', 40);
  for (TFontStyles style : {fsBold, fsItalic, fsUnderline, fsStrikeOut}) {
    TFont styled = plain;
    styled.Style = style;
    if (style == fsBold || style == fsItalic) {
      EXPECT_EQ(DefaultTextEngine().Match(styled).File != GetParam().regularFile,
                GetParam().realStyles)
          << "style " << style << " from " << DefaultTextEngine().Match(styled).File;
    }
    EXPECT_NE(Draw(styled, 'H', 40), picture) << "style " << style;
  }
  // Underline runs along the whole advance of a blank glyph too.
  TFont underlined = plain;
  underlined.Style = fsUnderline;
  const auto realized = DefaultTextEngine().Realize(underlined);
  const TRect ink = realized->InkBounds(' ');
  EXPECT_EQ(ink.Left, 0);
  EXPECT_EQ(ink.Right, realized->Advance(' '));
  EXPECT_GT(ink.Bottom, ink.Top);
  EXPECT_LE(ink.Bottom, realized->LineHeight());
}

INSTANTIATE_TEST_SUITE_P(
    Debian, StylesChangeTheGlyphs,
    ::testing::Values(
        StyleCase{"Liberation Sans",
                  "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", true},
        StyleCase{"Noto Mono", "/usr/share/fonts/truetype/noto/NotoMono-Regular.ttf", false}),
    [](const ::testing::TestParamInfo<StyleCase>& info) {
      return info.param.realStyles ? "RealFaces" : "Synthesised";
    });

// Faces drawn as asked: a face found by name whose style the configuration
// asks to synthesise is drawn as the same face from its file with that style;
// a pixel font in a legacy 8-bit encoding shows the characters of the code
// page as the same design in Unicode does; a bitmap face in italic leans.
struct FaceSide {
  const char* family;  // by name, or
  const char* file;    // from a file
  TFontStyles style;
  TFontCharset charset;
  int height;
};

struct DrawnAsAskedCase {
  const char* name;
  FaceSide drawn, reference;
  bool same;          // the same pixels, or other pixels
  const char* codes;  // the bytes drawn; where `reference` has a glyph, `drawn` has one too
};

void PrintTo(const DrawnAsAskedCase& c, std::ostream* os) {
  *os << c.name;
}

const char* const kDroid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
const char* const kNotoMono = "/usr/share/fonts/truetype/noto/NotoMono-Regular.ttf";
const char* const kMisc = "/usr/share/fonts/X11/misc/";

std::shared_ptr<const TRealizedFont> Realise(const FaceSide& side) {
  TFont font = Font(side.family ? side.family : "", side.height, side.charset);
  font.Style = side.style;
  return side.file ? DefaultTextEngine().RealizeFile(side.file, 0, font)
                   : DefaultTextEngine().Realize(font);
}

// Each byte drawn white on black in a cell of its own.
std::vector<std::uint32_t> Pictures(const TRealizedFont& font, const char* codes) {
  std::vector<std::uint32_t> pixels;
  for (const char* c = codes; *c != '\0'; ++c) {
    TBitmap bitmap;
    bitmap.Canvas().Brush.Color = clBlack;
    bitmap.SetSize(64, 64);
    font.DrawGlyph(bitmap, 8, 8, static_cast<std::uint8_t>(*c), 0xFFFFFFFF);
    pixels.insert(pixels.end(), bitmap.Bits(), bitmap.Bits() + 64 * 64);
  }
  return pixels;
}

class DrawnAsAsked : public ::testing::TestWithParam<DrawnAsAskedCase> {};

TEST_P(DrawnAsAsked, Pixels) {
  const DrawnAsAskedCase& c = GetParam();
  const auto drawn = Realise(c.drawn);
  const auto reference = Realise(c.reference);
  for (const char* code = c.codes; *code != '\0'; ++code) {
    const auto byte = static_cast<std::uint8_t>(*code);
    if (reference->HasGlyph(byte)) {
      EXPECT_TRUE(drawn->HasGlyph(byte)) << "byte " << int(byte);
    }
    // The same pixels or a slant: the same advance.
    if (c.same || c.drawn.style == fsItalic) {
      EXPECT_EQ(drawn->Advance(byte), reference->Advance(byte)) << "byte " << int(byte);
    }
  }
  EXPECT_EQ(Pictures(*drawn, c.codes) == Pictures(*reference, c.codes), c.same);
}

const std::string kLatin2 = std::string(kMisc) + "8x13-ISO8859-2.pcf.gz";
const std::string kKoi8 = std::string(kMisc) + "8x13-KOI8-R.pcf.gz";
const std::string kUnicode8x13 = std::string(kMisc) + "8x13.pcf.gz";
const std::string kPixel24 = std::string(kMisc) + "12x24.pcf.gz";

INSTANTIATE_TEST_SUITE_P(
    Debian, DrawnAsAsked,
    ::testing::Values(DrawnAsAskedCase{"SynthesisedBoldByName",
                                       {"Droid Sans Fallback", nullptr, fsBold, ANSI_CHARSET, -24},
                                       {nullptr, kDroid, fsBold, ANSI_CHARSET, -24},
                                       true,
                                       "Hg"},
                      DrawnAsAskedCase{
                          "SynthesisedItalicByName",
                          {"Droid Sans Fallback", nullptr, fsItalic, ANSI_CHARSET, -24},
                          {nullptr, kDroid, fsItalic, ANSI_CHARSET, -24},
                          true,
                          "Hg"},
                      DrawnAsAskedCase{"SynthesisedBoldItalicLettersByName",
                                       {"Noto Mono", nullptr, fsBold | fsItalic, ANSI_CHARSET, -24},
                                       {nullptr, kNotoMono, fsBold | fsItalic, ANSI_CHARSET, -24},
                                       true,
                                       "Hg\xE9"},
                      DrawnAsAskedCase{"SynthesisedBoldIsBold",
                                       {"Droid Sans Fallback", nullptr, fsBold, ANSI_CHARSET, -24},
                                       {"Droid Sans Fallback", nullptr, 0, ANSI_CHARSET, -24},
                                       false,
                                       "H"},
                      DrawnAsAskedCase{"Latin2PixelFont",
                                       {nullptr, kLatin2.c_str(), 0, EASTEUROPE_CHARSET, -13},
                                       {nullptr, kUnicode8x13.c_str(), 0, EASTEUROPE_CHARSET, -13},
                                       true,
                                       "Az\xA3\x9C\xE8"},  // L with stroke, s acute, c caron
                      DrawnAsAskedCase{"Koi8PixelFont",
                                       {nullptr, kKoi8.c_str(), 0, RUSSIAN_CHARSET, -13},
                                       {nullptr, kUnicode8x13.c_str(), 0, RUSSIAN_CHARSET, -13},
                                       true,
                                       "A\xC0\xE6\xB8"},  // Cyrillic A, zhe, yo
                      DrawnAsAskedCase{"ItalicPixelFont",
                                       {nullptr, kPixel24.c_str(), fsItalic, ANSI_CHARSET, -24},
                                       {nullptr, kPixel24.c_str(), 0, ANSI_CHARSET, -24},
                                       false,
                                       "Hl"}),
    [](const ::testing::TestParamInfo<DrawnAsAskedCase>& info) { return info.param.name; });

// A slanted strike: each row moves right by about one pixel every two to
// three rows above the one below it, rows above the baseline to the right.
TEST(TextEngine, ItalicPixelFontLeansRight) {
  TFont font = Font("", -24);
  const auto upright = DefaultTextEngine().RealizeFile(kPixel24, 0, font);
  font.Style = fsItalic;
  const auto italic = DefaultTextEngine().RealizeFile(kPixel24, 0, font);
  // The left edge of the ink of 'H' on a row of its stems.
  auto leftEdge = [](const TRealizedFont& f, int row) {
    TBitmap bitmap;
    bitmap.Canvas().Brush.Color = clBlack;
    bitmap.SetSize(64, 64);
    f.DrawGlyph(bitmap, 16, 0, 'H', 0xFFFFFFFF);
    for (int x = 0; x < 64; ++x) {
      if (bitmap.ScanLine(row)[x] != 0xFF000000) return x;
    }
    return -1;
  };
  // Two rows of the stems, nine apart, the lower one just above the bottom
  // serifs.
  int lowest = 0;
  for (int row = 0; row < 64; ++row) {
    if (leftEdge(*upright, row) >= 0) lowest = row;
  }
  const int bottom = lowest - 1, top = bottom - 9;
  ASSERT_EQ(leftEdge(*upright, top), leftEdge(*upright, bottom));
  const int lean = leftEdge(*italic, top) - leftEdge(*italic, bottom);
  EXPECT_GE(lean, 9 / 3);
  EXPECT_LE(lean, 9 / 2);
  EXPECT_EQ(leftEdge(*italic, bottom), leftEdge(*upright, bottom));  // next to the baseline
}

// A face of its own for a worker thread draws as the engine does: the same
// line, the same glyph for each byte, the same advance and ink box; four
// workers at once, each with its own face.
struct OwnedFaceCase {
  const char* name;
  FaceSide side;
};

void PrintTo(const OwnedFaceCase& c, std::ostream* os) {
  *os << c.name;
}

class OwnedFaceDrawsAsTheEngine : public ::testing::TestWithParam<OwnedFaceCase> {};

TEST_P(OwnedFaceDrawsAsTheEngine, EveryByte) {
  const FaceSide& side = GetParam().side;
  TFont font = Font(side.family ? side.family : "", side.height, side.charset);
  font.Style = side.style;
  const auto realized = Realise(side);
  const TCodePageTable& table = CodePageTable(CodePageOfCharset(side.charset));
  std::vector<std::string> faults(4);
  std::vector<std::thread> workers;
  for (std::string& fault : faults) {
    workers.emplace_back([&] {
      const auto face = side.file ? DefaultTextEngine().OpenFace(side.file, 0, font)
                                  : DefaultTextEngine().OpenFace(font);
      const TLineMetrics line = face->SetHeight(font.Height);
      if (line.Ascent != realized->Ascent() || line.LineHeight != realized->LineHeight()) {
        fault = "line";
        return;
      }
      std::vector<std::uint8_t> coverage;
      for (int code = 32; code < 256; ++code) {
        if (table[code] == kNoCharacter) continue;
        const unsigned index = face->GlyphIndex(table[code]);
        TGlyphGeometry g;
        if ((index != 0) != realized->HasGlyph(code) || !face->RenderGlyph(index, g, coverage)) {
          fault = "glyph of byte " + std::to_string(code);
          return;
        }
        const TRect ink = realized->InkBounds(code);
        const TRect box =
            g.Width > 0 && g.Rows > 0
                ? TRect{g.Left, line.Ascent - g.Top, g.Left + g.Width, line.Ascent - g.Top + g.Rows}
                : TRect{};
        if (g.Advance != realized->Advance(code) || box.Left != ink.Left || box.Top != ink.Top ||
            box.Right != ink.Right || box.Bottom != ink.Bottom) {
          fault = "advance or ink of byte " + std::to_string(code);
          return;
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (const std::string& fault : faults) EXPECT_EQ(fault, "");
}

INSTANTIATE_TEST_SUITE_P(
    Debian, OwnedFaceDrawsAsTheEngine,
    ::testing::Values(
        OwnedFaceCase{"RealFace", {"DejaVu Sans", nullptr, fsBold, RUSSIAN_CHARSET, -19}},
        OwnedFaceCase{"SynthesisedBoldItalicByName",
                      {"Droid Sans Fallback", nullptr, fsBold | fsItalic, ANSI_CHARSET, 30}},
        OwnedFaceCase{"Latin2PixelFont", {nullptr, kLatin2.c_str(), 0, EASTEUROPE_CHARSET, -13}},
        OwnedFaceCase{"ItalicPixelFont", {nullptr, kPixel24.c_str(), fsItalic, ANSI_CHARSET, -24}}),
    [](const ::testing::TestParamInfo<OwnedFaceCase>& info) { return info.param.name; });

// A regular face asked for bold or italic is made bold or slanted by the
// engine itself: wider strokes, and ink leaning to the right at the top.
TEST(TextEngine, BoldAndItalicAreSynthesisedWhenTheFaceLacksThem) {
  const std::string regular = kFaces[0].file;
  TFont font = Font("DejaVu Sans", -40);
  const auto plain = DefaultTextEngine().RealizeFile(regular, 0, font);
  font.Style = fsBold;
  const auto bold = DefaultTextEngine().RealizeFile(regular, 0, font);
  font.Style = fsItalic;
  const auto italic = DefaultTextEngine().RealizeFile(regular, 0, font);

  auto inkWidth = [](const TRealizedFont& f, std::uint8_t c) {
    const TRect r = f.InkBounds(c);
    return r.Right - r.Left;
  };
  EXPECT_GT(inkWidth(*bold, 'l'), inkWidth(*plain, 'l') + 1);
  EXPECT_GE(bold->Advance('l'), plain->Advance('l'));
  EXPECT_GT(inkWidth(*italic, 'l'), inkWidth(*plain, 'l') + 3);  // the stem leans
  EXPECT_EQ(italic->Advance('l'), plain->Advance('l'));
}

TEST(TextEngine, UnknownFaceIsSubstituted) {
  const TFaceMatch match = DefaultTextEngine().Match(Font("MS Sans Serif", -19));
  EXPECT_TRUE(match.Substituted);
  EXPECT_FALSE(match.File.empty());
  EXPECT_GT(DefaultTextEngine().Realize(Font("MS Sans Serif", -19))->LineHeight(), 0);
}

TEST(TextEngine, UnreadableFontFileIsAnError) {
  EXPECT_THROW(DefaultTextEngine().RealizeFile("/dev/null", 0, Font("x", -12)), Exception);
}

// With a real font: background outside the cells (but where a glyph's ink
// overhangs its cell), only blends of background and ink inside them, and
// frames exactly on the frame rectangles.
TEST(RealFontAtlas, PixelsFollowTheCells) {
  for (bool frames : {false, true}) {
    SCOPED_TRACE(frames);
    TBitmap bitmap;
    bitmap.SetSize(333, 301);
    static TCharSizeArr table{};
    const TFont font = Font("DejaVu Sans", -19);
    const std::uint32_t back = 0xFF000080, ink = 0xFFFFFFFF;
    PaintCharTable(bitmap, font, 0x00800000, table, frames);
    const auto realized = DefaultTextEngine().Realize(font);

    // An overhang is ink outside its own cell; a frame may invert it.
    enum Kind : std::uint8_t { kOutside, kCell, kFrame, kOverhang, kFramedOverhang };
    std::vector<Kind> kind(333 * 301, kOutside);
    auto mark = [&](long x, long y, Kind k) {
      if (x < 0 || y < 0 || x >= 333 || y >= 301) return;
      Kind& at = kind[y * 333 + x];
      if (k != kFrame) {
        at = k;
      } else if (at == kOutside || at == kOverhang) {
        at = at == kOutside ? kFrame : kFramedOverhang;
      }
    };
    for (int n = 1; n < 256; ++n) {
      const TCharSize& e = table[n];
      const TRect box = realized->InkBounds(n);
      for (long y = e.Y + box.Top; y < long(e.Y) + box.Bottom; ++y)
        for (long x = e.X + box.Left; x < long(e.X) + box.Right; ++x) mark(x, y, kOverhang);
    }
    for (int n = 1; n < 256; ++n) {
      const TCharSize& e = table[n];
      for (long y = e.Y; y < e.Y + e.H - 1; ++y)
        for (long x = e.X; x < e.X + e.W; ++x) mark(x, y, kCell);
    }
    if (frames) {
      for (int n = 1; n < 256; ++n) {
        const TCharSize& e = table[n];
        const long l = long(e.X) - 1, t = long(e.Y) - 1, r = e.X + e.W, b = e.Y + e.H;
        for (long y = t; y <= b; ++y)
          for (long x = l; x <= r; ++x)
            if ((x == l || x == r || y == t || y == b) && (x + y) % 2 == 0) mark(x, y, kFrame);
      }
    }
    auto between = [](std::uint32_t p, std::uint32_t a, std::uint32_t b) {
      for (int shift : {0, 8, 16}) {
        const std::uint32_t c = (p >> shift) & 0xFF,
                            lo = std::min((a >> shift) & 0xFF, (b >> shift) & 0xFF),
                            hi = std::max((a >> shift) & 0xFF, (b >> shift) & 0xFF);
        if (c < lo || c > hi) return false;
      }
      return true;
    };
    int inked = 0;
    for (int y = 0; y < 301; ++y) {
      for (int x = 0; x < 333; ++x) {
        const std::uint32_t p = bitmap.ScanLine(y)[x];
        switch (kind[y * 333 + x]) {
          case kOutside:
            ASSERT_EQ(p, back) << x << "," << y;
            break;
          case kFrame:
            ASSERT_EQ(p, back ^ 0x00FFFFFF) << x << "," << y;
            break;
          case kCell:
          case kOverhang:
            ASSERT_TRUE(between(p, back, ink)) << x << "," << y;
            inked += p == ink;
            break;
          case kFramedOverhang:
            ASSERT_TRUE(between(p, back, ink) || between(p ^ 0x00FFFFFF, back, ink));
            break;
        }
      }
    }
    EXPECT_GT(inked, 1000);  // the glyphs are really there
  }
}

}  // namespace
