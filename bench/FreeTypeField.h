#pragma once
// Glyphs as signed distance fields of their outlines, from FreeType's own
// `sdf` renderer: the baseline the benchmarks hold the outline fields
// (field/OutlineField.h) against.

#include <cstdint>
#include <vector>

typedef struct FT_FaceRec_* FT_Face;
typedef struct FT_LibraryRec_* FT_Library;

#include "field/BitmapField.h"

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
