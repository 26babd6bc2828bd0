#include "pack/Packer.h"

#include <gtest/gtest.h>

#include <algorithm>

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

}  // namespace
