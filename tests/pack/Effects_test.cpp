// Outlines, shadows and channel layouts on small glyphs of the test's own,
// where every pixel can be told: an "F" (no symmetry) of odd size.
#include "pack/Effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "export/BMFont.h"
#include "pack/Channels.h"
#include "pack/Glyphs.h"

namespace {

// An F of 3 x 5 pixels at (1, -4) from the pen and the line top.
TGlyph LetterF() {
  TGlyph g;
  g.Code = U'F';
  g.Present = g.Shape = true;
  g.Advance = 5;
  g.XOffset = 1, g.YOffset = 4;
  g.Width = 3, g.Height = 5;
  // The lone 200 makes a copied value tell itself from one forced to 0 or 255. The values sum to
  // 1985, which is the ink the sharp and blurred shadows are weighed against.
  g.Coverage = {255, 255, 255,  //
                255, 0,   0,    //
                255, 200, 0,    //
                255, 0,   0,    //
                255, 0,   0};
  return g;
}

// Reads a plane stored row after row without padding. `width` has to be that plane's own width, so
// after a glyph has grown it is the new g.Width: At(out, 5, 1, 2) reads index 11. Nothing checks
// the range.
std::uint8_t At(const std::vector<std::uint8_t>& plane, int width, int x, int y) {
  return plane[static_cast<std::size_t>(y) * width + x];
}

TEST(Dilation, ReachesTheRadiusAsADiscAndKeepsTheLargestValue) {
  // One pixel of 100 in a 1 x 1 plane, grown by 2: the disc of radius 2.5.
  const std::vector<std::uint8_t> dot{100};
  // The result is larger than its source by the radius on every side, here 1 + 2 * 2 = 5 each way,
  // with the dot at (2, 2).
  const std::vector<std::uint8_t> out = DilatedPlane(dot.data(), 1, 1, 2);
  ASSERT_EQ(out.size(), 25u);
  // Distances are taken from (2, 2): (1, 0) lies 2.24 away and is inside 2.5, while the corner (0,
  // 0) lies 2.83 away and stays 0.
  const char* expected[] = {".XXX.", "XXXXX", "XXXXX", "XXXXX", ".XXX."};
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(At(out, 5, x, y), expected[y][x] == 'X' ? 100 : 0) << x << "," << y;
    }
  }
  // Grown by 1, source column x lands in column x + 1 of row 1, which starts at index 7. The 40
  // then covers columns 0 to 2 and the 90 columns 4 to 6; column 3 is two pixels from both and
  // stays 0.
  const std::vector<std::uint8_t> pair{40, 0, 0, 0, 90};  // 5 x 1
  const std::vector<std::uint8_t> grown = DilatedPlane(pair.data(), 5, 1, 1);
  // Row 1 of the 7 x 3 result: each pixel the largest within one pixel.
  const std::vector<std::uint8_t> middle(grown.begin() + 7, grown.begin() + 14);
  EXPECT_EQ(middle, (std::vector<std::uint8_t>{40, 40, 40, 0, 90, 90, 90}));
}

