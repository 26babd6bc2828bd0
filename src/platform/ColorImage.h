#pragma once
// Glyph images with colours of their own (colour bitmap strikes, colour
// layers): four bytes a pixel, red, green, blue, alpha, rows top-down, the
// colour straight (not multiplied by alpha). FreeType hands such glyphs over
// premultiplied, blue first; a strike drawn at another size than its own is
// scaled here by an area filter in linear light, so that edges and thin
// lines keep the brightness they have at the strike's size.

#include <cstdint>
#include <vector>

struct TColorImage {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Rgba;  // Width x Height x 4
};

// A premultiplied BGRA bitmap (`pitch` bytes from one row to the next,
// negative for rows that flow upwards) with its premultiplication undone:
// each colour is the nearest whole value to premultiplied x 255 / alpha, and
// a pixel of no alpha is black.
TColorImage StraightFromPremultipliedBgra(const std::uint8_t* buffer, int width, int rows,
                                          int pitch);

// `image` scaled by `scale` (0 < scale <= 1): each pixel of the result
// covers a square of 1 / scale source pixels from the top-left corner, and
// is the average of what it covers, weighted by area and alpha, in linear
// light; the result is ceil(side x scale) pixels a side.
TColorImage ScaledInLinearLight(const TColorImage& image, double scale);
