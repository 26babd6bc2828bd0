#pragma once
// The atlas as an RGBA PNG: every pixel in the font colour, its alpha the
// glyph coverage, so the background is transparent.

#include <cstdint>
#include <vector>

#include "platform/Color.h"

class TBitmap;

// `coverage`: the atlas painted white on black without frames; its green
// channel is the coverage of each pixel. An Exception with libpng's complaint
// when encoding fails.
std::vector<std::uint8_t> EncodeCoveragePng(const TBitmap& coverage, TColor color);
