#pragma once
// The drawing surface of a TBitmap: a font, a brush, and the few operations
// the atlas needs. Drawing outside the bitmap is clipped.

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/Color.h"
#include "platform/Font.h"

class TBitmap;
class TRealizedFont;
class TTextEngine;

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;  // right and bottom exclusive
};

struct TSize {
  int cx = 0, cy = 0;
};

// bsClear: text is drawn over what lies beneath it, without its cells' fill.
enum TBrushStyle { bsSolid, bsClear };

class TBrush {
 public:
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

class TCanvas {
 public:
  explicit TCanvas(TBitmap& bitmap);
  ~TCanvas();

  TFont Font;
  TBrush Brush;

  // The engine that realises Font; DefaultTextEngine() unless set.
  void SetTextEngine(TTextEngine& engine);

  // Advance width of the whole byte string and the line height.
  TSize TextExtent(std::string_view text);
  void FillRect(const TRect& rect);
  // Opaque: fills each character's text cell (advance x line height) with the
  // brush colour, then draws its glyph in the font colour; with a bsClear
  // brush only the glyph is drawn.
  void TextOut(int x, int y, std::string_view text);
  // Inverts every other pixel of the rectangle's one-pixel inside border, in a
  // checkerboard fixed to the bitmap's coordinates; each border pixel once.
  void DrawFocusRect(const TRect& rect);

  // The realised form of Font, realised again only when the glyph settings
  // changed since the last use.
  const TRealizedFont& RealizedFont();
  // The same object, shared: it stays the same while Font's glyph settings
  // and the engine do, so it can tell whether what was measured with it
  // still holds.
  const std::shared_ptr<const TRealizedFont>& SharedRealizedFont();

 private:
  TBitmap& bitmap_;
  TTextEngine* engine_;
  std::shared_ptr<const TRealizedFont> realized_;
  TFont realizedFor_;
};
