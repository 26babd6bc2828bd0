/*
 * Renders one glyph at a time as a signed distance field with FreeType and copies it out of the
 * face's slot into a TDistanceField. The spread belongs to the library, not to a call, so
 * SetDistanceFieldSpread comes before the RenderDistanceField calls it is meant for. The copy is
 * needed because the next glyph loaded into the face overwrites the slot.
 */
#include "FreeTypeField.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_SYNTHESIS_H

#include <cstring>
#include <string>

#include "platform/Exceptions.h"

void SetDistanceFieldSpread(FT_Library library, int spread) {
  if (spread < kMinSpread || spread > kMaxSpread) {
    throw EInvalidGraphic("A distance field's spread is " + std::to_string(kMinSpread) + " to " +
                          std::to_string(kMaxSpread) + " pixels, not " + std::to_string(spread));
  }
  const FT_Int value = spread;
  // FreeType picks the renderer by the slot's format, sdf for outlines and bsdf for bitmaps, so
  // both get the same spread.
  for (const char* renderer : {"sdf", "bsdf"}) {
    if (FT_Property_Set(library, renderer, "spread", &value) != 0) {
      throw EInvalidGraphic(std::string("This FreeType has no ") + renderer + " renderer");
    }
  }
}

TDistanceField RenderDistanceField(FT_Face face, unsigned index, std::int32_t loadFlags,
                                   bool embolden, bool slant) {
  FT_GlyphSlot slot = face->glyph;
  // With FT_LOAD_RENDER left in, the slot would already hold a bitmap and the slant below would be
  // skipped.
  if (FT_Load_Glyph(face, index, loadFlags & ~FT_LOAD_RENDER) != 0) {
    throw EInvalidGraphic("Cannot load glyph " + std::to_string(index));
  }
  if (slant && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Oblique(slot);
  if (embolden) FT_GlyphSlot_Embolden(slot);
  TDistanceField field;
  // Nothing to measure a distance to: the renderers refuse an empty outline.
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points == 0) return field;
  if (slot->format == FT_GLYPH_FORMAT_BITMAP &&
      (slot->bitmap.width == 0 || slot->bitmap.rows == 0)) {
    return field;
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_SDF) != 0) {
    throw EInvalidGraphic("Cannot render glyph " + std::to_string(index) + " as a distance field");
  }
  const FT_Bitmap& bitmap = slot->bitmap;
  field.Width = static_cast<int>(bitmap.width);
  field.Height = static_cast<int>(bitmap.rows);
  field.Left = slot->bitmap_left;
  field.Top = slot->bitmap_top;
  field.Values.resize(static_cast<std::size_t>(field.Width) * field.Height);
  for (int y = 0; y < field.Height; ++y) {
    // A negative pitch stores the bottom row first: with 3 rows and a pitch of -8, row 0 is read
    // from byte 16 and row 2 from byte 0.
    const unsigned char* row =
        bitmap.pitch >= 0
            ? bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch
            : bitmap.buffer + static_cast<std::ptrdiff_t>(field.Height - 1 - y) * -bitmap.pitch;
    std::memcpy(field.Values.data() + static_cast<std::size_t>(y) * field.Width, row, field.Width);
  }
  return field;
}
