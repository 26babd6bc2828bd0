/*
 * Compares the kerning pairs that KerningPairs reads from a face with those found by shaping text
 * in HarfBuzz: the advance of two characters together, less the advance of each alone, rounded to
 * whole pixels. TTestFace opens a font from bytes in memory, so a test can hide a table or splice
 * in one of its own before FreeType sees it. Installed fonts cover GPOS and legacy kern tables,
 * and crafted fonts cover glyphs shared by thousands of characters and the caps on work and
 * output. Other tests check that thread count and shaping pairs in runs leave the result
 * unchanged.
 */
#include "pack/Kerning.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <gtest/gtest.h>
#include <hb-ft.h>
#include <hb-ot.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "../KerningFonts.h"

namespace {

// The two flags state what the font should offer after HiddenTable is hidden;
// EveryPairOfAsciiIsTheShapedAdjustment checks them before it compares pairs. TTestFace itself
// reads only File, Pixels and HiddenTable, so other tests leave Name empty.
struct TFontCase {
  const char* Name;
  const char* File;
  int Pixels;
  const char* HiddenTable;  // a table made invisible by renaming it, or nullptr
  bool GposKerning, KernTable;
};
// GoogleTest finds this by overload and shows the name in place of the struct's raw bytes.
void PrintTo(const TFontCase& font, std::ostream* out) {
  *out << font.Name;
}

// Opens a font from memory, with one table's tag changed so that neither
// FreeType nor HarfBuzz finds it (its last letter lowered, which keeps the
// directory sorted).
std::string FontBytes(const char* file) {
  // This only reads the bytes; the tag is changed in TTestFace's constructor.
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The table directory entry of `tag` in a font file's bytes (not a collection).
std::size_t DirectoryEntry(const std::string& font, const char* tag) {
  // The table count is big-endian at offset 4. Without the unsigned casts a byte of 0x80 or more
  // could be sign-extended and spoil the count.
  const auto count = static_cast<unsigned char>(font[4]) << 8 | static_cast<unsigned char>(font[5]);
  for (int i = 0; i < count; ++i) {
    // Entries of 16 bytes follow a 12-byte header and start with their tag, so the third one (i =
    // 2) is at 44.
    if (font.compare(12 + 16 * i, 4, tag) == 0) return 12 + 16 * i;
  }
  return std::string::npos;
}

// Font files are big-endian. The two bytes must already exist, and bits of the value above the low
// 16 are dropped.
void Put16(std::string& bytes, std::size_t at, unsigned value) {
  bytes[at] = static_cast<char>(value >> 8), bytes[at + 1] = static_cast<char>(value);
}
void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  Put16(bytes, at, value >> 16), Put16(bytes, at + 2, value & 0xFFFF);
}

// Keeps the font's bytes beside the FreeType face because FT_New_Memory_Face reads from the
// caller's buffer without copying it; the buffer must outlive the face and must not change once it
// is open. Face() is null when the font could not be opened, which tests check before use, and the
// pointer is only lent: it ends with this object.
class TTestFace {
 public:
  explicit TTestFace(const TFontCase& font) : TTestFace(FontBytes(font.File), font) {}
  TTestFace(std::string bytes, const TFontCase& font) : bytes_(std::move(bytes)) {
    if (font.HiddenTable != nullptr) {
      const std::size_t at = DirectoryEntry(bytes_, font.HiddenTable);
      // GPOS becomes GPOR, for example. A font without the table is left as it is.
      if (at != std::string::npos) --bytes_[at + 3];
    }
    FT_Init_FreeType(&library_);
    if (FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(bytes_.data()),
                           static_cast<FT_Long>(bytes_.size()), 0, &face_) != 0) {
      face_ = nullptr;
      return;
    }
    // A bitmap font cannot be set to a free size, so its first strike is taken and Pixels has no
    // effect.
    if (FT_IS_SCALABLE(face_)) {
      FT_Set_Pixel_Sizes(face_, 0, font.Pixels);
    } else {
      FT_Select_Size(face_, 0);
    }
  }
  ~TTestFace() {
    // The face goes first, because closing the library also destroys the faces still open in it.
    // The bytes are a member and are released only after this body has run.
    if (face_ != nullptr) FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  FT_Face Face() const { return face_; }

 private:
  std::string bytes_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// HarfBuzz's advance of a text shaped with kerning and without ligatures.
hb_position_t ShapedAdvance(hb_font_t* font, std::u32string text) {
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(text.data()),
                      static_cast<int>(text.size()), 0, -1);
  hb_buffer_guess_segment_properties(buffer);
  // Guessing also picks a direction from the script, so left to right is set afterwards and holds
  // for whatever text is given.
  hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
  hb_feature_t features[3];
  hb_feature_from_string("kern", -1, &features[0]);
  // A ligature would replace both glyphs with one of another width, and that difference would pass
  // for kerning.
  hb_feature_from_string("-liga", -1, &features[1]);
  hb_feature_from_string("-clig", -1, &features[2]);
  hb_shape(font, buffer, features, 3);
  unsigned count = 0;
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  hb_position_t advance = 0;
  // The positions belong to the buffer, so they are summed before it is destroyed. The sum is in
  // 1/64 pixel, the unit of a font made by hb_ft_font_create_referenced.
  for (unsigned i = 0; i < count; ++i) advance += positions[i].x_advance;
  hb_buffer_destroy(buffer);
  return advance;
}

std::vector<char32_t> Ascii() {
  std::vector<char32_t> chars;
  // 95 characters in ascending order, which makes nested loops over them yield pairs already
  // sorted.
  for (char32_t c = 32; c < 127; ++c) chars.push_back(c);
  return chars;
}

class KerningOfFont : public testing::TestWithParam<TFontCase> {};

TEST_P(KerningOfFont, EveryPairOfAsciiIsTheShapedAdjustment) {
  const TFontCase& font = GetParam();
  TTestFace face(font);
  ASSERT_NE(face.Face(), nullptr) << font.File;
  hb_font_t* hbFont = hb_ft_font_create_referenced(face.Face());
  // The face is borrowed from the font and is not destroyed here, unlike the font and the blob
  // below.
  hb_face_t* hbFace = hb_font_get_face(hbFont);
  // The font is what the case says it is.
  unsigned kernFeature = 0;
  const bool gposKerning = hb_ot_layout_language_find_feature(
      hbFace, HB_OT_TAG_GPOS, 0, HB_OT_LAYOUT_DEFAULT_LANGUAGE_INDEX, HB_TAG('k', 'e', 'r', 'n'),
      &kernFeature);
  EXPECT_EQ(gposKerning, font.GposKerning);
  // A font without the table yields an empty blob, not null, so its length tells whether the table
  // is there. A hidden table counts as absent.
  hb_blob_t* kern = hb_face_reference_table(hbFace, HB_TAG('k', 'e', 'r', 'n'));
  EXPECT_EQ(hb_blob_get_length(kern) > 0, font.KernTable);
  hb_blob_destroy(kern);

  const std::vector<char32_t> chars = Ascii();
  std::map<std::pair<char32_t, char32_t>, int> expected;
  for (char32_t first : chars) {
    for (char32_t second : chars) {
      // If the pair advanced 2400 and its characters alone 1280 and 1248, the adjustment would be
      // -128, or -2 pixels after division by 64.
      const hb_position_t adjustment = ShapedAdvance(hbFont, {first, second}) -
                                       ShapedAdvance(hbFont, {first}) -
                                       ShapedAdvance(hbFont, {second});
      const int amount = static_cast<int>(std::lround(adjustment / 64.0));
      // Adjustments that round to nothing are left out, since KerningPairs does not report them
      // either.
      if (amount != 0) expected[{first, second}] = amount;
    }
  }
  hb_font_destroy(hbFont);

  std::map<std::pair<char32_t, char32_t>, int> written;
  for (const TKerningPair& pair : KerningPairs(face.Face(), chars)) {
    EXPECT_NE(pair.Amount, 0);
    written[{pair.First, pair.Second}] = pair.Amount;
  }
  EXPECT_EQ(written, expected);
  if (font.GposKerning || font.KernTable) {
    // Indexing the map adds a zero when A V is absent, which fails this check; that is harmless to
    // the comparison, already made above.
    EXPECT_LT((written[{U'A', U'V'}]), 0) << "a kerned font kerns AV";
  } else {
    EXPECT_TRUE(written.empty());
  }
}

constexpr const char* kNoto = "/usr/share/fonts/truetype/noto/";
// TFontCase keeps plain pointers, so these strings live at namespace scope, where they outlast the
// cases that point into them.
const std::string kNotoSans = std::string(kNoto) + "NotoSans-Regular.ttf";
const std::string kNotoSerifItalic = std::string(kNoto) + "NotoSerif-Italic.ttf";
const std::string kNotoSansBold = std::string(kNoto) + "NotoSans-Bold.ttf";

// The cases cover GPOS alone, a kern table alone (Liberation Sans with its GPOS hidden), both
// together, and a bitmap font with neither. The names become part of the test names, so they hold
// only letters.
INSTANTIATE_TEST_SUITE_P(
    Fonts, KerningOfFont,
    testing::Values(TFontCase{"NotoSans", kNotoSans.c_str(), 29, nullptr, true, false},
                    TFontCase{"NotoSerifItalic", kNotoSerifItalic.c_str(), 32, nullptr, true,
                              false},
                    TFontCase{"NotoSansBold", kNotoSansBold.c_str(), 17, nullptr, true, false},
                    TFontCase{"LiberationSansKernTableOnly",
                              "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", 31,
                              "GPOS", false, true},
                    TFontCase{"DejaVuSansBoth", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                              24, nullptr, true, true},
                    TFontCase{"PixelFontNone", "/usr/share/fonts/X11/misc/9x15.pcf.gz", 15, nullptr,
                              false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Kerning, ShapesOnlyPairsOfCharactersTheKerningTouches) {
  TTestFace face({"", kNotoSans.c_str(), 20, nullptr, true, false});
  ASSERT_NE(face.Face(), nullptr);
  std::vector<char32_t> chars = Ascii();
  for (char32_t c = 0x2200; c < 0x2300; ++c) chars.push_back(c);  // mathematical operators
  for (char32_t c = 0x4E00; c < 0x5E00; ++c) chars.push_back(c);  // no glyph in the face
  TKerningStats stats;
  const auto pairs = KerningPairs(face.Face(), chars, &stats);
  EXPECT_GT(stats.Candidates, 50u);
  // The upper bound is ASCII plus the operators, 351. Had the 4,096 characters without a glyph
  // been counted too, there would be 4,447 candidates and nearly 20 million pairs to shape.
  EXPECT_LT(stats.Candidates, 95u + 0x100);
  EXPECT_EQ(stats.Shaped, stats.Candidates * stats.Candidates);
  EXPECT_FALSE(pairs.empty());
  EXPECT_TRUE(std::is_sorted(pairs.begin(), pairs.end()));
}

// A legacy kern table of one class-based subtable: A before V or W.
TEST(Kerning, AClassBasedKernTableTouchesOnlyItsClasses) {
  const char* file = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
  std::string font = FontBytes(file);
  unsigned a, v, w;
  {
    // This face serves only to look up glyph indices. They stay valid for the patched font, whose
    // glyphs keep their order.
    TTestFace plain({"", file, 31, nullptr, true, true});
    ASSERT_NE(plain.Face(), nullptr);
    a = FT_Get_Char_Index(plain.Face(), 'A');
    v = FT_Get_Char_Index(plain.Face(), 'V');
    w = FT_Get_Char_Index(plain.Face(), 'W');
  }
  // The right class table has one entry for each glyph from the lower of V and W to the higher, so
  // this keeps it to at most 4 entries.
  ASSERT_LT(std::abs(int(v) - int(w)), 4);
  const unsigned low = std::min(v, w), right = std::max(v, w) - low + 1;
  // Subtable: header (6), rowWidth and three offsets (8), the left class
  // table (A: row 1), the right one (V, W: column 1), then 2 x 2 values.
  const unsigned leftAt = 14, rightAt = leftAt + 6, arrayAt = rightAt + 4 + 2 * right;
  // With V and W adjacent, right is 2: the left table is at 14, the right one at 20, the values at
  // 28, and the subtable is 36 bytes long.
  const unsigned length = arrayAt + 8;
  std::string kern(4 + length, '\0');
  // Offsets are counted from the subtable, which begins after the table's own 4-byte header.
  auto put = [&](unsigned at, unsigned value) { Put16(kern, 4 + at, value); };
  Put16(kern, 2, 1);               // version 0, one subtable
  put(2, length), put(4, 0x0201);  // format 2, horizontal
  // The row width is in bytes: two values of two bytes each.
  put(6, 4), put(8, leftAt), put(10, rightAt), put(12, arrayAt);
  // Classes are stored as byte offsets, not as numbers. A's entry is the offset of row 1 from the
  // subtable's start, and a right entry of 2 means column 1; with the values at 28, 32 + 2 = 34 is
  // where the -300 is written.
  put(leftAt, a), put(leftAt + 2, 1), put(leftAt + 4, arrayAt + 4);
  put(rightAt, low), put(rightAt + 2, right);
  // Glyphs that lie between V and W keep 0, the column whose values are all zero.
  put(rightAt + 4 + 2 * (v - low), 2), put(rightAt + 4 + 2 * (w - low), 2);
  // -300 in 16-bit two's complement, 65236.
  put(arrayAt + 6, 0x10000 - 300);  // row 1, column 1: -300 units
  while (font.size() % 4 != 0) font += '\0';
  const std::size_t entry = DirectoryEntry(font, "kern");
  ASSERT_NE(entry, std::string::npos);
  // The directory entry now points to the end of the file, so the size has to be read before the
  // new table is appended there. The font's first kern table stays in the bytes, but the directory
  // no longer leads to it.
  Put32(font, entry + 8, static_cast<std::uint32_t>(font.size()));
  Put32(font, entry + 12, static_cast<std::uint32_t>(kern.size()));
  font += kern;

  // GPOS is hidden so that the kerning can come only from the table just built.
  TTestFace face(font, {"", file, 31, "GPOS", false, true});
  ASSERT_NE(face.Face(), nullptr);
  hb_font_t* hbFont = hb_ft_font_create_referenced(face.Face());
  const std::vector<char32_t> chars = Ascii();
  std::vector<TKerningPair> expected;
  for (char32_t first : chars) {
    for (char32_t second : chars) {
      const int amount = static_cast<int>(
          std::lround((ShapedAdvance(hbFont, {first, second}) - ShapedAdvance(hbFont, {first}) -
                       ShapedAdvance(hbFont, {second})) /
                      64.0));
      if (amount != 0) expected.push_back({first, second, amount});
    }
  }
  hb_font_destroy(hbFont);
  // At 2048 units to the em and 31 pixels, -300 units are -290 in 1/64 pixel after truncation,
  // about -4.5, which rounds to -5 pixels.
  const int amount = KerningPixels(-300 * 31 * 64 / 2048);
  // HarfBuzz's own reading is checked first: it shows that the table was built as intended before
  // KerningPairs is held to it.
  EXPECT_EQ(expected, (std::vector<TKerningPair>{{U'A', U'V', amount}, {U'A', U'W', amount}}));
  TKerningStats stats;
  EXPECT_EQ(KerningPairs(face.Face(), chars, &stats), expected);
  // Candidates may include A and whatever lies in the right table's glyph range, but nothing
  // beyond.
  EXPECT_LE(stats.Candidates, 1 + right);
}

std::string KerningFont(const char* name) {
  return kerning_fonts::Font(GLYPHLOOM_FIXTURES, name);
}

// Every ordered pair of `chars` shaped on its own with HarfBuzz's FreeType
// font, as a reader that shapes text would kern it.
std::vector<TKerningPair> BruteForcePairs(FT_Face face, const std::vector<char32_t>& chars) {
  // Each pair takes three shapings, so this suits only small sets: the 16 characters used below
  // need 768. For ascending characters the pairs come out sorted and can be compared with
  // KerningPairs directly.
  hb_font_t* hbFont = hb_ft_font_create_referenced(face);
  std::vector<TKerningPair> pairs;
  for (char32_t first : chars) {
    for (char32_t second : chars) {
      const int amount = static_cast<int>(
          std::lround((ShapedAdvance(hbFont, {first, second}) - ShapedAdvance(hbFont, {first}) -
                       ShapedAdvance(hbFont, {second})) /
                      64.0));
      if (amount != 0) pairs.push_back({first, second, amount});
    }
  }
  hb_font_destroy(hbFont);
  return pairs;
}

// Letters of the crafted fonts' pairs beside some they do not kern, and the
// first of the ideographs.
std::vector<char32_t> LettersAndIdeographs(int ideographs) {
  std::vector<char32_t> chars(U" .ATVoxy", U" .ATVoxy" + 8);
  // The ideographs follow the letters in ascending order, as the binary searches below require.
  for (int i = 0; i < ideographs; ++i) chars.push_back(kerning_fonts::kFirstIdeograph + i);
  return chars;
}

struct TCraftedCase {
  const char* Name;
  const char* File;
  std::size_t Glyphs;  // groups shaped over the letters and every ideograph
  std::size_t Beyond;  // pairs given over those beyond the pairs among the few
};
void PrintTo(const TCraftedCase& c, std::ostream* out) {
  *out << c.Name;
}

class CraftedKerning : public testing::TestWithParam<TCraftedCase> {};

// Over a few ideographs every pair is checked against shaping each pair on
// its own; over all 20,000 only the glyphs the kerning touches are shaped,
// once for all the characters that share one.
TEST_P(CraftedKerning, ShapesTheKernedGlyphsOnceAndGivesEveryCharacterPair) {
  const TCraftedCase& c = GetParam();
  const std::string file = KerningFont(c.File);
  TTestFace face({"", file.c_str(), 24, nullptr, false, false});
  ASSERT_NE(face.Face(), nullptr) << file << " (made by make_kerning_fonts.py)";
  const std::vector<char32_t> few = LettersAndIdeographs(8);
  const std::vector<TKerningPair> expected = BruteForcePairs(face.Face(), few);
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(KerningPairs(face.Face(), few, nullptr, 3), expected);

  TKerningStats stats;
  const std::vector<TKerningPair> all =
      KerningPairs(face.Face(), LettersAndIdeographs(kerning_fonts::kIdeographs), &stats, 4);
  // In one-glyph.ttf only A, V and the ideographs' shared glyph take part, so 9 shapings serve
  // 20,008 characters.
  EXPECT_EQ(stats.Glyphs, c.Glyphs);
  EXPECT_EQ(stats.Shaped, c.Glyphs * c.Glyphs);
  // For that font the few give 1 + 2 * 8 = 17 pairs, and the other 19,992 ideographs add 39,984,
  // which makes 40,001.
  EXPECT_EQ(all.size(), expected.size() + c.Beyond);
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  // The pairs of the few are the same among all.
  std::vector<TKerningPair> ofFew;
  // Copying keeps the order, so the filtered pairs can be compared as a list.
  std::copy_if(all.begin(), all.end(), std::back_inserter(ofFew), [&](const TKerningPair& p) {
    return std::binary_search(few.begin(), few.end(), p.First) &&
           std::binary_search(few.begin(), few.end(), p.Second);
  });
  EXPECT_EQ(ofFew, expected);
}

INSTANTIATE_TEST_SUITE_P(Fonts, CraftedKerning,
                         testing::Values(
                             // A V from the pair list, T o from the class table (where HarfBuzz
                             // applies one); the subtable of an unknown format touches nothing.
                             TCraftedCase{"LegacyKernTable", "legacy-kern.ttf", 4, 0},
                             // A V, and A before or after each of the 20,000 ideographs.
                             TCraftedCase{
                                 "ManyCharactersOneGlyph", "one-glyph.ttf", 3,
                                 2 * static_cast<std::size_t>(kerning_fonts::kIdeographs - 8)}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Count and Limit are the numbers the exception must carry, and Says is a part of its message,
// with the digits grouped by commas.
struct TLimitCase {
  const char* Name;
  const char* File;
  std::uint64_t Count, Limit;
  const char* Says;
};
void PrintTo(const TLimitCase& c, std::ostream* out) {
  *out << c.Name;
}

class KerningLimit : public testing::TestWithParam<TLimitCase> {};

TEST_P(KerningLimit, IsRefusedNamingTheCountAndTheCap) {
  const TLimitCase& c = GetParam();
  const std::string file = KerningFont(c.File);
  TTestFace face({"", file.c_str(), 24, nullptr, false, false});
  ASSERT_NE(face.Face(), nullptr) << file;
  try {
    // The result is dropped because only the exception matters; an exception of another type is
    // not caught here and fails the test.
    KerningPairs(face.Face(), LettersAndIdeographs(kerning_fonts::kIdeographs), nullptr, 2);
    ADD_FAILURE() << "no limit";
  } catch (const EKerningLimit& e) {
    EXPECT_EQ(e.Count, c.Count);
    EXPECT_EQ(e.Limit, c.Limit);
    EXPECT_NE(e.Message.find(c.Says), std::string::npos) << e.Message;
  }
}

constexpr std::uint64_t kIdeographPairs =
    std::uint64_t{kerning_fonts::kIdeographs} * kerning_fonts::kIdeographs;
// One case for each cap. In the first, 400,000,000 pairs of ideographs, 40,000 of A with an
// ideograph on either side, and A V make 400,040,001. In the second, 20,004 distinct glyphs
// squared make 400,160,016 pairs to shape.
INSTANTIATE_TEST_SUITE_P(
    Fonts, KerningLimit,
    testing::Values(
        // Every ideograph kerned against every other: pairs to give.
        TLimitCase{"EveryPairOfOneGlyph", "one-glyph-self.ttf",
                   kIdeographPairs + 1 + 2 * kerning_fonts::kIdeographs, kMaxKerningPairs,
                   "400,040,001 pairs of the set's characters, beyond the 1,000,000"},
        // A state table may kern any glyph: every distinct glyph to shape
        // against every other.
        TLimitCase{"StateTable", "state-kern.ttf", std::uint64_t{20004} * 20004,
                   kMaxShapedKerningPairs, "400,160,016 pairs to shape, beyond the 16,777,216"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Kerning, GivesTheSamePairsOnAnyNumberOfThreads) {
  TTestFace face({"", kNotoSans.c_str(), 23, nullptr, true, false});
  ASSERT_NE(face.Face(), nullptr);
  std::vector<char32_t> chars;
  for (char32_t c = 32; c < 0x250; ++c) chars.push_back(c);     // Latin, with the accented letters
  for (char32_t c = 0x370; c < 0x530; ++c) chars.push_back(c);  // Greek, Cyrillic
  const std::vector<TKerningPair> one = KerningPairs(face.Face(), chars, nullptr, 1);
  // Guards against comparing nearly empty lists: the 1,008 characters form over a million ordered
  // pairs, and enough of them must kern.
  EXPECT_GT(one.size(), 1000u);
  for (int jobs : {2, 7, 16})
    EXPECT_EQ(KerningPairs(face.Face(), chars, nullptr, jobs), one) << jobs;
}

// Pairs shaped many to a run give what each pair shaped alone gives, on
// every installed font that kerns, over Latin, Cyrillic and Hebrew (a
// script with a shaper of its own, which is always shaped alone).
TEST(Kerning, RunsGiveWhatEachPairAloneGivesOnEveryInstalledFont) {
  std::vector<char32_t> chars;
  for (char32_t c = 0x20; c < 0x7F; ++c) chars.push_back(c);
  for (char32_t c = 0xA0; c < 0x100; ++c) chars.push_back(c);
  for (char32_t c = 0x400; c < 0x460; ++c) chars.push_back(c);
  for (char32_t c = 0x5D0; c < 0x5EB; ++c) chars.push_back(c);
  // An empty pattern matches every font fontconfig knows. The index is asked for as well because
  // one file can hold several faces.
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  ASSERT_NE(fonts, nullptr);
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  int kerning = 0, withPairs = 0;
  for (int f = 0; f < fonts->nfont; ++f) {
    // The string belongs to the font set, which is therefore destroyed only after the loop.
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(fonts->fonts[f], FC_FILE, 0, &file) != FcResultMatch) continue;
    FcPatternGetInteger(fonts->fonts[f], FC_INDEX, 0, &index);
    FT_Face face = nullptr;
    // Fonts that FreeType cannot open are passed over, not counted as failures.
    if (FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face) != 0) continue;
    FT_ULong gpos = 0, kern = 0;
    // With a null buffer and a length of 0 FreeType only reports the table's size; for an absent
    // table the length stays 0.
    FT_Load_Sfnt_Table(face, FT_MAKE_TAG('G', 'P', 'O', 'S'), 0, nullptr, &gpos);
    FT_Load_Sfnt_Table(face, FT_MAKE_TAG('k', 'e', 'r', 'n'), 0, nullptr, &kern);
    if ((gpos > 0 || kern > 0) && FT_IS_SCALABLE(face) && FT_Set_Pixel_Sizes(face, 0, 19) == 0) {
      ++kerning;
      // Both modes get the same face, characters and thread count, so a difference can come only
      // from how the pairs are put together for shaping.
      const auto runs = KerningPairs(face, chars, nullptr, 8, TKerningRuns::Runs);
      const auto alone = KerningPairs(face, chars, nullptr, 8, TKerningRuns::EachAlone);
      EXPECT_EQ(runs, alone) << file << " #" << index;
      withPairs += !alone.empty();
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  FcFontSetDestroy(fonts);
  // Without this the test would pass on a machine where no font gave a pair; at least three must.
  EXPECT_GT(withPairs, 2) << "of " << kerning << " fonts with kerning tables";
}

TEST(Kerning, PixelsRoundToNearestWithHalvesAwayFromZero) {
  // Units are 1/64 pixel: 31 is just under half and gives 0, 32 is half and gives 1, and -160 is
  // -2.5 and gives -3.
  const std::pair<std::int32_t, int> cases[] = {{0, 0},   {31, 0}, {32, 1},   {-32, -1},
                                                {-31, 0}, {96, 2}, {-97, -2}, {-160, -3}};
  for (auto [units, pixels] : cases) EXPECT_EQ(KerningPixels(units), pixels) << units;
}

}  // namespace
