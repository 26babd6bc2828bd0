// Atlases that grow while the program runs: one glyph from request to poll
// against FreeType's own load-and-render of it plus the copy; 20,000 CJK
// glyphs streamed in random order against the offline build of the same
// set; a poll with nothing ready and with 100 glyphs ready, against a frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BareGlyphs.h"
#include "Harness.h"
#include "build/BuildParts.h"
#include "build/DynamicAtlas.h"
#include "glyphloom/glyphloom.h"
#include "platform/TextEngine.h"
#include "settings/Options.h"

namespace {

// Both faces are named by absolute path, so the runs need them installed at exactly these places.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDroid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// Characters DejaVu Sans draws with ink, one a glyph: Latin, Greek and
// Cyrillic letters.
std::vector<char32_t> PlainCharacters() {
  // The four ranges are half-open, ascending and disjoint, so no code repeats: 94 + 400 + 57 + 64
  // = 615. That count sets how long one atlas can serve a run before it must be replaced.
  std::vector<char32_t> codes;
  for (char32_t c = 0x21; c < 0x7F; ++c) codes.push_back(c);
  for (char32_t c = 0xC0; c < 0x250; ++c) codes.push_back(c);
  for (char32_t c = 0x391; c < 0x3CA; ++c) codes.push_back(c);
  for (char32_t c = 0x410; c < 0x450; ++c) codes.push_back(c);
  return codes;
}

// Applies the pairs in list order. The caller owns the result and gives it back with
// glyphloom_settings_free.
glyphloom_settings* SettingsOf(const std::vector<std::pair<std::string, std::string>>& pairs) {
  glyphloom_settings* settings = glyphloom_settings_new();
  for (const auto& [key, value] : pairs)
    glyphloom_settings_set(settings, key.c_str(), value.c_str(), nullptr);
  return settings;
}

// Polls until `count` glyphs came ready (or failed).
void PollFor(glyphloom_dynamic* dynamic, std::size_t count) {
  std::size_t got = 0;
  // Spins without sleeping, so no wake-up delay enters the timed figure. Failed glyphs count too,
  // or one that cannot be drawn would keep the loop going for ever. For the same reason `count`
  // must not exceed the glyphs still outstanding.
  while (got < count) {
    const glyphloom_poll* poll = nullptr;
    glyphloom_dynamic_poll(dynamic, &poll);
    got += poll->ready_count + poll->failed_count;
  }
}

// One new glyph at a time, requested and polled for until it is on its page.
void OneGlyphRequestToPoll(benchmark::State& state) {
  glyphloom_settings* settings =
      SettingsOf({{"pack", "true"}, {"font-file", kDejaVuSans}, {"pixels", "32"}});
  const std::vector<char32_t> codes = PlainCharacters();
  glyphloom_dynamic* dynamic = nullptr;
  // Starting at the end makes the first iteration take the branch that creates the atlas.
  std::size_t next = codes.size();
  for (auto _ : state) {
    if (next == codes.size()) {
      // After 615 requests the characters are used up. A fresh atlas keeps each request new to it,
      // and the swap is left out of the time.
      state.PauseTiming();
      glyphloom_dynamic_free(dynamic);
      glyphloom_dynamic_new(settings, 8, 1, &dynamic, nullptr);
      next = 0;
      state.ResumeTiming();
    }
    const std::uint32_t code = codes[next++];
    glyphloom_dynamic_request(dynamic, &code, 1);
    PollFor(dynamic, 1);
  }
  glyphloom_dynamic_free(dynamic);
  glyphloom_settings_free(settings);
}

// FreeType alone: the same glyphs loaded and rendered from an open face, each
// copied out.
void OneGlyphFreeType(benchmark::State& state) {
  TBareLibrary library;
  FT_Face face = OpenFace(library.Get(), kDejaVuSans, 0, 32);
  const std::vector<char32_t> codes = PlainCharacters();
  std::vector<std::uint8_t> coverage;
  std::size_t next = 0;
  for (auto _ : state) {
    // Going round again is fair here, unlike in the atlas run: FT_Load_Char loads and renders the
    // glyph afresh on each call.
    if (next == codes.size()) next = 0;
    // clear() keeps the capacity, so once the largest glyph has been seen the copies no longer
    // allocate.
    coverage.clear();
    if (FT_Load_Char(face, codes[next++], FT_LOAD_RENDER) != 0) continue;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    for (unsigned y = 0; y < bitmap.rows; ++y) {
      // Rows lie `pitch` bytes apart, which can differ from the width, so each row is copied on
      // its own. The cast keeps the product signed: `y` is unsigned and `pitch` is a signed int.
      const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
      coverage.insert(coverage.end(), row, row + bitmap.width);
    }
    benchmark::DoNotOptimize(coverage.data());
  }
  // The face has to go before its library, which is destroyed when the function returns.
  FT_Done_Face(face);
}

TAtlasSettings CoreSettings();

// The glyph drawn as a worker draws it, on the calling thread: the offline
// stages' DrawGlyph, then its box as a page (drawn, finished, as pixels).
void OneGlyphDrawnHere(benchmark::State& state) {
  // Settings, faces, options and the rasteriser are made once, before the loop, so an iteration
  // times only the drawing of a glyph and the finishing of its page.
  const TAtlasSettings settings = CoreSettings();
  TBuildRequest run = BuildRequestOf(settings);
  if (run.Engine == nullptr) run.Engine = &DefaultTextEngine();
  const TFont font = PackedFontOf(settings, run.Dpi);
  const TFaces faces = OpenFaces(run, font, TCharacterSet{});
  const TGlyphOptions options = PackedGlyphOptions(run);
  const std::unique_ptr<TGlyphRasteriser> rasteriser = faces.Source->NewWorker();
  const std::vector<char32_t> codes = PlainCharacters();
  std::size_t next = 0;
  for (auto _ : state) {
    if (next == codes.size()) next = 0;
    const TGlyph glyph = DrawGlyph(*faces.Source, *rasteriser, codes[next++], options);
    // The page is exactly as large as the glyph and holds one default place, so no packing is
    // timed and the page stages touch only that box.
    TPageLayout layout;
    layout.Width = glyph.Width;
    layout.Height = glyph.Height;
    layout.Pages = 1;
    layout.Places = {TBoxPlace{}};
    TPage page = DrawPage(layout, std::span<const TGlyph>(&glyph, 1), 0, font.Color);
    FinishPage(settings, page, font.Color, 1);
    const TPagePixels pixels = PagePixelsOf(PageImage(settings, page, font.Color));
    benchmark::DoNotOptimize(pixels.Pixels.data());
  }
}

// 20,000 CJK characters from U+4E00 at 32 px.
constexpr std::uint32_t kCjkFirst = 0x4E00, kCjkCount = 20000;
// Both CJK runs take these same settings, so they draw the same set. The range is inclusive and
// written in decimal: 19968-39967.
const std::vector<std::pair<std::string, std::string>> kCjk = {
    {"pack", "true"},
    {"font-file", kDroid},
    {"pixels", "32"},
    {"width", "2048"},
    {"height", "2048"},
    {"ranges", std::to_string(kCjkFirst) + "-" + std::to_string(kCjkFirst + kCjkCount - 1)}};

void CjkStreamed(benchmark::State& state) {
  glyphloom_settings* settings = SettingsOf(kCjk);
  std::vector<std::uint32_t> codes(kCjkCount);
  for (std::uint32_t i = 0; i < kCjkCount; ++i) codes[i] = kCjkFirst + i;
  // The fixed seed gives the same order in every run, so results can be compared between runs.
  std::shuffle(codes.begin(), codes.end(), std::mt19937(35));
  // hardware_concurrency() may return 0 when the count is unknown; max keeps at least one thread.
  const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  double boxes = 0, pages = 0;
  for (auto _ : state) {
    glyphloom_dynamic* dynamic = nullptr;
    glyphloom_dynamic_new(settings, 16, threads, &dynamic, nullptr);
    // Fifty characters a frame, polled every frame.
    std::size_t got = 0;
    // Reset for each iteration, so the counter describes one full stream and not the sum of them
    // all.
    boxes = 0;
    // Runs until everything is both requested and answered. 20,000 codes at 50 a time take 400
    // requests; after that the loop only polls until the remaining glyphs arrive.
    for (std::size_t at = 0; at < codes.size() || got < codes.size();) {
      if (at < codes.size()) {
        const std::size_t n = std::min<std::size_t>(50, codes.size() - at);
        glyphloom_dynamic_request(dynamic, &codes[at], n);
        at += n;
        glyphloom_dynamic_frame(dynamic);
      }
      const glyphloom_poll* poll = nullptr;
      glyphloom_dynamic_poll(dynamic, &poll);
      got += poll->ready_count + poll->failed_count;
      for (std::size_t i = 0; i < poll->ready_count; ++i) {
        // One pixel of spacing is added each way: a 31 by 31 glyph counts as 32 × 32 = 1024
        // pixels.
        boxes += static_cast<double>(poll->ready[i].width + 1) * (poll->ready[i].height + 1);
      }
      // Overwritten at every poll, so the last poll's page count stands. Three pages of 2048 by
      // 2048 would give 12,582,912. The cast comes first so that the whole product is computed in
      // double.
      pages = static_cast<double>(poll->pages) * poll->scale_w * poll->scale_h;
    }
    glyphloom_dynamic_free(dynamic);
  }
  // The pages' area and the glyph boxes' (with their spacing), in pixels.
  state.counters["page_pixels"] = pages;
  state.counters["box_pixels"] = boxes;
  glyphloom_settings_free(settings);
}

void CjkOffline(benchmark::State& state) {
  glyphloom_settings* settings = SettingsOf(kCjk);
  glyphloom_context* context = glyphloom_context_new();
  for (auto _ : state) {
    glyphloom_atlas* atlas = nullptr;
    if (glyphloom_build(context, settings, &atlas, nullptr) != GLYPHLOOM_OK)
      state.SkipWithError("the build failed");
    // Freeing is timed here, as creating and freeing the atlas is in CjkStreamed; only the context
    // outlives an iteration.
    glyphloom_atlas_free(atlas);
  }
  glyphloom_context_free(context);
  glyphloom_settings_free(settings);
}

// The same mode, face and size that OneGlyphRequestToPoll sets through the C interface, so the
// runs draw like glyphs. FindOption's result is dereferenced unchecked, so the names must be
// existing options.
TAtlasSettings CoreSettings() {
  TOptionReader reader{TAtlasSettings{}};
  reader.Set(*FindOption("pack"), "");
  reader.Set(*FindOption("font-file"), kDejaVuSans);
  reader.Set(*FindOption("pixels"), "32");
  return std::move(reader).Finish();
}

// A poll of the render thread with `ready` glyphs drawn since the last one
// (each iteration's glyphs are drawn while the timing is paused).
void PollWith(benchmark::State& state, std::size_t ready) {
  const std::vector<char32_t> codes = PlainCharacters();
  std::unique_ptr<TDynamicAtlas> atlas;
  std::size_t next = codes.size();
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // With 100 glyphs a poll, one atlas serves six polls: at next = 600, 600 + 100 exceeds 615 and
    // a new one is made. With none, the sum never exceeds the size, so the null test alone creates
    // the atlas, once.
    if (!atlas || next + ready > codes.size()) {
      atlas = std::make_unique<TDynamicAtlas>(CoreSettings(), 8, 4);
      next = 0;
    }
    if (ready > 0) {
      // The request is waited out while timing is paused, so that Poll finds the whole batch drawn
      // and its time holds no drawing.
      atlas->Request(std::span<const char32_t>(codes.data() + next, ready));
      next += ready;
      while (atlas->Waiting() > 0) std::this_thread::yield();
    }
    state.ResumeTiming();
    // Timed by its own clock readings because pausing and resuming the benchmark's timer has a
    // cost that could swamp so short a call. The comparison rows read this sum through the
    // poll_seconds counter.
    const auto start = std::chrono::steady_clock::now();
    const TDynamicPoll poll = atlas->Poll();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(poll.Ready.data());
  }
  // The mean time of one poll; max avoids a division by zero if no iteration ran.
  state.counters["poll_seconds"] =
      seconds / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}

