#pragma once
// Glyphs as signed distance fields of their outlines, from FreeType's own
// `sdf` renderer. Strikes without outlines have fields of their pixels
// (pack/BitmapField.h).

#include <cstdint>
#include <vector>

typedef struct FT_FaceRec_* FT_Face;
typedef struct FT_LibraryRec_* FT_Library;

constexpr int kMinSpread = 2, kMaxSpread = 32;  // what FreeType's renderers accept

struct TDistanceField {
  int Width = 0, Height = 0;
  int Left = 0;  // the field's left edge, pixels right of the pen
  int Top = 0;   // its top edge, pixels above the baseline
  // Rows top-down, 128 + 128 * d / spread clamped to 0..255, where d is the
  // signed distance in pixels from the pixel's centre to the outline,
  // positive inside: 128 is the edge.
  std::vector<std::uint8_t> Values;
};

// The spread, in pixels, of every field that `library` renders from now on:
// how far from the outline distances are told apart. A spread outside
// kMinSpread to kMaxSpread gives EInvalidGraphic.
void SetDistanceFieldSpread(FT_Library library, int spread);

// Loads glyph `index` of `face` with `loadFlags`, emboldens and slants it
// as asked (as the text engine synthesises styles), and renders it as a
// distance field: its ink box grown by the spread on every side. A glyph
// without ink gives a 0 x 0 field. EInvalidGraphic when FreeType cannot
// render it.
TDistanceField RenderDistanceField(FT_Face face, unsigned index, std::int32_t loadFlags,
                                   bool embolden = false, bool slant = false);
