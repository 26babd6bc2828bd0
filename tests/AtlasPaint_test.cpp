#include "atlas/AtlasPaint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "FixedWidthEngine.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/TextEngine.h"

namespace {

constexpr std::uint32_t kBack = 0xFF000080;  // navy as a pixel
constexpr TColor kBackColor = 0x00800000;
constexpr std::uint32_t kInk = 0xFFFFFF00;  // yellow
constexpr TColor kInkColor = clYellow;

TFont AtlasFont() {
  TFont font;
  font.Color = kInkColor;
  return font;
}

struct Atlas {
  explicit Atlas(int width, int height, int lineHeight = 16, int charWidth = 10)
      : engine(lineHeight, charWidth) {
    bitmap.Canvas().SetTextEngine(engine);
    bitmap.SetSize(width, height);
  }
  void Paint(bool frames = false, TColor back = kBackColor) {
    PaintCharTable(bitmap, AtlasFont(), back, table, frames);
  }
  TFixedWidthEngine engine;
  TBitmap bitmap;
  TCharSizeArr table{};
};

float Quotient(std::uint32_t a, std::uint32_t b) {
  return static_cast<float>(static_cast<double>(a) / b);
}

// The layout rules, checked entry by entry from the widths the engine gave.
void ExpectLayoutRules(const TCharSizeArr& t, const std::array<int, 256>& widths, int cy,
                       std::uint32_t wb, std::uint32_t hb) {
  const std::uint32_t h = cy + 1;
  for (int n = 1; n < 256; ++n) {
    SCOPED_TRACE("entry " + std::to_string(n));
    const TCharSize& e = t[n];
    EXPECT_EQ(e.W, static_cast<std::uint32_t>(widths[n]));
    EXPECT_EQ(e.H, h);
    if (n == 1) {
      EXPECT_EQ(e.X, 0u);
      EXPECT_EQ(e.Y, e.W > wb ? h + 2 : 0u);
    } else {
      const TCharSize& p = t[n - 1];
      const std::uint32_t cursor = p.X + p.W + 2;
      if (cursor + e.W > wb) {
        EXPECT_EQ(e.X, 0u);
        EXPECT_EQ(e.Y, p.Y + h + 2);
      } else {
        EXPECT_EQ(e.X, cursor);
        EXPECT_EQ(e.Y, p.Y);
      }
    }
    EXPECT_EQ(e.TX1, Quotient(e.X, wb));
    EXPECT_EQ(e.TY1, Quotient(e.Y, hb));
    EXPECT_EQ(e.TX2, Quotient(e.X + e.W, wb));
    EXPECT_EQ(e.TY2, Quotient(e.Y + e.H, hb));
  }
}

TEST(AtlasLayout, FollowsTheRulesForMixedWidths) {
  struct Case {
    int wb, hb, cy;
    std::vector<std::pair<int, int>> widths;  // code, width (others 9)
  } cases[] = {
      {512, 256, 16, {}},
      {64, 64, 7, {{3, 0}, {4, 0}, {70, 64}, {71, 65}, {200, 1}}},
      {100, 1000, 20, {{1, 30}, {2, 31}, {3, 32}, {250, 99}}},
      {1, 1, 0, {}},
  };
  for (const Case& c : cases) {
    Atlas atlas(c.wb, c.hb, c.cy, 9);
    for (auto [code, width] : c.widths) atlas.engine.widths[code] = width;
    atlas.Paint();
    ExpectLayoutRules(atlas.table, atlas.engine.widths, c.cy, c.wb, c.hb);
  }
}

TEST(AtlasLayout, ZeroWidthCharacterTakesNoColumns) {
  Atlas atlas(512, 256);
  atlas.engine.widths[5] = 0;
  atlas.Paint();
  const TCharSize& e = atlas.table[5];
  EXPECT_EQ(e.W, 0u);
  EXPECT_EQ(e.TX1, e.TX2);
  EXPECT_EQ(atlas.table[6].X, e.X + 2);
  EXPECT_EQ(atlas.table[6].Y, e.Y);
}

TEST(AtlasLayout, FirstCharacterWiderThanTheBitmapLeavesTheFirstRowEmpty) {
  Atlas atlas(512, 256, 16);
  atlas.engine.widths[1] = 600;
  atlas.Paint();
  EXPECT_EQ(atlas.table[1].X, 0u);
  EXPECT_EQ(atlas.table[1].Y, 16u + 3);
  EXPECT_GT(atlas.table[1].TX2, 1.0f);
  // The cursor lies beyond the width, so the next character starts a row too.
  EXPECT_EQ(atlas.table[2].X, 0u);
  EXPECT_EQ(atlas.table[2].Y, 2 * (16u + 3));
}

TEST(AtlasLayout, CharacterEndingAtTheRightEdgeStaysInItsRow) {
  // Ten-pixel characters 12 apart: the fifth ends at 4 * 12 + 10 = 58.
  Atlas exact(58, 256);
  exact.Paint();
  EXPECT_EQ(exact.table[5].Y, 0u);
  EXPECT_EQ(exact.table[5].X + exact.table[5].W, 58u);
  EXPECT_EQ(exact.table[5].TX2, 1.0f);
  EXPECT_EQ(exact.table[6].X, 0u);

  Atlas onePixelLess(57, 256);
  onePixelLess.Paint();
  EXPECT_EQ(onePixelLess.table[5].X, 0u);
  EXPECT_EQ(onePixelLess.table[5].Y, 16u + 3);
}

TEST(AtlasLayout, RowsBelowTheBottomEdgeAreRecordedInFull) {
  // 5 characters a row, rows 19 apart: rows at 0 and 19 fit, the one at 38
  // straddles the edge, the other 48 lie below it.
  Atlas atlas(64, 40, 16);
  atlas.Paint();
  ExpectLayoutRules(atlas.table, atlas.engine.widths, 16, 64, 40);
  int below = 0;
  for (int n = 1; n < 256; ++n) {
    const TCharSize& e = atlas.table[n];
    if (e.Y < 40) continue;
    ++below;
    EXPECT_GE(e.TY1, 1.0f);
    EXPECT_GT(e.TY2, 1.0f);
  }
  EXPECT_EQ(below, 255 - 15);
}

TEST(AtlasLayout, EntryZeroIsNeverWritten) {
  Atlas atlas(512, 256);
  std::memset(&atlas.table[0], 0xAB, sizeof(TCharSize));
  atlas.Paint();
  const auto* bytes = reinterpret_cast<const unsigned char*>(&atlas.table[0]);
  for (std::size_t i = 0; i < sizeof(TCharSize); ++i) EXPECT_EQ(bytes[i], 0xAB);
}

TEST(AtlasLayout, ColorAndFramesChangePixelsOnly) {
  Atlas plain(300, 200);
  plain.Paint(false, clBlack);
  Atlas framed(300, 200);
  framed.Paint(true, clRed);
  EXPECT_EQ(std::memcmp(&plain.table, &framed.table, sizeof(TCharSizeArr)), 0);
  EXPECT_NE(std::memcmp(plain.bitmap.Bits(), framed.bitmap.Bits(), 300 * 200 * 4), 0);
}

// A failed render: which entry fields are new, and that nothing was painted.
struct ZeroSizeCase {
  int width, height, firstWidth;
  const char* message;
  bool tx1Stored;
};

class AtlasZeroSize : public ::testing::TestWithParam<ZeroSizeCase> {};

TEST_P(AtlasZeroSize, StopsAtTheFailingDivision) {
  const ZeroSizeCase& c = GetParam();
  Atlas atlas(100, 50);
  atlas.Paint();
  const TCharSizeArr before = atlas.table;
  atlas.bitmap.Canvas().Brush.Color = clWhite;
  atlas.bitmap.SetSize(c.width, c.height);
  std::vector<std::uint32_t> pixels(atlas.bitmap.Bits(), atlas.bitmap.Bits() + c.width * c.height);
  atlas.engine.widths[1] = c.firstWidth;
  atlas.bitmap.Canvas().SetTextEngine(atlas.engine);  // forget the realised widths

  try {
    atlas.Paint(true, clRed);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, c.message);
  }
  const TCharSize& first = atlas.table[1];
  EXPECT_EQ(first.W, static_cast<std::uint32_t>(c.firstWidth));
  EXPECT_EQ(first.X, 0u);
  EXPECT_EQ(first.H, 17u);
  EXPECT_EQ(first.Y, c.firstWidth > c.width ? 19u : 0u);
  EXPECT_EQ(first.TX1, c.tx1Stored ? 0.0f : before[1].TX1);
  EXPECT_EQ(first.TY1, before[1].TY1);
  EXPECT_EQ(first.TX2, before[1].TX2);
  EXPECT_EQ(first.TY2, before[1].TY2);
  EXPECT_EQ(std::memcmp(&atlas.table[2], &before[2], 254 * sizeof(TCharSize)), 0);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), atlas.bitmap.Bits()));
  EXPECT_EQ(atlas.bitmap.Canvas().Brush.Color, clRed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AtlasZeroSize,
    ::testing::Values(ZeroSizeCase{0, 50, 10, "Invalid floating point operation", false},
                      ZeroSizeCase{0, 0, 10, "Invalid floating point operation", false},
                      ZeroSizeCase{100, 0, 10, "Invalid floating point operation", true},
                      ZeroSizeCase{100, 0, 101, "Floating point division by zero", true}),
    [](const ::testing::TestParamInfo<ZeroSizeCase>& info) {
      const ZeroSizeCase& c = info.param;
      return std::to_string(c.width) + "x" + std::to_string(c.height) + "_first" +
             std::to_string(c.firstWidth);
    });

