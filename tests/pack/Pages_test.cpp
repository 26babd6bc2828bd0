// Packing and page sizes: properties over random box sets and options.
#include "pack/Pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace {

struct TCase {
  unsigned Seed;
  TPageOptions Options;
  int Count, MaxSide;  // boxes and their largest side
};

// A blank box draws no numbers, and the braces fix the order of the two draws, width before
// height. Indexes 3, 10, 17 and so on are blank; a Count of 0 gives an empty set, and a Count of 1
// a single box that is not blank.
std::vector<TBoxSize> RandomBoxes(const TCase& c) {
  std::mt19937 random(c.Seed);
  std::uniform_int_distribution<int> side(1, c.MaxSide);
  std::vector<TBoxSize> boxes(static_cast<std::size_t>(c.Count));
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    // Every seventh box is blank, as a space is.
    boxes[i] = i % 7 == 3 ? TBoxSize{} : TBoxSize{side(random), side(random)};
  }
  return boxes;
}

// Clearing the lowest set bit must leave nothing: 64 & 63 is 0, while 96 & 95 is 64. The test for
// v > 0 keeps out 0, which the mask alone would let through.
bool PowerOfTwo(int v) {
  return v > 0 && (v & (v - 1)) == 0;
}

class PagesHold : public testing::TestWithParam<TCase> {};

TEST_P(PagesHold, EveryBoxOnceInsideApartAndTheSameEachTime) {
  const TCase& c = GetParam();
  const std::vector<TBoxSize> boxes = RandomBoxes(c);
  const TPageOptions& o = c.Options;
  const TPageLayout layout = LayOutPages(boxes, o);
  ASSERT_EQ(layout.Places.size(), boxes.size());
  ASSERT_GE(layout.Pages, 1);

  // A side given in the options is exact; a side of 0 is free and only bounded by its maximum.
  if (o.Width > 0) {
    EXPECT_EQ(layout.Width, o.Width);
  }
  if (o.Height > 0) {
    EXPECT_EQ(layout.Height, o.Height);
  }
  EXPECT_LE(layout.Width, o.Width > 0 ? o.Width : o.MaxWidth);
  EXPECT_LE(layout.Height, o.Height > 0 ? o.Height : o.MaxHeight);
  if (o.PowerOfTwo && o.Width == 0 && o.Height == 0) {
    EXPECT_TRUE(PowerOfTwo(layout.Width) && PowerOfTwo(layout.Height));
    // A page is square or twice as wide as high: 128 x 64 passes, 64 x 128 does not.
    EXPECT_TRUE(layout.Width == layout.Height || layout.Width == 2 * layout.Height)
        << layout.Width << " x " << layout.Height;
  }

  int right = 0, bottom = 0;
  std::vector<int> perPage(static_cast<std::size_t>(layout.Pages));
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const TBoxSize& b = boxes[i];
    const TBoxPlace& p = layout.Places[i];
    // A blank box has an entry in Places, but nothing is asked of its page or position.
    if (b.Width == 0) continue;
    ASSERT_GE(p.Page, 0);
    ASSERT_LT(p.Page, layout.Pages);
    ++perPage[static_cast<std::size_t>(p.Page)];
    EXPECT_GE(p.X, 0);
    EXPECT_GE(p.Y, 0);
    // No spacing is asked for at the edge: a box may end exactly at the page's width.
    EXPECT_LE(p.X + b.Width, layout.Width) << "box " << i;
    EXPECT_LE(p.Y + b.Height, layout.Height) << "box " << i;
    if (p.Page == 0)
      right = std::max(right, p.X + b.Width), bottom = std::max(bottom, p.Y + b.Height);
    // Each pair is looked at once, and being apart on one axis is enough. With a spacing of 1, a
    // box 10 wide at x 0 leaves x 11 as the nearest start beside it.
    for (std::size_t k = 0; k < i; ++k) {
      const TBoxSize& a = boxes[k];
      const TBoxPlace& q = layout.Places[k];
      if (a.Width == 0 || q.Page != p.Page) continue;
      // Apart by the spacing: one box ends, with its spacing, before the other starts.
      const bool apart = q.X + a.Width + o.Spacing.H <= p.X || p.X + b.Width + o.Spacing.H <= q.X ||
                         q.Y + a.Height + o.Spacing.V <= p.Y || p.Y + b.Height + o.Spacing.V <= q.Y;
      ASSERT_TRUE(apart) << "boxes " << k << " and " << i;
    }
  }
  const bool inked = std::any_of(boxes.begin(), boxes.end(), [](auto& b) { return b.Width > 0; });
  // With one inked box or more, every page must hold one; with none, every count stays 0.
  for (int n : perPage) EXPECT_EQ(n > 0, inked) << "an empty page";
  if (inked && layout.Pages == 1 && !o.PowerOfTwo && o.Width == 0 && o.Height == 0) {
    // The smallest page: the boxes reach its right and bottom edges.
    EXPECT_EQ(right, layout.Width);
    EXPECT_EQ(bottom, layout.Height);
  }

  const TPageLayout again = LayOutPages(boxes, o);
  ASSERT_EQ(again.Places.size(), layout.Places.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(again.Places[i].Page, layout.Places[i].Page);
    EXPECT_EQ(again.Places[i].X, layout.Places[i].X);
    EXPECT_EQ(again.Places[i].Y, layout.Places[i].Y);
  }
}

