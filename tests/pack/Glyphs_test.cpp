#include "pack/Glyphs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "pack/EngineGlyphs.h"

namespace {

// Glyph images of the test's own: code c has a (c % 5 + 1) x (c % 3 + 1)
// ink block with a blank border of c % 4 pixels around it; codes divisible
// by 10 are missing; 'X' fails.
class TChosenRasteriser : public TGlyphRasteriser {
 public:
  explicit TChosenRasteriser(std::atomic<int>* workers) { ++*workers; }
  TGlyph Render(char32_t code) override {
    if (code == U'X') throw std::runtime_error("cannot draw X");
    TGlyph g;
    g.Present = code % 10 != 0;
    g.Advance = static_cast<int>(code % 7);
    const int border = static_cast<int>(code % 4);
    // For 'g' (103) the ink is 4 x 2 with a border of 3, so the image is 10 x 8.
    const int inkW = static_cast<int>(code % 5 + 1), inkH = static_cast<int>(code % 3 + 1);
    g.Width = inkW + 2 * border, g.Height = inkH + 2 * border;
    g.XOffset = -1, g.YOffset = 2;
    g.Coverage.assign(static_cast<std::size_t>(g.Width) * g.Height, 0);
    // Ink values run from 1 to 250, never 0, so a pixel of the block cannot be taken for blank.
    for (int y = 0; y < inkH; ++y)
      for (int x = 0; x < inkW; ++x)
        g.Coverage[static_cast<std::size_t>(y + border) * g.Width + x + border] =
            static_cast<std::uint8_t>(1 + (code + x * 3 + y) % 250);
    // A space is present and has an advance, but its 3 x 3 image holds no ink.
    if (code == U' ') std::fill(g.Coverage.begin(), g.Coverage.end(), 0);
    return g;
  }
};

class TChosenSource : public TGlyphSource {
 public:
  TFaceMetrics Metrics() const override { return {10, 8, 9, {}}; }
  std::unique_ptr<TGlyphRasteriser> NewWorker() const override {
    return std::make_unique<TChosenRasteriser>(&workers);
  }
  // Mutable because NewWorker is const and still has to count.
  mutable std::atomic<int> workers{0};
};

TEST(Glyphs, BoxesAreCutToTheInkThenPadded) {
  TChosenSource source;
  TGlyphOptions options;
  // The order is top, right, bottom, left, as the sums below show: 4 + 2 across, 1 + 3 down.
  options.Padding = {1, 2, 3, 4};
  const TGlyphSet set = RasteriseGlyphs(source, TCharacterSet::OfText(" 'g"), options);
  ASSERT_EQ(set.Glyphs.size(), 3u);
  const TGlyph& space = set.Glyphs[0];
  EXPECT_EQ(space.Width, 0);  // a blank glyph takes no room, padding or not
  EXPECT_EQ(space.Height, 0);
  EXPECT_EQ(space.Advance, ' ' % 7);
  for (const TGlyph& g : {set.Glyphs[1], set.Glyphs[2]}) {
    const int border = static_cast<int>(g.Code % 4);
    const int inkW = static_cast<int>(g.Code % 5 + 1), inkH = static_cast<int>(g.Code % 3 + 1);
    // For the apostrophe (39) the 11 x 7 image is cut to its 5 x 1 ink, then padded to 11 x 5; the
    // offsets become -1 + 3 - 4 = -2 and 2 + 3 - 1 = 4.
    EXPECT_EQ(g.Width, inkW + 4 + 2);
    EXPECT_EQ(g.Height, inkH + 1 + 3);
    EXPECT_EQ(g.XOffset, -1 + border - 4);
    EXPECT_EQ(g.YOffset, 2 + border - 1);
    // The ink block's first pixel sits just inside the padding.
    EXPECT_NE(g.Coverage[static_cast<std::size_t>(1) * g.Width + 4], 0);
    EXPECT_EQ(g.Coverage[0], 0);
  }
}

// The ink box is the smallest that holds every inked pixel, however the
// rows' ink is spread: drawn as rows of '.' (blank) and '#' (ink).
TEST(Glyphs, TheInkBoxHoldsEveryInkedPixel) {
  // In the diagonal the left, right, top and bottom edges come from different rows, so no single
  // row gives the box.
  const struct {
    const char* Name;
    std::vector<std::string> Rows;
    int Left, Top, Width, Height;  // 0 x 0: no ink
  } cases[] = {
      {"diagonal", {".....", ".#...", "..#..", "...#.", "....."}, 1, 1, 3, 3},
      {"widest row last", {"......", "..#...", "......", ".####."}, 1, 1, 4, 3},
      {"one pixel in a corner", {"...", "...", "..#"}, 2, 2, 1, 1},
      {"a row's two ends", {"#....#", "......"}, 0, 0, 6, 1},
      {"blank", {"....", "...."}, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    TGlyph g;
    g.Width = static_cast<int>(c.Rows[0].size()), g.Height = static_cast<int>(c.Rows.size());
    g.XOffset = 10, g.YOffset = 20;
    for (const std::string& row : c.Rows) {
      for (char pixel : row) g.Coverage.push_back(pixel == '#' ? 200 : 0);
    }
    TightenToInk(g);
    EXPECT_EQ(g.Width, c.Width) << c.Name;
    EXPECT_EQ(g.Height, c.Height) << c.Name;
    if (c.Width == 0) continue;
    EXPECT_EQ(g.XOffset, 10 + c.Left) << c.Name;
    EXPECT_EQ(g.YOffset, 20 + c.Top) << c.Name;
    // The right size alone could hide a shifted crop; an unchanged count of inked pixels shows
    // that none was cut off.
    int inked = 0;
    for (std::uint8_t v : g.Coverage) inked += v != 0;
    int drawn = 0;
    for (const std::string& row : c.Rows)
      drawn += static_cast<int>(std::count(row.begin(), row.end(), '#'));
    EXPECT_EQ(inked, drawn) << c.Name;
  }
}

TEST(Glyphs, MissingCharactersAreListedAndKeptOnlyWhenAsked) {
  TChosenSource source;
  const TCharacterSet chars = TCharacterSet::OfRanges("98-102,110");
  for (bool keep : {false, true}) {
    TGlyphOptions options;
    options.KeepMissing = keep;
    const TGlyphSet set = RasteriseGlyphs(source, chars, options);
    // 100 and 110 are listed whether or not they are kept; keeping them only raises the glyphs
    // from 4 to 6.
    EXPECT_EQ(set.Missing, (std::vector<char32_t>{100, 110}));
    EXPECT_EQ(set.Glyphs.size(), keep ? 6u : 4u);
  }
}

TEST(Glyphs, TheSameGlyphsWhateverTheNumberOfWorkers) {
  const TCharacterSet chars = TCharacterSet::OfRanges("0x100-0x900");
  TChosenSource one, many;
  TGlyphOptions options;
  options.Padding = {1, 1, 1, 1};
  const TGlyphSet a = RasteriseGlyphs(one, chars, options);
  options.Jobs = 16;
  const TGlyphSet b = RasteriseGlyphs(many, chars, options);
  // Jobs is left at its default in the first run, which asks for one rasteriser.
  EXPECT_EQ(one.workers, 1);
  EXPECT_EQ(many.workers, 16);  // each worker its own rasteriser
  ASSERT_EQ(a.Glyphs.size(), b.Glyphs.size());
  for (std::size_t i = 0; i < a.Glyphs.size(); ++i) {
    const TGlyph &x = a.Glyphs[i], &y = b.Glyphs[i];
    ASSERT_EQ(x.Code, y.Code);
    EXPECT_TRUE(x.Width == y.Width && x.Height == y.Height && x.XOffset == y.XOffset &&
                x.YOffset == y.YOffset && x.Advance == y.Advance && x.Coverage == y.Coverage)
        << CodePointName(x.Code);
  }
  EXPECT_EQ(a.Missing, b.Missing);
}

TEST(Glyphs, AWorkersFailureReachesTheCaller) {
  TChosenSource source;
  TGlyphOptions options;
  options.Jobs = 4;
  // The range includes 'X' (88), whose exception must arrive with its type intact.
  EXPECT_THROW(RasteriseGlyphs(source, TCharacterSet::OfRanges("33-300"), options),
               std::runtime_error);
}

}  // namespace

// A source whose glyphs say their least box before they are drawn: code c
// is c x 2 pixels, and drawing it is counted.
class TSizedRasteriser : public TGlyphRasteriser {
 public:
  explicit TSizedRasteriser(std::atomic<int>* drawn) : drawn_(drawn) {}
  TGlyph Render(char32_t code) override {
    ++*drawn_;
    TGlyph g;
    g.Present = true;
    g.Width = static_cast<int>(code), g.Height = 2;
    g.Coverage.assign(static_cast<std::size_t>(g.Width) * g.Height, 255);
    return g;
  }
  std::optional<TLeastBox> LeastBox(char32_t code) override {
    return TLeastBox{true, static_cast<int>(code), 2};
  }

