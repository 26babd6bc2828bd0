// The packed mode's kerning pass and distance fields, each beside a floor of
// straightforward code for the same work: HarfBuzz shaping every ordered
// pair of the characters that the font's GPOS kern lookups touch, and
// FreeType's own distance-field renderer over the same glyphs.

#include <benchmark/benchmark.h>
#include <hb-ft.h>
#include <hb-ot.h>

#include FT_MODULE_H

#include <string>
#include <vector>

#include "BareGlyphs.h"
#include "Fixtures.h"
#include "Harness.h"
#include "FreeTypeField.h"
#include "pack/Kerning.h"
#include "platform/CodePage.h"

namespace {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDroidFallback = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// The characters of bytes 32 to 255, without DEL and the bytes the table marks kNoCharacter, in
// byte order.
std::vector<char32_t> Cp1252() {
  std::vector<char32_t> chars;
  const TCodePageTable& table = CodePageTable(1252);
  for (int b = 32; b < 256; ++b) {
    if (table[b] != kNoCharacter && b != 127) chars.push_back(table[b]);
  }
  return chars;
}

// A run of 20,000 code points from U+4E00 to U+9C1F, all within the CJK Unified Ideographs block.
std::vector<char32_t> Cjk20000() {
  std::vector<char32_t> chars;
  for (char32_t c = 0x4E00; c < 0x4E00 + 20000; ++c) chars.push_back(c);
  return chars;
}

// One set to measure. The characters come from a function so that registering builds no list; each
// benchmark calls it before its timed loop. Only the pointer to the file name is copied, so the
// name has to be a literal or live as long.
struct TSetCase {
  const char* file;
  int pixels;
  std::vector<char32_t> (*chars)();
};

// Times KerningPairs alone, as the face and the characters are ready before the loop. The counter
// shows the last pass's pair count, to be read beside the one from BareKerning.
void Kerning(benchmark::State& state, const TSetCase& c) {
  TBareLibrary library;
  FT_Face face = OpenFace(library.Get(), c.file, 0, c.pixels);
  const std::vector<char32_t> chars = c.chars();
  std::size_t pairs = 0;
  for (auto _ : state) {
    pairs = KerningPairs(face, chars).size();
    benchmark::DoNotOptimize(pairs);
  }
  state.counters["pairs"] = static_cast<double>(pairs);
  FT_Done_Face(face);
}

// The kerning lookups' glyphs collected, the set's characters among them
// found, and every ordered pair of those shaped once with kerning on and
// ligatures off; a pair's adjustment is its shaped advance less the two
// glyphs' own advances.
void BareKerning(benchmark::State& state, const TSetCase& c) {
  TBareLibrary library;
  FT_Face face = OpenFace(library.Get(), c.file, 0, c.pixels);
  const std::vector<char32_t> chars = c.chars();
  // A ligature's single advance would differ from the sum of its two letters' advances and be
  // counted as kerning, hence liga and clig at 0.
  static const hb_feature_t kFeatures[] = {
      {HB_TAG('k', 'e', 'r', 'n'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
  };
  std::size_t pairs = 0;
  for (auto _ : state) {
    // Font, sets and buffer are made anew in each iteration, so collecting the lookups is part of
    // the time. The font holds its own reference to the face until hb_font_destroy.
    hb_font_t* font = hb_ft_font_create_referenced(face);
    hb_face_t* hbFace = hb_font_get_face(font);
    const hb_tag_t kern[] = {HB_TAG('k', 'e', 'r', 'n'), HB_TAG_NONE};
    hb_set_t* lookups = hb_set_create();
    hb_ot_layout_collect_lookups(hbFace, HB_OT_TAG_GPOS, nullptr, nullptr, kern, lookups);
    hb_set_t* glyphs = hb_set_create();
    // HB_SET_VALUE_INVALID makes hb_set_next start at the smallest member; it returns false after
    // the last one, so an empty set skips the loop.
    for (hb_codepoint_t lookup = HB_SET_VALUE_INVALID; hb_set_next(lookups, &lookup);) {
      hb_ot_layout_lookup_collect_glyphs(hbFace, HB_OT_TAG_GPOS, lookup, nullptr, glyphs, nullptr,
                                         nullptr);
    }
    std::vector<std::pair<char32_t, hb_position_t>> touched;
    for (char32_t code : chars) {
      hb_codepoint_t glyph = 0;
      // Shaping grows with the square of this list, so characters the font lacks or the lookups
      // never touch are dropped first: all 20,000 ideographs would make 400 million ordered pairs.
      if (hb_font_get_nominal_glyph(font, code, &glyph) && hb_set_has(glyphs, glyph)) {
        touched.emplace_back(code, hb_font_get_glyph_h_advance(font, glyph));
      }
    }
    hb_buffer_t* buffer = hb_buffer_create();
    pairs = 0;
    for (const auto& [first, firstAdvance] : touched) {
      for (const auto& [second, secondAdvance] : touched) {
        const std::uint32_t text[] = {first, second};
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf32(buffer, text, 2, 0, 2);
        // Clearing the buffer also forgets its script and direction, so they are guessed again for
        // every pair.
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, kFeatures, 3);
        unsigned int count = 0;
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        hb_position_t shaped = 0;
        for (unsigned int i = 0; i < count; ++i) shaped += pos[i].x_advance;
        // Advances are in 1/64 pixel: glyphs of 640 and 704 sum to 1344, so a shaped width of 1280
        // is a pair kerned by -64, one pixel. An unchanged sum is not counted.
        if (shaped != firstAdvance + secondAdvance) ++pairs;
      }
    }
    benchmark::DoNotOptimize(pairs);
    hb_buffer_destroy(buffer);
    hb_set_destroy(glyphs);
    hb_set_destroy(lookups);
    hb_font_destroy(font);
  }
  state.counters["pairs"] = static_cast<double>(pairs);
  FT_Done_Face(face);
}

// Uses the same spread of 8 and load flags as BareDistanceFields, so what it adds is
// RenderDistanceField's own checks and the copy of each field into a vector.
void DistanceFields(benchmark::State& state, const TSetCase& c) {
  TBareLibrary library;
  SetDistanceFieldSpread(library.Get(), 8);
  FT_Face face = OpenFace(library.Get(), c.file, 0, c.pixels);
  const std::vector<char32_t> chars = c.chars();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (char32_t code : chars) {
      bytes +=
          RenderDistanceField(face, FT_Get_Char_Index(face, code), FT_LOAD_DEFAULT).Values.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  FT_Done_Face(face);
}

// FreeType's distance-field renderer straight over each glyph's outline.
void BareDistanceFields(benchmark::State& state, const TSetCase& c) {
  TBareLibrary library;
  FT_Int spread = 8;
  FT_Property_Set(library.Get(), "sdf", "spread", &spread);
  FT_Face face = OpenFace(library.Get(), c.file, 0, c.pixels);
  const std::vector<char32_t> chars = c.chars();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (char32_t code : chars) {
      if (FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_DEFAULT) != 0) continue;
      // A glyph without an outline, such as the space, is refused here and adds no bytes, just as
      // RenderDistanceField returns an empty field for it.
      if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF) != 0) continue;
      bytes += face->glyph->bitmap.rows * face->glyph->bitmap.width;
    }
    benchmark::DoNotOptimize(bytes);
  }
  FT_Done_Face(face);
}