TEST(Outline, GrowsTheBoxByItsWidthAndMovesTheOffsetsUpAndLeft) {
  for (int width : {1, 2, 5}) {
    SCOPED_TRACE(width);
    TGlyph g = LetterF();
    const TGlyph plain = g;
    // The stroke is made from the glyph's old box before AddOutline changes it, and already has
    // the size of the grown box. Passing a plane of the old size would break the match between the
    // two.
    AddOutline(g, width, DilatedPlane(g.Coverage.data(), g.Width, g.Height, width));
    EXPECT_EQ(g.Width, plain.Width + 2 * width);
    EXPECT_EQ(g.Height, plain.Height + 2 * width);
    EXPECT_EQ(g.XOffset, plain.XOffset - width);
    EXPECT_EQ(g.YOffset, plain.YOffset - width);
    EXPECT_EQ(g.Advance, plain.Advance);
    ASSERT_EQ(g.Outline.size(), g.Coverage.size());
    // The glyph where it was, the outline holding it and reaching `width`
    // beyond its ink on every side.
    for (int y = 0; y < plain.Height; ++y) {
      for (int x = 0; x < plain.Width; ++x) {
        EXPECT_EQ(At(g.Coverage, g.Width, x + width, y + width), At(plain.Coverage, 3, x, y));
        EXPECT_GE(At(g.Outline, g.Width, x + width, y + width), At(plain.Coverage, 3, x, y));
      }
    }
    // These probes sit exactly `width` pixels from the nearest ink, the farthest the outline must
    // reach at full value. For width 1 the box is 5 x 7 and the stem's top is at (1, 1), so (0, 1)
    // is still outline.
    EXPECT_EQ(At(g.Outline, g.Width, 0, width), 255);             // left of the stem's top
    EXPECT_EQ(At(g.Outline, g.Width, g.Width - 1, width), 255);   // right of the top bar
    EXPECT_EQ(At(g.Outline, g.Width, width, g.Height - 1), 255);  // under the stem
    // The bottom right corner is width + 2 columns and `width` rows from the foot of the stem,
    // beyond the disc at every width tried here, so a square dilation would fail.
    EXPECT_EQ(At(g.Outline, g.Width, g.Width - 1, g.Height - 1), 0);
  }
}

TEST(Outline, AColorGlyphKeepsItsColorsInTheGrownBox) {
  for (bool shadow : {false, true}) {
    SCOPED_TRACE(shadow ? "shadow" : "outline");
    TGlyph g = LetterF();
    g.Color = true;
    for (std::size_t i = 0; i < g.Coverage.size(); ++i) {
      // Red holds the pixel's index, so no two pixels are alike and one that lands a column or row
      // off is noticed. Alpha repeats the coverage.
      g.Rgba.insert(g.Rgba.end(), {static_cast<std::uint8_t>(i), 7, 9, g.Coverage[i]});
    }
    const TGlyph before = g;
    int dx = 1, dy = 1;  // where the glyph's pixels go in the grown box
    // A shadow moved by (-2, -1) needs two columns on the left and one row on top, which pushes
    // the glyph to (2, 1). With the outline of 1 it goes to (1, 1). The box becomes 5 wide either
    // way, so pixel (1, 1) moves from byte 16 to byte 52 or 48.
    if (shadow) {
      AddShadow(g, TShadow{-2, -1, 0});
      dx = 2, dy = 1;
    } else {
      AddOutline(g, 1, DilatedPlane(g.Coverage.data(), g.Width, g.Height, 1));
    }
    ASSERT_EQ(g.Rgba.size(), static_cast<std::size_t>(g.Width) * g.Height * 4);
    for (int y = 0; y < before.Height; ++y) {
      for (int x = 0; x < before.Width; ++x) {
        const std::size_t from = (static_cast<std::size_t>(y) * before.Width + x) * 4;
        const std::size_t to = (static_cast<std::size_t>(y + dy) * g.Width + x + dx) * 4;
        EXPECT_EQ(
            std::vector<std::uint8_t>(g.Rgba.begin() + to, g.Rgba.begin() + to + 4),
            std::vector<std::uint8_t>(before.Rgba.begin() + from, before.Rgba.begin() + from + 4));
      }
    }
  }
}

TEST(Outline, TheOutlineHoldsTheGlyphWhereTheStrokeLeftAHole) {
  TGlyph g = LetterF();
  // The plane must have the size of the F's box grown by 1, 5 x 7. With a stroke of zeros, a
  // larger-of-both rule leaves exactly the coverage, which is what the loop expects.
  AddOutline(g, 1, std::vector<std::uint8_t>(5 * 7, 0));  // a stroke that drew nothing
  for (std::size_t i = 0; i < g.Coverage.size(); ++i) EXPECT_EQ(g.Outline[i], g.Coverage[i]);
}

// An Outline of 0 means none is added. The four growths count from the box as it stands after the
// outline, so they hold the shadow's share alone.
struct TShadowCase {
  TShadow Shadow;
  int Outline;
  int Left, Up, Right, Down;  // how far the box grows on each side
};

class ShadowBox : public testing::TestWithParam<TShadowCase> {};

