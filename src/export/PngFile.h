#pragma once
// Atlases as PNG images: every pixel in the font colour, its alpha the glyph
// coverage, so the background is transparent.

#include <cstdint>
#include <vector>

#include "platform/Color.h"

class TBitmap;

// libpng's own limit on either side of an image it writes.
inline constexpr int kMaxPngSide = 1000000;

// A coverage plane (width x height bytes, rows top-down) as an RGBA PNG in
// `color` with alpha the coverage, or with `grey` as an 8-bit grey PNG of the
// coverage itself.
std::vector<std::uint8_t> EncodePlanePng(const std::uint8_t* coverage, int width, int height,
                                         TColor color, bool grey);

// A picture as it is, every pixel opaque.
std::vector<std::uint8_t> EncodeOpaquePng(const TBitmap& image);
