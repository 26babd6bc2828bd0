/*
 * Checks a bitmap's pixel buffer through resizing, refused sizes and change reports, then the
 * canvas that draws into it. The tests write known values straight into the buffer or draw through
 * the canvas, then compare the result with a list of pixels or a text picture. SetSize fills new
 * area with the brush of that moment, so the brush is set before a resize whose new pixels matter.
 * The canvas tests share a fixture with a 7 x 6 black bitmap and a text engine that counts how
 * often it realises a font.
 */
#include "platform/Bitmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FixedWidthEngine.h"
#include "ResidentMemory.h"
#include "platform/Exceptions.h"

namespace {

// Copies the pixels as one run, which relies on rows lying top-down with no padding between them.
std::vector<std::uint32_t> Pixels(const TBitmap& b) {
  return {b.Bits(), b.Bits() + static_cast<std::size_t>(b.Width()) * b.Height()};
}

TEST(Bitmap, ResizeKeepsTopLeftAndFillsNewAreaWithTheBrush) {
  TBitmap b;
  b.Canvas().Brush.Color = clRed;
  b.SetSize(3, 2);
  for (int i = 0; i < 6; ++i) b.Bits()[i] = 0xFF000000u + i;
  b.Canvas().Brush.Color = clBlue;
  // Going from 3 to 4 columns moves old index 3, the start of row 1, to index 4; the blue brush
  // supplies column 3 and row 2.
  b.SetSize(4, 3);
  const std::vector<std::uint32_t> grown = {0xFF000000, 0xFF000001, 0xFF000002, 0xFF0000FF,  //
                                            0xFF000003, 0xFF000004, 0xFF000005, 0xFF0000FF,  //
                                            0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
  EXPECT_EQ(Pixels(b), grown);
  b.SetWidth(2);
  EXPECT_EQ(Pixels(b), (std::vector<std::uint32_t>{0xFF000000, 0xFF000001, 0xFF000003, 0xFF000004,
                                                   0xFF0000FF, 0xFF0000FF}));
  b.SetHeight(0);
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Height(), 0);
}

// Shrinking and growing again within the same buffer moves the kept rows
// without losing or mixing them.
TEST(Bitmap, ResizeWithinTheBufferKeepsEveryKeptPixel) {
  TBitmap b;
  b.Canvas().Brush.Color = clBlack;
  b.SetSize(5, 4);
  // The product wraps in 32 bits, so row 2 starts at 0xFE000200. The values stay distinct, and
  // pixel() below wraps the same way.
  for (int i = 0; i < 20; ++i) b.Bits()[i] = 0xFF000100u * (i / 5) + i % 5;  // row, column
  auto pixel = [](int x, int y) { return 0xFF000100u * y + x; };
  b.Canvas().Brush.Color = clRed;
  b.SetSize(3, 5);
  b.Canvas().Brush.Color = clBlue;
  // The 15 pixels of 3 x 5 become 16, so kept rows move apart; column 3 must be blue and not show
  // what lay there before.
  b.SetSize(4, 4);
  const std::uint32_t blue = 0xFF0000FF;
  const std::vector<std::uint32_t> expected = {pixel(0, 0), pixel(1, 0), pixel(2, 0), blue,  //
                                               pixel(0, 1), pixel(1, 1), pixel(2, 1), blue,  //
                                               pixel(0, 2), pixel(1, 2), pixel(2, 2), blue,  //
                                               pixel(0, 3), pixel(1, 3), pixel(2, 3), blue};
  EXPECT_EQ(Pixels(b), expected);
  // Row 4 was red before it was cut off; regrown, it must take the blue brush and not the old
  // contents.
  b.SetSize(4, 5);
  EXPECT_EQ(b.ScanLine(4)[0], blue);
  b.SetSize(3, 6);
  EXPECT_EQ(b.ScanLine(3)[2], pixel(2, 3));
  EXPECT_EQ(b.ScanLine(5)[0], blue);
}

TEST(Bitmap, SizeTheMachineCannotHoldFailsAndChangesNothing) {
  TBitmap b;
  b.SetSize(16, 8);
  std::fill_n(b.Bits(), 16 * 8, 0xFF336699);
  const long before = ResidentKilobytes();
  int changes = 0;
  b.OnChange = [&] { ++changes; };
  // 100000 x 100000 pixels of four bytes need about 40 GB, and the width below at height 8 about
  // 64 GB.
  EXPECT_THROW(b.SetSize(100000, 100000), EOutOfResources);
  EXPECT_THROW(b.SetWidth(2000000000), EOutOfResources);
  EXPECT_EQ(b.Width(), 16);
  EXPECT_EQ(b.Height(), 8);
  EXPECT_EQ(Pixels(b), std::vector<std::uint32_t>(16 * 8, 0xFF336699));
  EXPECT_EQ(changes, 0);
  EXPECT_LT(ResidentKilobytes() - before, 100 * 1024);  // no gigabytes touched
}

// Sizes whose image file would pass 4 GiB are refused even where the machine
// could hold the pixels, before any memory is taken.
TEST(Bitmap, SizeWhoseImageFileCannotExistIsRefusedUntouched) {
  const struct {
    int width, height;
  } cases[] = {
      {512, 5129999},   // End, then 9999 typed after the width 512
      {65536, 16384},   // exactly 4 GiB of pixels
      {1, 1073741811},  // one pixel beyond what the file's size field holds
      {2147483647, 2},
  };
  // In the third case 1073741811 * 4 + 54 header bytes is 4294967298, past the 32-bit limit of
  // 4294967295; one pixel fewer gives 4294967294 and fits.
  for (const auto& c : cases) {
    TBitmap b;
    b.SetSize(16, 8);
    std::fill_n(b.Bits(), 16 * 8, 0xFF336699);
    int changes = 0;
    b.OnChange = [&] { ++changes; };
    const long before = ResidentKilobytes();
    try {
      b.SetSize(c.width, c.height);
      // ADD_FAILURE records the failure without leaving the test, so the checks after the try
      // still run.
      ADD_FAILURE() << c.width << " x " << c.height << " was accepted";
    } catch (const EOutOfResources& e) {
      EXPECT_EQ(e.Message, "Out of system resources");
    }
    EXPECT_LT(ResidentKilobytes() - before, 10 * 1024) << c.width << " x " << c.height;
    EXPECT_EQ(b.Width(), 16);
    EXPECT_EQ(b.Height(), 8);
    EXPECT_EQ(Pixels(b), std::vector<std::uint32_t>(16 * 8, 0xFF336699));
    EXPECT_EQ(changes, 0);
  }
}

TEST(Bitmap, NegativeSizeIsRefusedWithAClearMessage) {
  TBitmap b;
  b.SetSize(5, 5);
  try {
    // SetWidth keeps the height, which is why the message names 5 as the second number.
    b.SetWidth(-1);
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message, "Invalid bitmap size -1 x 5: width and height must not be negative");
  }
  EXPECT_EQ(b.Width(), 5);
}

