// The smallest program that does the packed mode's work: a bare FreeType loop
// on every processor (a face of its own in each thread) renders each
// character of a range once, the same packer places the bitmaps on pages of
// a fixed size, and the same PNG encoder writes the pages, a thread a page
// sharing the threads left over. No
// character set rules, no tight boxes, no descriptor. What
// glyphloom-cli --pack is measured against.
//
//   glyphloom_bench_minimal_pack FONT-FILE PIXELS FIRST-LAST[,FIRST-LAST...] PAGE-SIDE OUT

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BareGlyphs.h"
#include "export/PngFile.h"
#include "pack/Packer.h"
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
    InParallel(codes.size(), jobs, [&] {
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

    // Pages of one size, each taking what the ones before left.
    std::vector<std::vector<std::uint8_t>> pages;
    std::vector<std::size_t> left(glyphs.size());
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = i;
    while (!left.empty()) {
      std::vector<TBoxSize> boxes;
      for (std::size_t i : left) boxes.push_back({glyphs[i].width, glyphs[i].rows});
      const auto places = PackPage(side, side, boxes, TSpacing{1, 1});
      std::vector<std::uint8_t>& page = pages.emplace_back(static_cast<std::size_t>(side) * side);
      std::vector<std::size_t> next;
      for (std::size_t k = 0; k < left.size(); ++k) {
        const TBitmapGlyph& g = glyphs[left[k]];
        if (!places[k]) {
          next.push_back(left[k]);
          continue;
        }
        for (int y = 0; y < g.rows; ++y) {
          std::copy(
              g.coverage.begin() + static_cast<std::ptrdiff_t>(y) * g.width,
              g.coverage.begin() + static_cast<std::ptrdiff_t>(y + 1) * g.width,
              page.begin() + static_cast<std::ptrdiff_t>(places[k]->Y + y) * side + places[k]->X);
        }
      }
      if (next.size() == left.size()) return 1;
      left = std::move(next);
    }
    std::vector<int> failed(pages.size(), 0);
    const int pageJobs = ThreadsEach(jobs, pages.size());
    InParallel(pages.size(), jobs, [&] {
      return [&](std::size_t i) {
        const auto png = EncodePlanePng(pages[i].data(), side, side, 0xFFFFFF, false, pageJobs);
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
