// The smallest program that does the command line's work at its defaults:
// find the face (by name through fontconfig, or given as a file), open it,
// render the 255 glyphs, lay them in rows on a filled bitmap and save what
// the command line saves: the BMP, the cell table and the coordinates
// listing, each written to a new file in the same folder, synced to the
// device and renamed over the name. What glyphloom-cli is measured against.
//
//   glyphloom_bench_minimal --name FACE PIXELS WIDTH HEIGHT OUT.bmp
//   glyphloom_bench_minimal --file FONT-FILE PIXELS WIDTH HEIGHT OUT.bmp

#include <fontconfig/fontconfig.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "BareGlyphs.h"

namespace {

// The file fontconfig gives for a face name at a pixel size.
bool FindFace(const char* name, int pixels, std::string& file, int& index) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixels);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  FcChar8* path = nullptr;
  const bool found =
      match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
  if (found) {
    file = reinterpret_cast<const char*>(path);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
  }
  if (match != nullptr) FcPatternDestroy(match);
  return found;
}

struct TCell {
  std::uint32_t x, y, w, h;
  float tx1, ty1, tx2, ty2;
};
static_assert(sizeof(TCell) == 32);

}  // namespace

int main(int argc, char** argv) {
  const bool byName = argc == 7 && std::string(argv[1]) == "--name";
  if (argc != 7 || (!byName && std::string(argv[1]) != "--file")) {
    std::fprintf(stderr, "usage: %s --name FACE | --file FONT-FILE  PIXELS WIDTH HEIGHT OUT.bmp\n",
                 argv[0]);
    return 2;
  }
  const int pixels = std::atoi(argv[3]);
  const int width = std::atoi(argv[4]), height = std::atoi(argv[5]);
  if (width <= 0 || height <= 0 || pixels <= 0) return 2;
  std::string file = argv[2];
  int index = 0;
  if (byName && !FindFace(argv[2], pixels, file, index)) return 1;
  try {
    TBareLibrary library;
    FT_Face face = OpenFace(library.Get(), file, index, pixels);
    // Bytes as Latin-1: the same amount of work as any single-byte code page.
    std::array<char32_t, 256> characters{};
    for (int code = 0; code < 256; ++code) characters[code] = static_cast<char32_t>(code);
    TBareGlyphs glyphs;
    RenderGlyphs(face, characters, glyphs);
    const int lineHeight =
        static_cast<int>((face->size->metrics.ascender - face->size->metrics.descender + 63) >> 6);
    FT_Done_Face(face);

    std::vector<std::uint32_t> bitmap(static_cast<std::size_t>(width) * height, 0xFF000000u);
    TCell cells[256] = {};
    int x = 0, y = 0;
    for (int code = 1; code < 256; ++code) {
      const TBareGlyph& g = glyphs.glyphs[code];
      if (x + g.advance > width) {
        x = 0;
        y += lineHeight + 3;
      }
      BlendCoverage(bitmap.data(), width, height, x + g.left, y + g.top,
                    glyphs.coverage.data() + g.offset, g.width, g.rows, g.width, 0xFFFFFFFFu);
      const auto right = static_cast<std::uint32_t>(x + g.advance);
      const auto bottom = static_cast<std::uint32_t>(y + lineHeight + 1);
      cells[code] = {static_cast<std::uint32_t>(x),
                     static_cast<std::uint32_t>(y),
                     static_cast<std::uint32_t>(g.advance),
                     static_cast<std::uint32_t>(lineHeight + 1),
                     static_cast<float>(x) / static_cast<float>(width),
                     static_cast<float>(y) / static_cast<float>(height),
                     static_cast<float>(right) / static_cast<float>(width),
                     static_cast<float>(bottom) / static_cast<float>(height)};
      x += g.advance + 2;
    }

    const std::string out = argv[6];
    if (!WriteBareBmp(out, bitmap.data(), width, height)) return 1;
    if (!WriteBareFile(out + ".crd", cells, sizeof cells)) return 1;

    // The listing: a line a cell, floats in their shortest form.
    std::string listing = "Font coordinates:\r\n";
    char number[32];
    auto put = [&](const char* label, auto value) {
      listing += label;
      listing.append(number, std::to_chars(number, number + sizeof number, value).ptr);
    };
    for (int code = 0; code < 256; ++code) {
      const TCell& cell = cells[code];
      put("char(", code);
      put(") X=", cell.x);
      put(" Y=", cell.y);
      put(" W=", cell.w);
      put(" H=", cell.h);
      put(" TX1=", cell.tx1);
      put(" TY1=", cell.ty1);
      put(" TX2=", cell.tx2);
      put(" TY2=", cell.ty2);
      listing += "\r\n";
    }
    return WriteBareFile(out + ".txt", listing.data(), listing.size()) ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