TEST(AtlasLayout, NextRenderAfterAFailureCompletes) {
  Atlas atlas(0, 50);
  EXPECT_THROW(atlas.Paint(), EInvalidOp);
  atlas.bitmap.SetSize(128, 64);
  atlas.Paint();
  ExpectLayoutRules(atlas.table, atlas.engine.widths, 16, 128, 64);
}

// The picture: background everywhere, the two ink pixels of every visible
// cell, and with frames every other pixel of each frame rectangle's border
// inverted; frames never touch a cell or one another.
std::vector<std::uint32_t> ExpectedPicture(const TCharSizeArr& t, int wb, int hb, bool frames) {
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(wb) * hb, kBack);
  auto at = [&](long x, long y) -> std::uint32_t* {
    return x >= 0 && y >= 0 && x < wb && y < hb ? &picture[y * wb + x] : nullptr;
  };
  for (int n = 1; n < 256; ++n) {
    const TCharSize& e = t[n];
    if (e.W == 0) continue;
    if (auto* p = at(e.X, e.Y)) *p = kInk;
    if (auto* p = at(e.X + e.W - 1, e.Y + e.H - 2)) *p = kInk;
  }
  if (!frames) return picture;
  for (int n = 1; n < 256; ++n) {
    const TCharSize& e = t[n];
    const long left = long(e.X) - 1, top = long(e.Y) - 1, right = long(e.X + e.W),
               bottom = long(e.Y + e.H);
    for (long y = top; y <= bottom; ++y) {
      for (long x = left; x <= right; ++x) {
        const bool border = x == left || x == right || y == top || y == bottom;
        if (border && (x + y) % 2 == 0) {
          if (auto* p = at(x, y)) *p ^= 0x00FFFFFF;
        }
      }
    }
  }
  return picture;
}

