/*
 * Turns logical fonts into 8-bit glyph coverage with FreeType and draws the result into bitmaps
 * and coverage planes. Realize and RealizeFile look in a cache of finished fonts first; on a miss
 * Rasterise sizes the shared face, renders the byte codes through RenderGlyphImage and
 * AppendCoverage, and packs the images into one font object. OpenFace bypasses that cache and
 * hands the caller a face of its own, whose glyphs are rendered one at a time by index, in
 * coverage or in colour. A shared face is resized for each font made from it, so sizing, map
 * selection and rendering on it must stay one uninterrupted step. An owned face uses the engine's
 * lock and library, so the engine must outlive it.
 */
#include "platform/TextEngine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_GLYPH_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Blend.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/RunTime.h"

namespace {

struct FtLibraryDeleter {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FtFaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FtLibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, FtLibraryDeleter>;
using FtFacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FtFaceDeleter>;

// 26.6 fixed point to whole pixels, rounded up / to nearest.
int CeilPixels(FT_Pos v) {
  // One pixel is 64 units, so adding 63 carries a started pixel to the next whole one: 64 gives
  // 127 >> 6 = 1, and 65 gives 128 >> 6 = 2.
  return static_cast<int>((v + 63) >> 6);
}
int RoundPixels(FT_Pos v) {
  // Halves go up, for negative values too: 32 gives 1, -32 gives 0 and -33 gives -1.
  return static_cast<int>((v + 32) >> 6);
}

void FillSolid(TBitmap& bitmap, int x0, int y0, int width, int rows, std::uint32_t ink) {
  const int left = std::max(x0, 0), top = std::max(y0, 0);
  const int right = std::min(x0 + width, bitmap.Width());
  const int bottom = std::min(y0 + rows, bitmap.Height());
  for (int y = top; y < bottom; ++y)
    std::fill(bitmap.ScanLine(y) + left, bitmap.ScanLine(y) + right, ink);
}

// The part of the box at (x0, y0), width x rows, inside a width x height
// surface: left, top, right, bottom; empty when left >= right or top >= bottom.
TRect ClipBox(int x0, int y0, int width, int rows, int surfaceWidth, int surfaceHeight) {
  return TRect{std::max(x0, 0), std::max(y0, 0), std::min(x0 + width, surfaceWidth),
               std::min(y0 + rows, surfaceHeight)};
}

void FillPlane(std::uint8_t* plane, int width, int height, int x0, int y0, int boxWidth, int rows) {
  const TRect r = ClipBox(x0, y0, boxWidth, rows, width, height);
  // std::fill needs a range whose start does not lie after its end, and a box beside the plane
  // would give it a reversed one. A box above or below needs no test, as the loop then runs zero
  // times.
  if (r.Left >= r.Right) return;
  for (int y = r.Top; y < r.Bottom; ++y) {
    std::uint8_t* row = plane + static_cast<std::size_t>(y) * width;
    std::fill(row + r.Left, row + r.Right, std::uint8_t{255});
  }
}

// A finished font: 256 glyph records that point into one shared block of coverage, plus the rows
// of its underline and strike-out. Rasterise fills the fields, after which the font is handed out
// as const, so drawing reads it without changing it. Code 0 is not rendered and keeps its default
// record: no advance, no image, not present.
class TFreeTypeFont final : public TRealizedFont {
 public:
  struct TGlyphImage {
    int advance = 0;
    int left = 0, top = 0, width = 0, rows = 0;  // coverage box, relative to the cell
    // A position rather than a pointer, because the coverage vector can move its storage while
    // later glyphs are appended. Codes that share a glyph hold the same offset.
    std::size_t offset = 0;                      // into coverage
    bool present = false;
    bool shape = false;  // see TGlyphGeometry::Shape
  };

  int LineHeight() const override { return lineHeight; }
  int Ascent() const override { return ascent; }
  TStrike Strike() const override { return strike; }
  int Advance(std::uint8_t code) const override { return glyphs[code].advance; }
  bool HasGlyph(std::uint8_t code) const override { return glyphs[code].present; }
  bool HasInk(std::uint8_t code) const override { return glyphs[code].shape; }

  // (x, y) is the top left of the text cell, not a point on the baseline, since the glyph boxes
  // are stored relative to the cell. The lines span the advance rather than the ink, so a space is
  // underlined too and neighbouring cells join up.
  void DrawGlyph(TBitmap& target, int x, int y, std::uint8_t code,
                 std::uint32_t pixel) const override {
    const TGlyphImage& g = glyphs[code];
    if (g.width > 0 && g.rows > 0) {
      CompositeCoverage(target, x + g.left, y + g.top, g.width, g.rows, coverage.data() + g.offset,
                        g.width, pixel);
    }
    if (underlineRows > 0) FillSolid(target, x, y + underlineTop, g.advance, underlineRows, pixel);
    if (strikeRows > 0) FillSolid(target, x, y + strikeTop, g.advance, strikeRows, pixel);
  }

  // Blends straight into the plane, without the detour through a bitmap that the base class
  // version takes. `width` is also the plane's row stride.
  void DrawCoverage(std::uint8_t* plane, int width, int height, int x, int y,
                    std::uint8_t code) const override {
    const TGlyphImage& g = glyphs[code];
    const int x0 = x + g.left, y0 = y + g.top;
    const TRect r = ClipBox(x0, y0, g.width, g.rows, width, height);
    if (r.Left < r.Right && r.Top < r.Bottom) {
      // The source pointer skips what clipping cut off. With y0 = -3 and r.Top = 0, reading starts
      // 3 rows of g.width into the image; a box that starts 2 pixels left of the plane skips 2
      // more bytes. Leaving the skip out would shift the glyph instead of cropping it.
      BlendPlaneBox(plane + static_cast<std::size_t>(r.Top) * width + r.Left, width,
                    coverage.data() + g.offset + static_cast<std::size_t>(r.Top - y0) * g.width +
                        (r.Left - x0),
                    g.width, r.Right - r.Left, r.Bottom - r.Top);
    }
    if (underlineRows > 0)
      FillPlane(plane, width, height, x, y + underlineTop, g.advance, underlineRows);
    if (strikeRows > 0) FillPlane(plane, width, height, x, y + strikeTop, g.advance, strikeRows);
  }

