/*
 * Draws on a bitmap through one shared clipping fill, and measures and draws text with a cached
 * realised font. Text calls fetch that font through SharedRealizedFont, which realises it on first
 * use and again once the glyph settings differ. Drawing calls write pixels first and then call
 * Changed on the bitmap.
 */
#include "platform/Canvas.h"

#include <algorithm>

#include "platform/Bitmap.h"
#include "platform/Blend.h"
#include "platform/TextEngine.h"

TCanvas::TCanvas(TBitmap& bitmap) : bitmap_(bitmap), engine_(nullptr) {}

TCanvas::~TCanvas() = default;

void TCanvas::SetTextEngine(TTextEngine& engine) {
  engine_ = &engine;
  // The cached font came from the previous engine, and the comparison with realizedFor_ can't
  // notice a new one, so it is dropped here.
  realized_.reset();
}

const TRealizedFont& TCanvas::RealizedFont() {
  return *SharedRealizedFont();
}

const std::shared_ptr<const TRealizedFont>& TCanvas::SharedRealizedFont() {
  // Font is a public field that can change without notice, so each use compares it with the copy
  // taken at the last realisation.
  if (!realized_ || !Font.SameGlyphs(realizedFor_)) {
    if (engine_ == nullptr) engine_ = &DefaultTextEngine();
    realized_ = engine_->Realize(Font);
    realizedFor_ = Font;
  }
  return realized_;
}

TSize TCanvas::TextExtent(std::string_view text) {
  const TRealizedFont& font = RealizedFont();
  TSize size{0, font.LineHeight()};
  for (const char c : text) size.cx += font.Advance(static_cast<std::uint8_t>(c));
  return size;
}

namespace {

// The part of `rect` inside a width x height bitmap; empty when none.
TRect Clip(const TRect& rect, int width, int height) {
  TRect r{std::max(rect.Left, 0), std::max(rect.Top, 0), std::min(rect.Right, width),
          std::min(rect.Bottom, height)};
  // A box wholly outside comes out reversed: 12..15 in a width of 10 gives Left 12, Right 10.
  // Raising Right to 12 makes it empty, which Fill tests by equality.
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}

void Fill(TBitmap& bitmap, const TRect& rect, std::uint32_t pixel) {
  const TRect r = Clip(rect, bitmap.Width(), bitmap.Height());
  if (r.Left == r.Right || r.Top == r.Bottom) return;
  if (r.Left == 0 && r.Right == bitmap.Width()) {
    // Whole rows lie one after another: one run. Plain vector stores fill
    // it faster than the C library's streaming ones, even past the caches.
    const std::size_t count = static_cast<std::size_t>(r.Bottom - r.Top) * r.Right;
    FillRun(bitmap.ScanLine(r.Top), count, pixel);
    return;
  }
  FillBox(bitmap.ScanLine(r.Top) + r.Left, bitmap.Width(), r.Right - r.Left, r.Bottom - r.Top,
          pixel);
}

}  // namespace

void TCanvas::FillRect(const TRect& rect) {
  Fill(bitmap_, rect, ColorToPixel(Brush.Color));
  bitmap_.Changed();
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
  const TRealizedFont& font = RealizedFont();
  const int cy = font.LineHeight();
  const std::uint32_t back = ColorToPixel(Brush.Color);
  const std::uint32_t ink = ColorToPixel(Font.Color);
  for (const char c : text) {
    // A plain char may be signed, so bytes from 0x80 up would otherwise become negative codes.
    const auto code = static_cast<std::uint8_t>(c);
    const int advance = font.Advance(code);
    if (Brush.Style != bsClear) Fill(bitmap_, TRect{x, y, x + advance, y + cy}, back);
    font.DrawGlyph(bitmap_, x, y, code, ink);
    x += advance;
  }
  bitmap_.Changed();
}

void TCanvas::DrawFocusRect(const TRect& rect) {
  if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) return;
  const int width = bitmap_.Width(), height = bitmap_.Height();
  auto invert = [&](int x, int y) {
    // Clipping comes before the pixel access. The XOR leaves the top byte alone, so drawing the
    // same rectangle again restores the pixels.
    if (x < 0 || y < 0 || x >= width || y >= height || ((x + y) & 1) != 0) return;
    bitmap_.ScanLine(y)[x] ^= 0x00FFFFFF;
  };
  const int right = rect.Right - 1, bottom = rect.Bottom - 1;
  for (int x = rect.Left; x <= right; ++x) {
    invert(x, rect.Top);
    // In a rectangle one pixel high both edges are the same row, and a second inversion would undo
    // the first.
    if (bottom != rect.Top) invert(x, bottom);
  }
  // The corners were done with the rows, so the columns leave them out.
  for (int y = rect.Top + 1; y < bottom; ++y) {
    invert(rect.Left, y);
    if (right != rect.Left) invert(right, y);
  }
  bitmap_.Changed();
}
