#include "platform/Blend.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GLYPHLOOM_X86 1
#endif

namespace {

void BlendRowPlain(std::uint32_t* pixels, const std::uint8_t* coverage, int count,
                   std::uint32_t ink) {
  // Red and blue are blended side by side in one word, green alone. Each
  // 16-bit lane holds at most 255 * 255 + 128, so no lane carries into the
  // next, and each lane is rounded as (v + 127) / 255 exactly.
  const std::uint32_t inkRB = ink & 0x00FF00FFu, inkG = (ink >> 8) & 0xFF;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t a = coverage[i];
    if (a == 0) continue;
    if (a == 255) {
      pixels[i] = ink;
      continue;
    }
    const std::uint32_t d = pixels[i], na = 255 - a;
    std::uint32_t rb = inkRB * a + (d & 0x00FF00FFu) * na + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    std::uint32_t g = inkG * a + ((d >> 8) & 0xFF) * na + 128;
    g = (g + (g >> 8)) >> 8;
    pixels[i] = 0xFF000000u | rb | (g << 8);
  }
}

}  // namespace

void BlendBoxPlain(std::uint32_t* pixels, std::ptrdiff_t pixelStride, const std::uint8_t* coverage,
                   std::ptrdiff_t coverageStride, int width, int rows, std::uint32_t ink) {
  for (int y = 0; y < rows; ++y) {
    BlendRowPlain(pixels + y * pixelStride, coverage + y * coverageStride, width, ink);
  }
}

#ifdef GLYPHLOOM_X86
namespace {

// The vector loops blend every channel in 16-bit lanes (ink * a + pixel *
// (255 - a) + 128 never exceeds 65,153), round as the plain loop rounds and
// set alpha; then coverage 0 keeps the pixel and 255 takes the ink, so the
// bytes equal the plain loop's whatever the pixel's alpha. A group of
// pixels whose coverage is all 0 is skipped, all 255 stored as ink. A row's
// last few pixels go through a small buffer of one whole group.

inline __m128i Lanes16Sse2(__m128i d, __m128i a, __m128i ink) {
  const __m128i na = _mm_sub_epi16(_mm_set1_epi16(255), a);
  __m128i v = _mm_add_epi16(_mm_mullo_epi16(ink, a), _mm_mullo_epi16(d, na));
  v = _mm_add_epi16(v, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
}

// Four pixels through four coverage bytes (a4, little-endian).
inline void Blend4Sse2(std::uint32_t* at, std::uint32_t a4, __m128i ink4, __m128i ink16) {
  if (a4 == 0) return;
  auto* p = reinterpret_cast<__m128i*>(at);
  if (a4 == 0xFFFFFFFFu) {
    _mm_storeu_si128(p, ink4);
    return;
  }
  const __m128i zero = _mm_setzero_si128(), d = _mm_loadu_si128(p);
  __m128i a = _mm_cvtsi32_si128(static_cast<int>(a4));
  a = _mm_unpacklo_epi8(a, a);
  a = _mm_unpacklo_epi16(a, a);  // each coverage byte four times, one per channel
  const __m128i full = _mm_cmpeq_epi32(a, _mm_set1_epi32(-1));
  const __m128i none = _mm_cmpeq_epi32(a, zero);
  const __m128i lo = Lanes16Sse2(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(a, zero), ink16);
  const __m128i hi = Lanes16Sse2(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(a, zero), ink16);
  __m128i out =
      _mm_or_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
  out = _mm_or_si128(_mm_andnot_si128(full, out), _mm_and_si128(full, ink4));
  _mm_storeu_si128(p, _mm_or_si128(_mm_andnot_si128(none, out), _mm_and_si128(none, d)));
}

void BlendBoxSse2(std::uint32_t* pixels, std::ptrdiff_t pixelStride, const std::uint8_t* coverage,
                  std::ptrdiff_t coverageStride, int width, int rows, std::uint32_t ink) {
  const __m128i ink4 = _mm_set1_epi32(static_cast<int>(ink));
  const __m128i ink16 = _mm_unpacklo_epi8(ink4, _mm_setzero_si128());
  const int whole = width & ~3, rest = width & 3;
  for (int y = 0; y < rows; ++y) {
    std::uint32_t* dst = pixels + y * pixelStride;
    const std::uint8_t* src = coverage + y * coverageStride;
    for (int i = 0; i < whole; i += 4) {
      std::uint32_t a4;
      std::memcpy(&a4, src + i, 4);
      Blend4Sse2(dst + i, a4, ink4, ink16);
    }
    BlendRowPlain(dst + whole, src + whole, rest, ink);
  }
}

__attribute__((target("avx2"))) inline __m256i Lanes16Avx2(__m256i d, __m256i a, __m256i ink) {
  const __m256i na = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
  __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(ink, a), _mm256_mullo_epi16(d, na));
  v = _mm256_add_epi16(v, _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_srli_epi16(v, 8)), 8);
}