  // The union of the glyph's box and the line boxes, relative to the cell. The base class
  // DrawCoverage copies just this area, so it has to cover whatever DrawGlyph paints.
  TRect InkBounds(std::uint8_t code) const override {
    const TGlyphImage& g = glyphs[code];
    TRect r{g.left, g.top, g.left + g.width, g.top + g.rows};
    // An image with no pixels can still carry a left and top; they are dropped so that they do not
    // stretch the union.
    if (g.width == 0 || g.rows == 0) r = TRect{};
    auto add = [&](int top, int rows) {
      if (rows <= 0 || g.advance <= 0) return;
      // The first line replaces an empty box instead of being joined to it. For a space with
      // advance 8 and an underline at row 14, the result is 0, 14, 8, 15; joining it to the empty
      // box at the origin would have pulled the top up to 0.
      if (r.Left == r.Right) r = TRect{0, top, g.advance, top + rows};
      r = TRect{std::min(r.Left, 0), std::min(r.Top, top), std::max(r.Right, g.advance),
                std::max(r.Bottom, top + rows)};
    };
    add(underlineTop, underlineRows);
    add(strikeTop, strikeRows);
    return r;
  }

  int lineHeight = 0;
  int ascent = 0;
  TStrike strike;
  std::array<TGlyphImage, 256> glyphs{};
  std::vector<std::uint8_t> coverage;
  int underlineTop = 0, underlineRows = 0;  // rows relative to the cell top; 0 rows: none
  int strikeTop = 0, strikeRows = 0;
};

// Appends the slot's bitmap to `out` as 8-bit coverage, one byte a pixel,
// rows top-down whatever the sign of the source pitch.
void AppendCoverage(FT_Library library, const FT_Bitmap& source, std::vector<std::uint8_t>& out) {
  // Whatever happens below, `out` grows by exactly width * rows bytes, because callers take the
  // image's size from the same source bitmap and find it by its offset. Failures append zeros for
  // that reason.
  const int width = static_cast<int>(source.width), rows = static_cast<int>(source.rows);
  const FT_Bitmap* bitmap = &source;
  FT_Bitmap converted;
  // Initialised even when no conversion follows, so that each way out can call FT_Bitmap_Done on
  // it.
  FT_Bitmap_Init(&converted);
  const bool direct = source.pixel_mode == FT_PIXEL_MODE_GRAY ||
                      source.pixel_mode == FT_PIXEL_MODE_MONO ||
                      source.pixel_mode == FT_PIXEL_MODE_BGRA;
  // Gray, mono and BGRA are read directly by the loop below; other pixel modes are first converted
  // by FreeType to one byte a pixel, with rows aligned to 1 byte.
  if (!direct) {
    if (FT_Bitmap_Convert(library, &source, &converted, 1) != 0) {
      out.resize(out.size() + static_cast<std::size_t>(width) * rows, 0);
      FT_Bitmap_Done(library, &converted);
      return;
    }
    bitmap = &converted;
  }
  // A damaged font can give a bitmap with no pixels behind its size, or rows
  // shorter than its width: it is drawn as empty rather than read past.
  const std::size_t rowBytes = bitmap->pixel_mode == FT_PIXEL_MODE_MONO ? (width + 7u) / 8u
                               : bitmap->pixel_mode == FT_PIXEL_MODE_BGRA
                                   ? static_cast<std::size_t>(width) * 4
                                   : static_cast<std::size_t>(width);
  // The pitch's sign tells the row order, so its magnitude is what gets compared with the bytes a
  // row needs.
  const std::size_t pitchBytes = static_cast<std::size_t>(
      bitmap->pitch < 0 ? -static_cast<long>(bitmap->pitch) : static_cast<long>(bitmap->pitch));
  if (width > 0 && rows > 0 && (bitmap->buffer == nullptr || pitchBytes < rowBytes)) {
    out.resize(out.size() + static_cast<std::size_t>(width) * rows, 0);
    FT_Bitmap_Done(library, &converted);
    return;
  }
  // The highest gray level, which maps to full coverage. A count of 0 or 1 falls back to 255,
  // which also keeps the division below from dividing by zero. With num_grays = 4 the top level is
  // 3, and a pixel of 2 becomes 2 * 255 / 3 = 170.
  const int grays = bitmap->pixel_mode == FT_PIXEL_MODE_GRAY && bitmap->num_grays > 1
                        ? bitmap->num_grays - 1
                        : 255;
  const int pitch = bitmap->pitch;
  for (int y = 0; y < rows; ++y) {
    // A negative pitch means that the bottom row comes first in memory. With 10 rows and a pitch
    // of -4, the top row (y = 0) starts at byte 9 * 4 = 36.
    const unsigned char* row =
        pitch >= 0 ? bitmap->buffer + static_cast<std::ptrdiff_t>(y) * pitch
                   : bitmap->buffer + static_cast<std::ptrdiff_t>(rows - 1 - y) * -pitch;
    if (bitmap->pixel_mode == FT_PIXEL_MODE_GRAY && grays == 255) {
      out.insert(out.end(), row, row + width);  // the usual case: the bytes as they are
      continue;
    }
    for (int x = 0; x < width; ++x) {
      int value;
      switch (bitmap->pixel_mode) {
        case FT_PIXEL_MODE_MONO:
          // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 with the mask
          // 0x80 >> 2 = 0x20.
          value = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
          break;
        case FT_PIXEL_MODE_BGRA:
          // The fourth byte is alpha; as coverage a colour glyph keeps its silhouette and loses
          // its colours.
          value = row[x * 4 + 3];
          break;
        default:
          // A pixel above the declared number of grays would pass 255 and wrap in the byte cast,
          // so it is capped.
          value = grays == 255 ? row[x] : std::min(255, row[x] * 255 / grays);
          break;
      }
      out.push_back(static_cast<std::uint8_t>(value));
    }
  }
  FT_Bitmap_Done(library, &converted);
}

// The face's OS/2 table, or null when its ascent and descent cannot be used. FreeType marks a
// missing table with version 0xFFFF. The zero sum is refused here because callers divide by it.
const TT_OS2* WindowsMetrics(FT_Face face) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 == nullptr || os2->version == 0xFFFF || os2->usWinAscent + os2->usWinDescent == 0) {
    return nullptr;
  }
  return os2;
}

