#include "pack/Effects.h"

#include <algorithm>
#include <cmath>

#include "pack/Glyphs.h"

namespace {

// `plane` (w x h pixels of `bytes` bytes) copied into a plane of dw x dh at
// (x, y); what falls outside is cut off.
std::vector<std::uint8_t> Placed(const std::vector<std::uint8_t>& plane, int w, int h, int dw,
                                 int dh, int x, int y, int bytes = 1) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(dw) * dh * bytes, 0);
  if (plane.empty()) return out;
  for (int row = std::max(0, -y); row < h && row + y < dh; ++row) {
    const int from = std::max(0, -x), to = std::min(w, dw - x);
    if (from >= to) continue;
    const std::uint8_t* in = plane.data() + static_cast<std::size_t>(row) * w * bytes;
    std::copy(in + static_cast<std::ptrdiff_t>(from) * bytes,
              in + static_cast<std::ptrdiff_t>(to) * bytes,
              out.begin() + (static_cast<std::ptrdiff_t>(row + y) * dw + x + from) * bytes);
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> DilatedPlane(const std::uint8_t* coverage, int width, int height,
                                       int radius) {
  const int w = width + 2 * radius, h = height + 2 * radius;
  // Per source row, its running maxima of every half-width 0..radius, each
  // from the one before: spans[k][x] is the largest value of the row within
  // k pixels of column x (of the grown plane).
  const std::size_t rowSize = static_cast<std::size_t>(w);
  std::vector<std::uint8_t> spans(static_cast<std::size_t>(height) * (radius + 1) * rowSize, 0);
  auto span = [&](int row, int k) {
    return spans.data() + (static_cast<std::size_t>(row) * (radius + 1) + k) * rowSize;
  };
  for (int y = 0; y < height; ++y) {
    std::copy(coverage + static_cast<std::size_t>(y) * width,
              coverage + static_cast<std::size_t>(y + 1) * width, span(y, 0) + radius);
    for (int k = 1; k <= radius; ++k) {
      const std::uint8_t* before = span(y, k - 1);
      std::uint8_t* now = span(y, k);
      for (int x = 0; x < w; ++x) {
        std::uint8_t v = before[x];
        if (x > 0) v = std::max(v, before[x - 1]);
        if (x + 1 < w) v = std::max(v, before[x + 1]);
        now[x] = v;
      }
    }
  }
  // A disc: the row dy away reaches as far across as the circle of radius
  // r + 1/2 allows, so that a radius of 1 takes the eight neighbours.
  std::vector<int> reach(static_cast<std::size_t>(radius) + 1);
  for (int dy = 0; dy <= radius; ++dy) {
    reach[static_cast<std::size_t>(dy)] =
        static_cast<int>(std::floor(std::sqrt(radius * radius + radius - dy * dy)));
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = out.data() + static_cast<std::size_t>(y) * w;
    for (int dy = -radius; dy <= radius; ++dy) {
      const int source = y - radius + dy;
      if (source < 0 || source >= height) continue;
      const std::uint8_t* in = span(source, std::min(radius, reach[std::abs(dy)]));
      for (int x = 0; x < w; ++x) row[x] = std::max(row[x], in[x]);
    }
  }
  return out;
}

void AddOutline(TGlyph& glyph, int width, std::vector<std::uint8_t> outline) {
  if (glyph.Width <= 0 || glyph.Height <= 0 || width <= 0) return;
  const int w = glyph.Width + 2 * width, h = glyph.Height + 2 * width;
  glyph.Coverage = Placed(glyph.Coverage, glyph.Width, glyph.Height, w, h, width, width);
  if (glyph.Color)
    glyph.Rgba = Placed(glyph.Rgba, glyph.Width, glyph.Height, w, h, width, width, 4);
  // The outline holds the glyph: a stroke that left a hole under thin ink
  // would show the background between glyph and outline.
  outline.resize(static_cast<std::size_t>(w) * h, 0);
  for (std::size_t i = 0; i < outline.size(); ++i) {
    outline[i] = std::max(outline[i], glyph.Coverage[i]);
  }
  glyph.Outline = std::move(outline);
  glyph.XOffset -= width;
  glyph.YOffset -= width;
  glyph.Width = w;
  glyph.Height = h;
}

std::vector<std::uint8_t> BlurredPlane(const std::uint8_t* coverage, int width, int height,
                                       int radius) {
  const int w = width + 2 * radius, h = height + 2 * radius;
  std::vector<std::uint8_t> grown(static_cast<std::size_t>(w) * h, 0);
  for (int y = 0; y < height; ++y) {
    std::copy(coverage + static_cast<std::size_t>(y) * width,
              coverage + static_cast<std::size_t>(y + 1) * width,
              grown.begin() + static_cast<std::ptrdiff_t>(y + radius) * w + radius);
  }
  if (radius == 0) return grown;
  // Weights in 16-bit fixed point that sum to exactly 1, so that a flat area
  // keeps its value.
  const double sigma = radius / 2.0;
  std::vector<double> g(static_cast<std::size_t>(2 * radius + 1));
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    sum += g[static_cast<std::size_t>(i + radius)] = std::exp(-(i * i) / (2 * sigma * sigma));
  }
  std::vector<std::int32_t> weights(g.size());
  std::int32_t total = 0;
  for (std::size_t i = 0; i < g.size(); ++i) {
    total += weights[i] = static_cast<std::int32_t>(std::lround(65536 * g[i] / sum));
  }
  weights[static_cast<std::size_t>(radius)] += 65536 - total;

  // The pass across keeps its sums whole, so that the blur is the same
  // whichever way round the passes go: a shadow turned a quarter is the
  // turned shadow.
  std::vector<std::uint32_t> across(grown.size(), 0);
  for (int y = radius; y < radius + height; ++y) {
    const std::uint8_t* in = grown.data() + static_cast<std::size_t>(y) * w;
    std::uint32_t* out = across.data() + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      std::uint32_t v = 0;
      for (int i = std::max(-radius, -x); i <= radius && x + i < w; ++i) {
        v += static_cast<std::uint32_t>(weights[static_cast<std::size_t>(i + radius)]) * in[x + i];
      }
      out[x] = v;
    }
  }
  std::vector<std::uint8_t> out(grown.size(), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint64_t v = 0;
      for (int i = std::max(-radius, -y); i <= radius && y + i < h; ++i) {
        v += std::uint64_t{static_cast<std::uint32_t>(
                 weights[static_cast<std::size_t>(i + radius)])} *
             across[static_cast<std::size_t>(y + i) * w + x];
      }
      out[static_cast<std::size_t>(y) * w + x] =
          static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (v + (1ull << 31)) >> 32));
    }
  }
  return out;
}

