// libglyphloom through its C API against the same build called in-process
// as the command line calls it (the library must add nothing), and the
// price of an editor's keystroke: a context made and a 95-character atlas
// built from a warm one, against FreeType's own rendering of those glyphs.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BareGlyphs.h"
#include "CApiRuns.h"
#include "Harness.h"
#include "build/Pipeline.h"
#include "cli/CliOptions.h"
#include "glyphloom/glyphloom.h"

namespace {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A plain packed atlas of printable ASCII (95 characters) at 32 px with
// kerning, built in memory.
const std::pair<const char*, const char*> kAscii[] = {
    {"pack", "true"},     {"font-file", kDejaVuSans}, {"pixels", "32"},
    {"ranges", "32-126"}, {"kerning", "true"},
};

glyphloom_settings* AsciiSettings() {
  glyphloom_settings* settings = glyphloom_settings_new();
  for (const auto& [key, value] : kAscii) glyphloom_settings_set(settings, key, value, nullptr);
  return settings;
}

void ThroughTheCApi(benchmark::State& state) {
  glyphloom_settings* settings = AsciiSettings();
  BuildEveryIteration(state, settings);
}

// The same build as the command line makes it in its own process: options
// read, then BuildAtlas, keeping the pages in memory.
void InProcess(benchmark::State& state) {
  std::vector<std::string> args;
  for (const auto& [key, value] : kAscii) {
    args.push_back(std::string("--") + key);
    if (std::string(value) != "true") args.push_back(value);
  }
  class TKeep final : public TBuildEvents {
   public:
    void Pages(const std::vector<TPageImage>& pages) override { Kept = pages.size(); }
    bool WritesFiles() override { return false; }
    std::size_t Kept = 0;
  };
  for (auto _ : state) {
    const TCliOptions options = ParseOptions(args);
    TKeep events;
    const TBuildResult result = BuildAtlas(options, events);
    if (result.Outcome != TBuildOutcome::Built) state.SkipWithError("the build failed");
    benchmark::DoNotOptimize(events.Kept);
  }
}

// What an editor pays on a keystroke: a new context and the atlas built.
void NewContextAndBuild(benchmark::State& state) {
  glyphloom_settings* settings = AsciiSettings();
  for (auto _ : state) {
    glyphloom_context* context = glyphloom_context_new();
    glyphloom_atlas* atlas = nullptr;
    glyphloom_build(context, settings, &atlas, nullptr);
    glyphloom_atlas_free(atlas);
    glyphloom_context_free(context);
  }
  glyphloom_settings_free(settings);
}

// FreeType alone: the 95 glyphs loaded and rendered from an open face, each
// copied out as the atlas would.
void FreeTypeRendering(benchmark::State& state) {
  TBareLibrary library;
  FT_Face face = OpenFace(library.Get(), kDejaVuSans, 0, 32);
  std::vector<std::uint8_t> coverage;
  for (auto _ : state) {
    coverage.clear();
    for (char32_t c = 32; c <= 126; ++c) {
      if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
      const FT_Bitmap& bitmap = face->glyph->bitmap;
      for (unsigned y = 0; y < bitmap.rows; ++y) {
        const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        coverage.insert(coverage.end(), row, row + bitmap.width);
      }
    }
    benchmark::DoNotOptimize(coverage.data());
  }
  FT_Done_Face(face);
}

const bool registered = [] {
  using TRun = void (*)(benchmark::State&);
  const std::pair<const char*, TRun> runs[] = {
      {"capi/ascii32/glyphloom_build", ThroughTheCApi},
      {"capi/ascii32/in_process", InProcess},
      {"capi/ascii32/new_context_and_build", NewContextAndBuild},
      {"capi/ascii32/freetype", FreeTypeRendering}};
  for (const auto& [name, run] : runs) {
    benchmark::RegisterBenchmark(name, run)->UseRealTime()->Unit(benchmark::kMicrosecond);
  }
  AddComparison(80, "95 characters at 32 px packed, through the C API",
                "the same build in-process as the command line makes it",
                "capi/ascii32/glyphloom_build", "capi/ascii32/in_process", 1.02);
  AddComparison(81, "a new context and 95 characters at 32 px packed (a keystroke)",
                "FreeType's own rendering of the 95 glyphs", "capi/ascii32/new_context_and_build",
                "capi/ascii32/freetype", 0);
  return true;
}();

}  // namespace
