/*
 * Turns premultiplied, blue-first bitmaps into straight RGBA and shrinks such images by averaging
 * light instead of sRGB codes. The scaler works out, for columns and rows apart, which source
 * pixels each result pixel covers and by how much. It then sums the decoded colours weighted by
 * area and alpha, divides by the summed alpha and encodes the result again.
 */
#include "platform/ColorImage.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

double Linear(int srgb) {
  const double c = srgb / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

const std::array<double, 256>& LinearTable() {
  // Filled on the first call and shared by later ones, so scaling does no power function per
  // source pixel.
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = Linear(i);
    return t;
  }();
  return table;
}

// The inverse of Linear; the clamp keeps the cast within a byte.
std::uint8_t Srgb(double linear) {
  const double c = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255));
}

}  // namespace

TColorImage StraightFromPremultipliedBgra(const std::uint8_t* buffer, int width, int rows,
                                          int pitch) {
  TColorImage image;
  image.Width = width;
  image.Height = rows;
  image.Rgba.resize(static_cast<std::size_t>(width) * rows * 4);
  for (int y = 0; y < rows; ++y) {
    // With a negative pitch the buffer begins with the bottom row: for 3 rows and pitch -8, row 0
    // is read at offset 16.
    const std::uint8_t* in = pitch >= 0
                                 ? buffer + static_cast<std::ptrdiff_t>(y) * pitch
                                 : buffer + static_cast<std::ptrdiff_t>(rows - 1 - y) * -pitch;
    std::uint8_t* out = image.Rgba.data() + static_cast<std::size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
      const int a = in[3];
      const auto straight = [a](int premultiplied) {
        if (a == 0) return std::uint8_t{0};
        // Adding a / 2 rounds to nearest: 50 at alpha 100 gives (12750 + 50) / 100 = 128. The cap
        // holds a colour greater than its alpha, which would otherwise overflow the byte.
        return static_cast<std::uint8_t>(std::min(255, (premultiplied * 255 + a / 2) / a));
      };
      out[0] = straight(in[2]);
      out[1] = straight(in[1]);
      out[2] = straight(in[0]);
      out[3] = static_cast<std::uint8_t>(a);
    }
  }
  return image;
}

TColorImage ScaledInLinearLight(const TColorImage& image, double scale) {
  TColorImage out;
  // Written as !(scale > 0) so that NaN is turned away too.
  if (image.Width <= 0 || image.Height <= 0 || !(scale > 0)) return out;
  // The small subtraction stops rounding error from adding a pixel: 100 * 0.07 comes out just
  // above 7 and would become 8.
  out.Width = static_cast<int>(std::ceil(image.Width * scale - 1e-9));
  out.Height = static_cast<int>(std::ceil(image.Height * scale - 1e-9));
  out.Rgba.assign(static_cast<std::size_t>(out.Width) * out.Height * 4, 0);
  const std::array<double, 256>& linear = LinearTable();
  const double step = 1 / scale;  // source pixels across one pixel of the result
  // The share of source column (row) i that result pixel column (row) j covers.
  const auto spans = [step](int outSide, int inSide) {
    std::vector<std::vector<std::pair<int, double>>> cover(static_cast<std::size_t>(outSide));
    for (int j = 0; j < outSide; ++j) {
      const double from = j * step, to = std::min((j + 1) * step, static_cast<double>(inSide));
      // With 5 columns at scale 0.4 the step is 2.5: pixel 0 takes columns 0 and 1 whole and half
      // of column 2, pixel 1 the rest.
      for (int i = static_cast<int>(std::floor(from)); i < inSide && i < to; ++i) {
        const double w = std::min(to, i + 1.0) - std::max(from, static_cast<double>(i));
        if (w > 0) cover[static_cast<std::size_t>(j)].emplace_back(i, w);
      }
    }
    return cover;
  };
  const auto columns = spans(out.Width, image.Width);
  const auto rowSpans = spans(out.Height, image.Height);
  const double area = step * step;
  for (int y = 0; y < out.Height; ++y) {
    for (int x = 0; x < out.Width; ++x) {
      double sum[3] = {0, 0, 0}, alpha = 0;
      for (const auto& [sy, wy] : rowSpans[static_cast<std::size_t>(y)]) {
        const std::uint8_t* row =
            image.Rgba.data() + static_cast<std::size_t>(sy) * image.Width * 4;
        for (const auto& [sx, wx] : columns[static_cast<std::size_t>(x)]) {
          const std::uint8_t* p = row + static_cast<std::size_t>(sx) * 4;
          const double w = wx * wy * (p[3] / 255.0);
          alpha += w;
          for (int c = 0; c < 3; ++c) sum[c] += w * linear[p[c]];
        }
      }
      std::uint8_t* q = out.Rgba.data() + (static_cast<std::size_t>(y) * out.Width + x) * 4;
      // Without alpha there is no colour to average; the pixel keeps the zeros it was assigned.
      if (alpha > 0) {
        for (int c = 0; c < 3; ++c) q[c] = Srgb(sum[c] / alpha);
      }
      // Divided by the full square, even where it overhangs the source: the last column of an
      // opaque image 3 wide and 2 high, at scale 0.5, gets alpha 128.
      q[3] = static_cast<std::uint8_t>(std::lround(std::clamp(alpha / area, 0.0, 1.0) * 255));
    }
  }
  return out;
}
