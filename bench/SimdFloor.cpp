#include "SimdFloor.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace {

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

__attribute__((target("avx2"))) void FillAvx2(std::uint32_t* p, std::size_t n, std::uint32_t v) {
  const __m256i x = _mm256_set1_epi32(static_cast<int>(v));
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), x);
  for (; i < n; ++i) p[i] = v;
}

void FillSse2(std::uint32_t* p, std::size_t n, std::uint32_t v) {
  const __m128i x = _mm_set1_epi32(static_cast<int>(v));
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), x);
  for (; i < n; ++i) p[i] = v;
}

// One pixel: every channel (ink * a + d * (255 - a) + 127) / 255.
inline std::uint32_t BlendOne(std::uint32_t d, std::uint32_t a, std::uint32_t ink) {
  std::uint32_t out = 0xFF000000u;
  for (int s : {0, 8, 16}) {
    std::uint32_t v = ((ink >> s) & 0xFF) * a + ((d >> s) & 0xFF) * (255 - a) + 128;
    out |= ((v + (v >> 8)) >> 8) << s;
  }
  return out;
}

inline __m128i Lanes16Sse2(__m128i d, __m128i a, __m128i ink) {
  __m128i v = _mm_add_epi16(_mm_mullo_epi16(ink, a),
                            _mm_mullo_epi16(d, _mm_sub_epi16(_mm_set1_epi16(255), a)));
  v = _mm_add_epi16(v, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
}

void RowSse2(std::uint32_t* dst, const std::uint8_t* src, int n, std::uint32_t ink) {
  const __m128i zero = _mm_setzero_si128(), ink4 = _mm_set1_epi32(static_cast<int>(ink));
  const __m128i ink16 = _mm_unpacklo_epi8(ink4, zero);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    std::uint32_t a4;
    std::memcpy(&a4, src + i, 4);
    if (a4 == 0) continue;
    auto* at = reinterpret_cast<__m128i*>(dst + i);
    if (a4 == 0xFFFFFFFFu) {
      _mm_storeu_si128(at, ink4);
      continue;
    }
    __m128i a = _mm_cvtsi32_si128(static_cast<int>(a4));
    a = _mm_unpacklo_epi8(a, a);
    a = _mm_unpacklo_epi16(a, a);
    const __m128i d = _mm_loadu_si128(at);
    const __m128i lo = Lanes16Sse2(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(a, zero), ink16);
    const __m128i hi = Lanes16Sse2(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(a, zero), ink16);
    _mm_storeu_si128(
        at, _mm_or_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(static_cast<int>(0xFF000000u))));
  }
  for (; i < n; ++i) {
    if (src[i] != 0) dst[i] = BlendOne(dst[i], src[i], ink);
  }
}

__attribute__((target("avx2"))) inline __m256i Lanes16Avx2(__m256i d, __m256i a, __m256i ink) {
  __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(ink, a),
                               _mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(255), a)));
  v = _mm256_add_epi16(v, _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_srli_epi16(v, 8)), 8);
}

__attribute__((target("avx2"))) void RowAvx2(std::uint32_t* dst, const std::uint8_t* src, int n,
                                             std::uint32_t ink) {
  const __m256i zero = _mm256_setzero_si256(), ink8 = _mm256_set1_epi32(static_cast<int>(ink));
  const __m256i ink16 = _mm256_unpacklo_epi8(ink8, zero);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t a8;
    std::memcpy(&a8, src + i, 8);
    if (a8 == 0) continue;
    auto* at = reinterpret_cast<__m256i*>(dst + i);
    if (a8 == ~std::uint64_t{0}) {
      _mm256_storeu_si256(at, ink8);
      continue;
    }
    const __m256i a =
        _mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<long long>(a8)),
                            _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4,
                                             4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7));
    const __m256i d = _mm256_loadu_si256(at);
    const __m256i lo =
        Lanes16Avx2(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(a, zero), ink16);
    const __m256i hi =
        Lanes16Avx2(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(a, zero), ink16);
    _mm256_storeu_si256(at, _mm256_or_si256(_mm256_packus_epi16(lo, hi),
                                            _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
  }
  // The tail runs on the SSE2 code, which would pay for a dirty upper half.
  _mm256_zeroupper();
  RowSse2(dst + i, src + i, n - i, ink);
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
  const int left = std::max(x0, 0), top = std::max(y0, 0);
  const int right = std::min(x0 + coverageWidth, width);
  const int bottom = std::min(y0 + coverageRows, height);
  const bool avx2 = HasAvx2();
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* src =
        coverage + static_cast<std::ptrdiff_t>(y - y0) * coveragePitch + (left - x0);
    std::uint32_t* dst = pixels + static_cast<std::size_t>(y) * width + left;
    if (avx2) {
      RowAvx2(dst, src, right - left, ink);
    } else {
      RowSse2(dst, src, right - left, ink);
    }
  }
}

const char* SimdUnit() {
  return HasAvx2() ? "avx2" : "sse2";
}
