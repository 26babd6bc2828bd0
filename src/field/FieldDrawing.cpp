/*
 * Draws a distance field at a given scale as one coverage byte per screen pixel. DrawField maps
 * each screen pixel's centre back into the field. FieldCoverageAt blends the four texels around
 * that point, then turns distance into coverage.
 */
#include "field/FieldDrawing.h"

#include <algorithm>
#include <array>
#include <cmath>

double FieldCoverageAt(const TFieldView& field, double u, double v, double scale) {
  const bool median = field.Type == TFieldType::Msdf || field.Type == TFieldType::Mtsdf;
  auto texel = [&](int x, int y, int c) {
    x = std::clamp(x, 0, field.Width - 1), y = std::clamp(y, 0, field.Height - 1);
    return field.Values[(static_cast<std::size_t>(y) * field.Stride + x) * field.Channels + c] /
           255.0;
  };
  // Texel centres now fall on whole numbers: u = 0.2 becomes -0.3, and floor gives x0 = -1 with fx
  // = 0.7, where a cast would leave fx negative.
  u -= 0.5, v -= 0.5;
  const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
  const double fx = u - x0, fy = v - y0;
  std::array<double, 3> s{};
  const int channels = median ? 3 : 1;
  for (int c = 0; c < channels; ++c) {
    const double top = texel(x0, y0, c) + fx * (texel(x0 + 1, y0, c) - texel(x0, y0, c));
    const double bottom =
        texel(x0, y0 + 1, c) + fx * (texel(x0 + 1, y0 + 1, c) - texel(x0, y0 + 1, c));
    s[static_cast<std::size_t>(c)] = top + fy * (bottom - top);
  }
  const double value =
      median ? std::max(std::min(s[0], s[1]), std::min(std::max(s[0], s[1]), s[2])) : s[0];
  // With range 4 and scale 2, a value of 0.5625 lies half a screen pixel inside and gets full
  // coverage.
  const double t = std::clamp((value - 0.5) * field.Range * scale + 0.5, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

int ScaledSize(int width, double scale) {
  return std::max(0, static_cast<int>(std::lround(width * scale)));
}

std::vector<std::uint8_t> DrawField(const TFieldView& field, double scale) {
  const int w = ScaledSize(field.Width, scale), h = ScaledSize(field.Height, scale);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h, 0);
  // Keeps a zero scale from the division below, and an empty field from texel's clamp, whose upper
  // bound would be -1.
  if (w == 0 || h == 0 || field.Width == 0 || field.Height == 0) return out;
  for (int sy = 0; sy < h; ++sy) {
    for (int sx = 0; sx < w; ++sx) {
      const double c = FieldCoverageAt(field, (sx + 0.5) / scale, (sy + 0.5) / scale, scale);
      out[static_cast<std::size_t>(sy) * w + sx] = static_cast<std::uint8_t>(std::lround(255 * c));
    }
  }
  return out;
}
