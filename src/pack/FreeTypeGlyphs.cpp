/*
 * Opens a font file with FreeType, measures its line and renders its characters to 8-bit coverage.
 * The source opens the face once to measure it and then keeps only the request and the metrics.
 * Each worker opens the file again through TFace, so no FreeType object is shared between threads.
 * Rendering goes from character code to glyph slot, through any synthetic style, to a bitmap that
 * CopyCoverage unpacks into tight rows. The ascent measured by the source is passed to its
 * workers, which place every glyph against that one baseline.
 */
#include "pack/FreeTypeGlyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <mutex>

#include "platform/Exceptions.h"

namespace {

// FreeType positions count 64ths of a pixel: 64 gives 1 and 65 gives 2.
int CeilPixels(FT_Pos v) {
  return static_cast<int>((v + 63) >> 6);
}
// Rounds to the nearest pixel, halves upwards: 96 (1.5 pixels) gives 2.
int RoundPixels(FT_Pos v) {
  return static_cast<int>((v + 32) >> 6);
}

// One face opened for one worker, with a library of its own so that workers
// share nothing.
class TFace {
 public:
  // A constructor that throws never reaches the destructor, so each failure path here releases
  // what was opened before it throws.
  TFace(const TFaceRequest& request) {
    if (FT_Init_FreeType(&library_) != 0) throw EOutOfResources("Cannot start the font rasteriser");
    if (FT_New_Face(library_, request.File.c_str(), request.Index, &face_) != 0) {
      face_ = nullptr;
      FT_Done_FreeType(library_);
      throw EInvalidGraphic("Cannot read the font file " + request.File);
    }
    FT_Select_Charmap(face_, FT_ENCODING_UNICODE);
    bool sized = false;
    if (FT_IS_SCALABLE(face_)) {
      sized = FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(request.Pixels) * 64, 72, 72) == 0;
    }
    // A face without a usable scalable size takes the strike nearest to the height asked. On a tie
    // the earlier one stays: for 14 pixels, strikes of 13 and 15 in that order give 13.
    if (!sized && face_->num_fixed_sizes > 0) {
      int best = 0;
      long bestDistance = -1;
      for (int i = 0; i < face_->num_fixed_sizes; ++i) {
        const long distance =
            std::labs(RoundPixels(face_->available_sizes[i].y_ppem) - request.Pixels);
        if (bestDistance < 0 || distance < bestDistance) best = i, bestDistance = distance;
      }
      sized = FT_Select_Size(face_, best) == 0;
    }
    if (!sized) {
      FT_Done_Face(face_);
      FT_Done_FreeType(library_);
      throw EInvalidGraphic("Cannot size the font " + request.File);
    }
  }
  ~TFace() {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  TFace(const TFace&) = delete;
  TFace& operator=(const TFace&) = delete;

  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

TFaceMetrics MetricsOf(FT_Face face) {
  TFaceMetrics m;
  const FT_Size_Metrics& metrics = face->size->metrics;
  const auto* os2 = FT_IS_SCALABLE(face)
                        ? static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))
                        : nullptr;
  int descent;
  // The Windows ascent and descent set the line when the OS/2 table is present and they are not
  // both zero; version 0xFFFF marks a missing table. They are in font units, so y_scale brings
  // them to 64ths of a pixel before rounding.
  if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent != 0) {
    m.Ascent = CeilPixels(FT_MulFix(os2->usWinAscent, metrics.y_scale));
    descent = CeilPixels(FT_MulFix(os2->usWinDescent, metrics.y_scale));
  } else {
    m.Ascent = CeilPixels(metrics.ascender);
    // FreeType's descender is negative below the baseline, so it is negated before it is rounded
    // up.
    descent = CeilPixels(-metrics.descender);
  }
  m.LineHeight = std::max(0, m.Ascent + descent);
  m.Size = RoundPixels(metrics.y_ppem << 6);
  return m;
}

