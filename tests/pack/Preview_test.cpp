#include "pack/Preview.h"

#include <gtest/gtest.h>

#include "platform/Bitmap.h"

namespace {

// Chars of the test's own: 'A' a 2 x 2 box drawn one pixel left of the pen and
// two below the line top, advancing 3; 'V' the same at another place of the
// page, advancing 4; a space with no box, advancing 2. AV kerns by -1.
TBMFont Font() {
  TBMFont f;
  f.LineHeight = 5;
  f.Base = 4;
  f.Pages = {"p.png"};
  f.Chars = {{' ', 0, 0, 0, 0, 0, 0, 2, 0, 15},
             {'A', 0, 0, 2, 2, -1, 2, 3, 0, 15},
             {'V', 2, 0, 2, 2, 0, 1, 4, 0, 15}};
  f.Kernings = {{'A', 'V', -1}};
  return f;
}

TEST(Preview, PensMoveByAdvanceAndKerningAndLinesByTheLineHeight) {
  const TBMFont f = Font();
  const std::vector<TPenPosition> layout = LayOutText(f, U"AVA V\nAxA");
  struct {
    char32_t Code;
    int X, Y;
    bool Known;
  } expected[] = {{'A', 0, 0, true},  {'V', 2, 0, true}, {'A', 6, 0, true},  {' ', 9, 0, true},
                  {'V', 11, 0, true}, {'A', 0, 5, true}, {'x', 3, 5, false}, {'A', 3, 5, true}};
  ASSERT_EQ(layout.size(), std::size(expected));
  for (std::size_t i = 0; i < layout.size(); ++i) {
    EXPECT_EQ(layout[i].Code, expected[i].Code) << i;
    EXPECT_EQ(layout[i].X, expected[i].X) << i;
    EXPECT_EQ(layout[i].Y, expected[i].Y) << i;
    EXPECT_EQ(layout[i].Char != nullptr, expected[i].Known) << i;
  }
}

TEST(Preview, DrawsEachBoxFromItsPageAtPenPlusOffsets) {
  const TBMFont f = Font();
  TPage page;
  page.Width = 4, page.Height = 2;
  page.Coverage = {255, 0,   0,   255,  //
                   0,   255, 255, 0};
  const std::vector<TPage> pages{page};
  TBitmap picture;
  DrawPreview(picture, f, pages, U"AV", clWhite, clBlack, 1);
  // The text covers x -1 (A's offset) to 6 (the pen's end) and y 0 to 5:
  // 7 x 5 plus the margin.
  ASSERT_EQ(picture.Width(), 9);
  ASSERT_EQ(picture.Height(), 7);
  auto ink = [&](int x, int y) { return picture.ScanLine(y)[x] == 0xFFFFFFFFu; };
  // A at pen 0: its box from (-1, 2); the picture's origin is (2, 1).
  EXPECT_TRUE(ink(1, 3));
  EXPECT_TRUE(ink(2, 4));
  EXPECT_FALSE(ink(2, 3));
  // V at pen 2 (3 less the kerning): its box from (2, 1).
  EXPECT_TRUE(ink(5, 2));
  EXPECT_TRUE(ink(4, 3));
  EXPECT_FALSE(ink(4, 2));
  EXPECT_EQ(picture.ScanLine(0)[0], 0xFF000000u);
}

}  // namespace