TEST_P(ShadowBox, GrowsToHoldTheMovedShadowAndKeepsTheGlyphInPlace) {
  const TShadowCase& c = GetParam();
  TGlyph g = LetterF();
  if (c.Outline > 0) {
    AddOutline(g, c.Outline, DilatedPlane(g.Coverage.data(), g.Width, g.Height, c.Outline));
  }
  // Copied after the outline and before the shadow, because the shadow is cast by the outlined
  // glyph and every growth below is measured from this state.
  const TGlyph before = g;
  AddShadow(g, c.Shadow);
  EXPECT_EQ(g.Width, before.Width + c.Left + c.Right);
  EXPECT_EQ(g.Height, before.Height + c.Up + c.Down);
  EXPECT_EQ(g.XOffset, before.XOffset - c.Left);
  EXPECT_EQ(g.YOffset, before.YOffset - c.Up);
  EXPECT_EQ(g.Advance, before.Advance);
  ASSERT_EQ(g.Shadow.size(), g.Coverage.size());
  // The shadow's source is the outline where there is one, otherwise the coverage. The outline
  // holds the glyph too, so nothing of the glyph is lost by using it alone.
  const std::vector<std::uint8_t>& source =
      before.Outline.empty() ? before.Coverage : before.Outline;
  for (int y = 0; y < before.Height; ++y) {
    for (int x = 0; x < before.Width; ++x) {
      EXPECT_EQ(At(g.Coverage, g.Width, x + c.Left, y + c.Up),
                At(before.Coverage, before.Width, x, y));
      // Only an unblurred shadow can be compared pixel by pixel. Its index cannot go below 0,
      // since Left is at least -Dx and Up at least -Dy: for a shift of -2 the box grew by 2, and
      // column 0 maps to 0 + 2 - 2 = 0.
      if (c.Shadow.Blur == 0) {
        // A sharp shadow is the glyph and outline, moved.
        EXPECT_EQ(At(g.Shadow, g.Width, x + c.Left + c.Shadow.Dx, y + c.Up + c.Shadow.Dy),
                  At(source, before.Width, x, y));
      }
    }
  }
  // The blurred shadow keeps the ink it was made of.
  const auto sum = [](const std::vector<std::uint8_t>& p) {
    return std::accumulate(p.begin(), p.end(), 0.0);
  };
  // The 2 percent leaves room for rounding each blurred pixel to a byte, about 40 on the plain F's
  // sum of 1985. A box too small for the blur would cut off ink and show up here.
  EXPECT_NEAR(sum(g.Shadow), sum(source), sum(source) * 0.02);
}

// Each growth is the blur radius plus the shift towards that side, never less than 0. For {2, 2,
// 3} the left and top get 3 - 2 = 1, the right and bottom 3 + 2 = 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShadowBox,
    testing::Values(TShadowCase{{2, 3, 0}, 0, 0, 0, 2, 3},    // down and right
                    TShadowCase{{-2, -1, 0}, 0, 2, 1, 0, 0},  // up and left
                    TShadowCase{{1, 0, 0}, 2, 0, 0, 1, 0},    // an outline's shadow
                    TShadowCase{{2, 2, 3}, 0, 1, 1, 5, 5},    // blurred beyond the box
                    TShadowCase{{0, 0, 2}, 1, 2, 2, 2, 2}));

TEST(Blur, KeepsAFlatAreaAndSpreadsAPointSymmetrically) {
  const std::vector<std::uint8_t> flat(11 * 11, 200);
  const std::vector<std::uint8_t> out = BlurredPlane(flat.data(), 11, 11, 3);
  // The output is 11 + 2 * 3 = 17 wide, and (8, 8) is source pixel (5, 5), with five pixels of the
  // same value on each side. Weights that do not add up to one would shift the 200.
  EXPECT_EQ(At(out, 17, 8, 8), 200);  // the middle, farther than the radius from any edge
  const std::vector<std::uint8_t> dot{255};
  const std::vector<std::uint8_t> spread = BlurredPlane(dot.data(), 1, 1, 4);
  ASSERT_EQ(spread.size(), 81u);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) {
      // Mirroring in x and swapping x with y together give every symmetry of the square, so the
      // vertical mirror needs no check of its own. This also catches a horizontal pass that
      // differs from the vertical one.
      EXPECT_EQ(At(spread, 9, x, y), At(spread, 9, 8 - x, y));
      EXPECT_EQ(At(spread, 9, x, y), At(spread, 9, y, x));
    }
  }
  EXPECT_GT(At(spread, 9, 4, 4), At(spread, 9, 5, 4));
  EXPECT_GT(At(spread, 9, 5, 4), At(spread, 9, 6, 4));
}

