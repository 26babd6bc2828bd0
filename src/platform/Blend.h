#pragma once
// Filling and blending boxes of pixels: ink through 8-bit coverage onto 0xFFRRGGBB pixels: every
// channel becomes (ink * a + pixel * (255 - a)) / 255, rounded to the nearest; a coverage of 0
// keeps the pixel and 255 gives the ink itself. BlendBox uses the widest vector unit the processor
// has (AVX2, else SSE2), chosen at the first call; BlendBoxPlain is the same arithmetic one pixel
// at a time, and both give the same bytes.

#include <cstddef>
#include <cstdint>

// A box of width x rows: pixel rows `pixelStride` pixels apart, coverage
// rows `coverageStride` bytes apart.
void BlendBox(std::uint32_t* pixels, std::ptrdiff_t pixelStride, const std::uint8_t* coverage,
              std::ptrdiff_t coverageStride, int width, int rows, std::uint32_t ink);
void BlendBoxPlain(std::uint32_t* pixels, std::ptrdiff_t pixelStride, const std::uint8_t* coverage,
                   std::ptrdiff_t coverageStride, int width, int rows, std::uint32_t ink);

#if defined(__x86_64__) || defined(__i386__)
// The SSE2 loop, which BlendBox takes where AVX2 is missing.
void BlendBoxSse2(std::uint32_t* pixels, std::ptrdiff_t pixelStride, const std::uint8_t* coverage,
                  std::ptrdiff_t coverageStride, int width, int rows, std::uint32_t ink);
#endif

// White ink through coverage onto a box of one-byte pixels, rows
// `planeStride` bytes apart: each byte becomes what the green channel of a
// grey pixel becomes under BlendBox with white ink.
void BlendPlaneBox(std::uint8_t* plane, std::ptrdiff_t planeStride, const std::uint8_t* coverage,
                   std::ptrdiff_t coverageStride, int width, int rows);

// Fills a box of width x rows, rows `pixelStride` pixels apart, with `pixel`:
// short rows (a text cell's) with a few overlapping vector stores.
void FillBox(std::uint32_t* pixels, std::ptrdiff_t pixelStride, int width, int rows,
             std::uint32_t pixel);

// Fills `count` pixels in a row with `pixel`.
void FillRun(std::uint32_t* pixels, std::size_t count, std::uint32_t pixel);

// The vector unit BlendBox and FillBox use: "avx2", "sse2" or "plain".
const char* BlendUnit();
