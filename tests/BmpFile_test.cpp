// The image file: a 32-bit BMP, headers field by field, rows bottom-up.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ExportFixtures.h"
#include "platform/Bitmap.h"

namespace {

using exporttest::ReadFile;
using exporttest::TTempDir;

// Builds a little-endian number by walking from the highest byte down, so the bytes 42 4D give
// 0x4D42. The cast to unsigned char stops bytes from 0x80 up being sign-extended into the bits
// above; size must be at most 4.
std::uint32_t LE(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Every pixel different: red from x, green from y, blue from both.
std::uint32_t Pattern(int x, int y) {
  // Each channel keeps the low eight bits, so the pattern repeats after 256 columns or rows; (1,
  // 0) gives 0xFF010007.
  return 0xFF000000u | static_cast<std::uint32_t>(x & 0xFF) << 16 |
         static_cast<std::uint32_t>(y & 0xFF) << 8 |
         static_cast<std::uint32_t>((x * 7 + y * 13) & 0xFF);
}

void Paint(TBitmap& bitmap, int width, int height) {
  // ScanLine points into the buffer, so the size has to be set before the rows are written.
  bitmap.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) bitmap.ScanLine(y)[x] = Pattern(x, y);
  }
}

struct SizeCase {
  int width, height;
};

class BmpHeaderTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BmpHeaderTest, FieldsAndPixelOrder) {
  const auto [width, height] = GetParam();
  TBitmap bitmap;
  Paint(bitmap, width, height);
  TTempDir dir;
  bitmap.SaveToFile(dir / "atlas.bmp");
  const auto file = ReadFile(dir / "atlas.bmp");
  ASSERT_TRUE(file);
  // Casting width first keeps the product unsigned. Four-byte pixels end each row on a four-byte
  // boundary, so no padding is needed: 3 x 2 gives 24 bytes and a file of 78.
  const std::uint32_t pixelBytes = static_cast<std::uint32_t>(width) * height * 4;
  ASSERT_EQ(file->size(), 54u + pixelBytes);

  struct Field {
    const char* name;
    std::size_t offset;
    int size;
    std::uint32_t value;
  };
  // The offsets run without a gap through the 14-byte file header and the 40-byte info header. A
  // positive biHeight is what tells a reader that rows run bottom-up.
  const Field fields[] = {
      {"bfType", 0, 2, 0x4D42},  // "BM"
      {"bfSize", 2, 4, 54 + pixelBytes},
      {"bfReserved1", 6, 2, 0},
      {"bfReserved2", 8, 2, 0},
      {"bfOffBits", 10, 4, 54},
      {"biSize", 14, 4, 40},
      {"biWidth", 18, 4, static_cast<std::uint32_t>(width)},
      {"biHeight", 22, 4, static_cast<std::uint32_t>(height)},
      {"biPlanes", 26, 2, 1},
      {"biBitCount", 28, 2, 32},
      {"biCompression", 30, 4, 0},
      {"biSizeImage", 34, 4, pixelBytes},
      {"biXPelsPerMeter", 38, 4, 0},
      {"biYPelsPerMeter", 42, 4, 0},
      {"biClrUsed", 46, 4, 0},
      {"biClrImportant", 50, 4, 0},
  };
  for (const Field& f : fields) EXPECT_EQ(LE(*file, f.offset, f.size), f.value) << f.name;

  // The block starts with the bottom-left pixel and ends with the top-right
  // one, each as blue, green, red.
  auto expectPixelAt = [&](std::size_t at, int x, int y) {
    // Three bytes are compared; the fourth byte of the pixel is left unchecked.
    const std::uint32_t p = Pattern(x, y);
    EXPECT_EQ(static_cast<unsigned char>((*file)[at]), p & 0xFF) << "blue of " << x << "," << y;
    EXPECT_EQ(static_cast<unsigned char>((*file)[at + 1]), (p >> 8) & 0xFF)
        << "green of " << x << "," << y;
    EXPECT_EQ(static_cast<unsigned char>((*file)[at + 2]), (p >> 16) & 0xFF)
        << "red of " << x << "," << y;
  };
  expectPixelAt(54, 0, height - 1);
  // The guards skip neighbours that a one-pixel-wide or one-pixel-high image lacks. For 3 x 2 the
  // second stored row begins at 54 + 12 = 66 and holds y 0.
  if (width > 1) expectPixelAt(54 + 4, 1, height - 1);
  if (height > 1) expectPixelAt(54 + 4 * width, 0, height - 2);
  expectPixelAt(file->size() - 4, width - 1, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BmpHeaderTest,
                         ::testing::Values(SizeCase{512, 256}, SizeCase{1, 1}, SizeCase{3, 2},
                                           SizeCase{5, 3}, SizeCase{6, 5}, SizeCase{1, 7},
                                           SizeCase{4097, 1}));

class BmpEmptyTest : public ::testing::TestWithParam<SizeCase> {};

// No pixels, no header: the file is created, or an existing one emptied.
TEST_P(BmpEmptyTest, FileOfZeroBytes) {
  const auto [width, height] = GetParam();
  TBitmap bitmap;
  bitmap.SetSize(width, height);
  TTempDir dir;
  // With old contents in place, a save that writes nothing and does not truncate would show as
  // 1000 leftover bytes.
  exporttest::WriteFile(dir / "old.bmp", std::string(1000, 'x'));
  bitmap.SaveToFile(dir / "new.bmp");
  bitmap.SaveToFile(dir / "old.bmp");
  EXPECT_EQ(ReadFile(dir / "new.bmp"), "");
  EXPECT_EQ(ReadFile(dir / "old.bmp"), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, BmpEmptyTest,
                         ::testing::Values(SizeCase{0, 0}, SizeCase{0, 5}, SizeCase{5, 0}));

TEST(BmpFile, ReplacesALongerFileWhole) {
  TBitmap bitmap;
  Paint(bitmap, 3, 2);
  TTempDir dir;
  // 5000 bytes are more than the 78 the new image needs, so a tail left behind would show in the
  // size.
  exporttest::WriteFile(dir / "atlas.bmp", std::string(5000, 'x'));
  bitmap.SaveToFile(dir / "atlas.bmp");
  const auto file = ReadFile(dir / "atlas.bmp");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size(), 54u + 3 * 2 * 4);
}

}  // namespace
