#include "platform/Bitmap.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <string_view>

#include "platform/Blend.h"
#include "platform/Exceptions.h"

namespace {

// Bytes this process can still be given without swapping the machine to a
// halt: the kernel's MemAvailable. Asking the allocator alone is not enough,
// since with over-commit a 40 GB request "succeeds" and fails only when the
// fill touches the pages.
std::size_t AvailableBytes() {
  std::ifstream in("/proc/meminfo");
  constexpr std::string_view kKey = "MemAvailable:";
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(kKey)) continue;
    std::size_t at = kKey.size();
    while (at < line.size() && line[at] == ' ') ++at;
    std::size_t kb = 0;
    const std::errc error = std::from_chars(line.data() + at, line.data() + line.size(), kb).ec;
    if (error != std::errc() || kb > SIZE_MAX / 1024) return SIZE_MAX;
    return kb * 1024;
  }
  return SIZE_MAX;
}

// Sizes below this are always tried; above it the machine is asked first.
constexpr std::size_t kAlwaysTryBytes = std::size_t{256} << 20;

}  // namespace

TBitmap::TBitmap() : canvas_(*this) {}

TBitmap::~TBitmap() = default;

void TBitmap::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  if (width < 0 || height < 0) {
    throw EInvalidGraphic("Invalid bitmap size " + std::to_string(width) + " x " +
                          std::to_string(height) + ": width and height must not be negative");
  }
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (count > kMaxPixelBytes / sizeof(std::uint32_t)) throw EOutOfResources();
  const std::uint32_t fill = ColorToPixel(canvas_.Brush.Color);
  const int keepWidth = std::min(width, width_);
  const int keepHeight = std::min(height, height_);
  if (count != 0 && count <= capacity_ && count * 2 >= capacity_) {
    // The buffer holds the new size: the kept rows move to their new places
    // within it, so a keystroke in a size box costs no fresh pages. Rows move
    // towards the start in ascending order and towards the end in descending
    // order, so no row is overwritten before it has moved.
    std::uint32_t* bits = pixels_.get();
    auto place = [&](int y) {
      std::uint32_t* row = bits + static_cast<std::size_t>(y) * width;
      std::memmove(row, bits + static_cast<std::size_t>(y) * width_,
                   sizeof(std::uint32_t) * keepWidth);
      std::fill(row + keepWidth, row + width, fill);
    };
    if (width <= width_) {
      for (int y = 0; y < keepHeight; ++y) place(y);
    } else {
      for (int y = keepHeight; y-- > 0;) place(y);
    }
    std::fill(bits + static_cast<std::size_t>(keepHeight) * width, bits + count, fill);
    width_ = width;
    height_ = height;
    Changed();
    return;
  }
  std::unique_ptr<std::uint32_t[]> fresh;
  if (count != 0) {
    const std::size_t bytes = count * sizeof(std::uint32_t);
    if (bytes > kAlwaysTryBytes && bytes > AvailableBytes()) throw EOutOfResources();
    fresh.reset(new (std::nothrow) std::uint32_t[count]);
    if (!fresh) throw EOutOfResources();
  }
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = fresh.get() + static_cast<std::size_t>(y) * width;
    int x = 0;
    if (y < keepHeight && keepWidth > 0) {
      std::memcpy(row, ScanLine(y), sizeof(std::uint32_t) * keepWidth);
      x = keepWidth;
    }
    std::fill(row + x, row + width, fill);
  }
  pixels_ = std::move(fresh);
  capacity_ = count;
  width_ = width;
  height_ = height;
  Changed();
}

void CompositeCoverage(TBitmap& bitmap, int x0, int y0, int width, int rows,
                       const std::uint8_t* coverage, std::ptrdiff_t stride, std::uint32_t ink) {
  const int left = std::max(x0, 0), top = std::max(y0, 0);
  const int right = std::min(x0 + width, bitmap.Width());
  const int bottom = std::min(y0 + rows, bitmap.Height());
  if (left >= right || top >= bottom) return;
  BlendBox(bitmap.ScanLine(top) + left, bitmap.Width(),
           coverage + (top - y0) * stride + (left - x0), stride, right - left, bottom - top, ink);
}
