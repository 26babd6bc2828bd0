// Glyphs drawn from a list of faces: which face supplies each character, the
// one metric set they share, colour glyphs, variable fonts, shared images.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <set>

#include "../ColorLayersFont.h"
#include "pack/EngineGlyphs.h"
#include "pack/Pages.h"
#include "platform/ColorImage.h"
#include "platform/Variations.h"

namespace {

// The numbers expected below come from these very fonts, such as the 109-pixel strike of the emoji
// and the wght axis of 100 to 900 in Inter. Replacing one means checking those numbers again.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kDroid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
const char* const kEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
const char* const kPixelFont = "/usr/share/fonts/X11/misc/6x13-ISO8859-1.pcf.gz";
const char* const kInter = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";

// The height is negative to ask for the em size rather than the line height, which lets glyphs of
// different faces be compared at one scale. Fallbacks keep the order given, and a glyph's Face
// counts from 0 for `file` and from 1 for the first fallback.
TFaceRequest Request(const char* file, int pixels, std::vector<const char*> fallbacks = {}) {
  TFaceRequest request;
  request.File = file;
  request.Font.Height = -pixels;
  for (const char* f : fallbacks) request.Fallbacks.push_back(TFallbackChoice{f, 0, "", false});
  return request;
}

TGlyphSet Draw(const TFaceRequest& request, const std::u32string& text, bool keepMissing = false) {
  TCharacterSet set;
  for (char32_t c : text) set.Add(c);
  TGlyphOptions options;
  // With this set, characters that no face has stay among the glyphs, drawn as .notdef and marked
  // not Present, besides being listed in Missing.
  options.KeepMissing = keepMissing;
  options.Jobs = 2;
  return RasteriseGlyphs(*NewEngineGlyphSource(request), set, options);
}

// The reference points into `set`, so the set has to be held in a variable for as long as the
// glyph is used.
const TGlyph& Find(const TGlyphSet& set, char32_t code) {
  const auto at = std::find_if(set.Glyphs.begin(), set.Glyphs.end(),
                               [&](const TGlyph& g) { return g.Code == code; });
  EXPECT_NE(at, set.Glyphs.end()) << static_cast<unsigned>(code);
  return *at;
}

// Adds up the coverage that glyphs hold themselves. A glyph that shares another's image has no
// coverage of its own, so a shared image counts once. The 0L start makes the sum run in long
// instead of int.
long Ink(const TGlyphSet& set) {
  long sum = 0;
  for (const TGlyph& g : set.Glyphs)
    sum += std::accumulate(g.Coverage.begin(), g.Coverage.end(), 0L);
  return sum;
}

TEST(Faces, EachCharacterComesFromTheFirstFaceThatHasIt) {
  const TGlyphSet set = Draw(Request(kDejaVu, 24, {kDroid, kEmoji}), U"Aé中文😀🎉");
  EXPECT_TRUE(set.Missing.empty());
  // The faces are tried in the order DejaVu, Droid, emoji, so the expected numbers are positions
  // in that list.
  const struct {
    char32_t code;
    int face;
    bool color;
  } cases[] = {{U'A', 0, false},  {U'é', 0, false}, {U'中', 1, false},
               {U'文', 1, false}, {U'😀', 2, true},  {U'🎉', 2, true}};
  for (const auto& c : cases) {
    const TGlyph& g = Find(set, c.code);
    EXPECT_TRUE(g.Present) << static_cast<unsigned>(c.code);
    EXPECT_EQ(g.Face, c.face) << static_cast<unsigned>(c.code);
    EXPECT_EQ(g.Color, c.color) << static_cast<unsigned>(c.code);
    EXPECT_GT(g.Width, 0);
  }
  // The emoji keep their own colours: some pixel is far from grey.
  const TGlyph& smile = Find(set, U'😀');
  ASSERT_EQ(smile.Rgba.size(), static_cast<std::size_t>(smile.Width) * smile.Height * 4);
  bool colored = false;
  for (std::size_t i = 0; i < smile.Rgba.size(); i += 4) {
    const int r = smile.Rgba[i], g = smile.Rgba[i + 1], b = smile.Rgba[i + 2];
    // Nearly opaque pixels alone are judged, and a gap of more than 100 between the strongest and
    // weakest channel rules out a grey rendering.
    if (smile.Rgba[i + 3] > 200 && std::max({r, g, b}) - std::min({r, g, b}) > 100) colored = true;
    // A colour glyph's coverage repeats its alpha, so code that works on coverage alone, such as
    // outlines, sees the same shape.
    EXPECT_EQ(smile.Coverage[i / 4], smile.Rgba[i + 3]);
  }
  EXPECT_TRUE(colored);
  // Scaled from its 109-pixel strike to about the em.
  EXPECT_LE(smile.Width, 30);
  // At 24 pixels the strike shrinks by about 24 / 109 = 0.22. The bounds of 18 and 30 are a
  // quarter of the em to either side, which an unscaled strike would far exceed.
  EXPECT_GE(smile.Width, 18);
}

// A fallback's glyph is its own face's glyph at the same em, moved onto the
// main face's baseline: the same pixels and advance, the offsets from the
// main line top.
TEST(Faces, FallbackGlyphsStandOnTheMainBaseline) {
  for (int pixels : {13, 24, 40}) {
    const auto mainSource = NewEngineGlyphSource(Request(kDejaVu, pixels, {kDroid}));
    const auto ownSource = NewEngineGlyphSource(Request(kDroid, pixels));
    const TGlyphSet inList = Draw(Request(kDejaVu, pixels, {kDroid}), U"中x");
    const TGlyphSet alone = Draw(Request(kDroid, pixels), U"中");
    const TGlyph& a = Find(inList, U'中');
    const TGlyph& b = Find(alone, U'中');
    EXPECT_EQ(mainSource->Metrics().Size, ownSource->Metrics().Size);
    EXPECT_EQ(a.Coverage, b.Coverage) << pixels;
    EXPECT_EQ(a.Advance, b.Advance);
    EXPECT_EQ(a.XOffset, b.XOffset);
    // An offset runs from the line top down to the glyph, and the line top lies one ascent above
    // the baseline. On a shared baseline the two offsets therefore differ by exactly the ascents'
    // difference: with ascents of 30 and 27, the glyph would start 3 pixels lower in the main
    // face's line.
    EXPECT_EQ(a.YOffset - b.YOffset, mainSource->Metrics().Ascent - ownSource->Metrics().Ascent);
  }
}

TEST(Faces, AGlyphTallerThanTheMainLineKeepsANegativeOffset) {
  // A pixel font's line of 13 pixels is lower than the emoji drawn at its em.
  const TFaceRequest request = Request(kPixelFont, 13, {kEmoji});
  const TGlyphSet set = Draw(request, U"😀");
  const TGlyph& g = Find(set, U'😀');
  EXPECT_EQ(g.Face, 1);
  EXPECT_TRUE(g.Color);
  // The offset has to stay signed all the way. Clamping it to 0 would push the emoji down off the
  // baseline, and an unsigned type would turn it into a huge distance.
  EXPECT_LT(g.YOffset, 0);
}

TEST(Faces, CharactersOfOneGlyphShareOneImage) {
  // Unassigned characters all show the main face's .notdef.
  const std::u32string missing = U"\u0378\u0379\u0380\u0381\u0382";
  const TGlyphSet set = Draw(Request(kDejaVu, 20), missing + U"AB", true);
  ASSERT_EQ(set.Glyphs.size(), 7u);
  EXPECT_EQ(set.Missing.size(), 5u);
  // The first missing glyph owns the .notdef image, and the later ones name it by its index in
  // set.Glyphs. Reordering or erasing glyphs after drawing would leave those indices pointing at
  // the wrong image.
  const int first = static_cast<int>(std::find_if(set.Glyphs.begin(), set.Glyphs.end(),
                                                  [](const TGlyph& g) { return !g.Present; }) -
                                     set.Glyphs.begin());
  int own = 0;
  for (std::size_t i = 0; i < set.Glyphs.size(); ++i) {
    const TGlyph& g = set.Glyphs[i];
    // A negative SameAs means the glyph has its own image. A sharing glyph still carries its own
    // size and offsets, so a reader of the metrics need not follow the index.
    if (g.SameAs < 0) ++own;
    if (g.Present) {
      EXPECT_EQ(g.SameAs, -1);
    } else if (static_cast<int>(i) != first) {
      EXPECT_EQ(g.SameAs, first);
      EXPECT_EQ(g.Width, set.Glyphs[first].Width);
      EXPECT_EQ(g.YOffset, set.Glyphs[first].YOffset);
    }
  }
  EXPECT_EQ(own, 3);  // A, B and one .notdef
  const TPageLayout layout = LayOutGlyphPages(set.Glyphs, TPageOptions{});
  for (std::size_t i = 0; i < set.Glyphs.size(); ++i) {
    if (set.Glyphs[i].Present) continue;
    // Sharing glyphs keep an entry in Places at their own index, equal to the owner's, so places
    // and glyphs can be walked side by side.
    EXPECT_EQ(layout.Places[i].X, layout.Places[first].X);
    EXPECT_EQ(layout.Places[i].Y, layout.Places[first].Y);
  }
  // The .notdef's pixels are on the page once, where its chars point.
  const std::vector<TPage> pages = DrawPages(layout, set.Glyphs);
  const TGlyph& notdef = set.Glyphs[first];
  long onPage = 0;
  for (std::uint8_t v : pages[0].Coverage) onPage += v;
  // Equal sums mean no image was drawn twice, lost or overlapped by another. The check on the
  // .notdef's ink below matters to this one: with an empty .notdef, the sums would agree even if
  // it were never drawn.
  EXPECT_EQ(onPage, Ink(set));
  EXPECT_GT(std::accumulate(notdef.Coverage.begin(), notdef.Coverage.end(), 0L), 0);
}

TEST(Faces, AutomaticFallbacksSupplyWhatTheMainFaceLacks) {
  TFaceRequest request = Request(kDejaVu, 20);
  // The last member, true, asks for fallbacks to be chosen automatically, so this entry names
  // neither a file nor a face. Resolved replaces the request with one whose fallbacks suit the
  // characters given, and that one is then drawn.
  request.Fallbacks.push_back(TFallbackChoice{"", 0, "", true});
  const std::vector<char32_t> chars = {U'A', U'א', U'ש', U'ก', U'ไ', U'中', U'文'};
  const TFaceRequest resolved = Resolved(request, chars);
  EXPECT_FALSE(resolved.Fallbacks.empty());
  const TGlyphSet set = Draw(resolved, std::u32string(chars.begin(), chars.end()));
  EXPECT_TRUE(set.Missing.empty());
  EXPECT_EQ(Find(set, U'A').Face, 0);
  // Which fallback supplies a letter depends on the fonts installed, so the test asks just for
  // some face other than the main one. For the Hebrew letters it demands no more than that they
  // are not missing.
  EXPECT_GT(Find(set, U'ก').Face, 0);
  EXPECT_GT(Find(set, U'中').Face, 0);
}

TEST(Faces, KerningPairsAreTakenWithinTheFaceThatDrawsEach) {
  // Noto Sans Thai has no Latin letters: DejaVu Sans draws and kerns them.
  TFaceRequest thai =
      Request("/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf", 40, {kDejaVu});
  const std::vector<TKerningPair> pairs =
      EngineKerningPairs(thai, {U'A', U'V', U'T', U'o', U'ก', U'ข'});
  EXPECT_FALSE(pairs.empty());
  // The pairs must equal those of DejaVu Sans alone at the same size, so the Thai letters add none
  // and no pair spans two faces. The check for an empty list above keeps two empty results from
  // passing as equal.
  EXPECT_EQ(pairs, EngineKerningPairs(Request(kDejaVu, 40), {U'A', U'V', U'T', U'o'}));
}

TEST(Faces, BadFallbacksAreRefused) {
  TFaceRequest named = Request(kDejaVu, 20);
  named.Fallbacks.push_back(TFallbackChoice{"", 0, "No Such Face Qwzx", false});
  try {
    // The main face already has the letter A, so no fallback is needed to draw it. The unknown
    // name is refused all the same, and the message has to repeat it.
    FacesOf(named, {U'A'});
    ADD_FAILURE() << "a name no face has was taken";
  } catch (const ENoSuchFallback& e) {
    EXPECT_NE(e.Message.find("No Such Face Qwzx"), std::string::npos) << e.Message;
  }
  const std::string junk = ::testing::TempDir() + "not-a-font.ttf";
  std::FILE* f = std::fopen(junk.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not a font at all", f);
  std::fclose(f);
  EXPECT_THROW(NewEngineGlyphSource(Request(kDejaVu, 20, {junk.c_str()})), EFontFileError);
  // A colour strike of 109 pixels is not enlarged to 200.
  try {
    // Reaching 200 would take a factor of about 1.83. The refusal comes when the source is made,
    // before any glyph is drawn, and its message has to give both sizes.
    NewEngineGlyphSource(Request(kDejaVu, 200, {kEmoji}));
    ADD_FAILURE() << "an enlarged strike was taken";
  } catch (const EFontError& e) {
    EXPECT_NE(e.Message.find("200"), std::string::npos) << e.Message;
    EXPECT_NE(e.Message.find("109"), std::string::npos) << e.Message;
  }
}

TEST(Variations, HeavierInstancesCarryMoreInk) {
  const std::u32string text = U"Hamburgefontsiv";
  TFaceRequest regular = Request(kInter, 32);
  regular.Axes = {{"wght", 400}};
  TFaceRequest heavy = Request(kInter, 32);
  heavy.Axes = {{"wght", 800}};
  TFaceRequest named = Request(kInter, 32);
  named.Instance = "Bold";
  const long light = Ink(Draw(regular, text));
  // The product is taken before the division; 13 / 10 on its own would be 1 in integers and would
  // ask for no more than a little extra ink. The named instance is held to the lower factor of
  // 1.2.
  EXPECT_GT(Ink(Draw(heavy, text)), light * 13 / 10);
  EXPECT_GT(Ink(Draw(named, text)), light * 12 / 10);
  const TVariationFacts facts = EngineVariationFacts(regular);
  ASSERT_FALSE(facts.Axes.empty());
  EXPECT_EQ(facts.Axes[0].Tag, "wght");
  EXPECT_EQ(facts.Axes[0].Minimum, 100);
  EXPECT_EQ(facts.Axes[0].Maximum, 900);
  EXPECT_NE(std::find(facts.Instances.begin(), facts.Instances.end(), "Bold"),
            facts.Instances.end());
}

TEST(Variations, KerningFollowsTheInstance) {
  std::vector<char32_t> chars;
  // The range takes in the six marks between Z and a as well, 58 characters in all.
  for (char32_t c = U'A'; c <= U'z'; ++c) chars.push_back(c);
  auto pairs = [&](double weight) {
    TFaceRequest request = Request(kInter, 64);
    request.Axes = {{"wght", weight}};
    return EngineKerningPairs(request, chars);
  };
  // The lists are compared whole, so a pair gained, lost or changed in amount is enough. Kerning
  // read from the font's default instance would give the same list for both weights.
  EXPECT_NE(pairs(100), pairs(900));
}

TEST(Variations, WhatTheFaceCannotGiveIsRefusedNamingWhatItHas) {
  // Values outside an axis are refused instead of being clamped, and 99.5 shows that a fraction
  // just below the minimum is not rounded into range. For an unknown axis or instance the message
  // has to list what the font does offer.
  const struct {
    const char* file;
    const char* instance;
    std::vector<TAxisValue> axes;
    const char* named;
  } cases[] = {
      {kInter, "", {{"wght", 1000}}, "100..900"},
      {kInter, "", {{"wght", 99.5}}, "100..900"},
      {kInter, "", {{"wdth", 90}}, "wght 100..900"},
      {kInter, "Heavyish", {}, "Bold"},
      {kDejaVu, "", {{"wght", 700}}, "not a variable font"},
  };
  for (const auto& c : cases) {
    TFaceRequest request = Request(c.file, 20);
    request.Instance = c.instance;
    request.Axes = c.axes;
    try {
      NewEngineGlyphSource(request);
      ADD_FAILURE() << c.named;
    } catch (const EVariationError& e) {
      EXPECT_NE(e.Message.find(c.named), std::string::npos) << e.Message;
    }
  }
}

TEST(Variations, AxisValuesAreReadFromText) {
  const std::vector<TAxisValue> two = AxisValuesFromText("wght=700,wdth=90.5");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], (TAxisValue{"wght", 700}));
  EXPECT_EQ(two[1], (TAxisValue{"wdth", 90.5}));
  EXPECT_EQ(AxisValuesFromText("slnt=-10")[0].Value, -10);
  // Some of these look nearly right: a tag needs four characters, 1e999 overflows a double, "nan"
  // parses as a number but is no position on an axis, and a trailing comma leaves an empty entry.
  // Text after a number is refused too, not ignored.
  for (const char* bad : {"", "wght", "wght=", "wg=7", "wght=abc", "wght=7x", "wght=1e999",
                          "wght=700,", "wght=nan"}) {
    EXPECT_THROW(AxisValuesFromText(bad), EVariationError) << bad;
  }
}

