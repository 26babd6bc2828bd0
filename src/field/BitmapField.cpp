#include "field/BitmapField.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "field/OutlineField.h"

namespace {

// One line of the transform: d[q] = min over p of (q - p)^2 + f[p], over the
// `n` samples of f spaced `stride` apart (in place). Samples of kNoFeature
// add no parabola. `v` and `z` are scratch of n and n + 1 entries.
void Transform1D(double* f, std::size_t n, std::size_t stride, std::vector<std::size_t>& v,
                 std::vector<double>& z, std::vector<double>& line) {
  for (std::size_t q = 0; q < n; ++q) line[q] = f[q * stride];
  // The lower envelope: v[0..k] are the parabolas' vertices, z[i] .. z[i+1]
  // the interval where parabola v[i] is lowest.
  std::size_t k = 0;
  bool any = false;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  for (std::size_t q = 0; q < n; ++q) {
    if (line[q] >= kNoFeature) continue;
    if (!any) {
      v[0] = q, z[0] = -kInfinity, z[1] = kInfinity, any = true;
      continue;
    }
    // Where the parabola of q crosses that of v[k]; the parabolas it lies
    // below everywhere they were lowest leave the envelope. z[0] is -inf,
    // so the first always stays.
    const auto qd = static_cast<double>(q);
    const auto crossing = [&] {
      const auto p = static_cast<double>(v[k]);
      return ((line[q] + qd * qd) - (line[v[k]] + p * p)) / (2 * (qd - p));
    };
    double s = crossing();
    while (s <= z[k]) {
      --k;
      s = crossing();
    }
    ++k;
    v[k] = q, z[k] = s, z[k + 1] = kInfinity;
  }
  if (!any) return;  // nothing to measure to: the line stays kNoFeature
  k = 0;
  for (std::size_t q = 0; q < n; ++q) {
    while (z[k + 1] < static_cast<double>(q)) ++k;
    const double d = static_cast<double>(q) - static_cast<double>(v[k]);
    f[q * stride] = d * d + line[v[k]];
  }
}

}  // namespace

std::vector<double> SquaredDistances(const std::vector<bool>& feature, int width, int height) {
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  const auto h = static_cast<std::size_t>(std::max(height, 0));
  std::vector<double> d(w * h);
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = feature[i] ? 0 : kNoFeature;
  const std::size_t longest = std::max(w, h);
  std::vector<std::size_t> v(longest);
  std::vector<double> z(longest + 1), line(longest);
  for (std::size_t x = 0; x < w; ++x) Transform1D(d.data() + x, h, w, v, z, line);
  for (std::size_t y = 0; y < h; ++y) Transform1D(d.data() + y * w, w, 1, v, z, line);
  return d;
}

TDistanceField BitmapDistanceField(const std::vector<std::uint8_t>& coverage, int width, int height,
                                   int left, int top, int spread) {
  TDistanceField field;
  field.Width = width + 2 * spread;
  field.Height = height + 2 * spread;
  field.Left = left - spread;
  field.Top = top + spread;
  const auto w = static_cast<std::size_t>(field.Width);
  const std::size_t size = w * static_cast<std::size_t>(field.Height);
  std::vector<bool> inside(size, false), outside(size, true);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) + spread) * w + x + spread;
      const bool in = coverage[static_cast<std::size_t>(y) * width + x] >= 128;
      inside[at] = in;
      outside[at] = !in;
    }
  }
  const std::vector<double> toInside = SquaredDistances(inside, field.Width, field.Height);
  const std::vector<double> toOutside = SquaredDistances(outside, field.Width, field.Height);
  const double range = 2.0 * spread;
  field.Values.resize(size);
  for (std::size_t i = 0; i < size; ++i) {
    // Beyond the range every distance gives the same byte.
    const double reach = range;
    const double distance = inside[i] ? std::min(std::sqrt(toOutside[i]), reach + 1) - 0.5
                                      : 0.5 - std::min(std::sqrt(toInside[i]), reach + 1);
    field.Values[i] = FieldByte(static_cast<float>(distance), range);
  }
  return field;
}
