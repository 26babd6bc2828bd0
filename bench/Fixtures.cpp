/*
 * Builds what the floors draw from: the start font's glyphs, rendered by a bare FreeType loop from
 * the file the text engine matched, and the cells of a real PaintCharTable pass.
 */
#include "Fixtures.h"

#include "atlas/AtlasPaint.h"
#include "platform/Bitmap.h"
#include "platform/CodePage.h"

TFont StartFont() {
  TFont font;
  font.SetSize(14);
  font.Color = clWhite;
  return font;
}

const TStartGlyphs& StartGlyphs() {
  // Built on the first call and kept for every later one.
  static const TStartGlyphs start = [] {
    TStartGlyphs s;
    const TFont font = StartFont();
    s.match = DefaultTextEngine().Match(font);
    // Height is negative for an em height, as -32 for 32 pixels.
    s.pixels = -font.Height;
    const TCodePageTable& table = CodePageTable(s.match.CodePage);
    for (int code = 0; code < 256; ++code) {
      s.characters[code] = table[code] == kNoCharacter ? 0 : table[code];
    }
    TBareLibrary library;
    FT_Face face = OpenFace(library.Get(), s.match.File, s.match.Index, s.pixels);
    RenderGlyphs(face, s.characters, s.glyphs);
    FT_Done_Face(face);
    return s;
  }();
  return start;
}

TCharSizeArr StartLayout(int width, int height) {
  TBitmap bitmap;
  bitmap.SetSize(width, height);
  TCharSizeArr table{};
  PaintCharTable(bitmap, StartFont(), kBackgrounds[0], table, false);
  return table;
}
