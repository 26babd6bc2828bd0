#include "field/BitmapField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "field/OutlineField.h"

namespace {

// A bitmap drawn as rows of text: '#' is a set pixel.
struct TBitmapCase {
  const char* Name;
  std::vector<std::string> Rows;
};
void PrintTo(const TBitmapCase& c, std::ostream* out) {
  *out << c.Name;
}

int WidthOf(const TBitmapCase& c) {
  return c.Rows.empty() ? 0 : static_cast<int>(c.Rows[0].size());
}
int HeightOf(const TBitmapCase& c) {
  return static_cast<int>(c.Rows.size());
}
std::vector<bool> FeatureOf(const TBitmapCase& c) {
  std::vector<bool> feature;
  for (const std::string& row : c.Rows) {
    for (char p : row) feature.push_back(p == '#');
  }
  return feature;
}

// The squared distance from each pixel to the nearest set pixel, by trying
// every one.
std::vector<double> BruteForce(const std::vector<bool>& feature, int width, int height) {
  std::vector<double> d(feature.size(), kNoFeature);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int fy = 0; fy < height; ++fy) {
        for (int fx = 0; fx < width; ++fx) {
          if (!feature[fy * width + fx]) continue;
          const double dx = x - fx, dy = y - fy;
          d[y * width + x] = std::min(d[y * width + x], dx * dx + dy * dy);
        }
      }
    }
  }
  return d;
}

// Pixels set by a small generator, so that the case has no symmetry.
TBitmapCase Scattered(const char* name, int width, int height, std::uint32_t seed, int percent) {
  TBitmapCase c{name, {}};
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      row += static_cast<int>(seed >> 24) * 100 / 256 < percent ? '#' : '.';
    }
    c.Rows.push_back(row);
  }
  return c;
}

class BitmapField : public testing::TestWithParam<TBitmapCase> {};

TEST_P(BitmapField, SquaredDistancesAreExact) {
  const TBitmapCase& c = GetParam();
  const std::vector<bool> feature = FeatureOf(c);
  EXPECT_EQ(SquaredDistances(feature, WidthOf(c), HeightOf(c)),
            BruteForce(feature, WidthOf(c), HeightOf(c)));
  // The complement too: what a field measures from the other side.
  std::vector<bool> complement(feature.size());
  for (std::size_t i = 0; i < feature.size(); ++i) complement[i] = !feature[i];
  EXPECT_EQ(SquaredDistances(complement, WidthOf(c), HeightOf(c)),
            BruteForce(complement, WidthOf(c), HeightOf(c)));
}

// Each value is the signed distance to the pixels' edge, half a pixel short
// of the nearest centre on the other side, stored as the outline fields
// store theirs; the box is the bitmap grown by the spread.
TEST_P(BitmapField, FieldIsTheSignedDistanceToThePixelsEdge) {
  const TBitmapCase& c = GetParam();
  const int w = WidthOf(c), h = HeightOf(c);
  std::vector<std::uint8_t> coverage;
  for (const std::string& row : c.Rows) {
    for (char p : row) coverage.push_back(p == '#' ? 200 : 90);  // 128 and up is inside
  }
  for (int spread : {2, 3}) {
    SCOPED_TRACE(spread);
    const TDistanceField field = BitmapDistanceField(coverage, w, h, 5, 11, spread);
    const int fw = w + 2 * spread, fh = h + 2 * spread;
    ASSERT_EQ(field.Width, fw);
    ASSERT_EQ(field.Height, fh);
    EXPECT_EQ(field.Left, 5 - spread);
    EXPECT_EQ(field.Top, 11 + spread);
    std::vector<bool> inside(static_cast<std::size_t>(fw) * fh, false);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) inside[(y + spread) * fw + x + spread] = c.Rows[y][x] == '#';
    }
    std::vector<bool> outside(inside.size());
    for (std::size_t i = 0; i < inside.size(); ++i) outside[i] = !inside[i];
    const std::vector<double> toInside = BruteForce(inside, fw, fh);
    const std::vector<double> toOutside = BruteForce(outside, fw, fh);
    ASSERT_EQ(field.Values.size(), inside.size());
    for (std::size_t i = 0; i < inside.size(); ++i) {
      const double distance = inside[i]                   ? std::sqrt(toOutside[i]) - 0.5
                              : toInside[i] >= kNoFeature ? -1e9
                                                          : 0.5 - std::sqrt(toInside[i]);
      ASSERT_EQ(field.Values[i], FieldByte(static_cast<float>(distance), 2.0 * spread)) << i;
      ASSERT_EQ(field.Values[i] >= 128, inside[i]) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bitmaps, BitmapField,
    testing::Values(
        TBitmapCase{"Letter", {"#####", "#....", "####.", "#....", "#....", "#...."}},
        TBitmapCase{"OnePixel", {".......", "...#...", ".......", "......."}},
        TBitmapCase{"Ring", {".#####.", "##...##", "#.....#", "##...##", ".#####."}},
        TBitmapCase{"Empty", {"....", "....", "...."}}, TBitmapCase{"Full", {"###", "###"}},
        TBitmapCase{"Diagonal", {"#......", ".#.....", "..#....", "...#...", "....#.."}},
        TBitmapCase{"OneRow", {"#..#...##"}}, TBitmapCase{"OneColumn", {"#", ".", "#"}},
        Scattered("SparseScatter", 17, 11, 7, 8), Scattered("DenseScatter", 13, 19, 12345, 55)),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