// The lambda copies the function and the case, since the benchmark runs long after the caller's
// local TSetCase is gone.
template <class F>
void Register(const std::string& name, F function, const TSetCase& c) {
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) { function(state, c); })
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

// The initialiser runs before main, so the benchmarks are registered by the time the library looks
// for them. The run names given to AddComparison must match the registered ones exactly; the final
// 0 sets no target for the ratio.
const bool registered = [] {
  const TSetCase cp1252{kDejaVuSans, 19, Cp1252};
  const TSetCase cjk{kDroidFallback, 32, Cjk20000};
  const TSetCase cp1252Large{kDejaVuSans, 48, Cp1252};
  Register("kerning/cp1252", Kerning, cp1252);
  Register("bare_kerning/cp1252", BareKerning, cp1252);
  Register("kerning/cjk20000", Kerning, cjk);
  Register("bare_kerning/cjk20000", BareKerning, cjk);
  Register("sdf8/cp1252/48", DistanceFields, cp1252Large);
  Register("bare_sdf8/cp1252/48", BareDistanceFields, cp1252Large);
  AddComparison(60, "--kerning pairs, cp1252, DejaVu Sans 19 px",
                "bare HarfBuzz pairs of the kern lookups' characters", "kerning/cp1252",
                "bare_kerning/cp1252", 0);
  AddComparison(61, "--kerning pairs, 20,000 CJK, Droid Sans Fallback 32 px",
                "bare HarfBuzz pairs of the kern lookups' characters", "kerning/cjk20000",
                "bare_kerning/cjk20000", 0);
  AddComparison(62, "--sdf 8 fields, cp1252, DejaVu Sans 48 px",
                "bare FreeType SDF renderer, same glyphs", "sdf8/cp1252/48", "bare_sdf8/cp1252/48",
                0);
  return true;
}();

}  // namespace
