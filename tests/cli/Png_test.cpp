// The PNG read back by libpng's own decoder: the font colour in every pixel,
// alpha the coverage of the same atlas saved white on black without frames,
// so zero wherever no glyph is, the frames' places included.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CliHarness.h"
#include "cli/ExitCodes.h"

namespace {

using cli_test::RunCli;
using cli_test::TempDir;

struct Rgba {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bytes;  // R, G, B, A per pixel, rows top-down
  const std::uint8_t* At(int x, int y) const { return &bytes[(std::size_t(y) * width + x) * 4]; }
};

Rgba ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Rgba rgba;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return rgba;
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return rgba;
  rgba.width = static_cast<int>(image.width);
  rgba.height = static_cast<int>(image.height);
  rgba.bytes = std::move(bytes);
  return rgba;
}

// The 32-bit image file as 0xRRGGBB values, rows top-down.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

Picture ReadBmp32(const std::string& path) {
  const auto bytes = cli_test::ReadBytes(path);
  auto u32 = [&](std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
           std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
  };
  Picture picture;
  if (bytes.size() < 54 || bytes[28] != 32) return picture;
  picture.width = static_cast<int>(u32(18));
  picture.height = static_cast<int>(u32(22));
  const std::uint32_t offset = u32(10);
  picture.pixels.resize(std::size_t(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y) {
    const std::size_t row = offset + std::size_t(picture.height - 1 - y) * picture.width * 4;
    for (int x = 0; x < picture.width; ++x)
      picture.pixels[std::size_t(y) * picture.width + x] = u32(row + x * 4) & 0xFFFFFF;
  }
  return picture;
}

TEST(PngTest, FontColorEverywhereAndCoverageAsAlpha) {
  TempDir dir;
  // Odd sizes, three distinct colour components, frames on in the image file.
  const std::vector<std::string> font = {"--font",  "DejaVu Sans", "--pixels", "15",
                                         "--width", "203",         "--height", "101"};
  auto args = font;
  args.insert(args.end(),
              {"--color", "3366CC", "--background", "102030", "--frames", "--png", "-o", "colour"});
  auto run = RunCli(dir, args);
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  args = font;
  args.insert(args.end(), {"-o", "plain"});
  run = RunCli(dir, args);
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;

  const Rgba png = ReadPng(dir / "colour.png");
  const Picture coverage = ReadBmp32(dir / "plain.bmp");  // white on black, no frames
  const Picture framed = ReadBmp32(dir / "colour.bmp");
  ASSERT_EQ(png.width, 203);
  ASSERT_EQ(png.height, 101);
  ASSERT_EQ(coverage.width, 203);
  ASSERT_EQ(framed.width, 203);

  // Which pixels lie in some cell, from the cell table.
  const auto table = cli_test::ReadCellTable(dir / "colour.bmp.crd");
  std::vector<bool> inCell(std::size_t(png.width) * png.height, false);
  for (int code = 1; code < 256; ++code) {
    const TCharSize& c = table[code];
    for (std::uint32_t y = c.Y; y < c.Y + c.H && y < std::uint32_t(png.height); ++y)
      for (std::uint32_t x = c.X; x < c.X + c.W && x < std::uint32_t(png.width); ++x)
        inCell[std::size_t(y) * png.width + x] = true;
  }

  int inked = 0, framePixels = 0, wrongColor = 0, wrongAlpha = 0;
  for (int y = 0; y < png.height; ++y) {
    for (int x = 0; x < png.width; ++x) {
      const std::uint8_t* p = png.At(x, y);
      if (p[0] != 0x33 || p[1] != 0x66 || p[2] != 0xCC) ++wrongColor;
      const std::uint32_t grey = coverage.At(x, y);
      if (p[3] != (grey & 0xFF)) ++wrongAlpha;
      if (p[3] != 0) ++inked;
      const bool cell = inCell[std::size_t(y) * png.width + x];
      if (!cell && framed.At(x, y) != 0x102030) ++framePixels;
    }
  }
  EXPECT_EQ(wrongColor, 0);
  EXPECT_EQ(wrongAlpha, 0);
  EXPECT_GT(inked, 1000);        // the glyphs are there
  EXPECT_GT(framePixels, 1000);  // the image file has its frames, the PNG does not
}

// The size libpng makes of the same pixels at its defaults (every filter
// tried, level 6): what the files were made with before.
std::size_t LibpngDefaultSize(const Rgba& image) {
  std::size_t size = 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return 0;
  }
  png_set_write_fn(
      png, &size,
      [](png_structp p, png_bytep, png_size_t n) {
        *static_cast<std::size_t*>(png_get_io_ptr(p)) += n;
      },
      nullptr);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) png_write_row(png, const_cast<png_bytep>(image.At(0, y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return size;
}

// Atlases, mostly empty with glyphs in one colour, deflated in parallel
// strips, are no larger than libpng made them in one pass at its defaults.
TEST(PngTest, NoLargerThanLibpngAtItsDefaults) {
  TempDir dir;
  const std::vector<std::vector<std::string>> runs = {
      {"-o", "small", "--png"},
      {"-o", "large", "--png", "--width", "4096", "--height", "4096", "--pixels", "40"},
      {"--pack", "--font-file", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "--pixels", "24",
       "--ranges", "0x20-0x7E,0xA0-0x24F", "-o", "packed"}};
  for (const auto& args : runs) {
    const auto run = RunCli(dir, args);
    ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  }
  for (const char* name : {"small.png", "large.png", "packed_0.png"}) {
    SCOPED_TRACE(name);
    const Rgba image = ReadPng(dir / name);
    ASSERT_GT(image.width, 0);
    const std::size_t libpng = LibpngDefaultSize(image);
    ASSERT_GT(libpng, 0u);
    EXPECT_LE(cli_test::ReadBytes(dir / name).size(), libpng);
  }
}

}  // namespace
