#pragma once
// The floor of the warm redraw as an engineer would write it in an afternoon
// with the vector unit: a fill of 32-bit stores as wide as the processor has
// (AVX2, else SSE2, chosen at run time) and a composite eight (or four)
// pixels at a time that skips empty coverage and stores the ink where it is
// full. No clipping rules, no cells, no font objects.

#include <cstddef>
#include <cstdint>

void SimdFill(std::uint32_t* pixels, std::size_t count, std::uint32_t pixel);

// Blends `ink` through a coverage image onto a width x height buffer; clipped.
void SimdBlend(std::uint32_t* pixels, int width, int height, int x0, int y0,
               const std::uint8_t* coverage, int coverageWidth, int coverageRows, int coveragePitch,
               std::uint32_t ink);

// "avx2" or "sse2": what the floor runs on this machine.
const char* SimdUnit();
