// The packed mode's glyphs drawn from a list of faces beside the same glyphs
// from the one face that has them: 20,000 CJK characters through a Latin
// main face that has none of them and the fallback that has them all, against
// the fallback alone. The difference is the cost of the list: each
// character looked up in the main face first, and the main face opened by
// every worker.

#include <benchmark/benchmark.h>

#include "Harness.h"
#include "pack/EngineGlyphs.h"
#include "platform/Parallel.h"

namespace {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDroidFallback = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

TCharacterSet Cjk20000() {
  TCharacterSet set;
  for (char32_t c = 0x4E00; c < 0x4E00 + 20000; ++c) set.Add(c);
  return set;
}

void CjkGlyphs(benchmark::State& state, bool throughLatin) {
  TFaceRequest request;
  request.File = throughLatin ? kDejaVuSans : kDroidFallback;
  request.Font.Height = -32;
  if (throughLatin) request.Fallbacks.push_back(TFallbackChoice{kDroidFallback, 0, "", false});
  const TCharacterSet set = Cjk20000();
  TGlyphOptions options;
  options.Jobs = Processors();
  std::size_t glyphs = 0;
  for (auto _ : state) {
    const std::unique_ptr<TGlyphSource> source = NewEngineGlyphSource(request);
    glyphs = RasteriseGlyphs(*source, set, options).Glyphs.size();
    benchmark::DoNotOptimize(glyphs);
  }
  state.counters["glyphs"] = static_cast<double>(glyphs);
}

const bool registered = [] {
  for (const bool latin : {true, false}) {
    benchmark::RegisterBenchmark(
        latin ? "faces/cjk20000/latin+fallback" : "faces/cjk20000/fallback",
        [latin](benchmark::State& state) { CjkGlyphs(state, latin); })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  AddComparison(63, "glyphs of 20,000 CJK at 32 px through DejaVu Sans and Droid Sans Fallback",
                "the same glyphs from Droid Sans Fallback alone", "faces/cjk20000/latin+fallback",
                "faces/cjk20000/fallback", 1.1);
  return true;
}();

}  // namespace
