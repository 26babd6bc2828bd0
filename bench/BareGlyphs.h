#pragma once
// The benchmark's own minimal glyph path, written straight against FreeType:
// the floors the real redraw is compared with. No caching, no layout rules,
// no fontconfig; just what the hardware has to do to put 255 glyphs on a
// bitmap.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One glyph's 8-bit coverage, positioned relative to its text cell's top-left
// corner.
struct TBareGlyph {
  int left = 0, top = 0, width = 0, rows = 0;
  int advance = 0;
  std::size_t offset = 0;  // into TBareGlyphs::coverage
};

struct TBareGlyphs {
  std::array<TBareGlyph, 256> glyphs{};
  std::vector<std::uint8_t> coverage;
  int ascent = 0;
};

// Owns one FreeType library for the benchmark's lifetime.
class TBareLibrary {
 public:
  TBareLibrary();
  ~TBareLibrary();
  TBareLibrary(const TBareLibrary&) = delete;
  TBareLibrary& operator=(const TBareLibrary&) = delete;
  FT_Library Get() const { return library_; }

 private:
  FT_Library library_ = nullptr;
};

// Opens face `index` of `file` at `pixels` per em with its Unicode map;
// std::runtime_error when it cannot be opened. The caller FT_Done_Face()s it.
FT_Face OpenFace(FT_Library library, const std::string& file, int index, int pixels);

// Loads and renders codes 1..255 (`characters`: byte code -> Unicode) once
// each with light hinting, grey-scale, copying the coverage into `out`.
void RenderGlyphs(FT_Face face, const std::array<char32_t, 256>& characters, TBareGlyphs& out);

// Blends `ink` (0xFFRRGGBB) through an 8-bit coverage image onto a
// width x height pixel buffer; clipped.
void BlendCoverage(std::uint32_t* pixels, int width, int height, int x0, int y0,
                   const std::uint8_t* coverage, int coverageWidth, int coverageRows,
                   int coveragePitch, std::uint32_t ink);

// A file replaced the way the program replaces its outputs, in the plainest
// code: a new file beside `path` (its name in `temp`), and once written,
// synced and renamed over `path`. OpenBeside gives -1 on failure; Replace
// takes the descriptor and whether the writes went well, and says whether
// all did.
int OpenBeside(const std::string& path, std::string& temp);
bool Replace(int fd, bool written, const std::string& temp, const std::string& path);
// `size` bytes as the whole of `path`, in one write, replaced as above.
bool WriteBareFile(const std::string& path, const void* bytes, std::size_t size);

// Writes a 32-bit BMP of the buffer in the most direct way: headers, then the
// rows bottom-up straight from memory, replacing the file as above. Returns
// false on any failure.
bool WriteBareBmp(const std::string& path, const std::uint32_t* pixels, int width, int height);