// Sets the face's size for a logical height: negative the em height, positive
// the cell height, 0 a default of 16 pixels. Fixed-size fonts take their
// nearest strike, which is returned with the size asked; a scalable face
// returns nothing.
TStrike SetFaceSize(FT_Face face, int height) {
  // A scalable face that refuses the size goes on to the fixed strikes, if it has some; the
  // exception is left for a face that neither way can size.
  if (FT_IS_SCALABLE(face)) {
    double ppem = 16;
    if (height < 0) {
      ppem = -static_cast<double>(height);
    } else if (height > 0) {
      const TT_OS2* os2 = WindowsMetrics(face);
      const double cell = os2 ? os2->usWinAscent + os2->usWinDescent
                              : static_cast<double>(face->ascender - face->descender);
      // Scales the em so that the cell comes out at the height asked. With 2000 units per em and a
      // cell of 2400 units, a height of 24 gives 24 * 2000 / 2400 = 20 pixels per em.
      ppem = cell > 0 ? height * face->units_per_EM / cell : height;
    }
    // The size is in 1/64 points, and at 72 dpi a point is a pixel, so 16 pixels are passed as
    // 1024. Sizes below one pixel are raised to one.
    const auto size = static_cast<FT_F26Dot6>(std::lround(std::max(ppem, 1.0) * 64));
    if (FT_Set_Char_Size(face, 0, size, 72, 72) == 0) return {};
  }
  if (face->num_fixed_sizes > 0) {
    const int wanted = height == 0 ? 16 : std::abs(height);
    int best = 0;
    long bestDistance = -1, bestHave = 0;
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
      const FT_Bitmap_Size& s = face->available_sizes[i];
      // Like is compared with like: a cell height with the strike's height, an em height with its
      // pixels per em.
      const long have = height > 0 ? s.height : RoundPixels(s.y_ppem);
      const long distance = std::labs(have - wanted);
      // The strict comparison keeps the earlier strike on a tie: asked for 14, a font that lists
      // 12 and then 16 gives 12. The negative start value lets the first strike in.
      if (bestDistance < 0 || distance < bestDistance) {
        best = i;
        bestDistance = distance;
        bestHave = have;
      }
    }
    if (FT_Select_Size(face, best) == 0) return {wanted, static_cast<int>(bestHave)};
  }
  throw EFontError(std::string("Cannot size the font ") +
                   (face->family_name ? face->family_name : ""));
}

// Sizes the face for a logical height and measures its line.
TLineMetrics SizeFace(FT_Face face, int height) {
  // The metrics are read after SetFaceSize because they belong to the size just selected. Later
  // rendering uses that size too, so Rasterise calls this before it loads a glyph.
  TLineMetrics line;
  line.Strike = SetFaceSize(face, height);
  const FT_Size_Metrics& metrics = face->size->metrics;
  const TT_OS2* os2 = FT_IS_SCALABLE(face) ? WindowsMetrics(face) : nullptr;
  int descent;
  if (os2 != nullptr && height > 0) {
    // A positive height is the cell height itself; the ascent takes its share.
    line.Ascent = static_cast<int>(std::lround(static_cast<double>(height) * os2->usWinAscent /
                                               (os2->usWinAscent + os2->usWinDescent)));
    // The remainder rather than a rounding of its own, so that both parts add up to the height.
    // With equal shares of 15, the ascent rounds 7.5 to 8 and the descent is 7; rounding both
    // would give a line of 16.
    descent = height - line.Ascent;
  } else if (os2 != nullptr) {
    // FT_MulFix turns font units into 26.6 pixels at the current size. Both parts are rounded up,
    // so the cell is not smaller than the scaled metrics.
    line.Ascent = CeilPixels(FT_MulFix(os2->usWinAscent, metrics.y_scale));
    descent = CeilPixels(FT_MulFix(os2->usWinDescent, metrics.y_scale));
  } else {
    line.Ascent = CeilPixels(metrics.ascender);
    // FreeType counts the descender as negative below the baseline, hence the sign.
    descent = CeilPixels(-metrics.descender);
  }
  line.LineHeight = std::max(0, line.Ascent + descent);
  line.Em = std::max(1, RoundPixels(metrics.y_ppem << 6));
  return line;
}

// The shift of a strike's row that lies `above` rows over the baseline (0:
// the row on it) when the strike is slanted: one pixel every two and a half
// rows, rows below the baseline moving left.
int ItalicShift(int above) {
  const int twice = above * 2;
  // Division by 5 that rounds down on both sides of zero, where plain integer division would round
  // negative values towards it. Row 5 gives 10 / 5 = 2, row 2 gives 4 / 5 = 0, and row -1 gives
  // -((2 + 4) / 5) = -1.
  return twice >= 0 ? twice / 5 : -((-twice + 4) / 5);
}

