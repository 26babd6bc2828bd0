#include "platform/Blend.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// One channel as the atlas has always rounded it: the nearest integer to
// (ink * a + pixel * (255 - a)) / 255, halves never occurring.
std::uint32_t Channel(std::uint32_t ink, std::uint32_t pixel, std::uint32_t a) {
  return (ink * a + pixel * (255 - a) + 127) / 255;
}

std::uint32_t Expected(std::uint32_t pixel, std::uint32_t a, std::uint32_t ink) {
  if (a == 0) return pixel;
  if (a == 255) return ink;
  std::uint32_t out = 0xFF000000u;
  for (int shift : {0, 8, 16}) {
    out |= Channel((ink >> shift) & 0xFF, (pixel >> shift) & 0xFF, a) << shift;
  }
  return out;
}

// Every coverage value, with runs of 0 and of 255 long enough for a whole
// vector, over backgrounds and inks that reach each channel's extremes (one
// background with alpha 0, which coverage 0 must keep), at every start
// offset and length up to past two vectors, so each path and each tail is
// taken.
TEST(Blend, VectorPathGivesThePlainBytesForEveryCoverage) {
  std::vector<std::uint8_t> coverage;
  for (int a = 0; a < 256; ++a) coverage.push_back(static_cast<std::uint8_t>(a * 97 % 256));
  coverage.insert(coverage.end(), 19, 0);
  coverage.insert(coverage.end(), 19, 255);
  for (int a = 255; a >= 0; --a) coverage.push_back(static_cast<std::uint8_t>(a));
  const std::uint32_t inks[] = {0xFF000000u, 0xFFFFFFFFu, 0xFF0080FFu, 0xFFFF0001u, 0xFF7F807Fu};
  const std::uint32_t backgrounds[] = {0xFFFFFFFFu, 0xFF000000u, 0xFF12EDC3u, 0x00FF00FFu};
  for (const std::uint32_t ink : inks) {
    for (const std::uint32_t background : backgrounds) {
      SCOPED_TRACE(testing::Message() << std::hex << "ink " << ink << " on " << background);
      for (int start = 0; start < 9; ++start) {
        for (int count :
             {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 23, static_cast<int>(coverage.size()) - start}) {
          std::vector<std::uint32_t> plain(coverage.size() + 2, background);
          std::vector<std::uint32_t> fast = plain;
          BlendBoxPlain(plain.data() + 1, 0, coverage.data() + start, 0, count, 1, ink);
          BlendBox(fast.data() + 1, 0, coverage.data() + start, 0, count, 1, ink);
          ASSERT_EQ(fast, plain) << "start " << start << ", " << count << " pixels, "
                                 << BlendUnit();
#if defined(__x86_64__) || defined(__i386__)
          std::vector<std::uint32_t> sse2(plain.size(), background);
          BlendBoxSse2(sse2.data() + 1, 0, coverage.data() + start, 0, count, 1, ink);
          ASSERT_EQ(sse2, plain) << "start " << start << ", " << count << " pixels, sse2";
#endif
          ASSERT_EQ(plain.front(), background);
          for (int i = 0; i < count; ++i) {
            ASSERT_EQ(plain[1 + i], Expected(background, coverage[start + i], ink))
                << "coverage " << int{coverage[start + i]};
          }
          ASSERT_EQ(plain[1 + count], background);
        }
      }
    }
  }
}

// Every width up to past two vectors, two rows in a wider buffer: the box is
// filled and not one pixel beside it.
TEST(Blend, FillBoxFillsTheBoxOnly) {
  constexpr int kStride = 24;
  for (int width = 0; width <= 19; ++width) {
    std::vector<std::uint32_t> pixels(3 * kStride, 0x01020304u);
    FillBox(pixels.data() + 1, kStride, width, 2, 0xFFABCDEFu);
    for (int i = 0; i < 3 * kStride; ++i) {
      const int x = i % kStride - 1, y = i / kStride;
      const bool inside = y < 2 && x >= 0 && x < width;
      ASSERT_EQ(pixels[i], inside ? 0xFFABCDEFu : 0x01020304u)
          << "width " << width << ", x " << x << ", y " << y;
    }
  }
}

}  // namespace
