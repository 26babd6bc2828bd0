/*
 * Pins down font sizes, the byte limit on face names and colour conversions by setting values and
 * reading them back.
 */
#include "platform/Font.h"

#include <gtest/gtest.h>

#include "platform/Color.h"

namespace {

// Height is points * ppi / 72 rounded to nearest and negated: 14 pt at 96 ppi is 18.67, so -19.
TEST(Font, PointsBecomeNegativePixelHeights) {
  struct {
    int ppi, points, height;
  } cases[] = {{96, 14, -19},  {96, 8, -11},   {96, 9, -12},
               {120, 14, -23}, {144, 14, -28}, {72, 1, -1}};
  for (const auto& c : cases) {
    PixelsPerInch = c.ppi;
    TFont font;
    font.SetSize(c.points);
    EXPECT_EQ(font.Height, c.height) << c.ppi << " ppi, " << c.points << " pt";
    EXPECT_EQ(font.Size(), c.points);
  }
  // The setting outlives this test, and the last case leaves it at 72.
  PixelsPerInch = 96;
}

TEST(Font, FaceNameKeepsAtMost31Characters) {
  TFont font;
  EXPECT_EQ(font.Name(), "MS Sans Serif");
  font.SetName("A face name that is far longer than the mapper keeps");
  // The cut falls after byte 31, so the trailing space stays.
  EXPECT_EQ(font.Name(), "A face name that is far longer ");
  // 30 ASCII bytes and a two-byte letter: the letter does not fit whole.
  font.SetName(std::string(30, 'a') + "\xC3\xA9z");
  EXPECT_EQ(font.Name(), std::string(30, 'a'));
  // 29 + 2 bytes fill the limit exactly, so only the z is dropped.
  font.SetName(std::string(29, 'a') + "\xC3\xA9z");
  EXPECT_EQ(font.Name(), std::string(29, 'a') + "\xC3\xA9");
}

TEST(Color, SystemColorsResolveThroughTheTable) {
  EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
  EXPECT_EQ(ColorToRGB(clBtnFace), 0x00C8D0D4u);
  EXPECT_EQ(ColorToRGB(clSystemColor | 200), clBlack);  // no such index
  EXPECT_EQ(ColorToPixel(0x00332211), 0xFF112233u);     // BGR value -> RGB pixel
  // The alpha byte is dropped on the way back.
  EXPECT_EQ(PixelToColor(0xFF112233), 0x00332211u);
}

}  // namespace