// Slants a strike's glyph image, the last one in `coverage` from `start`, by
// moving each row sideways; the image widens by the slant, the advance stays.
void ShearRows(TGlyphGeometry& geometry, std::vector<std::uint8_t>& coverage, std::size_t start) {
  if (geometry.Width <= 0 || geometry.Rows <= 0) return;
  // The bottom row has the smallest shift and the top row the largest. With Top = 8 and Rows = 10
  // they lie at -2 and 7, which shift by -1 and 2, so the image becomes 3 pixels wider.
  const int lowest = ItalicShift(geometry.Top - geometry.Rows);
  const int highest = ItalicShift(geometry.Top - 1);
  const int width = geometry.Width + highest - lowest;
  std::vector<std::uint8_t> slanted(static_cast<std::size_t>(width) * geometry.Rows, 0);
  for (int y = 0; y < geometry.Rows; ++y) {
    // Measured from the lowest shift, so it runs from 0 to highest - lowest and each copied row
    // stays inside its widened one.
    const int shift = ItalicShift(geometry.Top - 1 - y) - lowest;
    std::copy_n(coverage.begin() + start + static_cast<std::size_t>(y) * geometry.Width,
                geometry.Width, slanted.begin() + static_cast<std::size_t>(y) * width + shift);
  }
  // Cutting back to `start` discards the upright image. This works because the image is the last
  // in the vector; anything stored after it would be lost.
  coverage.resize(start);
  coverage.insert(coverage.end(), slanted.begin(), slanted.end());
  // Undoes the offset taken out of the row shifts, so that the row on the baseline keeps its
  // horizontal place.
  geometry.Left += lowest;
  geometry.Width = width;
}

// Loads a glyph, synthesises the styles the face lacks and renders it, as
// every glyph of the engine is drawn.
bool RenderGlyphImage(FT_Library library, FT_Face face, FT_UInt index,
                      const TGlyphRendering& rendering, TGlyphGeometry& geometry,
                      std::vector<std::uint8_t>& coverage, FT_Glyph* outlineCopy = nullptr) {
  // False means that the glyph could not be loaded; `coverage` is then as it was, and the caller
  // may try another glyph at the same offset. True with an empty box means that it loaded but did
  // not render: the advance and Shape still count.
  geometry = TGlyphGeometry{};
  const FT_Error loaded = FT_Load_Glyph(face, index, rendering.LoadFlags());
  if (loaded == FT_Err_Out_Of_Memory) throw std::bad_alloc();
  if (loaded != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  // Noted now, because rendering turns an outline slot into a bitmap one and the two could no
  // longer be told apart.
  const bool strike = slot->format == FT_GLYPH_FORMAT_BITMAP;
  if (rendering.SyntheticItalic && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_GlyphSlot_Oblique(slot);
  }
  // Comes before the advance is read, since emboldening can widen the advance as well.
  if (rendering.SyntheticBold) FT_GlyphSlot_Embolden(slot);
  geometry.Advance = std::max(0, RoundPixels(slot->advance.x));
  const bool outline = slot->format == FT_GLYPH_FORMAT_OUTLINE;
  geometry.Shape = outline && slot->outline.n_points > 0;
  if (outline) {
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    // The size is estimated and refused before FreeType is asked to allocate the image. The 2
    // extra pixels allow for partly covered ones at both edges: 130 units give 130 / 64 + 2 = 4.
    const long long width = (box.xMax - box.xMin) / 64 + 2, rows = (box.yMax - box.yMin) / 64 + 2;
    if (width * rows > kMaxGlyphPixels) {
      throw EOutOfResources("glyph " + IntToStr(index) + " is " + IntToStr(width) + " x " +
                            IntToStr(rows) + " pixels, beyond the " +
                            GroupedDigits(kMaxGlyphPixels) +
                            " pixels one glyph may have; give a smaller size or another font");
    }
  }
  // The copy has to be taken before rendering replaces the outline in the slot. It belongs to the
  // caller, who releases it with FT_Done_Glyph. A failed copy gives null without failing the
  // glyph; for a glyph that is no outline, the caller's pointer is left untouched.
  if (outlineCopy != nullptr && outline && FT_Get_Glyph(slot, outlineCopy) != 0) {
    *outlineCopy = nullptr;
  }
  if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
    const FT_Error rendered =
        FT_Render_Glyph(slot, static_cast<FT_Render_Mode>(rendering.RenderMode()));
    if (rendered == FT_Err_Out_Of_Memory) throw std::bad_alloc();
    if (rendered != 0) return true;
  }
  geometry.Left = slot->bitmap_left;
  geometry.Top = slot->bitmap_top;
  geometry.Width = static_cast<int>(slot->bitmap.width);
  geometry.Rows = static_cast<int>(slot->bitmap.rows);
  const std::size_t start = coverage.size();
  AppendCoverage(library, slot->bitmap, coverage);
  // A bitmap has no points to count, so it has a shape when some pixel is covered. The outline's
  // answer from above stands even if a tiny outline leaves no visible pixel.
  if (!outline) {
    geometry.Shape = std::any_of(coverage.begin() + static_cast<std::ptrdiff_t>(start),
                                 coverage.end(), [](std::uint8_t a) { return a != 0; });
  }
  // The oblique call above was made for outlines alone, so a strike gets its slant here, on its
  // pixels.
  if (rendering.SyntheticItalic && strike) ShearRows(geometry, coverage, start);
  // The curve keeps 0 and 255 and lifts the middle for a gamma above 1: at 2, coverage 64 becomes
  // 255 * sqrt(64 / 255), about 128. It starts at `start`, as earlier glyphs in the vector have
  // already been through it.
  if (rendering.Gamma != 1) {
    std::array<std::uint8_t, 256> curve;
    for (int c = 0; c < 256; ++c) {
      curve[c] =
          static_cast<std::uint8_t>(std::lround(255 * std::pow(c / 255.0, 1 / rendering.Gamma)));
    }
    for (std::size_t i = start; i < coverage.size(); ++i) coverage[i] = curve[coverage[i]];
  }
  return true;
}

