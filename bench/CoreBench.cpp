// The core's figures: the redraw (PaintCharTable) warm and cold and the
// save, each beside a floor that does only what the hardware must.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wchar.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "BareGlyphs.h"
#include "Fixtures.h"
#include "Harness.h"
#include "SimdFloor.h"
#include "atlas/AtlasPaint.h"
#include "export/CellTableFile.h"
#include "export/CoordinatesListing.h"
#include "platform/Bitmap.h"
#include "platform/TextEngine.h"

namespace {

// A redraw with the font already realised: the background alternates, as
// when the user picks a new colour, so every pass paints something new.
void WarmRedraw(benchmark::State& state, int width, int height) {
  TBitmap bitmap;
  bitmap.SetSize(width, height);
  const TFont font = StartFont();
  TCharSizeArr table{};
  PaintCharTable(bitmap, font, kBackgrounds[0], table, false);
  int pass = 0;
  for (auto _ : state) {
    PaintCharTable(bitmap, font, kBackgrounds[++pass & 1], table, false);
    benchmark::DoNotOptimize(bitmap.Bits());
    benchmark::ClobberMemory();
  }
}

// A redraw after a keystroke in a size box: the height alternates by one
// row, as the Redraw command sets it (width, then height), then the atlas is
// painted.
void ResizeRedraw(benchmark::State& state, int width, int height) {
  TBitmap bitmap;
  bitmap.SetSize(width, height);
  const TFont font = StartFont();
  TCharSizeArr table{};
  PaintCharTable(bitmap, font, kBackgrounds[0], table, false);
  int pass = 0;
  for (auto _ : state) {
    ++pass;
    bitmap.SetWidth(width);
    bitmap.SetHeight(height - (pass & 1));
    PaintCharTable(bitmap, font, kBackgrounds[pass & 1], table, false);
    benchmark::DoNotOptimize(bitmap.Bits());
    benchmark::ClobberMemory();
  }
}

// The same picture by the shortest path: one vector fill, then the glyphs
// rendered beforehand blended into their cells by the vector composite.
void FillAndComposite(benchmark::State& state, int width, int height) {
  const TStartGlyphs& start = StartGlyphs();
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  const TCharSizeArr table = StartLayout(width, height);
  const std::uint32_t ink = ColorToPixel(StartFont().Color);
  int pass = 0;
  for (auto _ : state) {
    SimdFill(pixels.data(), pixels.size(), ColorToPixel(kBackgrounds[++pass & 1]));
    for (int code = 1; code < 256; ++code) {
      const TBareGlyph& g = start.glyphs.glyphs[code];
      SimdBlend(pixels.data(), width, height, static_cast<int>(table[code].X) + g.left,
                static_cast<int>(table[code].Y) + g.top, start.glyphs.coverage.data() + g.offset,
                g.width, g.rows, g.width, ink);
    }
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
}

// Only the fill, by the vector stores of the floor above: on this kind of
// machine they fill 64 MB faster than wmemset's streaming stores.
void BareFill(benchmark::State& state, int width, int height) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  int pass = 0;
  for (auto _ : state) {
    SimdFill(pixels.data(), pixels.size(), ColorToPixel(kBackgrounds[++pass & 1]));
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
}

// A font the engine has not seen: each pass gets an engine of its own, so
// nothing is cached, neither the fontconfig match nor the open face nor the
// rendered glyphs. Making and dropping the engine is not timed.
void ColdRedraw(benchmark::State& state, int width, int height) {
  const TFont font = StartFont();
  TCharSizeArr table{};
  std::unique_ptr<TFreeTypeEngine> engine;
  TBitmap bitmap;
  bitmap.SetSize(width, height);
  int pass = 0;
  for (auto _ : state) {
    state.PauseTiming();
    engine = std::make_unique<TFreeTypeEngine>();
    bitmap.Canvas().SetTextEngine(*engine);
    state.ResumeTiming();
    PaintCharTable(bitmap, font, kBackgrounds[++pass & 1], table, false);
    benchmark::DoNotOptimize(bitmap.Bits());
    benchmark::ClobberMemory();
  }
  bitmap.Canvas().SetTextEngine(DefaultTextEngine());
}

// Open the face, load and render each distinct glyph of the 255 codes once
// (the codes without a glyph of their own share one) and blend it into the
// filled bitmap, filling and blending with the same vector code as the warm
// redraw's floor.
void BareFreeType(benchmark::State& state, int width, int height) {
  const TStartGlyphs& start = StartGlyphs();
  const TCharSizeArr table = StartLayout(width, height);
  TBareLibrary library;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  const std::uint32_t ink = ColorToPixel(StartFont().Color);
  struct TRendered {
    int left = 0, top = 0, width = 0, rows = 0;
    std::vector<std::uint8_t> coverage;
  };
  std::unordered_map<FT_UInt, TRendered> rendered;
  int pass = 0;
  for (auto _ : state) {
    SimdFill(pixels.data(), pixels.size(), ColorToPixel(kBackgrounds[++pass & 1]));
    FT_Face face = OpenFace(library.Get(), start.match.File, start.match.Index, start.pixels);
    const int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    rendered.clear();
    for (int code = 1; code < 256; ++code) {
      const FT_UInt index = FT_Get_Char_Index(face, start.characters[code]);
      auto [at, fresh] = rendered.try_emplace(index);
      TRendered& g = at->second;
      if (fresh) {
        if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT) != 0) continue;
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_LIGHT) != 0) continue;
        const FT_Bitmap& b = face->glyph->bitmap;
        g = {face->glyph->bitmap_left,
             ascent - face->glyph->bitmap_top,
             static_cast<int>(b.width),
             static_cast<int>(b.rows),
             {}};
        for (int y = 0; y < g.rows; ++y) {
          const unsigned char* row = b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch;
          g.coverage.insert(g.coverage.end(), row, row + g.width);
        }
      }
      SimdBlend(pixels.data(), width, height, static_cast<int>(table[code].X) + g.left,
                static_cast<int>(table[code].Y) + g.top, g.coverage.data(), g.width, g.rows,
                g.width, ink);
    }
    FT_Done_Face(face);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
}

