#pragma once
// The seam between the canvas and the rasteriser. A text engine realises a
// logical font (TFont) into a TRealizedFont that measures and draws the 255
// byte codes of the font's code page. The default engine matches through
// fontconfig and rasterises with FreeType; tests hand a canvas an engine of
// their own with chosen widths.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Canvas.h"
#include "platform/Font.h"

class TBitmap;

class TRealizedFont {
 public:
  virtual ~TRealizedFont() = default;

  // cy: the height of every text cell, in whole pixels.
  virtual int LineHeight() const = 0;
  // Pixels from the text cell's top down to the baseline; an engine that
  // knows no baseline puts it at the cell's bottom.
  virtual int Ascent() const { return LineHeight(); }
  // The advance of one byte code, in whole pixels (0 is possible).
  virtual int Advance(std::uint8_t code) const = 0;
  // Draws the glyph of `code` (and underline / strike-out) in `pixel`
  // (0xFFRRGGBB) with its text cell's top-left corner at (x, y). Draws nothing
  // behind the glyph; clipped to the bitmap.
  virtual void DrawGlyph(TBitmap& target, int x, int y, std::uint8_t code,
                         std::uint32_t pixel) const = 0;
  // The pixels DrawGlyph may touch, relative to the text cell's top-left
  // corner; empty (Left == Right) for a blank glyph.
  virtual TRect InkBounds(std::uint8_t code) const = 0;
  // False when the byte has no character in the code page or the face has no
  // glyph for it (the face's default glyph is shown instead).
  virtual bool HasGlyph(std::uint8_t code) const = 0;
};

// What a logical font was matched to.
struct TFaceMatch {
  std::string File;          // font file
  int Index = 0;             // face index within the file
  std::string Family;        // the face's family name
  std::string StyleName;     // e.g. "Bold Oblique"
  bool Substituted = false;  // the family differs from the face name asked for
  int CodePage = 1252;       // the code page the bytes are read in
};

class TTextEngine {
 public:
  virtual ~TTextEngine() = default;
  // Realised fonts are cached by the engine: the same glyph settings give the
  // same object without rasterising again.
  virtual std::shared_ptr<const TRealizedFont> Realize(const TFont& font) = 0;
};

// The fontconfig + FreeType engine, one for the program.
class TFreeTypeEngine : public TTextEngine {
 public:
  TFreeTypeEngine();
  ~TFreeTypeEngine() override;
  std::shared_ptr<const TRealizedFont> Realize(const TFont& font) override;

  // The font file and face that `font` is matched to.
  TFaceMatch Match(const TFont& font);
  // `font` (height, style, charset) drawn from a given font file instead of a
  // matched one; any format FreeType reads. EFontError when the file
  // cannot be read as a font.
  std::shared_ptr<const TRealizedFont> RealizeFile(const std::string& file, int index,
                                                   const TFont& font);

  // How many fonts were rasterised so far (each realisation renders its 255
  // glyphs once); a cached realisation does not count.
  int Rasterisations() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

TFreeTypeEngine& DefaultTextEngine();
