// The packed mode's kerning pass and distance fields, each beside a floor:
// shaping every character of the set once on its own (what any shaped
// kerning pass must do at least), and FreeType rendering the same glyphs as
// plain coverage.

#include <benchmark/benchmark.h>
#include <hb-ft.h>

#include <string>
#include <vector>

#include "BareGlyphs.h"
#include "Fixtures.h"
#include "Harness.h"
#include "pack/DistanceField.h"
#include "pack/Kerning.h"
#include "platform/CodePage.h"

namespace {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDroidFallback = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

std::vector<char32_t> Cp1252() {
  std::vector<char32_t> chars;
  const TCodePageTable& table = CodePageTable(1252);
  for (int b = 32; b < 256; ++b) {
    if (table[b] != kNoCharacter && b != 127) chars.push_back(table[b]);
  }
  return chars;
}

std::vector<char32_t> Cjk20000() {
  std::vector<char32_t> chars;
  for (char32_t c = 0x4E00; c < 0x4E00 + 20000; ++c) chars.push_back(c);
  return chars;
}

struct TSetCase {
  const char* file;
  int pixels;
  std::vector<char32_t> (*chars)();
};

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

void ShapeEachOnce(benchmark::State& state, const TSetCase& c) {
  TBareLibrary library;
  FT_Face face = OpenFace(library.Get(), c.file, 0, c.pixels);
  const std::vector<char32_t> chars = c.chars();
  for (auto _ : state) {
    hb_font_t* font = hb_ft_font_create_referenced(face);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_position_t sum = 0;
    for (char32_t code : chars) {
      hb_buffer_clear_contents(buffer);
      hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(&code), 1, 0, 1);
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(font, buffer, nullptr, 0);
      sum += hb_buffer_get_glyph_positions(buffer, nullptr)[0].x_advance;
    }
    benchmark::DoNotOptimize(sum);
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
  }
  FT_Done_Face(face);
}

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

void Coverage(benchmark::State& state, const TSetCase& c) {
  TBareLibrary library;
  FT_Face face = OpenFace(library.Get(), c.file, 0, c.pixels);
  const std::vector<char32_t> chars = c.chars();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (char32_t code : chars) {
      if (FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_DEFAULT) != 0) continue;
      if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
      bytes += face->glyph->bitmap.rows * face->glyph->bitmap.width;
    }
    benchmark::DoNotOptimize(bytes);
  }
  FT_Done_Face(face);
}

template <class F>
void Register(const std::string& name, F function, const TSetCase& c) {
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) { function(state, c); })
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

const bool registered = [] {
  const TSetCase cp1252{kDejaVuSans, 19, Cp1252};
  const TSetCase cjk{kDroidFallback, 32, Cjk20000};
  const TSetCase cp1252Large{kDejaVuSans, 48, Cp1252};
  Register("kerning/cp1252", Kerning, cp1252);
  Register("shape_each/cp1252", ShapeEachOnce, cp1252);
  Register("kerning/cjk20000", Kerning, cjk);
  Register("shape_each/cjk20000", ShapeEachOnce, cjk);
  Register("sdf8/cp1252/48", DistanceFields, cp1252Large);
  Register("coverage/cp1252/48", Coverage, cp1252Large);
  AddComparison(60, "--kerning pairs, cp1252, DejaVu Sans 19 px", "each character shaped once",
                "kerning/cp1252", "shape_each/cp1252", 0);
  AddComparison(61, "--kerning pairs, 20,000 CJK, Droid Sans Fallback 32 px",
                "each character shaped once", "kerning/cjk20000", "shape_each/cjk20000", 0);
  AddComparison(62, "--sdf 8 fields, cp1252, DejaVu Sans 48 px", "FreeType coverage, same glyphs",
                "sdf8/cp1252/48", "coverage/cp1252/48", 0);
  return true;
}();

}  // namespace