TPageOptions Auto(int spacingH = 1, int spacingV = 1) {
  TPageOptions o;
  o.Spacing = {spacingH, spacingV};
  return o;
}
TPageOptions Fixed(int w, int h, int spacing = 1) {
  TPageOptions o = Auto(spacing, spacing);
  o.Width = w, o.Height = h;
  return o;
}
TPageOptions WidthOnly(int w, int maxH) {
  TPageOptions o = Auto();
  o.Width = w, o.MaxHeight = maxH;
  return o;
}
TPageOptions Pot(int maxW, int maxH, int spacing = 1) {
  TPageOptions o = Auto(spacing, spacing);
  o.PowerOfTwo = true;
  o.MaxWidth = maxW, o.MaxHeight = maxH;
  return o;
}
TPageOptions Max(int maxW, int maxH, int h, int v) {
  TPageOptions o = Auto(h, v);
  o.MaxWidth = maxW, o.MaxHeight = maxH;
  return o;
}

// Sets of no box and of one box stand beside the large ones. Sets 5 and 9 draw sides up to the
// page's own width, 37 and 61, without spacing, so a box may fill a page from edge to edge.
INSTANTIATE_TEST_SUITE_P(
    RandomSets, PagesHold,
    testing::Values(TCase{1, Auto(), 200, 30}, TCase{2, Auto(0, 0), 300, 12},
                    TCase{3, Auto(4, 2), 150, 40}, TCase{4, Fixed(128, 96), 300, 20},
                    TCase{5, Fixed(37, 53, 0), 120, 37}, TCase{6, Pot(4096, 4096), 250, 25},
                    TCase{7, Pot(64, 64, 2), 200, 20}, TCase{8, Max(100, 70, 3, 1), 400, 30},
                    TCase{9, Max(61, 61, 0, 0), 500, 61}, TCase{10, Auto(), 1, 5},
                    TCase{11, Auto(), 0, 5}, TCase{12, Pot(4096, 4096), 1, 1},
                    TCase{13, WidthOnly(100, 4096), 200, 30},
                    TCase{14, WidthOnly(64, 80), 300, 20}));

