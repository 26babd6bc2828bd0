#pragma once
// Signed distance fields of bitmap strikes (BDF, PCF, bitmap-only sfnt
// faces): a strike has no outline, only pixels, so its field is the exact
// Euclidean distance transform of those pixels at the strike's own size.
//
// Units: pixels; rows top-down. A pixel of coverage 128 or more is inside.
// The edge lies half way between an inside pixel's centre and the centre of
// the nearest pixel outside, so a pixel's signed distance is
//   inside:  (distance from its centre to the nearest outside centre) - 1/2
//   outside: 1/2 - (distance from its centre to the nearest inside centre)
// and the field stores it as the outline fields do (FieldByte, a range of
// twice the spread): 128 on the edge, higher inside.

#include <cstdint>
#include <vector>

#include "pack/DistanceField.h"

// The squared distance from each pixel's centre to the centre of the
// nearest pixel with `feature` set, exactly, in linear time (Felzenszwalb
// and Huttenlocher, "Distance Transforms of Sampled Functions", 2012: the
// lower envelope of parabolas, first down each column, then along each
// row). `feature` is width x height, rows top-down. Without any feature
// pixel every distance is kNoFeature.
inline constexpr double kNoFeature = 1e30;
std::vector<double> SquaredDistances(const std::vector<bool>& feature, int width, int height);

// The field of a strike's glyph: `coverage` is its bitmap, `width` x
// `height`, its top-left corner `left` pixels right of the pen and `top`
// above the baseline. The field is the bitmap grown by `spread` pixels on
// every side; Left and Top say where it lies. A glyph with no inside pixel
// gives a field without ink (every value below the edge).
TDistanceField BitmapDistanceField(const std::vector<std::uint8_t>& coverage, int width, int height,
                                   int left, int top, int spread);
