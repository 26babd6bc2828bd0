// The PNG encoder read back two ways: by libpng's decoder, and strictly by
// hand (every chunk's CRC, the zlib stream inflated whole with its Adler-32),
// over sizes that make one strip, many strips, and rows longer than a strip's
// least bytes.

#include "export/PngFile.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

namespace {

struct Size {
  int width, height;
};

// Glyph-like coverage: rows that repeat (matches across strip joins), ink
// of every value, and empty stretches.
std::vector<std::uint8_t> Plane(Size size) {
  std::vector<std::uint8_t> plane(static_cast<std::size_t>(size.width) * size.height);
  std::mt19937 random(static_cast<unsigned>(size.width * 7919 + size.height));
  std::vector<std::uint8_t> motif(static_cast<std::size_t>(size.width));
  for (auto& v : motif) v = random() % 3 == 0 ? static_cast<std::uint8_t>(random()) : 0;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      std::uint8_t& v = plane[static_cast<std::size_t>(y) * size.width + x];
      v = y % 37 < 20 ? motif[x] : 0;
      if (random() % 50 == 0) v = static_cast<std::uint8_t>(random());
    }
  }
  return plane;
}

// What a reader decodes: 4 bytes a pixel (RGBA) or 1 (grey).
std::vector<std::uint8_t> Expected(const std::vector<std::uint8_t>& plane, bool grey) {
  if (grey) return plane;
  std::vector<std::uint8_t> rgba;
  for (std::uint8_t a : plane) rgba.insert(rgba.end(), {0x12, 0x34, 0x56, a});
  return rgba;
}

std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The pixels by hand: chunks in order with their CRCs, the IDAT stream
// inflated by zlib (which checks its Adler-32), each row's filter byte none.
// Empty, with a failure recorded, when anything is off.
std::vector<std::uint8_t> ReadStrictly(const std::vector<std::uint8_t>& png, Size size, bool grey) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) {
    ADD_FAILURE() << "no PNG signature";
    return {};
  }
  std::vector<std::string> types;
  std::vector<std::uint8_t> stream;
  for (std::size_t at = 8; at < png.size();) {
    if (png.size() - at < 12) {
      ADD_FAILURE() << "a chunk cut short at " << at;
      return {};
    }
    const std::uint32_t length = U32(&png[at]);
    if (png.size() - at - 12 < length) {
      ADD_FAILURE() << "a chunk cut short at " << at;
      return {};
    }
    const std::uint8_t* body = &png[at + 4];
    EXPECT_EQ(U32(body + 4 + length), crc32(0, body, length + 4))
        << "CRC of chunk " << types.size();
    types.emplace_back(reinterpret_cast<const char*>(body), 4);
    if (types.back() == "IHDR") {
      EXPECT_EQ(length, 13u);
      EXPECT_EQ(U32(body + 4), std::uint32_t(size.width));
      EXPECT_EQ(U32(body + 8), std::uint32_t(size.height));
      EXPECT_EQ(body[4 + 8], 8);             // bits a sample
      EXPECT_EQ(body[4 + 9], grey ? 0 : 6);  // grey or RGBA
      EXPECT_EQ(body[4 + 12], 0);            // not interlaced
    }
    if (types.back() == "IDAT") stream.insert(stream.end(), body + 4, body + 4 + length);
    if (types.back() == "tEXt") {
      // Whose image it is, which a later run reads to know it may replace it.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(body + 4), length),
                std::string("Software\0Glyphloom", 18));
    }
    at += 12 + length;
  }
  EXPECT_TRUE(types.size() > 1 && types[1] == "tEXt") << "no Software text after the header";
  EXPECT_EQ(types.front(), "IHDR");
  EXPECT_EQ(types.back(), "IEND");
  const std::size_t rowBytes = 1 + std::size_t(size.width) * (grey ? 1 : 4);
  std::vector<std::uint8_t> rows(rowBytes * size.height + 1);
  uLongf length = rows.size();
  const int inflated = uncompress(rows.data(), &length, stream.data(), stream.size());
  EXPECT_EQ(inflated, Z_OK) << "zlib stream, Adler-32 included";
  EXPECT_EQ(length, rowBytes * size.height);
  if (inflated != Z_OK || length != rowBytes * size.height) return {};
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < size.height; ++y) {
    const std::uint8_t* row = &rows[rowBytes * y];
    EXPECT_EQ(row[0], 0) << "filter of row " << y;
    pixels.insert(pixels.end(), row + 1, row + rowBytes);
  }
  return pixels;
}

