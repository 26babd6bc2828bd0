#pragma once
// What the benchmarks share: the window's start-up font and colours, the
// same glyphs rendered by the benchmark's own FreeType loop, and the layout.

#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "BareGlyphs.h"
#include "atlas/CharSize.h"
#include "platform/Color.h"
#include "platform/Font.h"
#include "platform/TextEngine.h"

// The window's start-up font: the default face at 14 points, white.
TFont StartFont();

// Two backgrounds a redraw alternates between: black (start-up) and navy.
inline constexpr std::array<TColor, 2> kBackgrounds{clBlack, clNavy};

struct TStartGlyphs {
  TFaceMatch match;                      // the file the engine draws the start font from
  int pixels = 0;                        // its em height
  std::array<char32_t, 256> characters;  // byte code -> Unicode, 0 for none
  TBareGlyphs glyphs;                    // rendered once by the benchmark's own loop
};
const TStartGlyphs& StartGlyphs();

// The cells PaintCharTable gives the start font on a width x height atlas.
TCharSizeArr StartLayout(int width, int height);

// Registers a benchmark timed by the wall clock, its figure per iteration in
// milliseconds.
template <class F>
void RegisterTimed(const std::string& name, F function, int width, int height) {
  benchmark::RegisterBenchmark(name.c_str(),
                               [=](benchmark::State& state) { function(state, width, height); })
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}
