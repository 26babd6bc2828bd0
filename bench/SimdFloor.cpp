/*
 * Fills and blends 32-bit pixels: one cached processor check picks both the fill and the name
 * reported, while the blend clips its box and leaves the compositing to BlendBox.
 */
#include "SimdFloor.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "platform/Blend.h"

namespace {

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// The attribute enables AVX2 for this function alone, so call it only after HasAvx2 returns true.
__attribute__((target("avx2"))) void FillAvx2(std::uint32_t* p, std::size_t n, std::uint32_t v) {
  const __m256i x = _mm256_set1_epi32(static_cast<int>(v));
  std::size_t i = 0;
  // Unaligned stores need no 32-byte boundary; of 19 pixels, two stores write 16 and the loop
  // below the last 3.
  for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), x);
  for (; i < n; ++i) p[i] = v;
}

void FillSse2(std::uint32_t* p, std::size_t n, std::uint32_t v) {
  const __m128i x = _mm_set1_epi32(static_cast<int>(v));
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), x);
  for (; i < n; ++i) p[i] = v;
}

}  // namespace

void SimdFill(std::uint32_t* pixels, std::size_t count, std::uint32_t pixel) {
  if (HasAvx2()) {
    FillAvx2(pixels, count, pixel);
  } else {
    FillSse2(pixels, count, pixel);
  }
}

void SimdBlend(std::uint32_t* pixels, int width, int height, int x0, int y0,
               const std::uint8_t* coverage, int coverageWidth, int coverageRows, int coveragePitch,
               std::uint32_t ink) {
  // With x0 = -3, 10 coverage columns and width 512, left is 0 and right 7, so reading starts at
  // coverage column 3.
  const int left = std::max(x0, 0), top = std::max(y0, 0);
  const int right = std::min(x0 + coverageWidth, width);
  const int bottom = std::min(y0 + coverageRows, height);
  if (left >= right || top >= bottom) return;
  BlendBox(pixels + static_cast<std::size_t>(top) * width + left, width,
           coverage + static_cast<std::ptrdiff_t>(top - y0) * coveragePitch + (left - x0),
           coveragePitch, right - left, bottom - top, ink);
}

const char* SimdUnit() {
  return HasAvx2() ? "avx2" : "sse2";
}