std::vector<std::uint8_t> ReadWithLibpng(const std::vector<std::uint8_t>& png, bool grey) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  return pixels;
}

class PngEncoder : public ::testing::TestWithParam<Size> {};

TEST_P(PngEncoder, ReadsBackExactlyWhateverTheThreads) {
  const Size size = GetParam();
  const std::vector<std::uint8_t> plane = Plane(size);
  for (const bool grey : {false, true}) {
    SCOPED_TRACE(grey ? "grey" : "RGBA");
    const auto png = EncodePlanePng(plane.data(), size.width, size.height, 0x563412, grey, 1);
    EXPECT_EQ(ReadStrictly(png, size, grey), Expected(plane, grey));
    EXPECT_EQ(ReadWithLibpng(png, grey), Expected(plane, grey));
    for (const int jobs : {3, 16}) {
      EXPECT_EQ(EncodePlanePng(plane.data(), size.width, size.height, 0x563412, grey, jobs), png)
          << jobs << " threads";
    }
  }
}

// The palette form decodes to the very pixels of the RGBA form.
TEST_P(PngEncoder, PaletteFormDecodesToTheRgbaPixels) {
  const Size size = GetParam();
  const std::vector<std::uint8_t> plane = Plane(size);
  const auto png = EncodeIndexedPlanePng(plane.data(), size.width, size.height, 0x563412, 1);
  EXPECT_EQ(ReadWithLibpng(png, false), Expected(plane, false));
  EXPECT_EQ(png[8 + 8 + 9], 3) << "a palette image";
  for (const int jobs : {3, 16}) {
    EXPECT_EQ(EncodeIndexedPlanePng(plane.data(), size.width, size.height, 0x563412, jobs), png)
        << jobs << " threads";
  }
}

// Pixels of four bytes each, every byte of them its own, read back as they were.
TEST_P(PngEncoder, RgbaPixelsReadBackByteForByte) {
  const Size size = GetParam();
  const std::vector<std::uint8_t> plane = Plane(size);
  std::vector<std::uint8_t> rgba(plane.size() * 4);
  for (std::size_t i = 0; i < plane.size(); ++i) {
    rgba[i * 4] = static_cast<std::uint8_t>(i * 7);
    rgba[i * 4 + 1] = plane[i];
    rgba[i * 4 + 2] = static_cast<std::uint8_t>(255 - plane[i]);
    rgba[i * 4 + 3] = static_cast<std::uint8_t>(i * 13 + 1);
  }
  const auto png = EncodeRgbaPng(rgba.data(), size.width, size.height, 1);
  EXPECT_EQ(ReadStrictly(png, size, false), rgba);
  EXPECT_EQ(ReadWithLibpng(png, false), rgba);
  EXPECT_EQ(EncodeRgbaPng(rgba.data(), size.width, size.height, 16), png) << "16 threads";
}

INSTANTIATE_TEST_SUITE_P(Sizes, PngEncoder,
                         ::testing::Values(Size{1, 1}, Size{203, 101}, Size{300, 1000},
                                           Size{20000, 7}, Size{64, 4096}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

TEST(PngEncoderLimits, RefusesAnImageWithoutPixels) {
  const std::uint8_t pixel = 0;
  EXPECT_THROW(EncodePlanePng(&pixel, 0, 1, 0, false, 1), Exception);
  EXPECT_THROW(EncodePlanePng(&pixel, 1, 0, 0, true, 1), Exception);
}

}  // namespace