struct TLayoutCase {
  const char* Text;
  TChannelLayout Layout;        // meaningless where Error is set
  const char* Error = nullptr;  // part of the refusal; nullptr: read
};

class ChannelLayoutText_ : public testing::TestWithParam<TLayoutCase> {};

TEST_P(ChannelLayoutText_, ReadsEveryChannelOrSaysWhatIsWrong) {
  const TLayoutCase& c = GetParam();
  if (c.Error == nullptr) {
    const TChannelLayout layout = ChannelLayoutFromText(c.Text);
    EXPECT_EQ(layout, c.Layout);
    // Writing the layout out and reading it again must give the same layout. The texts are not
    // compared, so the written form may differ from the input in order or in naming channels left
    // out.
    EXPECT_EQ(ChannelLayoutFromText(ChannelLayoutText(layout)), layout);
    return;
  }
  try {
    ChannelLayoutFromText(c.Text);
    ADD_FAILURE() << "read " << c.Text;
  } catch (const EChannelLayout& e) {
    EXPECT_NE(e.Message.find(c.Error), std::string::npos) << e.Message;
  }
}

using C = TChannelContent;
// Layouts are listed as alpha, red, green, blue, whatever the order in the text. A channel the
// text leaves out is Zero, so "b=one,a=outline" reads as outline, zero, zero, one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelLayoutText_,
    testing::Values(TLayoutCase{"a=glyph,r=outline,g=glyph+outline,b=shadow",
                                {C::Glyph, C::Outline, C::GlyphAndOutline, C::Shadow}},
                    TLayoutCase{"b=one,a=outline", {C::Outline, C::Zero, C::Zero, C::One}},
                    TLayoutCase{"r=zero", {C::Zero, C::Zero, C::Zero, C::Zero}},
                    TLayoutCase{"a=glyph,a=one", {}, "the channel a is given twice"},
                    TLayoutCase{"x=glyph", {}, "'x=glyph' names no channel"},
                    TLayoutCase{"a", {}, "'a' names no channel"},
                    TLayoutCase{"a=fill", {}, "'fill' is not what a channel can hold"},
                    TLayoutCase{"", {}, "no channel is given"}));

// The plain numbers are BMFont's own channel codes and end up meaning something to other readers,
// so renumbering the enum must not change them. BMFont has no code for a shadow, hence the named
// constant.
TEST(ChannelCodes, AreTheFormatsOwn) {
  EXPECT_EQ(ChannelCode(C::Glyph), 0);
  EXPECT_EQ(ChannelCode(C::Outline), 1);
  EXPECT_EQ(ChannelCode(C::GlyphAndOutline), 2);
  EXPECT_EQ(ChannelCode(C::Zero), 3);
  EXPECT_EQ(ChannelCode(C::One), 4);
  EXPECT_EQ(ChannelCode(C::Shadow), kChnlShadow);
}

TEST(ComposeChannels, PutsEachLayerInItsChannel) {
  TPage page;
  page.Width = 3, page.Height = 1;
  page.Coverage = {255, 100, 0};
  page.Outline = {255, 255, 60};
  page.Shadow = {7, 8, 9};
  // The layout is given alpha first, but the page's bytes run red, green, blue, alpha. The glyph
  // with outline comes out as the rounded mean of both: (100 + 255) / 2 = 177.5 gives 178, and (0
  // + 60) / 2 gives 30.
  ComposeChannels(page, {C::GlyphAndOutline, C::Shadow, C::Outline, C::One});
  EXPECT_EQ(page.Rgba, (std::vector<std::uint8_t>{7, 255, 255, 255,  //
                                                  8, 255, 255, 178,  //
                                                  9, 60, 255, 30}));
}

