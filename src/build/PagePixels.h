#pragma once
// A page as a PNG reader gets it from the page file the build writes: a
// palette page as RGBA, a field's single channel in all four, the grid's
// bitmap as RGB.

#include <cstdint>
#include <vector>

#include "build/Pipeline.h"

struct TPagePixels {
  int Width = 0, Height = 0;
  int Bytes = 4;                     // a pixel's: 1 grey, 3 red green blue, 4 and straight alpha
  std::vector<std::uint8_t> Pixels;  // rows top-down, Width * Bytes bytes each
};

TPagePixels PagePixelsOf(const TPageImage& image);