TEST(AtlasPaint, PaintsBackgroundCharactersAndFrames) {
  for (bool frames : {false, true}) {
    SCOPED_TRACE(frames ? "frames" : "no frames");
    Atlas atlas(97, 83);  // odd sizes: frames cut by the edges on both parities
    atlas.engine.widths[7] = 0;
    atlas.engine.widths[40] = 1;
    atlas.Paint(frames);
    const auto expected = ExpectedPicture(atlas.table, 97, 83, frames);
    for (int y = 0; y < 83; ++y) {
      for (int x = 0; x < 97; ++x) {
        ASSERT_EQ(atlas.bitmap.ScanLine(y)[x], expected[y * 97 + x]) << x << "," << y;
      }
    }
  }
}

TEST(AtlasPaint, RepaintsEveryPixel) {
  Atlas atlas(64, 64);
  std::fill_n(atlas.bitmap.Bits(), 64 * 64, 0xFF123456);
  atlas.Paint();
  const auto expected = ExpectedPicture(atlas.table, 64, 64, false);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), atlas.bitmap.Bits()));
}

// A font whose glyphs are each an ink box, the one of code 1 reaching `reach`
// past its cell to the right and below; every other glyph a pixel in its
// cell's corner.
class TReachingFont final : public TRealizedFont {
 public:
  explicit TReachingFont(TRect reach, int advance = 6) : reach_(reach), advance_(advance) {}
  int LineHeight() const override { return 5; }
  int Advance(std::uint8_t) const override { return advance_; }
  void DrawGlyph(TBitmap& target, int x, int y, std::uint8_t code,
                 std::uint32_t pixel) const override {
    const TRect r = InkBounds(code);
    for (int v = std::max(0, y + r.Top); v < std::min(target.Height(), y + r.Bottom); ++v) {
      for (int u = std::max(0, x + r.Left); u < std::min(target.Width(), x + r.Right); ++u) {
        target.ScanLine(v)[u] = pixel;
      }
    }
  }
  TRect InkBounds(std::uint8_t code) const override {
    return code == 1 ? reach_ : TRect{0, 0, 1, 1};
  }
  bool HasGlyph(std::uint8_t) const override { return true; }

