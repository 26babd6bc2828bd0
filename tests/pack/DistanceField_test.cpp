#include "FreeTypeField.h"

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

namespace {

struct TFieldCase {
  const char* Name;
  const char* File;
  int Pixels;
  int Spread;
  const char* Chars;
  double MaxError;  // pixels; FreeType measures to a bitmap strike from its pixels, less closely
};
void PrintTo(const TFieldCase& c, std::ostream* out) {
  *out << c.Name;
}

// A glyph's ink as cells that are in or out: the glyph rendered in one bit a
// pixel, `Scale` cells to the field's pixel. Rows top-down; cell (0, 0) has
// its top-left corner Left cells right of the pen and Top cells above the
// baseline.
struct TInk {
  int Scale = 1, Left = 0, Top = 0, Width = 0, Height = 0;
  std::vector<bool> In;
  bool At(int x, int y) const {
    return x >= 0 && y >= 0 && x < Width && y < Height && In[y * Width + x];
  }
};

TInk InkOf(FT_Face face, unsigned index, int scale) {
  TInk ink;
  ink.Scale = scale;
  EXPECT_EQ(FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_TARGET_MONO), 0);
  if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    EXPECT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO), 0);
  }
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  ink.Left = face->glyph->bitmap_left, ink.Top = face->glyph->bitmap_top;
  ink.Width = static_cast<int>(bitmap.width), ink.Height = static_cast<int>(bitmap.rows);
  for (int y = 0; y < ink.Height; ++y) {
    for (int x = 0; x < ink.Width; ++x) {
      const unsigned char* row = bitmap.buffer + y * bitmap.pitch;
      ink.In.push_back(bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x / 8] >> (7 - x % 8)) & 1
                                                               : row[x] >= 128);
    }
  }
  return ink;
}

// The edges between in and out cells, as segments (cells, y down).
struct TSegment {
  int X0, Y0, X1, Y1;
};
std::vector<TSegment> EdgesOf(const TInk& ink) {
  std::vector<TSegment> edges;
  for (int y = -1; y <= ink.Height; ++y) {
    for (int x = -1; x <= ink.Width; ++x) {
      if (ink.At(x, y) != ink.At(x + 1, y)) edges.push_back({x + 1, y, x + 1, y + 1});
      if (ink.At(x, y) != ink.At(x, y + 1)) edges.push_back({x, y + 1, x + 1, y + 1});
    }
  }
  return edges;
}

// The signed distance, in field pixels, from a point (cells, y down) to the
// nearest edge between in and out cells, positive inside, by brute force.
double BruteDistance(const TInk& ink, const std::vector<TSegment>& edges, double x, double y) {
  double best = 1e18;
  for (const TSegment& e : edges) {
    // Axis-aligned unit segments: the nearest point is the clamped point.
    const double nx = std::clamp(x, double(e.X0), double(e.X1));
    const double ny = std::clamp(y, double(e.Y0), double(e.Y1));
    best = std::min(best, (x - nx) * (x - nx) + (y - ny) * (y - ny));
  }
  const bool inside = ink.At(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
  return (inside ? std::sqrt(best) : -std::sqrt(best)) / ink.Scale;
}

class DistanceFieldOf : public testing::TestWithParam<TFieldCase> {};

TEST_P(DistanceFieldOf, MatchesTheDistanceToTheInkAtPixelCentres) {
  const TFieldCase& c = GetParam();
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(library, c.File, 0, &face), 0) << c.File;
  const bool scalable = FT_IS_SCALABLE(face);
  const int scale = scalable ? 8 : 1;  // a bitmap strike is its own ink
  SetDistanceFieldSpread(library, c.Spread);

  for (const char* ch = c.Chars; *ch != 0; ++ch) {
    SCOPED_TRACE(std::string("glyph ") + *ch);
    const unsigned index = FT_Get_Char_Index(face, static_cast<unsigned char>(*ch));
    ASSERT_NE(index, 0u);
    if (scalable) FT_Set_Pixel_Sizes(face, 0, c.Pixels);
    const TDistanceField field = RenderDistanceField(face, index, FT_LOAD_NO_HINTING);
    const TInk plain = InkOf(face, index, 1);
    // The box is the ink's, grown by the spread on every side.
    EXPECT_NEAR(field.Left, plain.Left - c.Spread, 1);
    EXPECT_NEAR(field.Top, plain.Top + c.Spread, 1);
    EXPECT_NEAR(field.Width, plain.Width + 2 * c.Spread, 2);
    EXPECT_NEAR(field.Height, plain.Height + 2 * c.Spread, 2);
    ASSERT_EQ(field.Values.size(), static_cast<std::size_t>(field.Width) * field.Height);

    if (scalable) FT_Set_Pixel_Sizes(face, 0, c.Pixels * scale);
    const TInk ink = InkOf(face, index, scale);
    const std::vector<TSegment> edges = EdgesOf(ink);
    double worst = 0;
    int compared = 0;
    for (int y = 0; y < field.Height; ++y) {
      for (int x = 0; x < field.Width; ++x) {
        const double fieldDistance = (field.Values[y * field.Width + x] - 128.0) / 128.0 * c.Spread;
        const double cx = (field.Left + x + 0.5) * scale - ink.Left;
        const double cy = ink.Top - (field.Top - y - 0.5) * scale;
        const double brute = BruteDistance(ink, edges, cx, cy);
        if (std::abs(brute) > c.Spread - 1) continue;  // the field is clamped out there
        worst = std::max(worst, std::abs(fieldDistance - brute));
        ++compared;
      }
    }
    EXPECT_GT(compared, 4 * c.Pixels);
    EXPECT_LE(worst, c.MaxError);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

INSTANTIATE_TEST_SUITE_P(
    Glyphs, DistanceFieldOf,
    testing::Values(TFieldCase{"NotoSans48", "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
                               48, 8, "gA@&O", 0.25},
                    TFieldCase{"DejaVuSerif24", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                               24, 4, "Qj%", 0.25},
                    TFieldCase{"PixelStrike", "/usr/share/fonts/X11/misc/9x15.pcf.gz", 15, 3, "Ag#",
                               1.0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(DistanceField, ABlankGlyphIsEmptyAndASpreadOutOfRangeIsRefused) {
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face), 0);
  FT_Set_Pixel_Sizes(face, 0, 20);
  SetDistanceFieldSpread(library, kMaxSpread);
  const TDistanceField space = RenderDistanceField(face, FT_Get_Char_Index(face, ' '), 0);
  EXPECT_EQ(space.Width, 0);
  EXPECT_TRUE(space.Values.empty());
  for (int spread : {kMinSpread - 1, kMaxSpread + 1}) {
    EXPECT_THROW(SetDistanceFieldSpread(library, spread), EInvalidGraphic) << spread;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

}  // namespace
