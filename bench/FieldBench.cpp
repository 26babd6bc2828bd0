// Distance fields of our own beside FreeType's renderer (what `--sdf 8` has
// drawn with): the fields of cp1252 in DejaVu Sans at 48 px, range 16 (a
// spread of 8), and of 3,000 CJK characters in Droid Sans Fallback at 32 px,
// range 4 (a spread of 2), every glyph once, on every processor. The figure
// is the processor time of the whole process, all threads together, so that
// the rows compare the work done rather than the wall clock.

#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "BareGlyphs.h"
#include "FreeTypeField.h"
#include "Harness.h"
#include "field/OutlineField.h"
#include "platform/CodePage.h"
#include "platform/Parallel.h"

namespace {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDroid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// The glyphs a row draws, and how.
struct TFieldSet {
  const char* Font;
  int Pixels, Spread;
  std::vector<char32_t> (*Chars)();
};

std::vector<char32_t> Cp1252() {
  std::vector<char32_t> chars;
  const TCodePageTable& table = CodePageTable(1252);
  for (int b = 32; b < 256; ++b) {
    if (table[b] != kNoCharacter && b != 127) chars.push_back(table[b]);
  }
  return chars;
}

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::vector<char32_t> Cjk3000() {
  std::vector<char32_t> chars;
  for (char32_t c = 0x4E00; c < 0x4E00 + 3000; ++c) chars.push_back(c);
  return chars;
}

const TFieldSet kCp1252{kDejaVuSans, 48, 8, Cp1252};
const TFieldSet kCjk{kDroid, 32, 2, Cjk3000};

// Every glyph of the set through `field` in all threads, each with a face
// of its own; the time each pass takes on all processors together.
template <class TField>
void AllThreads(benchmark::State& state, const TFieldSet& set, bool freetype, TField field) {
  const std::vector<char32_t> chars = set.Chars();
  std::atomic<std::size_t> bytes{0};
  for (auto _ : state) {
    const double start = ProcessSeconds();
    InParallel(chars.size(), Processors(), [&] {
      struct TWorker {
        TBareLibrary library;
        FT_Face face = nullptr;
        ~TWorker() { FT_Done_Face(face); }
      };
      auto worker = std::make_shared<TWorker>();
      if (freetype) SetDistanceFieldSpread(worker->library.Get(), set.Spread);
      worker->face = OpenFace(worker->library.Get(), set.Font, 0, set.Pixels);
      return [&, worker](std::size_t i) {
        bytes += field(worker->face, FT_Get_Char_Index(worker->face, chars[i]));
      };
    });
    state.SetIterationTime(ProcessSeconds() - start);
  }
  benchmark::DoNotOptimize(bytes.load());
}

void FreeTypeFields(benchmark::State& state, const TFieldSet& set) {
  AllThreads(state, set, true, [](FT_Face face, unsigned index) {
    return RenderDistanceField(face, index, FT_LOAD_DEFAULT).Values.size();
  });
}

void OwnFields(benchmark::State& state, const TFieldSet& set, TFieldType type) {
  AllThreads(state, set, false, [&set, type](FT_Face face, unsigned index) -> std::size_t {
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return 0;
    return OutlineField(face->glyph->outline, type, 2 * set.Spread).Values.size();
  });
}

const bool registered = [] {
  benchmark::RegisterBenchmark("freetype_sdf8_cpu/cp1252/48",
                               [](benchmark::State& state) { FreeTypeFields(state, kCp1252); })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  int order = 63;
  for (TFieldType type : {TFieldType::Sdf, TFieldType::Psdf, TFieldType::Msdf, TFieldType::Mtsdf}) {
    const std::string name = "field_" + std::string(FieldTypeName(type)) + "16_cpu/cp1252/48";
    benchmark::RegisterBenchmark(
        name.c_str(), [type](benchmark::State& state) { OwnFields(state, kCp1252, type); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    AddComparison(order++,
                  "--field " + std::string(FieldTypeName(type)) +
                      " --range 16 processor time, cp1252, DejaVu Sans 48 px, all threads",
                  "FreeType's SDF renderer, spread 8, same glyphs", name,
                  "freetype_sdf8_cpu/cp1252/48", 1.0 / 3);
  }
  benchmark::RegisterBenchmark("freetype_sdf2_cpu/cjk3000/32",
                               [](benchmark::State& state) { FreeTypeFields(state, kCjk); })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(
      "field_msdf4_cpu/cjk3000/32",
      [](benchmark::State& state) { OwnFields(state, kCjk, TFieldType::Msdf); })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  AddComparison(order,
                "--field msdf --range 4 processor time, 3,000 CJK, Droid Sans Fallback 32 px",
                "FreeType's SDF renderer, spread 2, same glyphs", "field_msdf4_cpu/cjk3000/32",
                "freetype_sdf2_cpu/cjk3000/32", 0);
  return true;
}();

}  // namespace