 private:
  std::atomic<int>* drawn_;
};

class TSizedSource : public TGlyphSource {
 public:
  TFaceMetrics Metrics() const override { return {10, 8, 9, {}}; }
  std::unique_ptr<TGlyphRasteriser> NewWorker() const override {
    return std::make_unique<TSizedRasteriser>(&drawn);
  }
  mutable std::atomic<int> drawn{0};
};

// A glyph that fits its limits exactly is drawn; one a pixel beyond, by
// width, height or area (padding and outline counted), is refused before
// it is drawn, and the first such by code is named.
TEST(Glyphs, AGlyphBeyondItsLimitsIsRefusedBeforeItIsDrawn) {
  struct TLimitCase {
    int maxWidth, maxHeight;
    long long maxPixels;
    std::u32string codes;
    char32_t refused;  // 0: all drawn
  };
  // Padding 1 on each side and an outline of 1: a glyph c x 2 takes
  // (c + 4) x 6.
  for (const TLimitCase& c :
       {TLimitCase{24, 6, 0, U"\x10\x14", 0}, TLimitCase{23, 6, 0, U"\x10\x14\x15", 0x14},
        TLimitCase{40, 5, 0, U"\x10", 0x10}, TLimitCase{0, 0, 144, U"\x10\x14", 0},
        TLimitCase{0, 0, 143, U"\x10\x14", 0x14}}) {
    TSizedSource source;
    TGlyphOptions options;
    options.Padding = {1, 1, 1, 1};
    options.Effects.Outline = 1;
    options.MaxWidth = c.maxWidth, options.MaxHeight = c.maxHeight, options.MaxPixels = c.maxPixels;
    std::string text;
    for (const char32_t code : c.codes) text += static_cast<char>(code);
    const TCharacterSet set = TCharacterSet::OfText(text);
    if (c.refused == 0) {
      EXPECT_EQ(RasteriseGlyphs(source, set, options).Glyphs.size(), c.codes.size());
      continue;
    }
    try {
      RasteriseGlyphs(source, set, options);
      ADD_FAILURE() << "no refusal of " << static_cast<int>(c.refused);
    } catch (const EGlyphTooLarge& e) {
      EXPECT_EQ(e.Code, c.refused);
      EXPECT_EQ(e.Width, static_cast<int>(c.refused) + 4);
      EXPECT_EQ(e.Height, 6);
    }
    const int fitting = static_cast<int>(
        std::count_if(c.codes.begin(), c.codes.end(), [&](char32_t k) { return k < c.refused; }));
    EXPECT_EQ(source.drawn.load(), fitting);
  }
}

// The box a real face's glyph is said to take at the least is never larger
// than the box it is drawn in, hinted, styled, tightened, as coverage or as
// a field: the early refusal never refuses a glyph that would fit.
TEST(Glyphs, TheEnginesLeastBoxIsNeverLargerThanTheGlyphDrawn) {
  struct TFaceCase {
    const char* file;
    int style;
  };
  for (const TFaceCase& face :
       {TFaceCase{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0},
        TFaceCase{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fsBold | fsItalic},
        TFaceCase{"/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf", 0}}) {
    for (const int pixels : {7, 23, 90}) {
      for (const std::optional<TFieldType> field :
           {std::optional<TFieldType>(), std::optional(TFieldType::Sdf),
            std::optional(TFieldType::Msdf)}) {
        TFaceRequest request;
        request.File = face.file;
        request.Font.Height = -pixels;
        request.Font.Style = static_cast<TFontStyles>(face.style);
        request.Field = field;
        request.Range = 6;
        const std::unique_ptr<TGlyphSource> source = NewEngineGlyphSource(request);
        const std::unique_ptr<TGlyphRasteriser> worker = source->NewWorker();
        for (char32_t code = 33; code < 0x180; ++code) {
          const std::optional<TGlyphRasteriser::TLeastBox> least = worker->LeastBox(code);
          TGlyph glyph = worker->Render(code);
          TightenToInk(glyph);
          source->Finish(glyph);
          if (!least) continue;
          EXPECT_EQ(least->Present, glyph.Present);
          EXPECT_LE(least->Width, glyph.Width)
              << face.file << " " << pixels << " px U+" << std::hex << static_cast<int>(code);
          EXPECT_LE(least->Height, glyph.Height)
              << face.file << " " << pixels << " px U+" << std::hex << static_cast<int>(code);
        }
      }
    }
  }
}
