/*
 * Blends one ink colour into 32-bit pixels through an 8-bit coverage image, and fills pixels with
 * one colour. On x86 the box functions go to AVX2 or SSE2 code, chosen once from what the
 * processor supports; elsewhere plain loops do the work. The blending paths round alike, so the
 * pixels do not depend on which one ran. Nothing here clips or checks a size: the box must lie
 * inside both buffers, as CompositeCoverage sees to before it calls BlendBox. Strides of 32-bit
 * images count pixels, those of coverage and planes count bytes.
 */
#include "platform/Blend.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Guards the vector half of the file. The plain blending above it is built everywhere, since the
// vector code hands rows under four pixels to it.
#define GLYPHLOOM_X86 1
#endif

namespace {

// Coverage 0 leaves the pixel with its alpha, 255 stores the ink with the ink's alpha, and
// anything between sets alpha to 0xFF. The vector code has to keep these three cases.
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
    // Example for one channel: ink 255, coverage 128, pixel 100 gives 32640 + 12700 + 128 = 45468.
    // Adding 45468 >> 8 = 177 makes 45645, and >> 8 gives 178, which is 45340 / 255 rounded.
    std::uint32_t rb = inkRB * a + (d & 0x00FF00FFu) * na + 0x00800080u;
    // The shift moves red's low byte into the upper part of the blue lane; the inner mask removes
    // it before the sum.
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    std::uint32_t g = inkG * a + ((d >> 8) & 0xFF) * na + 128;
    g = (g + (g >> 8)) >> 8;
    // Green was worked out in the low byte and returns to bits 8 to 15 here.
    pixels[i] = 0xFF000000u | rb | (g << 8);
  }
}

}  // namespace

// Coverage laid over coverage: a value can only stay or grow towards 255. 128 over 128 gives 32640
// + 16256 + 128 = 49024, which rounds to 192.
void BlendPlaneBox(std::uint8_t* plane, std::ptrdiff_t planeStride, const std::uint8_t* coverage,
                   std::ptrdiff_t coverageStride, int width, int rows) {
  for (int y = 0; y < rows; ++y) {
    std::uint8_t* out = plane + y * planeStride;
    const std::uint8_t* in = coverage + y * coverageStride;
    for (int i = 0; i < width; ++i) {
      // The rounding of BlendRowPlain's green lane, with ink 255.
      const std::uint32_t a = in[i];
      // Coverage 0 and 255 need no branch, since the rounding is exact there: they give the old
      // value and 255.
      const std::uint32_t v = 255 * a + out[i] * (255 - a) + 128;
      out[i] = static_cast<std::uint8_t>((v + (v >> 8)) >> 8);
    }
  }
}

// The reference for the vector versions, and on other processors the code behind BlendBox.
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
// pixels whose coverage is all 0 is skipped, all 255 stored as ink. A row
// that is not a whole number of groups ends with a group that overlaps the
// one before it, its coverage over the shared pixels taken as 0; both are
// loaded before either is stored, the overlapping one first, so every pixel
// is blended once. Rows narrower than four pixels go one pixel at a time.

inline __m128i Lanes16Sse2(__m128i d, __m128i a, __m128i ink) {
  // Each 16-bit lane holds one channel, so `a` must already be repeated for all four channels of
  // its pixel.
  const __m128i na = _mm_sub_epi16(_mm_set1_epi16(255), a);
  // The low 16 bits of a product are the whole product, as 255 * 255 is 65,025.
  __m128i v = _mm_add_epi16(_mm_mullo_epi16(ink, a), _mm_mullo_epi16(d, na));
  v = _mm_add_epi16(v, _mm_set1_epi16(128));
  // The shifts must be logical: lanes above 32,767 would count as negative in an arithmetic shift.
  return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
}