// A pixel font in a legacy 8-bit encoding (a BDF or PCF font whose charset
// registry is not ISO 10646) gives FreeType no Unicode map: its own map is
// indexed by the bytes of its encoding. The characters of that encoding,
// each with its byte, sorted; empty for every other face.
std::vector<std::pair<char32_t, std::uint8_t>> LegacyEncoding(FT_Face face) {
  std::vector<std::pair<char32_t, std::uint8_t>> bytes;
  // The attempt to select the Unicode map is also the test: a face that has one needs no byte
  // table. The selection it leaves behind is not relied on; SelectCharacterMap sets it again.
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0 || face->num_charmaps == 0) return bytes;
  const char* encoding = nullptr;
  const char* registry = nullptr;
  if (FT_Get_BDF_Charset_ID(face, &encoding, &registry) != 0 || !encoding || !registry) {
    return bytes;
  }
  const int codePage = CodePageOfEncoding(registry, encoding);
  if (codePage == 0) return bytes;
  const TCodePageTable& table = CodePageTable(codePage);
  for (int b = 0; b < 256; ++b) {
    if (table[b] != kNoCharacter) bytes.emplace_back(table[b], static_cast<std::uint8_t>(b));
  }
  // CharIndex searches this list by bisection, which requires the order.
  std::sort(bytes.begin(), bytes.end());
  return bytes;
}

// Selects the map that characters are looked up in.
void SelectCharacterMap(FT_Face face, bool legacy) {
  if (!legacy) {
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  } else {
    // A legacy list is non-empty only if LegacyEncoding found at least one map, so index 0 exists.
    FT_Set_Charmap(face, face->charmaps[0]);
  }
}

// The glyph of a Unicode character, through the legacy encoding when there is one.
FT_UInt CharIndex(FT_Face face, const std::vector<std::pair<char32_t, std::uint8_t>>& legacy,
                  char32_t c) {
  if (legacy.empty()) return FT_Get_Char_Index(face, c);
  // Paired with byte 0, the key sorts before other entries of the same character, so the search
  // lands on the lowest byte that stands for it. A character outside the encoding gives index 0,
  // the default glyph.
  const auto it =
      std::lower_bound(legacy.begin(), legacy.end(), std::pair<char32_t, std::uint8_t>{c, 0});
  if (it == legacy.end() || it->first != c) return 0;
  return FT_Get_Char_Index(face, it->second);
}

// Renders the codes 1 to 255 of one code page into a new font. It changes the size and the
// selected map of `face`, so for a shared face the caller must hold the lock that guards it until
// this returns.
std::shared_ptr<TFreeTypeFont> Rasterise(
    FT_Library library, FT_Face face, const std::vector<std::pair<char32_t, std::uint8_t>>& legacy,
    const TFont& logical, const TGlyphRendering& rendering, int codePage) {
  const TLineMetrics line = SizeFace(face, logical.Height);
  auto font = std::make_shared<TFreeTypeFont>();
  const FT_Size_Metrics& metrics = face->size->metrics;
  font->ascent = line.Ascent;
  font->lineHeight = line.LineHeight;
  font->strike = line.Strike;

  // Both parts matter: a symbol code page on a face without a symbol map falls back to the
  // ordinary lookup through `table`.
  const bool symbol =
      codePage == kSymbolCodePage && FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0;
  if (!symbol) SelectCharacterMap(face, !legacy.empty());
  const TCodePageTable& table = CodePageTable(codePage);

  // A guess of one square of the line height per code, to save reallocations; the vector may still
  // grow beyond it.
  font->coverage.reserve(255 * static_cast<std::size_t>(font->lineHeight) * font->lineHeight);
  std::unordered_map<FT_UInt, int> firstCode;  // glyph index -> the first byte drawn with it
  firstCode.reserve(256);
  for (int code = 1; code < 256; ++code) {
    TFreeTypeFont::TGlyphImage& g = font->glyphs[code];
    const char32_t c = table[code];
    FT_UInt index = 0;
    if (symbol) {
      // Symbol fonts usually place their characters at 0xF000 plus the byte, so 0x41 is looked for
      // at 0xF041 and then, if that has no glyph, at 0x41 itself.
      index = FT_Get_Char_Index(face, 0xF000 + code);
      if (index == 0) index = FT_Get_Char_Index(face, code);
    } else if (c != kNoCharacter) {
      index = CharIndex(face, legacy, c);
    }
    // Bytes that share a glyph (every control code and unassigned byte shows
    // the default glyph) share its image: it is rendered once.
    if (const auto [first, isNew] = firstCode.try_emplace(index, code); !isNew) {
      // Copies the whole record, offset and `present` included, so a code that shares a glyph
      // which failed to load counts as not present as well.
      g = font->glyphs[first->second];
      continue;
    }
    g.present = index != 0;
    g.offset = font->coverage.size();
    TGlyphGeometry geometry;
    if (!RenderGlyphImage(library, face, index, rendering, geometry, font->coverage)) {
      // A glyph the face cannot load is shown as its default glyph.
      g.present = false;
      // The default glyph is not tried a second time when it was the one that failed. The code
      // then keeps a zero advance and an empty box.
      if (index == 0 || !RenderGlyphImage(library, face, 0, rendering, geometry, font->coverage)) {
        continue;
      }
    }
    g.advance = geometry.Advance;
    g.left = geometry.Left;
    // From rows above the baseline to rows below the cell's top: with an ascent of 13, an image
    // whose top is 10 above the baseline starts at row 3.
    g.top = font->ascent - geometry.Top;
    g.width = geometry.Width;
    g.rows = geometry.Rows;
    g.shape = geometry.Shape;
  }

  // Underline and strike-out from the font's own positions; fonts without
  // them get one just below the baseline and one at a third of the ascent.
  const int em = line.Em;
  // About a sixteenth of the em, rounded, and at least one row: an em of 16 gives 1, an em of 24
  // gives 32 / 16 = 2.
  const int thin = std::max(1, (em + 8) / 16);
  int underlineCentre = font->ascent + 1 + thin / 2, underlineRows = thin;
  int strikeTop = font->ascent - font->ascent / 3 - thin / 2, strikeRows = thin;
  if (FT_IS_SCALABLE(face)) {
    if (face->underline_thickness > 0) {
      underlineRows =
          std::max(1, RoundPixels(FT_MulFix(face->underline_thickness, metrics.y_scale)));
      // The font measures upwards from the baseline and rows count downwards, so a position scaled
      // to -2 pixels puts the centre at ascent + 2.
      underlineCentre =
          font->ascent - RoundPixels(FT_MulFix(face->underline_position, metrics.y_scale));
    }
    if (const TT_OS2* o = WindowsMetrics(face); o != nullptr && o->yStrikeoutSize > 0) {
      strikeRows = std::max(1, RoundPixels(FT_MulFix(o->yStrikeoutSize, metrics.y_scale)));
      strikeTop = font->ascent - RoundPixels(FT_MulFix(o->yStrikeoutPosition, metrics.y_scale));
    }
  }
  // Keep both lines inside the text cell.
  auto keepInside = [&](int top, int rows) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. In a line of 16 rows, a 2-row underline at row 15 moves up to 14.
    return std::clamp(top, 0, std::max(0, font->lineHeight - rows));
  };
  if (logical.Style & fsUnderline) {
    font->underlineRows = std::min(underlineRows, font->lineHeight);
    font->underlineTop = keepInside(underlineCentre - underlineRows / 2, font->underlineRows);
  }
  if (logical.Style & fsStrikeOut) {
    font->strikeRows = std::min(strikeRows, font->lineHeight);
    font->strikeTop = keepInside(strikeTop, font->strikeRows);
  }
  return font;
}

