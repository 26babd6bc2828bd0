#pragma once
// A measuring engine of the tests' own: every code has a width the test
// chooses, and a glyph that is one ink pixel at the cell's top-left corner and
// one at its bottom-right corner, so positions can be read back from pixels.

#include <array>
#include <memory>

#include "platform/Bitmap.h"
#include "platform/TextEngine.h"

class TFixedWidthFont final : public TRealizedFont {
 public:
  TFixedWidthFont(const std::array<int, 256>& widths, int lineHeight)
      : widths_(widths), lineHeight_(lineHeight) {}
  int LineHeight() const override { return lineHeight_; }
  int Advance(std::uint8_t code) const override { return widths_[code]; }
  void DrawGlyph(TBitmap& target, int x, int y, std::uint8_t code,
                 std::uint32_t pixel) const override {
    if (widths_[code] == 0 || lineHeight_ == 0) return;
    Plot(target, x, y, pixel);
    Plot(target, x + widths_[code] - 1, y + lineHeight_ - 1, pixel);
  }
  TRect InkBounds(std::uint8_t code) const override {
    return widths_[code] == 0 ? TRect{} : TRect{0, 0, widths_[code], lineHeight_};
  }
  bool HasGlyph(std::uint8_t) const override { return true; }

 private:
  static void Plot(TBitmap& b, int x, int y, std::uint32_t pixel) {
    if (x >= 0 && y >= 0 && x < b.Width() && y < b.Height()) b.ScanLine(y)[x] = pixel;
  }
  std::array<int, 256> widths_;
  int lineHeight_;
};

class TFixedWidthEngine final : public TTextEngine {
 public:
  explicit TFixedWidthEngine(int lineHeight = 16, int width = 10) : lineHeight(lineHeight) {
    widths.fill(width);
  }
  std::shared_ptr<const TRealizedFont> Realize(const TFont&) override {
    ++realizations;
    return std::make_shared<TFixedWidthFont>(widths, lineHeight);
  }

  std::array<int, 256> widths;
  int lineHeight;
  int realizations = 0;
};
