/*
 * Checks how a character set becomes glyph images, with a source that computes each image from the
 * character's code, so the expected boxes follow from arithmetic and no font is needed.
 * RasteriseGlyphs gets its rasterisers from the source's NewWorker, which also counts them, and
 * returns the drawn glyphs beside the list of missing codes. The tests compare cropping, padding,
 * job counts and a worker's exception against that arithmetic; TightenToInk is also called
 * directly on small drawn images.
 */
#include "pack/Glyphs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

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
