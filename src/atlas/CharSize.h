#pragma once
// The character cell table: where each of the 256 single-byte codes lies in the
// atlas bitmap.
//
// Units and orientation: pixels, origin at the bitmap's top-left corner, y
// grows downwards. A cell covers columns X .. X+W-1 and rows Y .. Y+H-1 (right
// and bottom exclusive). TX1, TY1, TX2, TY2 are the same edges divided by the
// bitmap's width and height: exact quotients rounded once to single precision,
// on pixel edges (no half-pixel offset), never clamped, so a cell past the
// right or bottom edge has a coordinate above 1. Entry n is the character with
// code n; entry 0 is never written.
//
// The table in memory is byte for byte the cell table file: 256 packed
// little-endian records of 32 bytes, 8192 bytes, no header.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

#pragma pack(push, 1)
struct TCharSize {
  std::uint32_t X, Y, W, H;
  float TX1, TY1, TX2, TY2;
};
#pragma pack(pop)

static_assert(std::endian::native == std::endian::little,
              "the cell table file is the table's memory image: little-endian only");
static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);
static_assert(sizeof(TCharSize) == 32);
static_assert(offsetof(TCharSize, X) == 0 && offsetof(TCharSize, Y) == 4 &&
              offsetof(TCharSize, W) == 8 && offsetof(TCharSize, H) == 12 &&
              offsetof(TCharSize, TX1) == 16 && offsetof(TCharSize, TY1) == 20 &&
              offsetof(TCharSize, TX2) == 24 && offsetof(TCharSize, TY2) == 28);

using TCharSizeArr = std::array<TCharSize, 256>;
static_assert(sizeof(TCharSizeArr) == 8192);

// The program-wide table: zero at start, lives for the whole run.
extern TCharSizeArr CharSizes;
