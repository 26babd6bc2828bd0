/*
 * Renders a font's glyphs into one shared coverage buffer, blends that coverage onto 32-bit
 * pixels, and saves files by replacing them whole. OpenFace needs a live library and its face
 * feeds RenderGlyphs, whose offsets, widths and tops tell a caller which slice to hand to
 * BlendCoverage and where. Both file writers take the same path: OpenBeside makes the temporary
 * file, the writer fills it, and Replace closes the descriptor and either renames the file or
 * removes it.
 */
#include "BareGlyphs.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

TBareLibrary::TBareLibrary() {
  if (FT_Init_FreeType(&library_) != 0) throw std::runtime_error("FT_Init_FreeType failed");
}

TBareLibrary::~TBareLibrary() {
  FT_Done_FreeType(library_);
}

FT_Face OpenFace(FT_Library library, const std::string& file, int index, int pixels) {
  FT_Face face = nullptr;
  if (FT_New_Face(library, file.c_str(), index, &face) != 0) {
    throw std::runtime_error("cannot open " + file);
  }
  // A width of 0 tells FreeType to use the height for both directions.
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
  if (FT_IS_SFNT(face)) FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  return face;
}

void RenderGlyphs(FT_Face face, const std::array<char32_t, 256>& characters, TBareGlyphs& out) {
  out.coverage.clear();
  // FreeType metrics count 64ths of a pixel, so this rounds up: 1153 gives (1153 + 63) >> 6 = 19.
  out.ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  for (int code = 1; code < 256; ++code) {
    TBareGlyph& g = out.glyphs[code];
    // Clearing first means a glyph that fails to load or render keeps zero width and rows, not
    // values from an earlier call.
    g = TBareGlyph{};
    const FT_UInt index = FT_Get_Char_Index(face, characters[code]);
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT) != 0) continue;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_LIGHT) != 0) continue;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    g.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    g.left = face->glyph->bitmap_left;
    g.top = out.ascent - face->glyph->bitmap_top;
    g.width = static_cast<int>(bitmap.width);
    g.rows = static_cast<int>(bitmap.rows);
    g.offset = out.coverage.size();
    for (int y = 0; y < g.rows; ++y) {
      // Rows in the source lie `pitch` bytes apart, which can exceed the width; the copy is
      // packed, so its pitch is the glyph's width.
      const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
      out.coverage.insert(out.coverage.end(), row, row + g.width);
    }
  }
}

void BlendCoverage(std::uint32_t* pixels, int width, int height, int x0, int y0,
                   const std::uint8_t* coverage, int coverageWidth, int coverageRows,
                   int coveragePitch, std::uint32_t ink) {
  // Clips to the buffer: with x0 = -3, a coverage width of 10 and a wide buffer, left is 0, right
  // is 7, and each source row starts at column 3.
  const int left = std::max(x0, 0), top = std::max(y0, 0);
  const int right = std::min(x0 + coverageWidth, width);
  const int bottom = std::min(y0 + coverageRows, height);
  const std::uint32_t ir = (ink >> 16) & 0xFF, ig = (ink >> 8) & 0xFF, ib = ink & 0xFF;
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* src =
        coverage + static_cast<std::ptrdiff_t>(y - y0) * coveragePitch + (left - x0);
    std::uint32_t* dst = pixels + static_cast<std::size_t>(y) * width + left;
    for (int i = 0, n = right - left; i < n; ++i) {
      const std::uint32_t a = src[i];
      if (a == 0) continue;
      const std::uint32_t d = dst[i], na = 255 - a;
      const std::uint32_t r = (ir * a + ((d >> 16) & 0xFF) * na) / 255;
      const std::uint32_t g = (ig * a + ((d >> 8) & 0xFF) * na) / 255;
      const std::uint32_t b = (ib * a + (d & 0xFF) * na) / 255;
      dst[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
}

namespace {

void Put32(unsigned char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

int OpenBeside(const std::string& path, std::string& temp) {
  temp = path + ".XXXXXX";
  return ::mkostemp(temp.data(), O_CLOEXEC);
}

bool Replace(int fd, bool written, const std::string& temp, const std::string& path) {
  // Syncing comes before the rename, so `path` never names data still unwritten; after a failed
  // write the sync is skipped, but the descriptor is closed regardless.
  const bool synced = written && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (synced && closed && ::rename(temp.c_str(), path.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

bool WriteBareFile(const std::string& path, const void* bytes, std::size_t size) {
  std::string temp;
  const int fd = OpenBeside(path, temp);
  if (fd < 0) return false;
  // A short write counts as failure, so Replace unlinks the temporary file and `path` keeps its
  // old contents.
  return Replace(fd, ::write(fd, bytes, size) == static_cast<ssize_t>(size), temp, path);
}

bool WriteBareBmp(const std::string& path, const std::uint32_t* pixels, int width, int height) {
  std::string temp;
  const int fd = OpenBeside(path, temp);
  if (fd < 0) return false;
  const std::uint32_t rowBytes = static_cast<std::uint32_t>(width) * 4;
  const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(height);
  unsigned char header[54] = {'B', 'M'};
  // The pixels start at byte 54, after a 14-byte file header and a 40-byte info header.
  Put32(header + 2, 54 + imageBytes);
  Put32(header + 10, 54);
  Put32(header + 14, 40);
  Put32(header + 18, static_cast<std::uint32_t>(width));
  Put32(header + 22, static_cast<std::uint32_t>(height));
  header[26] = 1;
  header[28] = 32;
  Put32(header + 34, imageBytes);
  bool ok = ::write(fd, header, sizeof header) == static_cast<ssize_t>(sizeof header);
  // The pixels are already blue, green, red, pad in memory: only the row
  // order differs, so the rows go out through the vector form of write.
  std::vector<iovec> rows;
  for (int y = height; ok && y-- > 0;) {
    rows.push_back(
        {const_cast<std::uint32_t*>(pixels) + static_cast<std::size_t>(y) * width, rowBytes});
    // One writev takes at most IOV_MAX pieces, so full batches go out early and row 0 flushes the
    // remainder.
    if (rows.size() == IOV_MAX || y == 0) {
      const ssize_t want = static_cast<ssize_t>(rows.size() * rowBytes);
      ok = ::writev(fd, rows.data(), static_cast<int>(rows.size())) == want;
      rows.clear();
    }
  }
  return Replace(fd, ok, temp, path);
}