 private:
  TRect reach_;
  int advance_;
};

class TReachingEngine final : public TTextEngine {
 public:
  explicit TReachingEngine(TRect reach, int advance = 6) : advance(advance), reach_(reach) {}
  std::shared_ptr<const TRealizedFont> Realize(const TFont&) override {
    return std::make_shared<TReachingFont>(reach_, advance);
  }
  int advance;  // of the fonts realised from now on

 private:
  TRect reach_;
};

// Whatever a glyph's ink reaches, the atlas is the bitmap filled, then each
// cell filled and its glyph drawn in turn: ink that reaches a later cell is
// covered by that cell's fill.
TEST(AtlasPaint, InkReachingALaterCellIsCoveredByItsFill) {
  const TRect reaches[] = {
      {0, 0, 6, 5},    // inside its cell
      {-3, -2, 8, 8},  // left, up and into the two-pixel gaps only
      {0, 0, 11, 2},   // into the next cell of its row
      {0, 0, 3, 10},   // into the cell below
  };
  for (const TRect& reach : reaches) {
    SCOPED_TRACE(testing::Message() << "reach " << reach.Right << " x " << reach.Bottom);
    TReachingEngine engine(reach);
    TBitmap atlas, expected;
    for (TBitmap* b : {&atlas, &expected}) {
      b->Canvas().SetTextEngine(engine);
      b->SetSize(40, 30);
    }
    TCharSizeArr table{};
    PaintCharTable(atlas, AtlasFont(), kBackColor, table, false);
    TCanvas& canvas = expected.Canvas();
    canvas.Font = AtlasFont();
    canvas.Brush.Color = kBackColor;
    canvas.FillRect(TRect{0, 0, 40, 30});
    for (int n = 1; n < 256; ++n) {
      const char code = static_cast<char>(n);
      canvas.TextOut(static_cast<int>(table[n].X), static_cast<int>(table[n].Y), {&code, 1});
    }
    ASSERT_TRUE(std::equal(expected.Bits(), expected.Bits() + 40 * 30, atlas.Bits()));
    EXPECT_EQ(atlas.Canvas().Brush.Style, bsSolid);
  }
}