// Gives source.width x source.rows bytes without row padding. When the bitmap cannot be converted
// to grey, the plane stays all zero but keeps its size.
void CopyCoverage(FT_Library library, const FT_Bitmap& source, std::vector<std::uint8_t>& out) {
  FT_Bitmap converted;
  FT_Bitmap_Init(&converted);
  const FT_Bitmap* bitmap = &source;
  if (source.pixel_mode != FT_PIXEL_MODE_GRAY) {
    if (FT_Bitmap_Convert(library, &source, &converted, 1) == 0) bitmap = &converted;
  }
  const int width = static_cast<int>(source.width), rows = static_cast<int>(source.rows);
  out.assign(static_cast<std::size_t>(width) * rows, 0);
  if (bitmap->pixel_mode == FT_PIXEL_MODE_GRAY) {
    // Converted bitmaps may use fewer levels than 256: with num_grays 2 the divisor is 1, and a
    // set pixel of 1 becomes 255.
    const int grays = bitmap->num_grays > 1 ? bitmap->num_grays - 1 : 255;
    for (int y = 0; y < rows; ++y) {
      // A negative pitch means that the bottom row comes first in memory, so of 10 rows y = 0
      // reads the one stored last.
      const unsigned char* row =
          bitmap->pitch >= 0
              ? bitmap->buffer + static_cast<std::ptrdiff_t>(y) * bitmap->pitch
              : bitmap->buffer + static_cast<std::ptrdiff_t>(rows - 1 - y) * -bitmap->pitch;
      for (int x = 0; x < width; ++x) {
        out[static_cast<std::size_t>(y) * width + x] =
            static_cast<std::uint8_t>(grays == 255 ? row[x] : std::min(255, row[x] * 255 / grays));
      }
    }
  }
  FT_Bitmap_Done(library, &converted);
}

class TFreeTypeRasteriser final : public TGlyphRasteriser {
 public:
  // The style flags are read from face_, so face_ must stay declared before the two synthetic
  // members.
  TFreeTypeRasteriser(const TFaceRequest& request, int ascent)
      : face_(request),
        ascent_(ascent),
        syntheticBold_(request.Bold && !(face_.face_->style_flags & FT_STYLE_FLAG_BOLD)),
        syntheticItalic_(request.Italic && !(face_.face_->style_flags & FT_STYLE_FLAG_ITALIC)) {}

  TGlyph Render(char32_t code) override {
    TGlyph glyph;
    FT_Face face = face_.face_;
    const FT_UInt index = FT_Get_Char_Index(face, code);
    // Index 0 is the face's .notdef glyph: it is still rendered, for callers that keep missing
    // characters.
    glyph.Present = index != 0;
    const FT_Int32 loadFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT;
    if (FT_Load_Glyph(face, index, loadFlags) != 0) {
      glyph.Present = false;
      return glyph;
    }
    FT_GlyphSlot slot = face->glyph;
    if (syntheticItalic_ && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Oblique(slot);
    if (syntheticBold_) FT_GlyphSlot_Embolden(slot);
    // Read after the synthetic bold, which can widen the advance.
    glyph.Advance = std::max(0, RoundPixels(slot->advance.x));
    // A strike's glyph already holds its bitmap. When an outline fails to render, the glyph keeps
    // its advance and an empty box.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, FT_RENDER_MODE_LIGHT) != 0) {
      return glyph;
    }
    glyph.XOffset = slot->bitmap_left;
    // bitmap_top counts upwards from the baseline: with an ascent of 20 and a top of 15, the box
    // starts 5 pixels below the line top.
    glyph.YOffset = ascent_ - slot->bitmap_top;
    glyph.Width = static_cast<int>(slot->bitmap.width);
    glyph.Height = static_cast<int>(slot->bitmap.rows);
    CopyCoverage(face_.library_, slot->bitmap, glyph.Coverage);
    return glyph;
  }

 private:
  TFace face_;
  int ascent_;
  bool syntheticBold_, syntheticItalic_;
};

class TFreeTypeGlyphSource final : public TGlyphSource {
 public:
  explicit TFreeTypeGlyphSource(const TFaceRequest& request) : request_(request) {
    // Opened only to measure and closed when the constructor ends, so a file that cannot be read
    // or sized already fails here, before a worker is made.
    TFace face(request);
    metrics_ = MetricsOf(face.face_);
  }
  TFaceMetrics Metrics() const override { return metrics_; }
  std::unique_ptr<TGlyphRasteriser> NewWorker() const override {
    return std::make_unique<TFreeTypeRasteriser>(request_, metrics_.Ascent);
  }

 private:
  TFaceRequest request_;
  TFaceMetrics metrics_;
};

}  // namespace

std::unique_ptr<TGlyphSource> NewFreeTypeGlyphSource(const TFaceRequest& request) {
  return std::make_unique<TFreeTypeGlyphSource>(request);
}
