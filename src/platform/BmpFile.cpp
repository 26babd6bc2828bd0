// TBitmap::SaveToFile: the bitmap as a Windows BMP file at 32 bits per pixel.
//
// Layout: a 14-byte file header, a 40-byte info header, no colour table, then
// the pixel block of Height rows, the bitmap's bottom row first. A row is
// Width pixels of 4 bytes (blue, green, red, a fourth byte without colour), so
// at this depth rows need no padding. All numbers are little-endian.

#include <sys/uio.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/OutputFile.h"

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
constexpr std::uint16_t kBitsPerPixel = 32;

void PutLE16(unsigned char* at, std::uint16_t value) {
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
}

void PutLE32(unsigned char* at, std::uint32_t value) {
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
  at[2] = static_cast<unsigned char>(value >> 16);
  at[3] = static_cast<unsigned char>(value >> 24);
}

// The pixel block, bottom row first, straight from the bitmap's memory: on a
// little-endian machine a pixel 0xFFRRGGBB lies there as the bytes blue,
// green, red, 0xFF, which is the file's own order, so only the order of the
// rows differs. The rows are gathered into one vectored write, as many as
// the system takes in one call (IOV_MAX), so no second copy of the image is
// ever built; a call the system cuts short goes on where it stopped.
void WritePixelBlock(int fd, const TBitmap& bitmap) {
  static_assert(std::endian::native == std::endian::little,
                "the pixel block is written from memory: little-endian only");
  const std::size_t rowBytes = static_cast<std::size_t>(bitmap.Width()) * 4;
  std::vector<iovec> rows(static_cast<std::size_t>(std::min(bitmap.Height(), IOV_MAX)));
  int next = bitmap.Height();  // rows next-1 .. 0 are still to go
  while (next > 0) {
    std::size_t count = 0;
    for (; count < rows.size() && next > 0; ++count) {
      --next;
      rows[count].iov_base = const_cast<std::uint32_t*>(bitmap.ScanLine(next));
      rows[count].iov_len = rowBytes;
    }
    if (WriteBlocks(fd, rows.data(), static_cast<int>(count), ENOSPC) != 0) throw EWriteError();
  }
}

}  // namespace

void TBitmap::SaveToFile(const std::string& path) const {
  // Written as a new file that replaces the old one only once complete; a
  // name that cannot be written (a folder of that name, an immutable file,
  // no access, a missing folder) is never touched.
  TOutputFile file;
  if (file.Open(path) != 0) throw EFCreateError(path);
  const int fd = file.Handle();
  // Complete on the device, then under its name; a close that fails may have
  // lost written data.
  auto finish = [&] {
    if (file.Close() != 0) throw EWriteError();
    if (file.Replace() != 0) throw EFCreateError(path);
  };

  const std::uint32_t width = static_cast<std::uint32_t>(width_);
  const std::uint32_t height = static_cast<std::uint32_t>(height_);
  if (width == 0 || height == 0) {
    finish();  // a bitmap without pixels: a file of 0 bytes
    return;
  }

  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  const std::size_t pixelBytes = rowBytes * height;
  static_assert(TBitmap::kMaxPixelBytes == UINT32_MAX - kHeadersSize);
  if (pixelBytes > TBitmap::kMaxPixelBytes) throw EOutOfResources();  // beyond bfSize

  unsigned char header[kHeadersSize];
  // BITMAPFILEHEADER
  header[0] = 'B';  // bfType
  header[1] = 'M';
  PutLE32(header + 2, static_cast<std::uint32_t>(kHeadersSize + pixelBytes));  // bfSize
  PutLE16(header + 6, 0);                                                      // bfReserved1
  PutLE16(header + 8, 0);                                                      // bfReserved2
  PutLE32(header + 10, kHeadersSize);                                          // bfOffBits
  // BITMAPINFOHEADER
  PutLE32(header + 14, kInfoHeaderSize);                         // biSize
  PutLE32(header + 18, width);                                   // biWidth
  PutLE32(header + 22, height);                                  // biHeight: bottom row first
  PutLE16(header + 26, 1);                                       // biPlanes
  PutLE16(header + 28, kBitsPerPixel);                           // biBitCount
  PutLE32(header + 30, 0);                                       // biCompression: BI_RGB
  PutLE32(header + 34, static_cast<std::uint32_t>(pixelBytes));  // biSizeImage
  PutLE32(header + 38, 0);                                       // biXPelsPerMeter
  PutLE32(header + 42, 0);                                       // biYPelsPerMeter
  PutLE32(header + 46, 0);                                       // biClrUsed: no colour table
  PutLE32(header + 50, 0);                                       // biClrImportant

  if (WriteBytes(fd, header, sizeof header, ENOSPC) != 0) throw EWriteError();
  WritePixelBlock(fd, *this);
  finish();
}
