// An atlas built from a game's string table: 10,000 lines of Latin, Arabic
// and Hebrew words shaped with HarfBuzz and every glyph they need packed,
// through the C API, against HarfBuzz shaping those lines alone (the floor:
// what any atlas of the lines' glyphs must do before it draws one).

#include <benchmark/benchmark.h>
#include <hb-ft.h>

#include <fstream>
#include <string>
#include <vector>

#include "BareGlyphs.h"
#include "CApiRuns.h"
#include "Harness.h"
#include "glyphloom/glyphloom.h"

namespace {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kLines = 10000;

// Line i: five words of the table, picked by i, as a game's strings repeat
// their words.
const std::vector<std::string>& StringTable() {
  // Built on the first call and then shared, so both benchmarks work on the same lines.
  static const std::vector<std::string> lines = [] {
    const char* words[] = {"office",
                           "fifty",
                           "shuffle",
                           "Quest",
                           "inventory",
                           "\u0645\u0631\u062d\u0628\u0627",
                           "\u0628\u0627\u0644\u0639\u0627\u0644\u0645",
                           "\u0633\u064a\u0641",
                           "\u05e9\u05dc\u05d5\u05dd",
                           "\u05e2\u05d5\u05dc\u05dd",
                           "level",
                           "\u0643\u062a\u0627\u0628"};
    constexpr std::size_t kWords = sizeof words / sizeof words[0];
    std::vector<std::string> table;
    for (int i = 0; i < kLines; ++i) {
      std::string line;
      for (int w = 0; w < 5; ++w) {
        line += (w ? " " : "") + std::string(words[(i * 7 + w * 5 + i / 13) % kWords]);
      }
      // The number makes every line distinct, even where the words repeat.
      line += " " + std::to_string(i);
      table.push_back(line);
    }
    return table;
  }();
  return lines;
}

// Written once, on the first call. The stream closes as the lambda returns, so the file is
// complete before anyone gets its path.
const std::string& StringTableFile() {
  static const std::string path = [] {
    const std::string file = ScratchFolder() + "/strings.txt";
    std::ofstream out(file, std::ios::binary);
    for (const std::string& line : StringTable()) out << line << '\n';
    return file;
  }();
  return path;
}

// The font and the 32 pixels match BareShaping, which keeps the two times comparable. Listing the
// settings calls StringTableFile, so the file is written before BuildEveryIteration starts.
void AtlasOfTheTable(benchmark::State& state) {
  glyphloom_settings* settings = glyphloom_settings_new();
  const std::pair<const char*, std::string> pairs[] = {{"pack", "true"},
                                                       {"font-file", kDejaVuSans},
                                                       {"pixels", "32"},
                                                       {"text-file", StringTableFile()}};
  for (const auto& [key, value] : pairs)
    glyphloom_settings_set(settings, key, value.c_str(), nullptr);
  BuildEveryIteration(state, settings);
}

void BareShaping(benchmark::State& state) {
  TBareLibrary library;
  FT_Face face = OpenFace(library.Get(), kDejaVuSans, 0, 32);
  const std::vector<std::string>& lines = StringTable();
  for (auto _ : state) {
    // The font and buffer are created inside the loop, so their setup counts towards the floor;
    // the face is opened once outside it.
    hb_font_t* font = hb_ft_font_create_referenced(face);
    hb_buffer_t* buffer = hb_buffer_create();
    unsigned glyphs = 0;
    for (const std::string& line : lines) {
      hb_buffer_clear_contents(buffer);
      hb_buffer_add_utf8(buffer, line.data(), static_cast<int>(line.size()), 0, -1);
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(font, buffer, nullptr, 0);
      glyphs += hb_buffer_get_length(buffer);
    }
    benchmark::DoNotOptimize(glyphs);
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
  }
  FT_Done_Face(face);
}

// Runs during static initialisation, before main. The comparison finds its two figures by these
// benchmark names, so a renamed benchmark has to be renamed in the row too.
const bool registered = [] {
  benchmark::RegisterBenchmark("text/strings10000/atlas", AtlasOfTheTable)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("text/strings10000/bare_harfbuzz", BareShaping)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  AddComparison(82, "atlas of a 10,000-line string table (Latin, Arabic, Hebrew), 32 px",
                "bare HarfBuzz shaping the same lines", "text/strings10000/atlas",
                "text/strings10000/bare_harfbuzz", 0);
  return true;
}();

}  // namespace
