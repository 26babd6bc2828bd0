#include "field/OutlineField.h"

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "field/FieldDrawing.h"

namespace {

// The whole width of the field in pixels, half on either side of the outline, which is why the
// tests below clamp distances to -2..2.
constexpr double kRange = 4;

TContour Polygon(std::vector<TVec> points) {
  TContour c;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // The modulo joins the last point back to the first, so the contour closes. A degree 1 edge
    // needs two points and the other two stay empty.
    c.Edges.push_back(TEdge{1, {points[i], points[(i + 1) % points.size()], {}, {}}});
  }
  return c;
}

// A circle of four cubic arcs, counter-clockwise unless `clockwise`.
TContour Circle(TVec centre, double r, bool clockwise) {
  // Handle length, as a fraction of the radius, for a cubic approximating a quarter circle. The
  // arc strays from the true circle by about 0.03 % of the radius, some 0.002 pixel at radius 7,
  // which stays within the 5e-3 tolerance used below.
  constexpr double k = 0.5522847498;
  TContour c;
  for (int q = 0; q < 4; ++q) {
    const double a0 = q * M_PI / 2, a1 = (q + 1) * M_PI / 2;
    const TVec p0{centre.X + r * std::cos(a0), centre.Y + r * std::sin(a0)};
    const TVec p3{centre.X + r * std::cos(a1), centre.Y + r * std::sin(a1)};
    // The handles lie on the tangents at the two ends: forward from p0, backward from p3.
    const TVec p1{p0.X - k * r * std::sin(a0), p0.Y + k * r * std::cos(a0)};
    const TVec p2{p3.X + k * r * std::sin(a1), p3.Y - k * r * std::cos(a1)};
    c.Edges.push_back(TEdge{3, {p0, p1, p2, p3}});
  }
  if (clockwise) {
    // Reversing the order of the edges is not enough: each edge must also be turned round, or one
    // edge's end would no longer meet the next one's start.
    std::reverse(c.Edges.begin(), c.Edges.end());
    for (TEdge& e : c.Edges) e = e.Reversed();
  }
  return c;
}

double SegmentDistance(TVec p, TVec a, TVec b) {
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  // The projection of p on the line, clamped so that points beyond an end measure to that end. The
  // points a and b must differ, or this divides by zero.
  const double t =
      std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(p.X - a.X - t * dx, p.Y - a.Y - t * dy);
}

// The exact signed distance of a convex polygon, positive inside.
double PolygonDistance(TVec p, const std::vector<TVec>& poly) {
  double d = 1e9;
  bool inside = true;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const TVec a = poly[i], b = poly[(i + 1) % poly.size()];
    d = std::min(d, SegmentDistance(p, a, b));
    // A negative cross product puts p to the right of the edge, so the polygon must be listed
    // counter-clockwise. For kSquare's bottom edge and p = (8, 8) it is 12 * 6 - 0 * 6 = 72, hence
    // inside.
    if ((b.X - a.X) * (p.Y - a.Y) - (b.Y - a.Y) * (p.X - a.X) < 0) inside = false;
  }
  return inside ? d : -d;
}

bool InBox(TVec p, double l, double b, double r, double t) {
  return p.X > l && p.X < r && p.Y > b && p.Y < t;
}

// Pairs a shape with an oracle that is computed without the field code. Make builds a fresh shape
// on each call.
struct TShapeCase {
  const char* Name;
  std::function<TShape()> Make;
  std::function<double(TVec)> Distance;  // the exact signed distance, positive inside
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const TShapeCase& c, std::ostream* out) {
  *out << c.Name;
}

const std::vector<TVec> kSquare{{2, 2}, {14, 2}, {14, 14}, {2, 14}};
// The tip is at (2, 8), with sides rising and falling by 5 degrees (pi / 36). Over 14 pixels that
// is about 1.22, so the right side runs from about 6.78 to 9.22.
const std::vector<TVec> kSliver{
    {2, 8}, {16, 8 - 14 * std::tan(M_PI / 36)}, {16, 8 + 14 * std::tan(M_PI / 36)}};
// A cubic whose tangent turns right round at t = 1/2: a tent with a cusp
// at its top, (8, 11), closed by the line y = 2.
const TEdge kCusp{3, {TVec{2, 2}, TVec{14, 14}, TVec{2, 14}, TVec{14, 2}}};

