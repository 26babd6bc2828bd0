#pragma once
// The floor of the warm redraw as an engineer would write it in an afternoon
// with the vector unit: a fill of 32-bit stores as wide as the processor has
// (AVX2, else SSE2, chosen at run time) and the engine's own vector
// composite (BlendBox: eight or four pixels at a time, empty coverage
// skipped, full coverage stored as ink), which the tests pin to the plain
// loop's bytes. No cells, no layout, no font objects.

#include <cstddef>
#include <cstdint>

void SimdFill(std::uint32_t* pixels, std::size_t count, std::uint32_t pixel);

// Blends `ink` through a coverage image onto a width x height buffer; clipped.
void SimdBlend(std::uint32_t* pixels, int width, int height, int x0, int y0,
               const std::uint8_t* coverage, int coverageWidth, int coverageRows, int coveragePitch,
               std::uint32_t ink);

// "avx2" or "sse2": what the floor runs on this machine.
const char* SimdUnit();