// A set of many pages is balanced: the pages shrink until the set only just
// fits on as many, so their area stays close to the boxes' own, whatever the
// number of threads that search for the size.
TEST(Pages, ManyPagesAreAsSmallAsHoldTheSetOnAsMany) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> w(24, 32), h(28, 34);
  // Boxes average 28 x 31, so 20000 of them cover about 17.4 million pixels, more than the 16.8
  // million of one 4096 x 4096 page: even the largest size needs a second page.
  std::vector<TBoxSize> boxes(20000);
  double area = 0;
  for (TBoxSize& b : boxes) {
    b = {w(random), h(random)};
    area += static_cast<double>(b.Width) * b.Height;
  }
  struct {
    TPageOptions Options;
    double MaxRatio;
  } cases[] = {{Max(4096, 4096, 1, 1), 1.15},
               {Max(1024, 1024, 1, 1), 1.15},
               {Max(1024, 1024, 0, 0), 1.10},
               {WidthOnly(1000, 1000), 1.15},
               {Pot(1024, 1024), 2.0}};
  for (auto& c : cases) {
    c.Options.Jobs = 1;
    const TPageLayout one = LayOutPages(boxes, c.Options);
    TPageOptions full = c.Options;
    full.Jobs = 8;
    const TPageLayout eight = LayOutPages(boxes, full);
    ASSERT_GT(one.Pages, 1);
    const double pages = static_cast<double>(one.Width) * one.Height * one.Pages;
    EXPECT_LE(pages / area, c.MaxRatio)
        << one.Pages << " pages of " << one.Width << " x " << one.Height;
    if (c.Options.PowerOfTwo) {
      EXPECT_TRUE(PowerOfTwo(one.Width) && PowerOfTwo(one.Height));
    }
    // Not one page more than pages of the largest size take.
    const int limitW = c.Options.Width > 0 ? c.Options.Width : c.Options.MaxWidth;
    // Allows 12 per cent of waste, rounded up, and one page more. For 1000 x 1000 pages that is
    // about 17.4 x 1.12 = 19.5, so 20, and 21 with the extra one.
    EXPECT_LE(one.Pages,
              static_cast<int>(std::ceil(area * 1.12 / (limitW * c.Options.MaxHeight))) + 1);
    EXPECT_EQ(eight.Width, one.Width);
    EXPECT_EQ(eight.Height, one.Height);
    EXPECT_EQ(eight.Pages, one.Pages);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      ASSERT_TRUE(eight.Places[i].Page == one.Places[i].Page &&
                  eight.Places[i].X == one.Places[i].X && eight.Places[i].Y == one.Places[i].Y)
          << "box " << i;
    }
  }
}

// The error carries the index of the first box that does not fit: for 64 x 64 both later boxes are
// too large, and 1 is named.
TEST(Pages, ABoxLargerThanAPageIsNamed) {
  const std::vector<TBoxSize> boxes{{10, 10}, {20, 65}, {70, 5}};
  struct {
    TPageOptions Options;
    // Boxes are not turned: 20 x 65 would fit 80 x 60 on its side but is refused. It is refused
    // for powers of two up to 100 as well, since the largest such side is 64.
    std::size_t Index;
  } cases[] = {{Max(64, 64, 1, 1), 1}, {Fixed(80, 60), 1}, {Fixed(60, 80), 2}, {Pot(100, 100), 1}};
  for (const auto& c : cases) {
    try {
      LayOutPages(boxes, c.Options);
      ADD_FAILURE() << "no refusal";
    } catch (const EBoxTooLarge& e) {
      EXPECT_EQ(e.Index, c.Index);
    }
  }
}

TEST(Pages, DrawsEachGlyphAtItsPlace) {
  TGlyph a, b;
  a.Width = 2, a.Height = 1, a.Coverage = {10, 20};
  b.Width = 1, b.Height = 2, b.Coverage = {30, 40};
  TPageLayout layout;
  layout.Width = 3, layout.Height = 2, layout.Pages = 2;
  // Each place is page, x, y. The first glyph goes to page 1 and the second to page 0, so glyphs
  // need not follow the order of the pages.
  layout.Places = {{1, 1, 1}, {0, 2, 0}};
  const std::vector<TGlyph> glyphs{a, b};
  const std::vector<TPage> pages = DrawPages(layout, glyphs);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].Coverage, (std::vector<std::uint8_t>{0, 0, 30, 0, 0, 40}));
  EXPECT_EQ(pages[1].Coverage, (std::vector<std::uint8_t>{0, 0, 0, 0, 10, 20}));
}

}  // namespace
