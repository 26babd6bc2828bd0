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

// The spreads a bitmap field may be given: what FreeType's own field
// renderers accept, so that --sdf means the same for every face.
constexpr int kMinSpread = 2, kMaxSpread = 32;

// A glyph's field as one image of bytes.
struct TDistanceField {
  int Width = 0, Height = 0;
  int Left = 0;  // the field's left edge, pixels right of the pen
  int Top = 0;   // its top edge, pixels above the baseline
  // Rows top-down, 128 + 128 * d / spread clamped to 0..255, where d is the
  // signed distance in pixels from the pixel's centre to the outline,
  // positive inside: 128 is the edge.
  std::vector<std::uint8_t> Values;
};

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