double CuspDistance(TVec p) {
  // The curve as 4000 chords, within 1/10000 pixel of it.
  static const std::vector<TVec> chords = [] {
    std::vector<TVec> points;
    for (int i = 0; i <= 4000; ++i) points.push_back(kCusp.Point(i / 4000.0));
    return points;
  }();
  double d = SegmentDistance(p, {2, 2}, {14, 2});
  for (std::size_t i = 0; i + 1 < chords.size(); ++i) {
    d = std::min(d, SegmentDistance(p, chords[i], chords[i + 1]));
  }
  // x grows along the whole curve, so the tent's top over p.X is unique.
  double lo = 0, hi = 1;
  // Bisection for the t whose x is p.X; 60 halvings exhaust a double's precision. When p.X is
  // outside 2..14 the search runs to an end, and the x test below rejects the point anyway.
  for (int i = 0; i < 60; ++i) {
    const double mid = 0.5 * (lo + hi);
    (kCusp.Point(mid).X < p.X ? lo : hi) = mid;
  }
  // At x = 7.25 the search gives t = 1/4, where the curve's height is 8.75: (7.25, 8) is inside
  // and (7.25, 9) outside.
  const bool inside = p.X > 2 && p.X < 14 && p.Y > 2 && p.Y < kCusp.Point(lo).Y;
  return inside ? d : -d;
}

// Two squares overlapping in a corner: the distance to the outline of their
// union, an L-shaped octagon drawn by hand.
double UnionDistance(TVec p) {
  // The stretches of either square's boundary inside the other are left out. So (8, 8) is 2.83
  // from the notch corner (10, 6), not 2 from the buried edge x = 10.
  const TVec outline[] = {{2, 2}, {10, 2}, {10, 6}, {14, 6}, {14, 14}, {6, 14}, {6, 10}, {2, 10}};
  double d = 1e9;
  for (int i = 0; i < 8; ++i) d = std::min(d, SegmentDistance(p, outline[i], outline[(i + 1) % 8]));
  return InBox(p, 2, 2, 10, 10) || InBox(p, 6, 6, 14, 14) ? d : -d;
}

const TShapeCase kShapes[] = {
    {"square", [] { return TShape{{Polygon(kSquare)}}; },
     [](TVec p) { return PolygonDistance(p, kSquare); }},
    {"clockwise_square",
     [] {
       // The same square run backwards is still measured against counter-clockwise kSquare: the
       // expected sign does not depend on the contour's direction.
       std::vector<TVec> cw(kSquare.rbegin(), kSquare.rend());
       return TShape{{Polygon(cw)}};
     },
     [](TVec p) { return PolygonDistance(p, kSquare); }},
    {"ring",
     [] {
       return TShape{{Circle({8, 8}, 7, false), Circle({8, 8}, 3.5, true)}};
     },
     [](TVec p) {
       const double r = std::hypot(p.X - 8, p.Y - 8);
       // The smaller margin wins and carries the sign: r = 5 gives min(2, 1.5) = 1.5, r = 2 in the
       // hole gives min(5, -1.5) = -1.5.
       return std::min(7 - r, r - 3.5);
     }},
    {"overlapping_squares",
     [] {
       return TShape{{Polygon({{2, 2}, {10, 2}, {10, 10}, {2, 10}}),
                      Polygon({{6, 6}, {14, 6}, {14, 14}, {6, 14}})}};
     },
     UnionDistance},
    {"corner_of_10_degrees", [] { return TShape{{Polygon(kSliver)}}; },
     [](TVec p) { return PolygonDistance(p, kSliver); }},
    {"cusp",
     [] {
       TContour c;
       c.Edges.push_back(kCusp);
       // Runs from the cusp's end back to its start, which makes this contour clockwise.
       c.Edges.push_back(TEdge{1, {TVec{14, 2}, TVec{2, 2}, TVec{}, TVec{}}});
       return TShape{{c}};
     },
     CuspDistance},
};

class ShapeFields : public testing::TestWithParam<TShapeCase> {};

TVec Centre(const TFieldBox& box, int x, int y) {
  // Half a pixel in from the top left corner; y is subtracted because row 0 is the top row.
  return {box.Left + x + 0.5, box.Top - y - 0.5};
}

