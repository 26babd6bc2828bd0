#include "atlas/AtlasPaint.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <utility>

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/TextEngine.h"

namespace {

// Puts the brush's style back as it was, however the painting ends.
class TBrushRestored {
 public:
  explicit TBrushRestored(TBrush& brush) : brush_(brush), style_(brush.Style) {}
  ~TBrushRestored() { brush_.Style = style_; }
  TBrushRestored(const TBrushRestored&) = delete;
  TBrushRestored& operator=(const TBrushRestored&) = delete;

 private:
  TBrush& brush_;
  TBrushStyle style_;
};

// numerator / denominator rounded once to single precision. The quotient of
// two 32-bit integers is exact enough in double for the conversion to single
// to round as the exact quotient would. A zero denominator raises the error
// the floating-point unit would: 0 / 0 is invalid, n / 0 a division by zero.
float TextureCoordinate(std::uint32_t numerator, std::uint32_t denominator) {
  if (denominator == 0) {
    if (numerator == 0) throw EInvalidOp();
    throw EZeroDivide();
  }
  return static_cast<float>(static_cast<double>(numerator) / denominator);
}

// Every canvas call reports a change of the bitmap. The picture is one
// change: while it is painted the reports are held back, and the caller
// reports once at the end, so the image control schedules one repaint per
// redraw instead of one per character.
class TChangesHeld {
 public:
  explicit TChangesHeld(TBitmap& bitmap) : bitmap_(bitmap), saved_(std::move(bitmap.OnChange)) {
    bitmap_.OnChange = nullptr;
  }
  ~TChangesHeld() { bitmap_.OnChange = std::move(saved_); }
  TChangesHeld(const TChangesHeld&) = delete;
  TChangesHeld& operator=(const TChangesHeld&) = delete;

 private:
  TBitmap& bitmap_;
  std::function<void()> saved_;
};

// Calls draw(n, fill) for the codes 1..255 in turn, `fill` telling whether
// the cell's text cell must be filled before its glyph is drawn. The bitmap
// is all brush colour when the cells start, and a cell's own fill would
// repaint only that colour as long as no glyph drawn before has inked it.
// Cells come left to right, rows top-down, each cell two pixels right of the
// one before and rows two pixels apart: a glyph's ink reaches a later cell
// only past those two pixels to the right or below. Until one does (and
// without frames), glyphs are drawn over the bitmap as it is.
template <class TDraw>
void PaintCells(const TRealizedFont& font, const TCharSizeArr& table, bool framed, TDraw draw) {
  bool untouched = !framed;
  for (int n = 1; n < 256; ++n) {
    const TCharSize& cell = table[n];
    draw(n, !untouched);
    if (untouched) {
      const TRect ink = font.InkBounds(static_cast<std::uint8_t>(n));
      const bool inked = ink.Right > ink.Left && ink.Bottom > ink.Top;
      untouched = !inked || (static_cast<std::int64_t>(ink.Right) <= std::int64_t{cell.W} + 2 &&
                             static_cast<std::int64_t>(ink.Bottom) <= std::int64_t{cell.H} + 2);
    }
  }
}

}  // namespace

void PaintCharTable(TBitmap& bitmap, const TFont& font, TColor background, TCharSizeArr& table,
                    bool showRect) {
  TCanvas& canvas = bitmap.Canvas();
  canvas.Font = font;
  canvas.Brush.Color = background;

  char measuring[255];
  for (int i = 0; i < 255; ++i) measuring[i] = static_cast<char>(i + 1);
  const auto cy = static_cast<std::uint32_t>(canvas.TextExtent({measuring, 255}).cy);
  const std::uint32_t cellHeight = cy + 1;

  const auto wb = static_cast<std::uint32_t>(bitmap.Width());
  const auto hb = static_cast<std::uint32_t>(bitmap.Height());
  std::uint32_t cursor = 0, rowTop = 0;
  for (int n = 1; n < 256; ++n) {
    TCharSize& cell = table[n];
    const char code = static_cast<char>(n);
    cell.W = static_cast<std::uint32_t>(canvas.TextExtent({&code, 1}).cx);
    // The test comes before placing, so a character wider than the bitmap
    // always starts a row of its own.
    if (cursor + cell.W > wb) {
      cursor = 0;
      rowTop += cellHeight + 2;
    }
    cell.X = cursor;
    cell.Y = rowTop;
    cell.H = cellHeight;
    cursor += cell.W + 2;
    // Stored one by one: a failing division leaves those before it written.
    cell.TX1 = TextureCoordinate(cell.X, wb);
    cell.TY1 = TextureCoordinate(cell.Y, hb);
    cell.TX2 = TextureCoordinate(cell.X + cell.W, wb);
    cell.TY2 = TextureCoordinate(cell.Y + cell.H, hb);
  }

  {
    TChangesHeld held(bitmap);
    canvas.FillRect(TRect{0, 0, bitmap.Width(), bitmap.Height()});
    TBrushRestored restored(canvas.Brush);
    PaintCells(canvas.RealizedFont(), table, showRect, [&](int n, bool fill) {
      const TCharSize& cell = table[n];
      const char code = static_cast<char>(n);
      const auto x = static_cast<std::int32_t>(cell.X), y = static_cast<std::int32_t>(cell.Y);
      canvas.Brush.Style = fill ? bsSolid : bsClear;
      canvas.TextOut(x, y, {&code, 1});
      if (showRect) {
        canvas.DrawFocusRect(TRect{x - 1, y - 1, static_cast<std::int32_t>(cell.X + cell.W) + 1,
                                   static_cast<std::int32_t>(cell.Y + cell.H) + 1});
      }
    });
  }
  bitmap.Changed();
}

void TFreeBytes::operator()(std::uint8_t* bytes) const {
  std::free(bytes);
}

TPlaneBytes PaintCoveragePlane(const TRealizedFont& font, const TCharSizeArr& table, int width,
                               int height) {
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  TPlaneBytes plane(static_cast<std::uint8_t*>(std::calloc(std::max<std::size_t>(count, 1), 1)));
  if (!plane) throw std::bad_alloc();
  const int cy = font.LineHeight();
  PaintCells(font, table, false, [&](int n, bool fill) {
    const auto code = static_cast<std::uint8_t>(n);
    const auto x = static_cast<std::int32_t>(table[n].X), y = static_cast<std::int32_t>(table[n].Y);
    if (fill) {
      const int left = std::max(x, 0), right = std::min(x + font.Advance(code), width);
      for (int v = std::max(y, 0); v < std::min(y + cy, height) && left < right; ++v) {
        std::fill_n(plane.get() + static_cast<std::size_t>(v) * width + left, right - left, 0);
      }
    }
    font.DrawCoverage(plane.get(), width, height, x, y, code);
  });
  return plane;
}