TEST(ComposeColor, DrawsTheGlyphOverItsOutlineOverItsShadow) {
  TPage page;
  page.Width = 4, page.Height = 1;
  page.Coverage = {255, 0, 0, 0};
  page.Outline = {255, 255, 0, 0};
  page.Shadow = {255, 255, 255, 0};
  TEffects effects;
  effects.Outline = 1;
  effects.OutlineColor = 0x0000FF;  // red, as 0x00BBGGRR
  effects.Shadow = TShadow{1, 1, 0};
  effects.ShadowColor = 0xFF0000;  // blue
  effects.ShadowAlpha = 128;
  // The planes are already in place, so the shadow's shift of (1, 1) is not applied again. From
  // left to right the glyph covers all, the outline hides the shadow, the shadow shows at alpha
  // 128, and the empty pixel keeps the glyph's green at alpha 0.
  ComposeColor(page, 0x00FF00, effects);                           // a green glyph
  EXPECT_EQ(page.Rgba, (std::vector<std::uint8_t>{0, 255, 0, 255,  //
                                                  255, 0, 0, 255,  //
                                                  0, 0, 255, 128,  //
                                                  0, 255, 0, 0}));
}

TEST(LayOutPlanes, PutsEveryBoxOnOnePlaneOfFourApartFromTheOthersThere) {
  std::vector<TBoxSize> boxes;
  // Widths run from 5 to 11 and heights from 6 to 10. As 7 and 5 share no factor, all 35 sizes
  // turn up before the series repeats.
  for (int i = 0; i < 400; ++i) boxes.push_back({5 + i % 7, 6 + i % 5});
  TPageOptions options;
  const TPageLayout planes = LayOutPlanes(boxes, options);
  const TPageLayout plain = LayOutPages(boxes, options);
  EXPECT_LE(planes.Pages, 4);
  // Four planes share the pixels of one page, so a quarter of the plain page's area would be
  // ideal; 0.35 allows for loss in packing.
  EXPECT_LE(static_cast<double>(planes.Width) * planes.Height,
            0.35 * static_cast<double>(plain.Width) * plain.Height);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const TBoxPlace& a = planes.Places[i];
    EXPECT_LE(a.X + boxes[i].Width, planes.Width);
    EXPECT_LE(a.Y + boxes[i].Height, planes.Height);
    for (std::size_t j = 0; j < i; ++j) {
      const TBoxPlace& b = planes.Places[j];
      // Page counts planes here, and boxes on different planes may overlap freely because they end
      // up in different channels. On one plane, boxes that merely touch count as apart.
      const bool apart = a.Page != b.Page || a.X + boxes[i].Width <= b.X ||
                         b.X + boxes[j].Width <= a.X || a.Y + boxes[i].Height <= b.Y ||
                         b.Y + boxes[j].Height <= a.Y;
      EXPECT_TRUE(apart) << i << " and " << j;
    }
  }
}

TEST(PackPlanes, PutsPlanesInBlueGreenRedAlphaAndLeavesMissingOnesZero) {
  std::vector<TPage> planes(5);
  for (std::size_t p = 0; p < planes.size(); ++p) {
    planes[p].Width = 1, planes[p].Height = 1;
    planes[p].Coverage = {static_cast<std::uint8_t>(10 * (p + 1))};
  }
  // Planes 0 to 3 fill blue, green, red and alpha, so the values 10, 20, 30, 40 read as 30, 20,
  // 10, 40 in RGBA order. The fifth plane opens a second page in blue, whose other channels, alpha
  // included, stay 0.
  const std::vector<TPage> pages = PackPlanes(planes, false);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].Rgba, (std::vector<std::uint8_t>{30, 20, 10, 40}));
  EXPECT_EQ(pages[1].Rgba, (std::vector<std::uint8_t>{0, 0, 50, 0}));
  EXPECT_EQ(std::vector<int>(
                {ChnlOfPlane(0), ChnlOfPlane(1), ChnlOfPlane(2), ChnlOfPlane(3), ChnlOfPlane(4)}),
            std::vector<int>({kChnlBlue, kChnlGreen, kChnlRed, kChnlAlpha, kChnlBlue}));
}

}  // namespace