TEST_P(ShapeFields, TrueDistanceIsExactEverywhereInRange) {
  const TShape shape = GetParam().Make();
  const TFieldBox box = FieldBoxOf(shape, kRange);
  const std::vector<float> sdf = FieldDistances(shape, TFieldType::Sdf, kRange, box);
  for (int y = 0; y < box.Height; ++y) {
    for (int x = 0; x < box.Width; ++x) {
      // The field is expected to saturate at half of kRange, so the exact distance is clamped the
      // same way before comparing.
      const double want = std::clamp(GetParam().Distance(Centre(box, x, y)), -2.0, 2.0);
      ASSERT_NEAR(sdf[static_cast<std::size_t>(y) * box.Width + x], want, 5e-3)
          << "pixel " << x << ", " << y;
    }
  }
}

TEST_P(ShapeFields, PseudoDistanceKeepsTheSideAndIsNeverFarther) {
  const TShape shape = GetParam().Make();
  const TFieldBox box = FieldBoxOf(shape, kRange);
  const std::vector<float> psdf = FieldDistances(shape, TFieldType::Psdf, kRange, box);
  for (int y = 0; y < box.Height; ++y) {
    for (int x = 0; x < box.Width; ++x) {
      const double want = std::clamp(GetParam().Distance(Centre(box, x, y)), -2.0, 2.0);
      const double got = psdf[static_cast<std::size_t>(y) * box.Width + x];
      // Within the tolerance of the outline, rounding may put the value on either side, so the
      // sign is not compared there.
      if (std::abs(want) > 5e-3) {
        ASSERT_EQ(got > 0, want > 0) << "pixel " << x << ", " << y;
      }
      // A bound from above only: a pseudo-distance may measure to an edge's extension past its
      // end, which can be nearer than the edge itself.
      ASSERT_LE(std::abs(got), std::abs(want) + 5e-3) << "pixel " << x << ", " << y;
    }
  }
}