TEST(Bitmap, ChangesAreReported) {
  TBitmap b;
  int changes = 0;
  b.OnChange = [&] { ++changes; };
  b.SetSize(4, 4);
  b.SetSize(4, 4);  // the same size is no change
  EXPECT_EQ(changes, 1);
  b.Canvas().FillRect({0, 0, 2, 2});
  EXPECT_EQ(changes, 2);
}

// The engine is declared before the bitmap and so destroyed after it, since the bitmap's canvas
// has been given that engine.
struct Canvas : ::testing::Test {
  void SetUp() override {
    bitmap.Canvas().SetTextEngine(engine);
    bitmap.Canvas().Brush.Color = clBlack;
    bitmap.SetSize(7, 6);
  }
  std::string Picture() {  // '#' inverted (white), 'o' ink, '.' background
    std::string s;
    for (int y = 0; y < bitmap.Height(); ++y) {
      for (int x = 0; x < bitmap.Width(); ++x) {
        const std::uint32_t p = bitmap.ScanLine(y)[x];
        s += p == 0xFFFFFFFF ? '#' : p == 0xFF000000 ? '.' : p == 0xFF00FF00 ? 'o' : '?';
      }
      s += '\n';
    }
    return s;
  }
  TFixedWidthEngine engine{3, 2};
  TBitmap bitmap;
};

