#include "pack/Packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

TEST(Packer, BoxesThatFitTouchTheEdgesAndKeepTheSpacingBetweenThem) {
  // Four 4 x 3 boxes fill a 9 x 7 page exactly with one pixel between them.
  const std::vector<TBoxSize> boxes(4, TBoxSize{4, 3});
  const auto places = PackPage(9, 7, boxes, TSpacing{1, 1});
  std::vector<std::pair<int, int>> corners;
  for (const auto& p : places) {
    ASSERT_TRUE(p.has_value());
    corners.emplace_back(p->X, p->Y);
  }
  std::sort(corners.begin(), corners.end());
  EXPECT_EQ(corners, (std::vector<std::pair<int, int>>{{0, 0}, {0, 4}, {5, 0}, {5, 4}}));
  // Without the spacing's last pixel the fourth box has no room.
  const auto tight = PackPage(8, 7, boxes, TSpacing{1, 1});
  EXPECT_EQ(std::count_if(tight.begin(), tight.end(), [](const auto& p) { return p.has_value(); }),
            2);
}

TEST(Packer, BlankBoxesTakeNoRoomAndTooLargeOnesNoPlace) {
  const std::vector<TBoxSize> boxes{{0, 0}, {5, 0}, {6, 1}, {5, 5}, {1, 6}};
  const auto places = PackPage(5, 5, boxes, TSpacing{0, 0});
  ASSERT_TRUE(places[0] && places[1]);
  EXPECT_EQ(std::pair(places[0]->X, places[0]->Y), std::pair(0, 0));
  EXPECT_FALSE(places[2]);  // wider than the page
  ASSERT_TRUE(places[3]);   // exactly the page
  EXPECT_FALSE(places[4]);  // taller than the page
  EXPECT_TRUE(PackPage(0, 5, boxes, TSpacing{}).front() == std::nullopt);
}

// Boxes of glyph-like sizes, the same every time: mostly alike, some tall,
// some wide, a few blank.
std::vector<TBoxSize> MixedBoxes(std::size_t count) {
  std::vector<TBoxSize> boxes;
  std::uint32_t state = 12345;
  auto next = [&](int range) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) % static_cast<std::uint32_t>(range));
  };
  for (std::size_t i = 0; i < count; ++i) {
    const int kind = next(10);
    if (kind == 0) {
      boxes.push_back({0, 0});
    } else if (kind == 1) {
      boxes.push_back({3 + next(4), 20 + next(15)});
    } else if (kind == 2) {
      boxes.push_back({25 + next(20), 4 + next(4)});
    } else {
      boxes.push_back({14 + next(4), 15 + next(4)});
    }
  }
  return boxes;
}

// The whole-page packer places every box where PackPage does, or gives
// nothing where PackPage leaves a box out.
TEST(Packer, AWholePageIsPackPagesPlacesOrNothing) {
  const std::vector<TBoxSize> boxes = MixedBoxes(600);
  const std::vector<std::size_t> order = PackOrder(boxes);
  const struct {
    int Width, Height;
    TSpacing Spacing;
  } pages[] = {{600, 600, {1, 1}},  {450, 600, {1, 1}}, {250, 250, {1, 1}},
               {160, 2000, {0, 0}}, {517, 501, {2, 3}}, {40, 9000, {1, 1}}};
  int whole = 0, missed = 0;
  for (const auto& page : pages) {
    const auto some = PackPage(page.Width, page.Height, boxes, page.Spacing);
    const auto all = PackWholePage(page.Width, page.Height, boxes, order, page.Spacing);
    const bool fits = std::all_of(some.begin(), some.end(), [](const auto& p) { return p; });
    ASSERT_EQ(all.has_value(), fits) << page.Width << " x " << page.Height;
    if (!fits) {
      ++missed;
      continue;
    }
    ++whole;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_EQ(std::pair((*all)[i].X, (*all)[i].Y), std::pair(some[i]->X, some[i]->Y))
          << page.Width << " x " << page.Height << " box " << i;
    }
  }
  EXPECT_GT(whole, 0);
  EXPECT_GT(missed, 0);
}

// The page layout finds the height of full-width pages from one packing:
// a box keeps its place at any height that still holds every box.
TEST(Packer, BoxesKeepTheirPlacesAtAnyHeightThatHoldsThemAll) {
  const std::vector<TBoxSize> boxes = MixedBoxes(800);
  const std::vector<std::size_t> order = PackOrder(boxes);
  for (const TSpacing spacing : {TSpacing{1, 1}, TSpacing{0, 0}, TSpacing{3, 2}}) {
    const auto tall = PackWholePage(300, 5000, boxes, order, spacing);
    ASSERT_TRUE(tall);
    int reach = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].Width > 0 && boxes[i].Height > 0) {
        reach = std::max(reach, (*tall)[i].Y + boxes[i].Height);
      }
    }
    for (const int height : {reach, reach + 1, reach + 37}) {
      const auto lower = PackWholePage(300, height, boxes, order, spacing);
      ASSERT_TRUE(lower) << height;
      for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(std::pair((*lower)[i].X, (*lower)[i].Y), std::pair((*tall)[i].X, (*tall)[i].Y))
            << height << " box " << i;
      }
    }
    EXPECT_FALSE(PackWholePage(300, reach - 1, boxes, order, spacing));
  }
}

}  // namespace