void PollNothingReady(benchmark::State& state) {
  PollWith(state, 0);
}
void PollHundredReady(benchmark::State& state) {
  PollWith(state, 100);
}

// The value itself is unimportant: initialising it runs the lambda before main, which registers
// the runs and their comparison rows. The rows find runs by name, so the strings in both places
// must match exactly.
const bool registered = [] {
  using TRun = void (*)(benchmark::State&);
  const std::pair<const char*, TRun> runs[] = {
      {"dynamic/one_glyph32/request_to_poll", OneGlyphRequestToPoll},
      {"dynamic/one_glyph32/freetype", OneGlyphFreeType},
      {"dynamic/one_glyph32/drawn_here", OneGlyphDrawnHere},
      {"dynamic/poll/nothing_ready", PollNothingReady},
      {"dynamic/poll/100_ready", PollHundredReady}};
  for (const auto& [name, run] : runs) {
    // Wall time is used because worker threads do the drawing in some runs, which the calling
    // thread's processor time would not show.
    benchmark::RegisterBenchmark(name, run)->UseRealTime()->Unit(benchmark::kMicrosecond);
  }
  for (const auto& [name, run] :
       {std::pair<const char*, TRun>{"dynamic/cjk20000/streamed", CjkStreamed},
        std::pair<const char*, TRun>{"dynamic/cjk20000/offline", CjkOffline}}) {
    // A fixed count, 3 or 1 in a smoke run, replaces the library's own choice of how often to
    // repeat these long runs.
    benchmark::RegisterBenchmark(name, run)
        ->UseRealTime()
        ->Iterations(SmokeRun() ? 1 : 3)
        ->Unit(benchmark::kMillisecond);
  }
  AddComparison(90, "growing atlas: one glyph at 32 px, request to poll",
                "FreeType's load-and-render of it plus the copy",
                "dynamic/one_glyph32/request_to_poll", "dynamic/one_glyph32/freetype", 1.3);
  AddComparison(90, "growing atlas: one glyph at 32 px drawn as a worker draws it, no threads",
                "FreeType's load-and-render of it plus the copy", "dynamic/one_glyph32/drawn_here",
                "dynamic/one_glyph32/freetype", 0);
  AddComparison(91, "growing atlas: 20,000 CJK at 32 px streamed in random order",
                "the offline build of the same set", "dynamic/cjk20000/streamed",
                "dynamic/cjk20000/offline", 1.25);
  for (const auto& [order, run, what, target] :
       {std::tuple{92, "dynamic/poll/nothing_ready", "growing atlas: a poll with nothing ready",
                   0.001},
        std::tuple{93, "dynamic/poll/100_ready", "growing atlas: a poll with 100 glyphs ready",
                   0.01}}) {
    // The floor is a constant and not another run: FloorBytes carries 0.016 seconds here, matching
    // CounterSeconds. The targets are shares of it: 0.001 is 16 microseconds and 0.01 is 160.
    TComparison row;
    row.Order = order;
    row.Figure = what;
    row.Floor = "a frame at 60 Hz";
    row.FigureRun = run;
    row.Counter = "poll_seconds";
    row.CounterSeconds = true;
    row.FloorBytes = 0.016;
    row.Target = target;
    AddComparison(row);
  }
  // Both sides come from counters of the same streamed run. A target of 1.25 allows five page
  // pixels for every four of glyph box, spacing included.
  TComparison area;
  area.Order = 94;
  area.Figure = "growing atlas: pages' pixels (a byte each), 20,000 CJK streamed";
  area.Floor = "the glyph boxes' pixels";
  area.FigureRun = "dynamic/cjk20000/streamed";
  area.Counter = "page_pixels";
  area.FloorCounter = "box_pixels";
  area.Target = 1.25;
  AddComparison(area);
  return true;
}();

}  // namespace
