#pragma once
// The C API's build loop that the library's benchmarks time: one context,
// the same settings built in memory every iteration. Takes the settings
// and frees them at the end.

#include <benchmark/benchmark.h>

#include "glyphloom/glyphloom.h"

inline void BuildEveryIteration(benchmark::State& state, glyphloom_settings* settings) {
  glyphloom_context* context = glyphloom_context_new();
  for (auto _ : state) {
    glyphloom_atlas* atlas = nullptr;
    if (glyphloom_build(context, settings, &atlas, nullptr) != GLYPHLOOM_OK) {
      state.SkipWithError("the build failed");
    }
    glyphloom_atlas_free(atlas);
  }
  glyphloom_context_free(context);
  glyphloom_settings_free(settings);
}
