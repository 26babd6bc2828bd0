// The fastest straightforward program that does the packed mode's work: a
// bare FreeType loop on every processor (a face of its own in each thread)
// renders each character of a range once, the bitmaps go onto shelves of
// grey pages of a fixed side (tallest first, a shelf as high as its first
// glyph), and each page is written as a grey PNG by a thread of its own, the
// last one only as tall as its shelves. No
// character set rules, no tight boxes, no descriptor. What glyphloom-cli
// --pack is measured against.
//
//   glyphloom_bench_minimal_pack FONT-FILE PIXELS FIRST-LAST[,FIRST-LAST...] PAGE-SIDE OUT

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BareGlyphs.h"
#include "export/PngFile.h"
#include "platform/Parallel.h"

namespace {

// A library and its face for one thread.
struct TThreadFace {
  TThreadFace(const std::string& file, int pixels)
      : face(OpenFace(library.Get(), file, 0, pixels)) {}
  ~TThreadFace() { FT_Done_Face(face); }
  TBareLibrary library;
  FT_Face face;
};

struct TBitmapGlyph {
  int width = 0, rows = 0;
  std::vector<std::uint8_t> coverage;
};

std::vector<char32_t> Codes(const std::string& ranges) {
  std::vector<char32_t> codes;
  std::size_t at = 0;
  while (at < ranges.size()) {
    char* end = nullptr;
    const unsigned long first = std::strtoul(ranges.c_str() + at, &end, 0);
    unsigned long last = first;
    if (*end == '-') last = std::strtoul(end + 1, &end, 0);
    for (unsigned long c = first; c <= last; ++c) codes.push_back(static_cast<char32_t>(c));
    at = static_cast<std::size_t>(end - ranges.c_str()) + (*end == ',' ? 1 : 0);
    if (*end != ',') break;
  }
  return codes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: %s FONT-FILE PIXELS FIRST-LAST PAGE-SIDE OUT [THREADS]\n",
                 argv[0]);
    return 2;
  }
  const std::string file = argv[1], out = argv[5];
  const int pixels = std::atoi(argv[2]), side = std::atoi(argv[4]);
  const std::vector<char32_t> codes = Codes(argv[3]);
  const int jobs = argc == 7 ? std::max(1, std::atoi(argv[6])) : Processors();
  try {
    std::vector<TBitmapGlyph> glyphs(codes.size());
    // A thread opens a face of its own, so a small set takes no more threads
    // than it has runs of 256 characters.
    const int drawing =
        static_cast<int>(std::min<std::size_t>(jobs, std::max<std::size_t>(1, codes.size() / 256)));
    InParallel(codes.size(), drawing, [&] {
      return [&, own = std::make_shared<TThreadFace>(file, pixels)](std::size_t i) {
        FT_Face f = own->face;
        if (FT_Load_Char(f, codes[i], FT_LOAD_TARGET_LIGHT) != 0) return;
        if (FT_Render_Glyph(f->glyph, FT_RENDER_MODE_LIGHT) != 0) return;
        const FT_Bitmap& b = f->glyph->bitmap;
        TBitmapGlyph& g = glyphs[i];
        g.width = static_cast<int>(b.width), g.rows = static_cast<int>(b.rows);
        for (int y = 0; y < g.rows; ++y) {
          const unsigned char* row = b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch;
          g.coverage.insert(g.coverage.end(), row, row + g.width);
        }
      };
    });

    // Shelves, tallest glyphs first: a glyph goes right of the last one on
    // the shelf, or onto a new shelf below, or onto a new page.
    std::vector<std::size_t> order(glyphs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return glyphs[a].rows > glyphs[b].rows; });
    std::vector<std::vector<std::uint8_t>> pages;
    int x = side, y = 0, shelf = 0;
    int lastHeight = 0;  // the last page is written only as tall as its shelves
    for (std::size_t i : order) {
      const TBitmapGlyph& g = glyphs[i];
      if (g.width <= 0 || g.rows <= 0) continue;
      if (g.width > side || g.rows > side) return 1;
      if (x + g.width > side) x = 0, y += shelf + 1, shelf = g.rows;
      if (pages.empty() || y + g.rows > side) {
        pages.emplace_back(static_cast<std::size_t>(side) * side);
        x = 0, y = 0, shelf = g.rows, lastHeight = 0;
      }
      std::vector<std::uint8_t>& page = pages.back();
      for (int row = 0; row < g.rows; ++row) {
        std::copy(g.coverage.begin() + static_cast<std::ptrdiff_t>(row) * g.width,
                  g.coverage.begin() + static_cast<std::ptrdiff_t>(row + 1) * g.width,
                  page.begin() + static_cast<std::ptrdiff_t>(y + row) * side + x);
      }
      x += g.width + 1;
      lastHeight = std::max(lastHeight, y + g.rows);
    }
    std::vector<int> failed(pages.size(), 0);
    InParallel(pages.size(), jobs, [&] {
      return [&](std::size_t i) {
        const int height = i + 1 == pages.size() ? lastHeight : side;
        const auto png = EncodePlanePng(pages[i].data(), side, height, 0xFFFFFF, true, 1);
        failed[i] = !WriteBareFile(out + "_" + std::to_string(i) + ".png", png.data(), png.size());
      };
    });
    for (int f : failed) {
      if (f) return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
