// The image file decoded by Qt's BMP reader gives back the bitmap's pixels:
// odd sizes, and an "F" (no symmetry) in red on blue, so a missing bottom-up
// flip, a mirrored row or swapped channels all show.

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <cstdint>
#include <string>

#include "ExportFixtures.h"
#include "platform/Bitmap.h"

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;

// An "F" two columns in from the left: its stem, its top bar across the
// whole width and a shorter middle bar.
bool InLetterF(int x, int y, int width, int height) {
  const int stem = 1, top = 1, middle = height / 2;
  if (x == stem && y >= top && y < height - 1) return true;
  if (y == top && x >= stem) return true;
  if (y == middle && x >= stem && x <= stem + (width - stem) / 2) return true;
  return false;
}

struct Picture {
  int width, height;
  bool letterF;  // else every pixel a different colour
};

std::uint32_t PixelOf(const Picture& p, int x, int y) {
  if (p.letterF) return InLetterF(x, y, p.width, p.height) ? kRed : kBlue;
  return 0xFF000000u | static_cast<std::uint32_t>((x * 37) & 0xFF) << 16 |
         static_cast<std::uint32_t>((y * 59) & 0xFF) << 8 |
         static_cast<std::uint32_t>((x * 11 + y * 3 + 5) & 0xFF);
}

class BmpQtReadTest : public ::testing::TestWithParam<Picture> {};

TEST_P(BmpQtReadTest, QImageGivesBackEveryPixel) {
  const Picture& p = GetParam();
  TBitmap bitmap;
  bitmap.SetSize(p.width, p.height);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) bitmap.ScanLine(y)[x] = PixelOf(p, x, y);
  }
  exporttest::TTempDir dir;
  const std::string path = dir / "atlas.bmp";
  bitmap.SaveToFile(path);

  QImageReader reader(QString::fromStdString(path), "bmp");
  const QImage image = reader.read();
  ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
  ASSERT_EQ(image.width(), p.width);
  ASSERT_EQ(image.height(), p.height);
  int wrong = 0;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const QRgb got = image.pixel(x, y) | 0xFF000000u;
      if (got != PixelOf(p, x, y) && ++wrong <= 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": 0x" << std::hex << got << " instead of 0x"
                      << PixelOf(p, x, y);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Pictures, BmpQtReadTest,
                         ::testing::Values(Picture{6, 5, true}, Picture{5, 7, true},
                                           Picture{3, 3, true}, Picture{1, 1, false},
                                           Picture{3, 2, false}, Picture{5, 3, false},
                                           Picture{512, 256, false}));

}  // namespace
