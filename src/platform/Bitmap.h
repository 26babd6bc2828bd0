#pragma once
// A device-independent 32-bit bitmap: Width x Height pixels, 0xFFRRGGBB each
// (Qt's QImage::Format_RGB32 layout), rows top-down, no padding between rows.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Canvas.h"

// Blends `pixel` (0xFFRRGGBB) over the bitmap through an 8-bit coverage image
// of width x rows whose top-left corner lies at (x0, y0) and whose rows lie
// `stride` bytes apart; clipped to the bitmap.
void CompositeCoverage(TBitmap& bitmap, int x0, int y0, int width, int rows,
                       const std::uint8_t* coverage, std::ptrdiff_t stride, std::uint32_t pixel);

class TBitmap {
 public:
  TBitmap();
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // A change of size keeps the old pixels at the top left and fills the new
  // area with the canvas's brush colour. A negative size raises
  // EInvalidGraphic; a size the machine cannot hold, or whose image file
  // could not exist (more than kMaxPixelBytes of pixels), EOutOfResources,
  // raised before any memory is taken. Either way the bitmap stays as it
  // was. The same size changes nothing.
  void SetWidth(int width) { SetSize(width, height_); }
  void SetHeight(int height) { SetSize(width_, height); }
  void SetSize(int width, int height);

  // The most pixel bytes an image file can hold: its size field has 32 bits
  // and counts the 54 bytes of headers too.
  static constexpr std::size_t kMaxPixelBytes = UINT32_MAX - 54;

  std::uint32_t* Bits() { return pixels_.get(); }
  const std::uint32_t* Bits() const { return pixels_.get(); }
  std::uint32_t* ScanLine(int y) { return pixels_.get() + static_cast<std::size_t>(y) * width_; }
  const std::uint32_t* ScanLine(int y) const {
    return pixels_.get() + static_cast<std::size_t>(y) * width_;
  }

  TCanvas& Canvas() { return canvas_; }

  // Writes the bitmap as a BMP file at 32 bits per pixel; a bitmap without
  // pixels gives a file of 0 bytes. EFCreateError when the file cannot be
  // created or emptied, EWriteError when a write fails.
  void SaveToFile(const std::string& path) const;

  // Called after every change of size or pixels (the image control repaints).
  std::function<void()> OnChange;
  void Changed() {
    if (OnChange) OnChange();
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::unique_ptr<std::uint32_t[]> pixels_;
  // Pixels the buffer holds. A new size that fits and fills at least half of
  // it is laid out in place; any other gets a buffer of its own size.
  std::size_t capacity_ = 0;
  TCanvas canvas_;
};