// Why face `index` of `file` failed to open: the file is no font, or holds
// no such face, or the face is damaged.
EFontFileError FileError(FT_Library library, const std::string& file, int index) {
  // Runs while NewFace holds the library's lock, which is why it calls FreeType directly: going
  // through NewFace would lock the same mutex twice.
  const std::string message = "Cannot read the font file " + file;
  FT_Face any = nullptr;
  // Face index -1 asks FreeType just to recognise the file and count its faces. Success here means
  // that the fault lies with the index or with that one face.
  if (FT_New_Face(library, file.c_str(), -1, &any) != 0) {
    return EFontFileError(EFontFileError::kNotAFont, 0, message);
  }
  const int faces = static_cast<int>(any->num_faces);
  FT_Done_Face(any);
  return EFontFileError(index >= faces ? EFontFileError::kNoSuchFace : EFontFileError::kDamagedFace,
                        faces, message);
}

// A style is synthesised when it is asked for and the face does not already have it; otherwise a
// bold face would be thickened again.
TGlyphRendering RenderingOfFile(FT_Face face, const TFont& font) {
  TGlyphRendering rendering;
  rendering.SyntheticBold = (font.Style & fsBold) && !(face->style_flags & FT_STYLE_FLAG_BOLD);
  rendering.SyntheticItalic =
      (font.Style & fsItalic) && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
  return rendering;
}

}  // namespace

void AppendBitmapCoverage(FT_LibraryRec_* library, const FT_Bitmap_& bitmap,
                          std::vector<std::uint8_t>& out) {
  AppendCoverage(library, bitmap, out);
}

// The general version, built on DrawGlyph: the affected part of the plane becomes a gray bitmap,
// the glyph is drawn on it in white, and the result is read back as coverage.
void TRealizedFont::DrawCoverage(std::uint8_t* plane, int width, int height, int x, int y,
                                 std::uint8_t code) const {
  const TRect ink = InkBounds(code);
  const TRect r =
      ClipBox(x + ink.Left, y + ink.Top, ink.Right - ink.Left, ink.Bottom - ink.Top, width, height);
  if (r.Left >= r.Right || r.Top >= r.Bottom) return;
  TBitmap box;
  box.SetSize(r.Right - r.Left, r.Bottom - r.Top);
  for (int v = 0; v < box.Height(); ++v) {
    const std::uint8_t* in = plane + static_cast<std::size_t>(r.Top + v) * width + r.Left;
    std::uint32_t* out = box.ScanLine(v);
    // The multiplication repeats the byte in all three colour channels under full alpha: 0x40
    // becomes 0xFF404040.
    for (int u = 0; u < box.Width(); ++u) out[u] = 0xFF000000u | in[u] * 0x010101u;
  }
  DrawGlyph(box, x - r.Left, y - r.Top, code, ColorToPixel(clWhite));
  for (int v = 0; v < box.Height(); ++v) {
    std::uint8_t* back = plane + static_cast<std::size_t>(r.Top + v) * width + r.Left;
    const std::uint32_t* in = box.ScanLine(v);
    // Gray under white ink leaves the channels equal, so one of them, here the second lowest byte,
    // is enough.
    for (int u = 0; u < box.Width(); ++u) back[u] = static_cast<std::uint8_t>(in[u] >> 8 & 0xFF);
  }
}