std::string SaveName(int width, int height) {
  return ScratchFolder() + "/atlas_" + std::to_string(width) + "x" + std::to_string(height) +
         ".bmp";
}

// The Save command's three files from a painted atlas.
void Save(benchmark::State& state, int width, int height) {
  TBitmap bitmap;
  bitmap.SetSize(width, height);
  TCharSizeArr table{};
  PaintCharTable(bitmap, StartFont(), kBackgrounds[0], table, false);
  const std::string name = SaveName(width, height);
  for (auto _ : state) {
    bitmap.SaveToFile(name);
    WriteCellTableFile(name, table);
    WriteCoordinatesListing(name, table);
  }
}

off_t FileSize(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

// The same three files' bytes, each replaced as safely as the Save command
// replaces it and no more: one write to a new file beside it, synced, then
// renamed over the name.
void DurableWrites(benchmark::State& state, int width, int height) {
  const std::string name = SaveName(width, height);
  {
    TBitmap bitmap;
    bitmap.SetSize(width, height);
    TCharSizeArr table{};
    PaintCharTable(bitmap, StartFont(), kBackgrounds[0], table, false);
    bitmap.SaveToFile(name);
    WriteCellTableFile(name, table);
    WriteCoordinatesListing(name, table);
  }
  std::vector<std::string> files = {name, name + ".crd", name + ".txt"};
  std::vector<std::vector<unsigned char>> blocks;
  std::size_t bytes = 0;
  for (std::string& file : files) {
    blocks.emplace_back(static_cast<std::size_t>(FileSize(file)), 0x5A);
    bytes += blocks.back().size();
    file += ".floor";
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::string temp;
      const int fd = OpenBeside(files[i], temp);
      const std::size_t size = blocks[i].size();
      if (fd < 0 || !Replace(fd, ::write(fd, blocks[i].data(), size) == static_cast<ssize_t>(size),
                             temp, files[i])) {
        state.SkipWithError("the durable write failed");
        return;
      }
    }
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

struct TSize2 {
  int width, height;
  std::string Text() const { return std::to_string(width) + "x" + std::to_string(height); }
  std::string Pretty() const { return std::to_string(width) + " × " + std::to_string(height); }
};

constexpr TSize2 kSmall{512, 256}, kLarge{4096, 4096};

const bool registered = [] {
  for (const TSize2 size : {kSmall, kLarge}) {
    const std::string s = size.Text();
    RegisterTimed("warm_redraw/" + s, WarmRedraw, size.width, size.height);
    RegisterTimed("fill_composite/" + s, FillAndComposite, size.width, size.height);
    RegisterTimed("save/" + s, Save, size.width, size.height);
    RegisterTimed("durable_writes/" + s, DurableWrites, size.width, size.height);
  }
  RegisterTimed("bare_fill/" + kLarge.Text(), BareFill, kLarge.width, kLarge.height);
  RegisterTimed("resize_redraw/" + kLarge.Text(), ResizeRedraw, kLarge.width, kLarge.height);
  RegisterTimed("cold_redraw/" + kSmall.Text(), ColdRedraw, kSmall.width, kSmall.height);
  RegisterTimed("bare_freetype/" + kSmall.Text(), BareFreeType, kSmall.width, kSmall.height);

  AddComparison(10, "warm redraw " + kSmall.Pretty(), "SIMD fill + composite",
                "warm_redraw/" + kSmall.Text(), "fill_composite/" + kSmall.Text(), 1.2);
  AddComparison(11, "warm redraw " + kLarge.Pretty(), "SIMD fill + composite",
                "warm_redraw/" + kLarge.Text(), "fill_composite/" + kLarge.Text(), 1.2);
  AddComparison(12, "warm redraw " + kLarge.Pretty(), "bare fill (vector stores)",
                "warm_redraw/" + kLarge.Text(), "bare_fill/" + kLarge.Text(), 1.3);
  AddComparison(13, "redraw after a size change (height ±1) " + kLarge.Pretty(), "warm redraw",
                "resize_redraw/" + kLarge.Text(), "warm_redraw/" + kLarge.Text(), 0);
  AddComparison(20, "cold redraw " + kSmall.Pretty(), "bare FreeType loop",
                "cold_redraw/" + kSmall.Text(), "bare_freetype/" + kSmall.Text(), 1.2);
  AddComparison(40, "save " + kSmall.Pretty(), "three synced writes and renames, same bytes",
                "save/" + kSmall.Text(), "durable_writes/" + kSmall.Text(), 0);
  AddComparison(41, "save " + kLarge.Pretty(), "three synced writes and renames, same bytes",
                "save/" + kLarge.Text(), "durable_writes/" + kLarge.Text(), 1.5);
  return true;
}();

}  // namespace