TEST(ColorImage, ColorLayersKeepTheirOwnColors) {
  // The font is built when the test runs, and an empty path means that failed. The file belongs to
  // this test, which deletes it at the end.
  const std::string file = ColorLayersFont(GLYPHLOOM_FIXTURES);
  ASSERT_FALSE(file.empty()) << "make_colour_font.py (fontTools) could not make the font";
  const TGlyphSet set = Draw(Request(file.c_str(), 20), U"A\uE000");
  const TGlyph& plain = Find(set, U'A');
  EXPECT_FALSE(plain.Color);  // a glyph without layers stays coverage
  const TGlyph& layered = Find(set, U'\uE000');
  ASSERT_TRUE(layered.Color);
  // Down the middle column: the blue square alone at half alpha, its
  // premultiplication undone to full blue; where it covers the red one, the
  // two blended; the red one alone below.
  std::set<std::vector<int>> column;
  // A set of the colours is enough because the order and number of rows depend on the scaling.
  // Where blue at alpha 128 lies over opaque red, red keeps 255 * 127 / 255 = 127 and blue adds
  // 128, giving {127, 0, 128, 255}.
  for (int y = 0; y < layered.Height; ++y) {
    const std::uint8_t* p =
        layered.Rgba.data() + (static_cast<std::size_t>(y) * layered.Width + layered.Width / 2) * 4;
    column.insert({p[0], p[1], p[2], p[3]});
  }
  EXPECT_TRUE(column.contains({0, 0, 255, 128}));
  EXPECT_TRUE(column.contains({255, 0, 0, 255}));
  EXPECT_TRUE(column.contains({127, 0, 128, 255}));
  std::remove(file.c_str());
}

