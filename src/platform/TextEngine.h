#pragma once
// The seam between the canvas and the rasteriser. A text engine realises a
// logical font (TFont) into a TRealizedFont that measures and draws the 255
// byte codes of the font's code page. The default engine matches through
// fontconfig and rasterises with FreeType; tests hand a canvas an engine of
// their own with chosen widths.

#include <cstdint>
#include <memory>

#include "platform/Font.h"

class TBitmap;

class TRealizedFont {
 public:
  virtual ~TRealizedFont() = default;

  // cy: the height of every text cell, in whole pixels.
  virtual int LineHeight() const = 0;
  // The advance of one byte code, in whole pixels (0 is possible).
  virtual int Advance(std::uint8_t code) const = 0;
  // Draws the glyph of `code` (and underline / strike-out) in `pixel`
  // (0xFFRRGGBB) with its text cell's top-left corner at (x, y). Draws nothing
  // behind the glyph; clipped to the bitmap.
  virtual void DrawGlyph(TBitmap& target, int x, int y, std::uint8_t code,
                         std::uint32_t pixel) const = 0;
};

class TTextEngine {
 public:
  virtual ~TTextEngine() = default;
  // Realised fonts are cached by the engine: the same glyph settings give the
  // same object without rasterising again.
  virtual std::shared_ptr<const TRealizedFont> Realize(const TFont& font) = 0;
};

// The fontconfig + FreeType engine, one for the program.
TTextEngine& DefaultTextEngine();
