// The smallest program that does the command line's work at its defaults:
// open the face, render the 255 glyphs, lay them in rows on a filled bitmap
// and write it as a BMP. What glyphloom-cli is measured against.
//
//   glyphloom_bench_minimal FONT-FILE FACE-INDEX PIXELS WIDTH HEIGHT OUT.bmp

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "BareGlyphs.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s FONT-FILE FACE-INDEX PIXELS WIDTH HEIGHT OUT.bmp\n", argv[0]);
    return 2;
  }
  const int index = std::atoi(argv[2]), pixels = std::atoi(argv[3]);
  const int width = std::atoi(argv[4]), height = std::atoi(argv[5]);
  if (width <= 0 || height <= 0 || pixels <= 0) return 2;
  try {
    TBareLibrary library;
    FT_Face face = OpenFace(library.Get(), argv[1], index, pixels);
    // Bytes as Latin-1: the same amount of work as any single-byte code page.
    std::array<char32_t, 256> characters{};
    for (int code = 0; code < 256; ++code) characters[code] = static_cast<char32_t>(code);
    TBareGlyphs glyphs;
    RenderGlyphs(face, characters, glyphs);
    const int lineHeight =
        static_cast<int>((face->size->metrics.ascender - face->size->metrics.descender + 63) >> 6);
    FT_Done_Face(face);

    std::vector<std::uint32_t> bitmap(static_cast<std::size_t>(width) * height, 0xFF000000u);
    int x = 0, y = 0;
    for (int code = 1; code < 256; ++code) {
      const TBareGlyph& g = glyphs.glyphs[code];
      if (x + g.advance > width) {
        x = 0;
        y += lineHeight + 3;
      }
      BlendCoverage(bitmap.data(), width, height, x + g.left, y + g.top,
                    glyphs.coverage.data() + g.offset, g.width, g.rows, g.width, 0xFFFFFFFFu);
      x += g.advance + 2;
    }
    return WriteBareBmp(argv[6], bitmap.data(), width, height) ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
