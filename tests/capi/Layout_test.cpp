// glyphloom_layout against HarfBuzz itself: for text of each script, the
// quads are the glyphs HarfBuzz shapes the text to, in its visual order, each
// drawn from the atlas's box of that glyph where HarfBuzz puts it.
#include <gtest/gtest.h>
#include <hb-ot.h>
#include <hb.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "DescriptorReaders.h"
#include "glyphloom/glyphloom.h"

namespace {

const std::string kNoto = "/usr/share/fonts/truetype/noto/";
const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kPixels = 32;

struct TPlaced {
  unsigned Glyph;
  double X, Y;  // pen plus offset, pixels, y down
};

// HarfBuzz's own shaping of `text` as one run at kPixels, in visual order.
std::vector<TPlaced> HarfBuzzPlaces(const std::string& font, const std::string& text) {
  hb_blob_t* blob = hb_blob_create_from_file(font.c_str());
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* hbFont = hb_font_create(face);
  hb_font_set_scale(hbFont, kPixels * 64, kPixels * 64);
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, -1);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(hbFont, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  std::vector<TPlaced> placed;
  double pen = 0;
  for (unsigned i = 0; i < count; ++i) {
    placed.push_back(
        {infos[i].codepoint, (pen + positions[i].x_offset) / 64, -positions[i].y_offset / 64.0});
    pen += positions[i].x_advance;
  }
  hb_buffer_destroy(buffer);
  hb_font_destroy(hbFont);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return placed;
}

struct TAtlas {
  glyphloom_atlas* Atlas = nullptr;
  TBMFont Descriptor;
  ~TAtlas() { glyphloom_atlas_free(Atlas); }
};

void Build(TAtlas& atlas, const std::vector<std::pair<std::string, std::string>>& pairs) {
  glyphloom_settings* settings = glyphloom_settings_new();
  for (const auto& [key, value] : pairs) {
    ASSERT_EQ(glyphloom_settings_set(settings, key.c_str(), value.c_str(), nullptr), GLYPHLOOM_OK)
        << key;
  }
  glyphloom_context* context = glyphloom_context_new();
  glyphloom_error* error = nullptr;
  const glyphloom_status status = glyphloom_build(context, settings, &atlas.Atlas, &error);
  EXPECT_EQ(status, GLYPHLOOM_OK) << (error ? error->message : "");
  glyphloom_error_free(error);
  glyphloom_context_free(context);
  glyphloom_settings_free(settings);
  if (atlas.Atlas == nullptr) return;
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  ASSERT_EQ(glyphloom_atlas_descriptor(atlas.Atlas, "json", nullptr, &bytes, &size, nullptr),
            GLYPHLOOM_OK);
  atlas.Descriptor =
      descriptor_test::ReadJsonForm(std::string(reinterpret_cast<const char*>(bytes), size));
}

struct TLaidOut {
  std::vector<glyphloom_quad> Quads;
  std::vector<std::size_t> Missing;
  int Lines = 0;
};

TLaidOut LayOut(const glyphloom_atlas* atlas, const std::string& text, int width = 0) {
  TLaidOut out;
  glyphloom_text_layout* layout = nullptr;
  glyphloom_error* error = nullptr;
  EXPECT_EQ(glyphloom_layout(atlas, text.data(), text.size(), width, &layout, &error), GLYPHLOOM_OK)
      << (error ? error->message : "");
  glyphloom_error_free(error);
  glyphloom_layout_info info{};
  EXPECT_EQ(glyphloom_text_layout_info(layout, &info), GLYPHLOOM_OK);
  out.Quads.resize(info.quads);
  for (std::size_t i = 0; i < info.quads; ++i) glyphloom_text_layout_quad(layout, i, &out.Quads[i]);
  out.Missing.resize(info.missing);
  for (std::size_t i = 0; i < info.missing; ++i) {
    glyphloom_text_layout_missing(layout, i, &out.Missing[i]);
  }
  out.Lines = info.lines;
  glyphloom_text_layout_free(layout);
  return out;
}

struct TScript {
  const char* Name;
  std::string Font;
  std::string Text;
};

class LayoutTest : public testing::TestWithParam<TScript> {};

// Each quad is HarfBuzz's glyph, in HarfBuzz's visual order, its box where
// HarfBuzz's pen and offset put it (rounded to the pixel: within one pixel
// of HarfBuzz's unrounded place), drawn from the atlas's box of that glyph.
TEST_P(LayoutTest, DrawsTheGlyphsHarfBuzzShapesWhereItPlacesThem) {
  const TScript& s = GetParam();
  TAtlas atlas;
  Build(atlas, {{"pack", "true"},
                {"font-file", s.Font},
                {"pixels", std::to_string(kPixels)},
                {"text", s.Text}});
  ASSERT_NE(atlas.Atlas, nullptr);
  std::map<unsigned, TBMGlyph> boxes;
  for (const TBMGlyph& g : atlas.Descriptor.Glyphs) boxes[g.Index] = g;
  std::vector<TPlaced> expected;
  for (const TPlaced& p : HarfBuzzPlaces(s.Font, s.Text)) {
    const auto box = boxes.find(p.Glyph);
    ASSERT_NE(box, boxes.end()) << "glyph " << p.Glyph << " is not in the atlas";
    if (box->second.Width > 0 && box->second.Height > 0) expected.push_back(p);
  }
  const TLaidOut laid = LayOut(atlas.Atlas, s.Text);
  EXPECT_TRUE(laid.Missing.empty());
  EXPECT_EQ(laid.Lines, 1);
  ASSERT_EQ(laid.Quads.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const glyphloom_quad& q = laid.Quads[i];
    const TBMGlyph& box = boxes[expected[i].Glyph];
    EXPECT_EQ(q.glyph, expected[i].Glyph);
    EXPECT_EQ(q.face, 0);
    EXPECT_EQ(q.src_x, static_cast<int>(box.X));
    EXPECT_EQ(q.src_y, static_cast<int>(box.Y));
    EXPECT_EQ(q.src_width, static_cast<int>(box.Width));
    EXPECT_EQ(q.page, box.Page);
    EXPECT_LE(std::abs(q.dst_x - box.XOffset - expected[i].X), 1.0);
    EXPECT_LE(std::abs(q.dst_y - box.YOffset - expected[i].Y), 1.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, LayoutTest,
    testing::Values(
        TScript{"Arabic", kNoto + "NotoSansArabic-Regular.ttf",
                "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"},
        TScript{"Hebrew", kNoto + "NotoSansHebrew-Regular.ttf",
                "\u05e9\u05b8\u05c1\u05dc\u05d5\u05b9\u05dd \u05e2\u05d5\u05dc\u05dd"},
        TScript{"Devanagari", kNoto + "NotoSansDevanagari-Regular.ttf",
                "\u0915\u094d\u0937\u093f\u0924\u093f \u0928\u092e\u0938\u094d\u0924\u0947"},
        TScript{"Thai", kNoto + "NotoSansThai-Regular.ttf",
                "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35\u0e04\u0e23\u0e31\u0e1a"},
        TScript{"LatinLigatures", kSans, "office fish"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A character the atlas has no glyph for is named by its byte and not
// drawn; a width breaks lines after spaces; a right-to-left run inside a
// left-to-right line keeps its own order.
TEST(LayoutTest, NamesWhatTheAtlasLacksAndBreaksLines) {
  TAtlas atlas;
  Build(atlas, {{"pack", "true"}, {"font-file", kSans}, {"pixels", "20"}, {"chars", "abc "}});
  ASSERT_NE(atlas.Atlas, nullptr);
  const TLaidOut lacking = LayOut(atlas.Atlas,
                                  "ab\xc3\xa9"
                                  "c");
  EXPECT_EQ(lacking.Missing, (std::vector<std::size_t>{2}));
  EXPECT_EQ(lacking.Quads.size(), 3u);

  const TLaidOut one = LayOut(atlas.Atlas, "abc abc abc");
  EXPECT_EQ(one.Lines, 1);
  const int wordWidth = one.Quads[3].dst_x - one.Quads[0].dst_x;
  const TLaidOut broken = LayOut(atlas.Atlas, "abc abc abc", wordWidth + wordWidth / 2);
  EXPECT_EQ(broken.Lines, 3);
  ASSERT_EQ(broken.Quads.size(), 9u);
  for (int line = 0; line < 3; ++line) {
    EXPECT_EQ(broken.Quads[line * 3].dst_x, one.Quads[0].dst_x);
    EXPECT_EQ(broken.Quads[line * 3].dst_y - one.Quads[0].dst_y,
              line * atlas.Descriptor.LineHeight);
  }
  glyphloom_text_layout* layout = nullptr;
  EXPECT_EQ(glyphloom_layout(atlas.Atlas, "\xff", 1, 0, &layout, nullptr),
            GLYPHLOOM_INVALID_ARGUMENT);
  EXPECT_EQ(layout, nullptr);
  EXPECT_EQ(glyphloom_layout(nullptr, "a", 1, 0, &layout, nullptr), GLYPHLOOM_INVALID_ARGUMENT);
}

TEST(LayoutTest, PutsARightToLeftRunInVisualOrder) {
  // Three Hebrew letters after a Latin word, in a face that has both.
  const std::string font = kSans;
  const std::string text = "ab \u05d0\u05d1\u05d2";
  TAtlas atlas;
  Build(atlas, {{"pack", "true"}, {"font-file", font}, {"pixels", "20"}, {"text", text}});
  ASSERT_NE(atlas.Atlas, nullptr);
  const TLaidOut laid = LayOut(atlas.Atlas, text);
  ASSERT_EQ(laid.Quads.size(), 5u);
  // Left to right on the line: a, b, then gimel, bet, alef.
  const std::vector<std::size_t> offsets = {0, 1, 7, 5, 3};
  for (std::size_t i = 0; i < offsets.size(); ++i) EXPECT_EQ(laid.Quads[i].offset, offsets[i]);
  for (std::size_t i = 1; i < laid.Quads.size(); ++i) {
    EXPECT_LT(laid.Quads[i - 1].dst_x, laid.Quads[i].dst_x);
  }
}

// A number in right-to-left text reads left to right, and a paragraph that
// starts with one takes the direction of the letters after it.
TEST(LayoutTest, KeepsNumbersLeftToRightInRightToLeftText) {
  // Two Hebrew letters, a space, "12.5"; then the same after the number.
  const std::string letters = "\u05d0\u05d1";  // bytes 0-1 and 2-3
  TAtlas atlas;
  Build(atlas,
        {{"pack", "true"}, {"font-file", kSans}, {"pixels", "20"}, {"text", letters + " 12.5"}});
  ASSERT_NE(atlas.Atlas, nullptr);
  const auto offsets = [&](const std::string& text) {
    std::vector<std::size_t> out;
    for (const glyphloom_quad& q : LayOut(atlas.Atlas, text).Quads) out.push_back(q.offset);
    return out;
  };
  // Left to right on the line: 1 2 . 5, then bet, alef.
  EXPECT_EQ(offsets(letters + " 12.5"), (std::vector<std::size_t>{5, 6, 7, 8, 2, 0}));
  // Left to right: bet, alef, then 1 2 . 5.
  EXPECT_EQ(offsets("12.5 " + letters), (std::vector<std::size_t>{7, 5, 0, 1, 2, 3}));
}

// Ideographs break without spaces.
TEST(LayoutTest, BreaksBetweenIdeographs) {
  const std::string text = "\u6f22\u5b57\u6f22\u5b57\u6f22\u5b57";
  TAtlas atlas;
  Build(atlas, {{"pack", "true"},
                {"font-file", "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"},
                {"pixels", "20"},
                {"text", text}});
  ASSERT_NE(atlas.Atlas, nullptr);
  const TLaidOut one = LayOut(atlas.Atlas, text);
  ASSERT_EQ(one.Quads.size(), 6u);
  EXPECT_EQ(one.Lines, 1);
  const int advance = one.Quads[1].dst_x - one.Quads[0].dst_x;
  const TLaidOut broken = LayOut(atlas.Atlas, text, advance * 5 / 2);
  EXPECT_EQ(broken.Lines, 3);
  ASSERT_EQ(broken.Quads.size(), 6u);
  EXPECT_EQ(broken.Quads[2].dst_x, one.Quads[0].dst_x);
  EXPECT_EQ(broken.Quads[2].dst_y - one.Quads[0].dst_y, atlas.Descriptor.LineHeight);
}

}  // namespace