// Four pixels d through four coverage bytes (a4, little-endian).
inline __m128i Mix4(__m128i d, std::uint32_t a4, __m128i ink4, __m128i ink16) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = _mm_cvtsi32_si128(static_cast<int>(a4));
  a = _mm_unpacklo_epi8(a, a);
  a = _mm_unpacklo_epi16(a, a);  // each coverage byte four times, one per channel
  // A pixel's four coverage bytes are equal, so comparing whole 32-bit lanes gives one mask per
  // pixel.
  const __m128i full = _mm_cmpeq_epi32(a, _mm_set1_epi32(-1));
  const __m128i none = _mm_cmpeq_epi32(a, zero);
  // `lo` holds pixels 0 and 1, `hi` pixels 2 and 3. Both use the same ink16, since the ink repeats
  // for every pixel.
  const __m128i lo = Lanes16Sse2(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(a, zero), ink16);
  const __m128i hi = Lanes16Sse2(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(a, zero), ink16);
  __m128i out =
      _mm_or_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
  // Forcing alpha above also touched pixels of coverage 0 and 255. These two selections put back
  // the exact ink and the exact old pixel.
  out = _mm_or_si128(_mm_andnot_si128(full, out), _mm_and_si128(full, ink4));
  return _mm_or_si128(_mm_andnot_si128(none, out), _mm_and_si128(none, d));
}

// Copying through memcpy allows any address and alignment, which a cast pointer would not. The
// compiler can make a single load of it.
template <class T>
inline T Load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// One row of at least four pixels, four at a time.
inline void Row4(std::uint32_t* dst, const std::uint8_t* src, int width, __m128i ink4,
                 __m128i ink16) {
  // Width 10 gives whole 8, rest 2 and loopEnd 4: the loop does pixels 0 to 3, and the tail does 4
  // to 7 and 6 to 9. The tail needs width >= 4, or its loads would start before the row.
  const int whole = width & ~3, rest = width & 3;
  const int loopEnd = rest != 0 ? whole - 4 : whole;
  for (int i = 0; i < loopEnd; i += 4) {
    const auto a4 = Load<std::uint32_t>(src + i);
    if (a4 == 0) continue;
    auto* at = reinterpret_cast<__m128i*>(dst + i);
    _mm_storeu_si128(at, a4 == ~0u ? ink4 : Mix4(_mm_loadu_si128(at), a4, ink4, ink16));
  }
  if (rest == 0) return;
  const auto a1 = Load<std::uint32_t>(src + whole - 4);
  // Clears the coverage of the pixels that a1 already covers. The low bytes are the leftmost
  // pixels, so with rest 2 the shift of 16 drops the first two. The shift is 8 to 24, never the
  // undefined 32.
  const auto a2 = Load<std::uint32_t>(src + width - 4) & (~0u << (8 * (4 - rest)));
  auto* at1 = reinterpret_cast<__m128i*>(dst + whole - 4);
  auto* at2 = reinterpret_cast<__m128i*>(dst + width - 4);
  const __m128i r1 = Mix4(_mm_loadu_si128(at1), a1, ink4, ink16);
  const __m128i r2 = Mix4(_mm_loadu_si128(at2), a2, ink4, ink16);
  // r2 carries the shared pixels unblended, and r1 then overwrites them with the blended ones. The
  // opposite order would undo that part of the blend.
  _mm_storeu_si128(at2, r2);
  _mm_storeu_si128(at1, r1);
}

}  // namespace

// The ink is spread over the vectors once for the box: ink4 as whole pixels, ink16 as one channel
// per 16-bit lane.
void BlendBoxSse2(std::uint32_t* pixels, std::ptrdiff_t pixelStride, const std::uint8_t* coverage,
                  std::ptrdiff_t coverageStride, int width, int rows, std::uint32_t ink) {
  const __m128i ink4 = _mm_set1_epi32(static_cast<int>(ink));
  const __m128i ink16 = _mm_unpacklo_epi8(ink4, _mm_setzero_si128());
  for (int y = 0; y < rows; ++y) {
    std::uint32_t* dst = pixels + y * pixelStride;
    const std::uint8_t* src = coverage + y * coverageStride;
    if (width < 4) {
      BlendRowPlain(dst, src, width, ink);
    } else {
      Row4(dst, src, width, ink4, ink16);
    }
  }
}

namespace {

// The target attribute lets these functions use AVX2 whatever the build's base processor is. They
// must therefore be reached only after the processor check in Chosen.
__attribute__((target("avx2"))) inline __m256i Lanes16Avx2(__m256i d, __m256i a, __m256i ink) {
  const __m256i na = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
  __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(ink, a), _mm256_mullo_epi16(d, na));
  v = _mm256_add_epi16(v, _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_srli_epi16(v, 8)), 8);
}

