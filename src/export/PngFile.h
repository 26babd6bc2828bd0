#pragma once
// Atlases as PNG images: every pixel in the font colour, its alpha the glyph
// coverage, so the background is transparent. Every image says, in its
// Software text, that Glyphloom wrote it (see OwnFiles.h).

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Color.h"

class TBitmap;

// The text chunk every image carries: keyword "Software", a zero byte, the
// program's name.
inline constexpr std::string_view kPngSoftwareText{"Software\0Glyphloom", 18};

// The limit on either side of an image the encoder writes (libpng's, so
// that its readers take every file).
inline constexpr int kMaxPngSide = 1000000;

// The encoders deflate on up to `jobs` threads; the bytes do not depend on
// how many.

// A coverage plane (width x height bytes, rows top-down) as an RGBA PNG in
// `color` with alpha the coverage, or with `grey` as an 8-bit grey PNG of the
// coverage itself.
std::vector<std::uint8_t> EncodePlanePng(const std::uint8_t* coverage, int width, int height,
                                         TColor color, bool grey, int jobs);

// The same pixels as the RGBA form of EncodePlanePng, in a quarter of the
// bytes to deflate: a palette image whose entry i is `color` at alpha i, the
// coverage its indices.
std::vector<std::uint8_t> EncodeIndexedPlanePng(const std::uint8_t* coverage, int width, int height,
                                                TColor color, int jobs);

// An RGBA plane (width x height x 4 bytes, straight alpha, rows top-down)
// as an RGBA PNG of those bytes.
std::vector<std::uint8_t> EncodeRgbaPng(const std::uint8_t* rgba, int width, int height, int jobs);

// A single-channel distance field (width x height bytes, rows top-down) as
// an RGBA PNG with the field in red, green and blue and every alpha 255,
// whatever any colour: a reader that premultiplies on upload (most web
// engines do) then keeps the field as it is, where a field in alpha as well
// would be squared and draw hollow.
std::vector<std::uint8_t> EncodeFieldPng(const std::uint8_t* values, int width, int height,
                                         int jobs);

// A picture as it is, every pixel opaque.
std::vector<std::uint8_t> EncodeOpaquePng(const TBitmap& image, int jobs);