TEST_F(Canvas, FocusRectInvertsACheckerboardOfTheBorderOnce) {
  // Of the border pixels, those with an even x + y are inverted: (1,1), (3,1) and (5,1) on the top
  // edge, (2,4) and (4,4) on the bottom.
  bitmap.Canvas().DrawFocusRect({1, 1, 6, 5});
  EXPECT_EQ(Picture(),
            ".......\n"
            ".#.#.#.\n"
            ".......\n"
            ".#...#.\n"
            "..#.#..\n"
            ".......\n");
  // One-pixel-wide and one-pixel-high rectangles still invert each pixel once.
  bitmap.Canvas().FillRect({0, 0, 7, 6});
  bitmap.Canvas().DrawFocusRect({0, 0, 1, 6});
  // The corner (2,5) has an odd sum and stays black, so the pattern follows bitmap coordinates and
  // not the rectangle's corner.
  bitmap.Canvas().DrawFocusRect({2, 5, 7, 6});
  EXPECT_EQ(Picture(),
            "#......\n"
            ".......\n"
            "#......\n"
            ".......\n"
            "#......\n"
            "...#.#.\n");
}

TEST_F(Canvas, FocusRectIsClippedAndFixedToBitmapCoordinates) {
  bitmap.Canvas().DrawFocusRect({-1, -1, 3, 3});
  EXPECT_EQ(Picture(),
            "..#....\n"
            ".......\n"
            "#.#....\n"
            ".......\n"
            ".......\n"
            ".......\n");
}

TEST_F(Canvas, FillRectIsClipped) {
  bitmap.Canvas().Brush.Color = clWhite;
  // Right and bottom are exclusive, so clipping leaves x 5 to 6 and y 0 to 1.
  bitmap.Canvas().FillRect({5, -3, 100, 2});
  bitmap.Canvas().FillRect({-5, 5, 1, 100});
  bitmap.Canvas().FillRect({3, 3, 2, 4});  // empty
  EXPECT_EQ(Picture(),
            ".....##\n"
            ".....##\n"
            ".......\n"
            ".......\n"
            ".......\n"
            "#......\n");
}

TEST_F(Canvas, TextOutFillsEachTextCellThenDrawsTheGlyph) {
  bitmap.Canvas().Brush.Color = clWhite;
  bitmap.Canvas().FillRect({0, 0, 7, 6});
  bitmap.Canvas().Brush.Color = clBlack;
  bitmap.Canvas().Font.Color = clLime;
  // 'b' becomes 3 wide while 'a' keeps 2, so the cells cover x 1 to 2 and 3 to 5, y 2 to 4. Each
  // glyph is ink at its cell's top-left and bottom-right pixel.
  engine.widths['b'] = 3;
  bitmap.Canvas().TextOut(1, 2, "ab");
  EXPECT_EQ(Picture(),
            "#######\n"
            "#######\n"
            "#o.o..#\n"
            "#.....#\n"
            "#.o..o#\n"
            "#######\n");
  EXPECT_EQ(bitmap.Canvas().TextExtent("ab").cx, 5);
  EXPECT_EQ(bitmap.Canvas().TextExtent("ab").cy, 3);
}

TEST_F(Canvas, FontIsRealisedAgainOnlyWhenItsGlyphsChange) {
  bitmap.Canvas().TextExtent("x");
  bitmap.Canvas().Font.Color = clRed;  // colour: same glyphs
  bitmap.Canvas().TextExtent("x");
  EXPECT_EQ(engine.realizations, 1);
  bitmap.Canvas().Font.Height = -20;
  bitmap.Canvas().TextExtent("x");
  EXPECT_EQ(engine.realizations, 2);
}

}  // namespace