// Eight pixels d through eight coverage bytes (a8, little-endian).
__attribute__((target("avx2"))) inline __m256i Blend8Avx2(__m256i d, std::uint64_t a8, __m256i ink8,
                                                          __m256i ink16) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i a =
      _mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<long long>(a8)),
                          _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4,
                                           4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7));
  const __m256i full = _mm256_cmpeq_epi32(a, _mm256_set1_epi32(-1));
  const __m256i none = _mm256_cmpeq_epi32(a, zero);
  const __m256i lo =
      Lanes16Avx2(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(a, zero), ink16);
  const __m256i hi =
      Lanes16Avx2(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(a, zero), ink16);
  __m256i out = _mm256_or_si256(_mm256_packus_epi16(lo, hi),
                                _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
  out = _mm256_blendv_epi8(out, ink8, full);
  return _mm256_blendv_epi8(out, d, none);
}

// The first `count` (< 8) coverage bytes at `p`, read piece by piece so that
// nothing past them is touched.
inline std::uint64_t LoadTail(const std::uint8_t* p, int count) {
  std::uint64_t v = 0;
  int at = 0;
  if (count & 4) {
    std::uint32_t four;
    std::memcpy(&four, p, 4);
    v = four;
    at = 4;
  }
  if (count & 2) {
    std::uint16_t two;
    std::memcpy(&two, p + at, 2);
    v |= std::uint64_t{two} << (8 * at);
    at += 2;
  }
  if (count & 1) v |= std::uint64_t{p[at]} << (8 * at);
  return v;
}

__attribute__((target("avx2"))) void BlendBoxAvx2(std::uint32_t* pixels, std::ptrdiff_t pixelStride,
                                                  const std::uint8_t* coverage,
                                                  std::ptrdiff_t coverageStride, int width,
                                                  int rows, std::uint32_t ink) {
  const __m256i ink8 = _mm256_set1_epi32(static_cast<int>(ink));
  const __m256i ink16 = _mm256_unpacklo_epi8(ink8, _mm256_setzero_si256());
  const int whole = width & ~7, rest = width & 7;
  // The lanes of a row's last pixels, loaded and stored under this mask.
  const __m256i tailMask =
      _mm256_cmpgt_epi32(_mm256_set1_epi32(rest), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  for (int y = 0; y < rows; ++y) {
    std::uint32_t* dst = pixels + y * pixelStride;
    const std::uint8_t* src = coverage + y * coverageStride;
    for (int i = 0; i < whole; i += 8) {
      std::uint64_t a8;
      std::memcpy(&a8, src + i, 8);
      if (a8 == 0) continue;
      auto* at = reinterpret_cast<__m256i*>(dst + i);
      _mm256_storeu_si256(
          at, a8 == ~std::uint64_t{0} ? ink8 : Blend8Avx2(_mm256_loadu_si256(at), a8, ink8, ink16));
    }
    if (rest == 0) continue;
    const std::uint64_t a8 = LoadTail(src + whole, rest);
    if (a8 == 0) continue;
    auto* at = reinterpret_cast<int*>(dst + whole);
    const __m256i d = _mm256_maskload_epi32(at, tailMask);
    _mm256_maskstore_epi32(at, tailMask, Blend8Avx2(d, a8, ink8, ink16));
  }
}

using TBlendBox = void (*)(std::uint32_t*, std::ptrdiff_t, const std::uint8_t*, std::ptrdiff_t, int,
                           int, std::uint32_t);

TBlendBox Chosen() {
  static const TBlendBox chosen = __builtin_cpu_supports("avx2") ? BlendBoxAvx2 : BlendBoxSse2;
  return chosen;
}

}  // namespace

void BlendBox(std::uint32_t* pixels, std::ptrdiff_t pixelStride, const std::uint8_t* coverage,
              std::ptrdiff_t coverageStride, int width, int rows, std::uint32_t ink) {
  Chosen()(pixels, pixelStride, coverage, coverageStride, width, rows, ink);
}

const char* BlendUnit() {
  return Chosen() == BlendBoxAvx2 ? "avx2" : "sse2";
}

#else

void BlendBox(std::uint32_t* pixels, std::ptrdiff_t pixelStride, const std::uint8_t* coverage,
              std::ptrdiff_t coverageStride, int width, int rows, std::uint32_t ink) {
  BlendBoxPlain(pixels, pixelStride, coverage, coverageStride, width, rows, ink);
}

const char* BlendUnit() {
  return "plain";
}

#endif