void AddShadow(TGlyph& glyph, const TShadow& shadow) {
  if (glyph.Width <= 0 || glyph.Height <= 0) return;
  const std::vector<std::uint8_t>& source = glyph.Outline.empty() ? glyph.Coverage : glyph.Outline;
  std::vector<std::uint8_t> blurred =
      BlurredPlane(source.data(), glyph.Width, glyph.Height, shadow.Blur);
  // The blurred shadow's box, relative to the glyph's.
  const int sx = shadow.Dx - shadow.Blur, sy = shadow.Dy - shadow.Blur;
  const int sw = glyph.Width + 2 * shadow.Blur, sh = glyph.Height + 2 * shadow.Blur;
  const int left = std::min(0, sx), top = std::min(0, sy);
  const int right = std::max(glyph.Width, sx + sw), bottom = std::max(glyph.Height, sy + sh);
  const int w = right - left, h = bottom - top;
  glyph.Shadow = Placed(blurred, sw, sh, w, h, sx - left, sy - top);
  glyph.Coverage = Placed(glyph.Coverage, glyph.Width, glyph.Height, w, h, -left, -top);
  if (glyph.Color) glyph.Rgba = Placed(glyph.Rgba, glyph.Width, glyph.Height, w, h, -left, -top, 4);
  if (!glyph.Outline.empty()) {
    glyph.Outline = Placed(glyph.Outline, glyph.Width, glyph.Height, w, h, -left, -top);
  }
  glyph.XOffset += left;
  glyph.YOffset += top;
  glyph.Width = w;
  glyph.Height = h;
}