// A paint after a change gives the cells and pixels a first paint of the
// changed atlas gives, whatever was laid out before.
TEST(AtlasPaint, RepaintAfterAChangeEqualsAFirstPaint) {
  struct Case {
    const char* change;
    TRect reach;         // code 1's ink
    int width, height;   // the bitmap's size for the second paint
    int fontHeight;      // TFont::Height of the second paint: -11 keeps the realisation
    int advance;         // of the fonts realised for the second paint
    bool anotherEngine;  // the second paint through an engine of its own
  } cases[] = {
      {"colours only", {0, 0, 1, 1}, 40, 30, -11, 6, false},
      {"colours only, ink reaching the next cell", {0, 0, 11, 2}, 40, 30, -11, 6, false},
      {"width", {0, 0, 1, 1}, 33, 30, -11, 6, false},
      {"height", {0, 0, 1, 1}, 40, 21, -11, 6, false},
      {"font height and advances", {0, 0, 1, 1}, 40, 30, -12, 4, false},
      {"engine and advances", {0, 0, 1, 1}, 40, 30, -11, 9, true},
      {"engine, ink now reaching the cell below", {0, 0, 3, 10}, 40, 30, -11, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    TReachingEngine engine(c.anotherEngine ? TRect{0, 0, 1, 1} : c.reach);
    TReachingEngine another(c.reach, c.advance);
    TBitmap atlas;
    atlas.Canvas().SetTextEngine(engine);
    atlas.SetSize(40, 30);
    TCharSizeArr first{};
    PaintCharTable(atlas, AtlasFont(), kBackColor, first, false);

    if (c.anotherEngine) atlas.Canvas().SetTextEngine(another);
    engine.advance = c.advance;
    atlas.SetSize(c.width, c.height);
    TFont font = AtlasFont();
    font.Height = c.fontHeight;
    font.Color = clRed;
    TCharSizeArr second{};
    PaintCharTable(atlas, font, clGreen, second, false);

    TReachingEngine freshEngine(c.reach, c.advance);
    TBitmap fresh;
    fresh.Canvas().SetTextEngine(freshEngine);
    fresh.SetSize(c.width, c.height);
    TCharSizeArr expected{};
    PaintCharTable(fresh, font, clGreen, expected, false);
    EXPECT_EQ(std::memcmp(&second, &expected, sizeof expected), 0);
    EXPECT_TRUE(std::equal(fresh.Bits(), fresh.Bits() + c.width * c.height, atlas.Bits()));
  }
}

// The coverage plane of an atlas, and the green channel of the same atlas
// painted white on black without frames as a bitmap.
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> PlaneAndWhitePainting(
    TTextEngine& engine, TFont font, int width, int height, bool frames) {
  TBitmap atlas, white;
  for (TBitmap* b : {&atlas, &white}) {
    b->Canvas().SetTextEngine(engine);
    b->SetSize(width, height);
  }
  TCharSizeArr table{}, whiteTable{};
  PaintCharTable(atlas, font, kBackColor, table, frames);
  const TPlaneBytes painted =
      PaintCoveragePlane(atlas.Canvas().RealizedFont(), table, width, height);
  std::vector<std::uint8_t> plane(painted.get(), painted.get() + width * height);
  font.Color = clWhite;
  PaintCharTable(white, font, clBlack, whiteTable, false);
  std::vector<std::uint8_t> green(plane.size());
  for (std::size_t i = 0; i < green.size(); ++i) green[i] = white.Bits()[i] >> 8 & 0xFF;
  return {std::move(plane), std::move(green)};
}

// Whether a glyph's ink reaches past the two-pixel gaps into a later cell.
bool SomeInkReachesALaterCell(const TRealizedFont& font, const TCharSizeArr& table) {
  for (int n = 1; n < 256; ++n) {
    const TRect ink = font.InkBounds(static_cast<std::uint8_t>(n));
    if (ink.Right > ink.Left && (ink.Right > static_cast<int>(table[n].W) + 2 ||
                                 ink.Bottom > static_cast<int>(table[n].H) + 2)) {
      return true;
    }
  }
  return false;
}

TEST(CoveragePlane, EqualsTheWhitePaintingForInkThatReachesAnotherCell) {
  for (const TRect& reach : {TRect{0, 0, 11, 2}, TRect{0, 0, 3, 10}, TRect{-3, -2, 8, 8}}) {
    TReachingEngine engine(reach);
    const auto [plane, green] = PlaneAndWhitePainting(engine, AtlasFont(), 40, 30, false);
    EXPECT_EQ(plane, green) << "reach " << reach.Right << " x " << reach.Bottom;
  }
}

struct PlaneCase {
  const char* family;
  int height;
  TFontStyles style;
  int width, rows;
  bool frames;
  bool reaching;  // some glyph's ink reaches a later cell
};

void PrintTo(const PlaneCase& c, std::ostream* os) {
  *os << c.family << " " << c.height << " style " << c.style << " " << c.width << " x " << c.rows;
}

class CoveragePlaneOfAFace : public testing::TestWithParam<PlaneCase> {};

TEST_P(CoveragePlaneOfAFace, EqualsTheWhitePainting) {
  const PlaneCase& c = GetParam();
  TFont font = AtlasFont();
  font.SetName(c.family);
  font.Height = c.height;
  font.Style = c.style;
  const auto [plane, green] =
      PlaneAndWhitePainting(DefaultTextEngine(), font, c.width, c.rows, c.frames);
  EXPECT_TRUE(plane == green);
  EXPECT_TRUE(std::any_of(plane.begin(), plane.end(), [](std::uint8_t v) { return v != 0; }));
  TBitmap probe;
  TCharSizeArr table{};
  probe.SetSize(c.width, c.rows);
  PaintCharTable(probe, font, kBackColor, table, false);
  EXPECT_EQ(SomeInkReachesALaterCell(probe.Canvas().RealizedFont(), table), c.reaching);
}

INSTANTIATE_TEST_SUITE_P(
    Faces, CoveragePlaneOfAFace,
    testing::Values(PlaneCase{"DejaVu Sans", -11, 0, 512, 256, false, false},
                    PlaneCase{"Liberation Serif", -40, fsBold | fsItalic, 512, 512, true, true},
                    PlaneCase{"Liberation Sans", -16, fsUnderline | fsStrikeOut, 300, 90, true,
                              false},
                    PlaneCase{"Noto Mono", -24, fsItalic | fsUnderline, 256, 128, false, true}));

}  // namespace