// Eight pixels d through eight coverage bytes (a8, little-endian).
__attribute__((target("avx2"))) inline __m256i Mix8(__m256i d, std::uint64_t a8, __m256i ink8,
                                                    __m256i ink16) {
  const __m256i zero = _mm256_setzero_si256();
  // The byte shuffle works within each 128-bit half, so all eight coverage bytes are first copied
  // to both halves; the upper half then picks bytes 4 to 7.
  const __m256i a =
      _mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<long long>(a8)),
                          _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4,
                                           4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7));
  const __m256i full = _mm256_cmpeq_epi32(a, _mm256_set1_epi32(-1));
  const __m256i none = _mm256_cmpeq_epi32(a, zero);
  // Unpacking also works per half: `lo` gets pixels 0, 1, 4, 5 and `hi` gets 2, 3, 6, 7. The pack
  // below joins them per half again, so the order comes out as 0 to 7 without a permute.
  const __m256i lo =
      Lanes16Avx2(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(a, zero), ink16);
  const __m256i hi =
      Lanes16Avx2(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(a, zero), ink16);
  __m256i out = _mm256_or_si256(_mm256_packus_epi16(lo, hi),
                                _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
  // blendv takes its second argument where the mask is set; the masks cover whole pixels, so alpha
  // follows along.
  out = _mm256_blendv_epi8(out, ink8, full);
  return _mm256_blendv_epi8(out, d, none);
}

__attribute__((target("avx2"))) void BlendBoxAvx2(std::uint32_t* pixels, std::ptrdiff_t pixelStride,
                                                  const std::uint8_t* coverage,
                                                  std::ptrdiff_t coverageStride, int width,
                                                  int rows, std::uint32_t ink) {
  const __m256i ink8 = _mm256_set1_epi32(static_cast<int>(ink));
  const __m256i ink16 = _mm256_unpacklo_epi8(ink8, _mm256_setzero_si256());
  // The lower halves of the same constants serve Row4 for widths of 4 to 7.
  const __m128i ink4 = _mm256_castsi256_si128(ink8), ink4x16 = _mm256_castsi256_si128(ink16);
  const int whole = width & ~7, rest = width & 7;
  const int loopEnd = rest != 0 ? whole - 8 : whole;
  // Width 19 gives whole 16, rest 3 and loopEnd 8. The tail then does pixels 8 to 15 and 11 to 18,
  // and `keep` clears the low five bytes, pixels 11 to 15. A rest of 0 is kept apart because a
  // shift by 64 is undefined.
  const std::uint64_t keep = rest != 0 ? ~std::uint64_t{0} << (8 * (8 - rest)) : 0;
  for (int y = 0; y < rows; ++y) {
    std::uint32_t* dst = pixels + y * pixelStride;
    const std::uint8_t* src = coverage + y * coverageStride;
    if (width < 8) {
      if (width < 4) {
        BlendRowPlain(dst, src, width, ink);
      } else {
        Row4(dst, src, width, ink4, ink4x16);
      }
      continue;
    }
    for (int i = 0; i < loopEnd; i += 8) {
      const auto a8 = Load<std::uint64_t>(src + i);
      if (a8 == 0) continue;
      auto* at = reinterpret_cast<__m256i*>(dst + i);
      _mm256_storeu_si256(
          at, a8 == ~std::uint64_t{0} ? ink8 : Mix8(_mm256_loadu_si256(at), a8, ink8, ink16));
    }
    if (rest == 0) continue;
    const auto a1 = Load<std::uint64_t>(src + whole - 8);
    const auto a2 = Load<std::uint64_t>(src + width - 8) & keep;
    // Both tail groups are empty, so the pixels are neither read nor written.
    if ((a1 | a2) == 0) continue;
    auto* at1 = reinterpret_cast<__m256i*>(dst + whole - 8);
    auto* at2 = reinterpret_cast<__m256i*>(dst + width - 8);
    const __m256i r1 = Mix8(_mm256_loadu_si256(at1), a1, ink8, ink16);
    const __m256i r2 = Mix8(_mm256_loadu_si256(at2), a2, ink8, ink16);
    _mm256_storeu_si256(at2, r2);
    _mm256_storeu_si256(at1, r1);
  }
}