// Drawn 8 times larger, the median of the multi-channel field puts every
// point more than a tenth of a pixel from the outline on its side: the
// sliver's tip and the cusp included, where the true distance rounds off.
TEST_P(ShapeFields, MedianDrawsTheShapeWithItsCorners) {
  const TShape shape = GetParam().Make();
  const TOutlineField field = ShapeField(shape, TFieldType::Msdf, kRange);
  const TFieldView view{field.Values.data(), field.Box.Width, field.Box.Height, field.Box.Width, 3,
                        TFieldType::Msdf,    kRange};
  constexpr int kScale = 8;
  const std::vector<std::uint8_t> drawn = DrawField(view, kScale);
  const int w = field.Box.Width * kScale;
  int wrong = 0;
  for (int y = 0; y < field.Box.Height * kScale; ++y) {
    for (int x = 0; x < w; ++x) {
      // Maps the centre of a drawn pixel back to outline coordinates: at scale 8, column 0 lies
      // 0.0625 right of the box's left side.
      const TVec p{field.Box.Left + (x + 0.5) / kScale, field.Box.Top - (y + 0.5) / kScale};
      const double want = GetParam().Distance(p);
      if (std::abs(want) < 0.1) continue;
      const std::uint8_t got = drawn[static_cast<std::size_t>(y) * w + x];
      // Byte 128 stands for distance 0, so this compares sides, not values.
      if ((got >= 128) != (want > 0)) {
        ++wrong;
        ADD_FAILURE() << "at " << p.X << ", " << p.Y << ": " << int{got} << " for " << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_P(ShapeFields, TrueDistanceFieldGoesWithTheMultiChannelOne) {
  const TShape shape = GetParam().Make();
  const TFieldBox box = FieldBoxOf(shape, kRange);
  const std::vector<float> sdf = FieldDistances(shape, TFieldType::Sdf, kRange, box);
  const std::vector<float> msdf = FieldDistances(shape, TFieldType::Msdf, kRange, box);
  const std::vector<float> mtsdf = FieldDistances(shape, TFieldType::Mtsdf, kRange, box);
  // Checked first because the loop indexes four values per pixel, the fourth being the true
  // distance.
  ASSERT_EQ(mtsdf.size(), sdf.size() * 4);
  for (std::size_t i = 0; i < sdf.size(); ++i) {
    // Exact equality, without a tolerance: the combined field must hold the very same floats as
    // the separate ones.
    ASSERT_EQ(mtsdf[4 * i + 3], sdf[i]);
    for (int c = 0; c < 3; ++c) ASSERT_EQ(mtsdf[4 * i + c], msdf[3 * i + c]);
  }
}

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, ShapeFields, testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.Name); });

// Expected bytes follow (d / 4 + 1/2) * 255, rounded and clamped: 1 gives 191.25, so 191, and -1
// gives 63.75, so 64.
TEST(FieldBytes, OutlineLiesAtTheMiddleAndTheRangeSpansAllValues) {
  struct {
    float Distance;
    int Byte;
  } const cases[] = {{0, 128}, {-2, 0}, {2, 255}, {-3, 0}, {3, 255}, {1, 191}, {-1, 64}};
  for (const auto& c : cases) EXPECT_EQ(FieldByte(c.Distance, 4), c.Byte) << c.Distance;
}

TEST(FieldTypes, NamesReadBack) {
  for (TFieldType t : {TFieldType::Sdf, TFieldType::Psdf, TFieldType::Msdf, TFieldType::Mtsdf}) {
    TFieldType read = TFieldType::Sdf;
    ASSERT_TRUE(ParseFieldType(FieldTypeName(t), read));
    EXPECT_EQ(read, t);
  }
  // Starts from a value other than the enumerator used above, to show that a failed parse leaves
  // its output untouched.
  TFieldType read = TFieldType::Psdf;
  EXPECT_FALSE(ParseFieldType("bsdf", read));
  EXPECT_EQ(read, TFieldType::Psdf);
}

// Glyphs of DejaVu Sans: each field drawn as an engine draws it, against
// FreeType's own coverage of the unhinted outline at the drawn size.

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct TFace {
  FT_Library Library = nullptr;
  FT_Face Face = nullptr;
  explicit TFace(int pixels, const char* path = kDejaVuSans) {
    if (FT_Init_FreeType(&Library) != 0) return;
    if (FT_New_Face(Library, path, 0, &Face) != 0) Face = nullptr;
    if (Face) FT_Set_Pixel_Sizes(Face, 0, static_cast<FT_UInt>(pixels));
  }
  ~TFace() {
    if (Face) FT_Done_Face(Face);
    if (Library) FT_Done_FreeType(Library);
  }
};

struct TOff {
  // The counts overlap: a pixel in Over50 is in Over25 too.
  long Pixels = 0, Over25 = 0, Over50 = 0;
  void Add(const TOff& o) { Pixels += o.Pixels, Over25 += o.Over25, Over50 += o.Over50; }
};

// The field of `code` drawn at `scale`, compared pixel by pixel with
// FreeType's coverage of the same outline made `scale` times larger.
TOff Compare(FT_Face face, char32_t code, TFieldType type, int scale) {
  // Without hinting the outline scales linearly, so the enlarged copy below is the same shape as
  // the one the field was made from.
  EXPECT_EQ(FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
  FT_Outline& outline = face->glyph->outline;
  const TOutlineField field = OutlineField(outline, type, kRange);
  TOff off;
  // Blank glyphs give an empty box and contribute no pixels.
  if (field.Box.Width == 0) return off;
  const TFieldView view{field.Values.data(),
                        field.Box.Width,
                        field.Box.Height,
                        field.Box.Width,
                        field.Channels,
                        type,
                        kRange};
  const std::vector<std::uint8_t> drawn = DrawField(view, scale);
  const int w = field.Box.Width * scale, h = field.Box.Height * scale;

  // Transforms work in place, so they are applied to a copy and the glyph slot's outline stays as
  // loaded.
  FT_Outline big;
  EXPECT_EQ(FT_Outline_New(face->glyph->library, static_cast<FT_UInt>(outline.n_points),
                           outline.n_contours, &big),
            0);
  FT_Outline_Copy(&outline, &big);
  // Matrix entries are 16.16 fixed point, so scale << 16 is the factor `scale`.
  FT_Matrix grow{scale << 16, 0, 0, scale << 16};
  FT_Outline_Transform(&big, &grow);
  // Moves the box's lower left corner to the origin, in units of 1/64 pixel: Left = -2 at scale 8
  // shifts by 1024 units, or 16 pixels.
  FT_Outline_Translate(&big, -field.Box.Left * scale * 64,
                       -(field.Box.Top - field.Box.Height) * scale * 64);
  std::vector<unsigned char> truth(static_cast<std::size_t>(w) * h, 0);
  FT_Bitmap bitmap{};
  bitmap.rows = static_cast<unsigned>(h);
  bitmap.width = static_cast<unsigned>(w);
  // A positive pitch puts the top row first in the buffer, matching the row order of `drawn`.
  bitmap.pitch = w;
  bitmap.buffer = truth.data();
  bitmap.num_grays = 256;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  EXPECT_EQ(FT_Outline_Get_Bitmap(face->glyph->library, &big, &bitmap), 0);
  FT_Outline_Done(face->glyph->library, &big);
  for (std::size_t i = 0; i < truth.size(); ++i) {
    const int d = std::abs(int{drawn[i]} - int{truth[i]});
    ++off.Pixels;
    // Integer division makes the limits 63 and 127, so differences count from 64 and from 128.
    off.Over25 += d > 255 / 4;
    off.Over50 += d > 255 / 2;
  }
  return off;
}

TOff CompareAll(std::u32string_view text, int pixels, TFieldType type, int scale,
                const char* path = kDejaVuSans) {
  TFace face(pixels, path);
  EXPECT_NE(face.Face, nullptr);
  TOff all;
  if (!face.Face) return all;
  for (char32_t c : text) all.Add(Compare(face.Face, c, type, scale));
  return all;
}

TEST(GlyphFields, MultiChannelFieldDrawsCornersThatTheTrueDistanceRoundsOff) {
  const std::u32string_view text = U"Ag@#%&MWkx";
  const TOff msdf = CompareAll(text, 32, TFieldType::Msdf, 8);
  const TOff sdf = CompareAll(text, 32, TFieldType::Sdf, 8);
  std::cout << "off by > 25 %: msdf " << msdf.Over25 << ", sdf " << sdf.Over25 << " of "
            << msdf.Pixels << " pixels; > 50 %: msdf " << msdf.Over50 << ", sdf " << sdf.Over50
            << "\n";
  // Kept in integers: at most one pixel in 2000 may be off by more than a quarter.
  EXPECT_LE(msdf.Over25 * 2000, msdf.Pixels);  // 0.05 %
  // Strict, so it also fails when both counts are zero, as they are if the font did not load.
  EXPECT_LT(msdf.Over25 * 2, sdf.Over25);
}

// Strokes thinner than the field's pixels: the rings of (R) and (C) (two
// smooth contours) and the hairlines of a serif face (two runs of one
// contour between corners). Where both sides of such a stroke share their
// channels, the median is their true distance, whose ridge along the
// stroke the filter rounds off as much as the plain field's; each side in
// channels of its own keeps the stroke.
TEST(GlyphFields, ThinStrokesKeepTheirWidth) {
  constexpr const char* kLiberationSerif =
      "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
  struct TCase {
    std::u32string_view Text;
    double MostOfSdf;  // the share of the plain field's bad pixels msdf may have
  };
  for (const TCase& c : {TCase{U"\u00AE\u00A9", 0.25}, TCase{U"xy{}\u00BD", 2.0 / 3}}) {
    const TOff msdf = CompareAll(c.Text, 32, TFieldType::Msdf, 8, kLiberationSerif);
    const TOff sdf = CompareAll(c.Text, 32, TFieldType::Sdf, 8, kLiberationSerif);
    std::cout << "off by > 25 %: msdf " << msdf.Over25 << ", sdf " << sdf.Over25 << " of "
              << msdf.Pixels << " pixels\n";
    EXPECT_LT(static_cast<double>(msdf.Over25), c.MostOfSdf * static_cast<double>(sdf.Over25));
  }
}

// Accented letters made of overlapping contours (the cedilla, the ogonek
// laid over the letter's stroke) drawn at the field's own size.
TEST(GlyphFields, OverlappingContoursLeaveNoHoles) {
  std::u32string text = U"\u00C7\u00E7";
  for (char32_t c = 0x100; c <= 0x17F; ++c) text += c;
  for (TFieldType type : {TFieldType::Sdf, TFieldType::Psdf, TFieldType::Msdf}) {
    TFace face(48);
    ASSERT_NE(face.Face, nullptr);
    for (char32_t c : text) {
      // Index 0 means the font has no glyph for the character, so it is skipped.
      if (FT_Get_Char_Index(face.Face, c) == 0) continue;
      // A hole shows as a covered pixel drawn nearly empty, a difference well over half, so not
      // one such pixel is allowed.
      EXPECT_EQ(Compare(face.Face, c, type, 1).Over50, 0)
          << FieldTypeName(type) << " U+" << std::hex << static_cast<unsigned>(c);
    }
  }
}

}  // namespace