struct TFreeTypeEngine::TImpl {
  // What identifies a realised font. The comparison covers each field, so a setting that changes
  // the pixels has to be part of this key, or a request would be answered with a font made for
  // another setting.
  struct TKey {
    std::string name;
    int height;
    TFontPitch pitch;
    TFontStyles style;
    int codePage;
    std::string file;  // set for fonts realised from a file
    int index;
    TRenderControls controls;
    bool operator==(const TKey&) const = default;
  };
  struct TOpenFace {
    FtFacePtr face;
    std::vector<std::pair<char32_t, std::uint8_t>> legacy;
  };

  // Declared before the faces so that it is destroyed after them; a face must be closed before the
  // library it came from.
  FtLibraryPtr library;
  // Opening and closing faces changes the library: it is done under this lock.
  std::mutex lock;
  // The faces kept open and the realisations made from them, which are sized
  // and drawn through those faces, are used under this one (taken before
  // `lock`).
  std::mutex cacheLock;
  // Entries stay until the engine ends, and a map does not move its elements, so a reference from
  // Face remains valid while others are added.
  std::map<std::pair<std::string, int>, TOpenFace> faces;
  // Most recently used first; a handful of fonts is all a session cycles through.
  std::vector<std::pair<TKey, std::shared_ptr<const TRealizedFont>>> realized;
  static constexpr std::size_t kCacheSize = 16;
  std::atomic<int> rasterisations{0};

  // A new face; EFontFileError when it cannot be opened.
  FT_Face NewFace(const std::string& file, int index) {
    std::lock_guard<std::mutex> hold(lock);
    FT_Face face = nullptr;
    const FT_Error error = FT_New_Face(library.get(), file.c_str(), index, &face);
    // Memory that runs out is no fault of the file.
    if (error == FT_Err_Out_Of_Memory) throw std::bad_alloc();
    if (error != 0) throw FileError(library.get(), file, index);
    return face;
  }

  // Under cacheLock.
  TOpenFace& Face(const std::string& file, int index) {
    const auto found = faces.find({file, index});
    if (found != faces.end()) return found->second;
    // Owned from the start, so the face is closed if reading its encoding throws. The map gets its
    // entry once both parts exist; a failed open stores nothing, and a later request tries again.
    FtFacePtr face(NewFace(file, index));
    auto legacy = LegacyEncoding(face.get());
    return faces[{file, index}] = TOpenFace{std::move(face), std::move(legacy)};
  }

  // Under cacheLock.
  std::shared_ptr<const TRealizedFont> Cached(const TKey& key) {
    for (std::size_t i = 0; i < realized.size(); ++i) {
      if (realized[i].first == key) {
        // Moves the hit to the front and keeps the order of the rest: a hit on C in A, B, C gives
        // C, A, B.
        std::rotate(realized.begin(), realized.begin() + i, realized.begin() + i + 1);
        return realized.front().second;
      }
    }
    return nullptr;
  }

  std::shared_ptr<const TRealizedFont> Lookup(const TKey& key) {
    const std::lock_guard<std::mutex> hold(cacheLock);
    return Cached(key);
  }

  // `rendering` comes from the font match; null means a font named by its file, where the styles
  // to synthesise are worked out from the opened face. The lock is held through the rasterising,
  // so other threads wait rather than resize the face midway.
  std::shared_ptr<const TRealizedFont> Realise(const TKey& key, const std::string& file, int index,
                                               const TFont& font,
                                               const TGlyphRendering* rendering) {
    const std::lock_guard<std::mutex> hold(cacheLock);
    // Another thread may have made it since it was looked for.
    if (auto cached = Cached(key)) return cached;
    TOpenFace& face = Face(file, index);
    const TGlyphRendering chosen =
        key.controls.Applied(rendering ? *rendering : RenderingOfFile(face.face.get(), font));
    std::shared_ptr<const TRealizedFont> result =
        Rasterise(library.get(), face.face.get(), face.legacy, font, chosen, key.codePage);
    ++rasterisations;
    realized.insert(realized.begin(), {key, result});
    // Drops the least recently used font from the cache; callers that still hold it keep it alive
    // through their shared pointer.
    if (realized.size() > kCacheSize) realized.pop_back();
    return result;
  }
};

TOwnedFace::TOwnedFace(TFreeTypeEngine& engine, FT_FaceRec_* face, const TGlyphRendering& rendering)
    : engine_(engine), face_(face), rendering_(rendering), legacy_(LegacyEncoding(face)) {
  // GlyphIndex relies on this selection and does not repeat it.
  SelectCharacterMap(face_, !legacy_.empty());
}

TOwnedFace::~TOwnedFace() {
  // Closing a face changes the library, which other threads may be using to open theirs.
  std::lock_guard<std::mutex> hold(engine_.impl_->lock);
  FT_Done_Face(face_);
}

TLineMetrics TOwnedFace::SetHeight(int height) {
  return SizeFace(face_, height);
}

unsigned TOwnedFace::GlyphIndex(char32_t c) const {
  return CharIndex(face_, legacy_, c);
}

bool TOwnedFace::HasColor() const {
  return FT_HAS_COLOR(face_);
}