// The last store ends exactly at the row's end and may overlap the one before, which does no harm
// with a single colour: width 6 writes 0 to 3, then 2 to 5. The early return also keeps the
// unsigned width - 4 from wrapping.
void FillRowSse2(std::uint32_t* row, std::size_t width, std::uint32_t pixel) {
  if (width < 4) {
    for (std::size_t i = 0; i < width; ++i) row[i] = pixel;
    return;
  }
  const __m128i v = _mm_set1_epi32(static_cast<int>(pixel));
  for (std::size_t i = 0; i < width - 4; i += 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), v);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(row + width - 4), v);
}

// The same scheme by eights: width 20 stores at 0, 8 and then 12.
__attribute__((target("avx2"))) void FillRowAvx2(std::uint32_t* row, std::size_t width,
                                                 std::uint32_t pixel) {
  if (width < 8) {
    FillRowSse2(row, width, pixel);
    return;
  }
  const __m256i v = _mm256_set1_epi32(static_cast<int>(pixel));
  for (std::size_t i = 0; i < width - 8; i += 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), v);
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + width - 8), v);
}

using TFillRow = void (*)(std::uint32_t*, std::size_t, std::uint32_t);

// A local static is set on the first call, even with several threads, so the processor is asked
// once.
TFillRow ChosenFill() {
  static const TFillRow chosen = __builtin_cpu_supports("avx2") ? FillRowAvx2 : FillRowSse2;
  return chosen;
}

using TBlendBox = void (*)(std::uint32_t*, std::ptrdiff_t, const std::uint8_t*, std::ptrdiff_t, int,
                           int, std::uint32_t);

// BlendUnit compares this same pointer, so the name it gives is that of the code BlendBox runs.
TBlendBox Chosen() {
  static const TBlendBox chosen = __builtin_cpu_supports("avx2") ? BlendBoxAvx2 : BlendBoxSse2;
  return chosen;
}

}  // namespace

void BlendBox(std::uint32_t* pixels, std::ptrdiff_t pixelStride, const std::uint8_t* coverage,
              std::ptrdiff_t coverageStride, int width, int rows, std::uint32_t ink) {
  Chosen()(pixels, pixelStride, coverage, coverageStride, width, rows, ink);
}

// `width` must not be negative: the conversion to size_t would make it a huge count.
void FillBox(std::uint32_t* pixels, std::ptrdiff_t pixelStride, int width, int rows,
             std::uint32_t pixel) {
  const TFillRow fill = ChosenFill();
  for (int y = 0; y < rows; ++y)
    fill(pixels + y * pixelStride, static_cast<std::size_t>(width), pixel);
}

// The count is a size_t, so rows that lie without gaps can be filled in one call.
void FillRun(std::uint32_t* pixels, std::size_t count, std::uint32_t pixel) {
  ChosenFill()(pixels, count, pixel);
}

const char* BlendUnit() {
  return Chosen() == BlendBoxAvx2 ? "avx2" : "sse2";
}

#else

// Without the x86 vector code, the plain loops stand behind the same functions, so callers need no
// condition of their own.
void BlendBox(std::uint32_t* pixels, std::ptrdiff_t pixelStride, const std::uint8_t* coverage,
              std::ptrdiff_t coverageStride, int width, int rows, std::uint32_t ink) {
  BlendBoxPlain(pixels, pixelStride, coverage, coverageStride, width, rows, ink);
}

void FillBox(std::uint32_t* pixels, std::ptrdiff_t pixelStride, int width, int rows,
             std::uint32_t pixel) {
  for (int y = 0; y < rows; ++y) {
    for (int i = 0; i < width; ++i) pixels[y * pixelStride + i] = pixel;
  }
}

void FillRun(std::uint32_t* pixels, std::size_t count, std::uint32_t pixel) {
  for (std::size_t i = 0; i < count; ++i) pixels[i] = pixel;
}

const char* BlendUnit() {
  return "plain";
}

#endif