TEST(ColorImage, PremultiplicationIsUndoneExactly) {
  // BGRA premultiplied -> RGBA straight.
  const struct {
    std::uint8_t in[4];
    std::uint8_t out[4];
  } cases[] = {
      {{0, 0, 255, 255}, {255, 0, 0, 255}},      // opaque red
      {{10, 20, 128, 128}, {255, 40, 20, 128}},  // half-transparent
      {{0, 0, 0, 0}, {0, 0, 0, 0}},              // nothing
      {{1, 1, 1, 3}, {85, 85, 85, 3}},           // faint: 255 / 3
      {{2, 2, 2, 3}, {170, 170, 170, 3}},
      {{255, 255, 255, 255}, {255, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    const TColorImage image = StraightFromPremultipliedBgra(c.in, 1, 1, 4);
    ASSERT_EQ(image.Rgba.size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(image.Rgba[k], c.out[k]) << k;
  }
  // Rows that flow upwards.
  const std::uint8_t two[8] = {0, 0, 255, 255, 255, 0, 0, 255};
  // With a negative stride the pointer still marks the start of the buffer, not the top row. The
  // second pixel in memory, blue, is therefore the first row of the image, and the red one follows
  // at Rgba[4].
  const TColorImage up = StraightFromPremultipliedBgra(two, 1, 2, -4);
  EXPECT_EQ(up.Rgba[2], 255);  // the lower row in memory is the top
  EXPECT_EQ(up.Rgba[4], 255);
}

TEST(ColorImage, StrikesAreScaledByAreaInLinearLight) {
  auto image = [](int w, int h, std::vector<std::uint8_t> rgba) {
    return TColorImage{w, h, std::move(rgba)};
  };
  // Black and white halves average to half the light, not half the value.
  const TColorImage mixed = ScaledInLinearLight(
      image(2, 2, {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}), 0.5);
  ASSERT_EQ(mixed.Width, 1);
  ASSERT_EQ(mixed.Height, 1);
  // Half the light is 0.5 on the linear scale, which the sRGB curve turns into about 0.735, or
  // 188. Averaging the stored bytes would give 128.
  EXPECT_EQ(mixed.Rgba[0], 188);
  EXPECT_EQ(mixed.Rgba[3], 255);
  // A transparent pixel lends no colour, only its emptiness.
  const TColorImage edge = ScaledInLinearLight(
      image(2, 2, {255, 0, 0, 255, 0, 255, 0, 0, 255, 0, 0, 255, 0, 255, 0, 0}), 0.5);
  // Colours are weighted by alpha, so the two transparent green pixels add nothing to the red.
  // Alpha itself is a plain average: (255 + 0 + 255 + 0) / 4 = 127.5 gives 128.
  EXPECT_EQ(edge.Rgba[0], 255);
  EXPECT_EQ(edge.Rgba[1], 0);
  EXPECT_EQ(edge.Rgba[3], 128);
  // 3 x 3 to 2 x 2: the right column and bottom row of the result cover
  // half their area of the source, the corner a quarter.
  std::vector<std::uint8_t> white(9 * 4, 255);
  // 3 * 0.5 = 1.5 is rounded up to 2, so the last column and row reach past the source. The part
  // outside counts as transparent: half of 255 gives 128 and a quarter gives 64, while the colour
  // stays 255 because emptiness has none to mix in.
  const TColorImage odd = ScaledInLinearLight(image(3, 3, white), 0.5);
  ASSERT_EQ(odd.Width, 2);
  ASSERT_EQ(odd.Height, 2);
  EXPECT_EQ(odd.Rgba[3], 255);
  EXPECT_EQ(odd.Rgba[7], 128);
  EXPECT_EQ(odd.Rgba[11], 128);
  EXPECT_EQ(odd.Rgba[15], 64);
  EXPECT_EQ(odd.Rgba[12], 255);
}

}  // namespace

namespace {

TEST(ColorPages, ColorGlyphsKeepTheirColorsAndTheRestTakeTheInk) {
  TGlyph grey;  // 2 x 1 coverage
  grey.Width = 2, grey.Height = 1;
  grey.Coverage = {255, 100};
  TGlyph color;  // 1 x 2, red over half-transparent blue
  color.Width = 1, color.Height = 2;
  color.Color = true;
  color.Rgba = {255, 0, 0, 255, 0, 0, 255, 128};
  color.Coverage = {255, 128};
  TGlyph shared = grey;  // the same image as the first: drawn once
  // SameAs is an index into the vector built below, so the grey glyph has to remain its first
  // element.
  shared.SameAs = 0;
  shared.Coverage.clear();
  const std::vector<TGlyph> glyphs = {grey, color, shared};
  TPageOptions options;
  options.Spacing = {0, 0};
  const TPageLayout layout = LayOutGlyphPages(glyphs, options);
  EXPECT_EQ(layout.Places[2].X, layout.Places[0].X);
  EXPECT_EQ(layout.Places[2].Y, layout.Places[0].Y);
  const std::vector<TPage> pages = DrawPages(layout, glyphs, 1, static_cast<TColor>(0x00336699));
  ASSERT_EQ(pages.size(), 1u);
  const TPage& page = pages[0];
  ASSERT_EQ(page.Rgba.size(), page.Coverage.size() * 4);
  auto pixel = [&](int x, int y) {
    const std::uint8_t* p = page.Rgba.data() + (static_cast<std::size_t>(y) * page.Width + x) * 4;
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  const TBoxPlace g = layout.Places[0], c = layout.Places[1];
  // The ink is 0x00BBGGRR, so 0x00336699 comes out as red 0x99, green 0x66, blue 0x33. Coverage
  // goes into alpha alone: the pixel of coverage 100 keeps the full ink colour, as straight alpha
  // requires.
  EXPECT_EQ(pixel(g.X, g.Y), (std::vector<int>{0x99, 0x66, 0x33, 255}));
  EXPECT_EQ(pixel(g.X + 1, g.Y), (std::vector<int>{0x99, 0x66, 0x33, 100}));
  EXPECT_EQ(pixel(c.X, c.Y), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(c.X, c.Y + 1), (std::vector<int>{0, 0, 255, 128}));
  // The page fills its coverage plane for colour glyphs too, from the glyph's own coverage, so
  // both planes describe the same shapes.
  EXPECT_EQ(page.Coverage[static_cast<std::size_t>(c.Y + 1) * page.Width + c.X], 128);
  // Without colour glyphs the pages stay planes of coverage.
  EXPECT_TRUE(DrawPages(layout, std::vector<TGlyph>{grey, grey, grey})[0].Rgba.empty());
}

}  // namespace