// Failed, NoColor or Color. With NoColor the glyph rendered but is not a colour image; geometry
// and image are then empty, and RenderGlyph is the way to get its coverage.
TOwnedFace::TColorGlyph TOwnedFace::RenderColorGlyph(unsigned index, double scale,
                                                     TGlyphGeometry& geometry,
                                                     TColorImage& image) const {
  geometry = TGlyphGeometry{};
  image = TColorImage{};
  if (FT_Load_Glyph(face_, index, rendering_.LoadFlags() | FT_LOAD_COLOR) != 0) {
    return TColorGlyph::Failed;
  }
  FT_GlyphSlot slot = face_->glyph;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
    return TColorGlyph::Failed;
  }
  if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_BGRA) return TColorGlyph::NoColor;
  image = StraightFromPremultipliedBgra(slot->bitmap.buffer, static_cast<int>(slot->bitmap.width),
                                        static_cast<int>(slot->bitmap.rows), slot->bitmap.pitch);
  if (scale != 1) image = ScaledInLinearLight(image, scale);
  // The advance is in 1/64 pixels and is scaled before it is rounded: 8704 units (136 pixels) at a
  // scale of 0.25 give 34. Width and Rows below come from the scaled image itself, so they match
  // its pixels.
  geometry.Advance = std::max(0, static_cast<int>(std::lround(slot->advance.x * scale / 64)));
  geometry.Left = static_cast<int>(std::lround(slot->bitmap_left * scale));
  geometry.Top = static_cast<int>(std::lround(slot->bitmap_top * scale));
  geometry.Width = image.Width;
  geometry.Rows = image.Height;
  // Looks at the alpha bytes, the fourth of each pixel, and stops at the first one that is not
  // transparent.
  for (std::size_t i = 3; i < image.Rgba.size() && !geometry.Shape; i += 4) {
    geometry.Shape = image.Rgba[i] != 0;
  }
  return TColorGlyph::Color;
}

// Appends to `coverage` rather than replacing it, so glyphs can be collected in one vector. The
// result's meaning is that of RenderGlyphImage.
bool TOwnedFace::RenderGlyph(unsigned index, TGlyphGeometry& geometry,
                             std::vector<std::uint8_t>& coverage, FT_GlyphRec_** outline) const {
  return RenderGlyphImage(engine_.impl_->library.get(), face_, index, rendering_, geometry,
                          coverage, outline);
}

TFreeTypeEngine::TFreeTypeEngine() : impl_(std::make_unique<TImpl>()) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) throw EOutOfResources("Cannot start the font rasteriser");
  impl_->library.reset(library);
}

TFreeTypeEngine::~TFreeTypeEngine() {
  // The faces are closed here, while the library is still open; it goes afterwards, with impl_.
  impl_->realized.clear();
  impl_->faces.clear();
}

int TFreeTypeEngine::Rasterisations() const {
  return impl_->rasterisations;
}

TFaceMatch TFreeTypeEngine::Match(const TFont& font) {
  return MatchFont(font).Face;
}

std::shared_ptr<const TRealizedFont> TFreeTypeEngine::Realize(const TFont& font) {
  return Realize(font, TRenderControls{});
}

std::shared_ptr<const TRealizedFont> TFreeTypeEngine::Realize(const TFont& font,
                                                              const TRenderControls& controls) {
  const int codePage = CodePageOfCharset(font.Charset);
  const TImpl::TKey key{font.Name(), font.Height, font.Pitch, font.Style,
                        codePage,    "",          0,          controls};
  // Looked up under the name that was asked for, so a hit avoids the font matching. The lock is
  // released in between, and Realise checks again.
  if (auto cached = impl_->Lookup(key)) return cached;
  const TMatchedFont match = MatchFont(font);
  if (match.Face.File.empty()) {
    throw EFontError("No installed font can stand in for " + font.Name());
  }
  return impl_->Realise(key, match.Face.File, match.Face.Index, font, &match.Rendering);
}

std::shared_ptr<const TRealizedFont> TFreeTypeEngine::RealizeFile(const std::string& file,
                                                                  int index, const TFont& font,
                                                                  const TRenderControls& controls) {
  const int codePage = CodePageOfCharset(font.Charset);
  const TImpl::TKey key{"", font.Height, font.Pitch, font.Style, codePage, file, index, controls};
  if (auto cached = impl_->Lookup(key)) return cached;
  return impl_->Realise(key, file, index, font, nullptr);
}

std::unique_ptr<TOwnedFace> TFreeTypeEngine::OpenFace(const TFont& font,
                                                      const TRenderControls& controls) {
  const TMatchedFont match = MatchFont(font);
  if (match.Face.File.empty()) {
    throw EFontError("No installed font can stand in for " + font.Name());
  }
  // A new face even when the cache has the same one open: the caller can change its height without
  // disturbing the realised fonts.
  FT_Face face = impl_->NewFace(match.Face.File, match.Face.Index);
  return std::unique_ptr<TOwnedFace>(
      new TOwnedFace(*this, face, controls.Applied(match.Rendering)));
}

std::unique_ptr<TOwnedFace> TFreeTypeEngine::OpenFace(const std::string& file, int index,
                                                      const TFont& font,
                                                      const TRenderControls& controls) {
  FT_Face face = impl_->NewFace(file, index);
  // The styles to synthesise depend on what the face already has, so the face is opened first.
  return std::unique_ptr<TOwnedFace>(
      new TOwnedFace(*this, face, controls.Applied(RenderingOfFile(face, font))));
}

// For a caller that has already matched the font; the match is not made again.
std::unique_ptr<TOwnedFace> TFreeTypeEngine::OpenFace(const TMatchedFont& match,
                                                      const TRenderControls& controls) {
  FT_Face face = impl_->NewFace(match.Face.File, match.Face.Index);
  return std::unique_ptr<TOwnedFace>(
      new TOwnedFace(*this, face, controls.Applied(match.Rendering)));
}

TFaceFacts TFreeTypeEngine::FaceFacts(const std::string& file, int index) {
  // Face must be called under this lock. A face opened for its names stays open and serves later
  // realisations.
  const std::lock_guard<std::mutex> hold(impl_->cacheLock);
  const FT_Face face = impl_->Face(file, index).face.get();
  return TFaceFacts{face->family_name ? face->family_name : "",
                    face->style_name ? face->style_name : ""};
}

TFreeTypeEngine& DefaultTextEngine() {
  static TFreeTypeEngine engine;
  return engine;
}
