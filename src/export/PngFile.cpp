#include "export/PngFile.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "export/DeflateStrip.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/Parallel.h"

namespace {

// An image is deflated in horizontal strips, each by a thread of its own,
// and the strips are joined into one zlib stream (DeflateStrip.h). The
// strips depend only on the image's size, so the file does not depend on the
// number of threads. Each strip starts its matches afresh, which costs a few
// bytes in a thousand at a strip of 64 KB; there are up to 32 of them, more
// only where they would pass 256 KB, which bounds the rows each thread holds.
constexpr std::size_t kMinStripBytes = 64 * 1024;
constexpr std::size_t kMaxStrips = 32;
constexpr std::size_t kMaxStripBytes = 256 * 1024;

// Fills the pixels of row y, `channels` bytes a pixel.
using TRowMaker = void (*)(const void* source, int y, std::uint8_t* pixels);

struct TImageRows {
  int width, height;
  int channels;
  TRowMaker makeRow;
  const void* source;

  // A row as deflated: its filter byte (none) and its pixels.
  std::size_t RowBytes() const {
    return 1 + static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  }
  // Rows first .. last-1 into `out`, RowBytes() each.
  void Make(int first, int last, std::uint8_t* out) const {
    for (int y = first; y < last; ++y, out += RowBytes()) {
      out[0] = 0;
      makeRow(source, y, out + 1);
    }
  }
};

struct TStrip {
  int first = 0, last = 0;
  std::vector<std::uint8_t> deflated;
  std::uint32_t adler = 1;  // of the strip's rows
};

// A thread's compressor and the rows of the strip it works on.
struct TStripWork {
  TStripDeflater deflater;
  std::vector<std::uint8_t> rows;
};

void DeflateStrip(const TImageRows& rows, TStrip& strip, bool final, TStripWork& work) {
  const std::size_t size = static_cast<std::size_t>(strip.last - strip.first) * rows.RowBytes();
  work.rows.resize(size);
  rows.Make(strip.first, strip.last, work.rows.data());
  strip.adler = libdeflate_adler32(1, work.rows.data(), size);
  strip.deflated = work.deflater.Deflate(work.rows.data(), size, final);
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A chunk: length, type, data and the CRC of type and data.
void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data,
              std::size_t size) {
  PutU32(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  PutU32(out, static_cast<std::uint32_t>(crc32_z(0, out.data() + start, size + 4)));
}

// PNG colour types.
// The IHDR colour types, as a type of their own so that no other value (a
// bool, a channel count) can stand for one.
enum class TColorType : std::uint8_t { Grey = 0, Indexed = 3, Rgba = 6 };
constexpr TColorType kGrey = TColorType::Grey, kIndexed = TColorType::Indexed,
                     kRgba = TColorType::Rgba;

// A palette image's PLTE and tRNS chunks: entry i is `rgb` at alpha i.
struct TPalette {
  std::uint8_t red, green, blue;
};

std::vector<std::uint8_t> Encode(const TImageRows& rows, TColorType colorType, int jobs,
                                 const TPalette* palette = nullptr) {
  if (rows.width < 1 || rows.height < 1 || rows.width > kMaxPngSide || rows.height > kMaxPngSide) {
    throw Exception("PNG encoder: an image of " + std::to_string(rows.width) + " x " +
                    std::to_string(rows.height) + " pixels cannot be written");
  }
  try {
    const std::size_t rowBytes = rows.RowBytes();
    const std::size_t height = static_cast<std::size_t>(rows.height);
    const std::size_t stripRows = std::min(std::max((kMinStripBytes + rowBytes - 1) / rowBytes,
                                                    (height + kMaxStrips - 1) / kMaxStrips),
                                           std::max<std::size_t>(1, kMaxStripBytes / rowBytes));
    std::vector<TStrip> strips((height + stripRows - 1) / stripRows);
    for (std::size_t i = 0; i < strips.size(); ++i) {
      strips[i].first = static_cast<int>(i * stripRows);
      strips[i].last = static_cast<int>(std::min(height, (i + 1) * stripRows));
    }
    InParallel(strips.size(), jobs, [&] {
      return [&, work = std::make_unique<TStripWork>()](std::size_t i) {
        DeflateStrip(rows, strips[i], i + 1 == strips.size(), *work);
      };
    });

    // The zlib stream: its header (deflate, 32 KB window, default level),
    // the strips, and the Adler-32 of all rows; written into the IDAT
    // chunks piece by piece, never joined apart first.
    static constexpr std::array<std::uint8_t, 2> kZlibHeader = {0x78, 0x9C};
    std::vector<std::pair<const std::uint8_t*, std::size_t>> pieces = {
        {kZlibHeader.data(), kZlibHeader.size()}};
    std::size_t deflated = kZlibHeader.size() + 4;
    uLong adler = 1;
    for (const TStrip& strip : strips) {
      pieces.emplace_back(strip.deflated.data(), strip.deflated.size());
      deflated += strip.deflated.size();
      const auto length =
          static_cast<z_off_t>(strip.last - strip.first) * static_cast<z_off_t>(rowBytes);
      adler = adler32_combine(adler, strip.adler, length);
    }
    std::vector<std::uint8_t> adlerBytes;
    PutU32(adlerBytes, static_cast<std::uint32_t>(adler));
    pieces.emplace_back(adlerBytes.data(), adlerBytes.size());

    static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P',  'N',  'G',
                                                               '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> png(kSignature.begin(), kSignature.end());
    constexpr std::size_t kMaxChunk = 0x7FFFFFFF;
    png.reserve(deflated + 12 * (deflated / kMaxChunk + 1) + 1024);
    std::vector<std::uint8_t> header;
    PutU32(header, static_cast<std::uint32_t>(rows.width));
    PutU32(header, static_cast<std::uint32_t>(rows.height));
    // 8 bits a sample; grey, palette or RGBA; deflate, adaptive filtering, no interlace.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(colorType), 0, 0, 0});
    PutChunk(png, "IHDR", header.data(), header.size());
    // Whose file it is, so that a later run knows it may replace it.
    PutChunk(png, "tEXt", reinterpret_cast<const std::uint8_t*>(kPngSoftwareText.data()),
             kPngSoftwareText.size());
    if (palette) {
      std::vector<std::uint8_t> colors, alphas;
      for (int i = 0; i < 256; ++i) {
        colors.insert(colors.end(), {palette->red, palette->green, palette->blue});
        alphas.push_back(static_cast<std::uint8_t>(i));
      }
      PutChunk(png, "PLTE", colors.data(), colors.size());
      PutChunk(png, "tRNS", alphas.data(), alphas.size());
    }
    std::size_t piece = 0, offset = 0;
    for (std::size_t at = 0; at < deflated; at += kMaxChunk) {
      const std::size_t size = std::min(kMaxChunk, deflated - at);
      PutU32(png, static_cast<std::uint32_t>(size));
      const std::size_t start = png.size();
      png.insert(png.end(), {'I', 'D', 'A', 'T'});
      for (std::size_t left = size; left > 0;) {
        const auto [data, length] = pieces[piece];
        const std::size_t take = std::min(length - offset, left);
        png.insert(png.end(), data + offset, data + offset + take);
        offset += take, left -= take;
        if (offset == length) ++piece, offset = 0;
      }
      PutU32(png, libdeflate_crc32(0, png.data() + start, size + 4));
    }
    PutChunk(png, "IEND", nullptr, 0);
    return png;
  } catch (const std::bad_alloc&) {
    throw Exception("PNG encoder: out of memory");
  }
}

struct TColored {
  const std::uint8_t* plane;
  int width;
  std::uint8_t red, green, blue;
};

// A row of the plane as it is, a byte a pixel: grey levels or palette indices.
void PlaneRow(const void* s, int y, std::uint8_t* out) {
  const auto& c = *static_cast<const TColored*>(s);
  const std::uint8_t* in =
      c.plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width);
  std::copy(in, in + c.width, out);
}

}  // namespace

std::vector<std::uint8_t> EncodePlanePng(const std::uint8_t* coverage, int width, int height,
                                         TColor color, bool grey, int jobs) {
  const TColor rgb = ColorToRGB(color);
  const TColored source{coverage, width, static_cast<std::uint8_t>(rgb & 0xFF),
                        static_cast<std::uint8_t>(rgb >> 8 & 0xFF),
                        static_cast<std::uint8_t>(rgb >> 16 & 0xFF)};
  const TRowMaker colorRow = [](const void* s, int y, std::uint8_t* out) {
    const auto& c = *static_cast<const TColored*>(s);
    const std::uint8_t* in =
        c.plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width);
    for (int x = 0; x < c.width; ++x, out += 4) {
      out[0] = c.red;
      out[1] = c.green;
      out[2] = c.blue;
      out[3] = in[x];
    }
  };
  return Encode({width, height, grey ? 1 : 4, grey ? PlaneRow : colorRow, &source},
                grey ? kGrey : kRgba, jobs);
}

std::vector<std::uint8_t> EncodeIndexedPlanePng(const std::uint8_t* coverage, int width, int height,
                                                TColor color, int jobs) {
  const TColor rgb = ColorToRGB(color);
  const TPalette palette{static_cast<std::uint8_t>(rgb & 0xFF),
                         static_cast<std::uint8_t>(rgb >> 8 & 0xFF),
                         static_cast<std::uint8_t>(rgb >> 16 & 0xFF)};
  const TColored source{coverage, width, palette.red, palette.green, palette.blue};
  return Encode({width, height, 1, PlaneRow, &source}, kIndexed, jobs, &palette);
}

std::vector<std::uint8_t> EncodeRgbaPng(const std::uint8_t* rgba, int width, int height, int jobs) {
  const TColored source{rgba, width, 0, 0, 0};
  const TRowMaker rgbaRow = [](const void* s, int y, std::uint8_t* out) {
    const auto& c = *static_cast<const TColored*>(s);
    const std::size_t row = static_cast<std::size_t>(c.width) * 4;
    std::copy_n(c.plane + static_cast<std::size_t>(y) * row, row, out);
  };
  return Encode({width, height, 4, rgbaRow, &source}, kRgba, jobs);
}

std::vector<std::uint8_t> EncodeFieldPng(const std::uint8_t* values, int width, int height,
                                         int jobs) {
  const TColored source{values, width, 0, 0, 0};
  const TRowMaker fieldRow = [](const void* s, int y, std::uint8_t* out) {
    const auto& c = *static_cast<const TColored*>(s);
    const std::uint8_t* in =
        c.plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width);
    for (int x = 0; x < c.width; ++x, out += 4) {
      out[0] = out[1] = out[2] = in[x];
      out[3] = 0xFF;
    }
  };
  return Encode({width, height, 4, fieldRow, &source}, kRgba, jobs);
}

std::vector<std::uint8_t> EncodeOpaquePng(const TBitmap& image, int jobs) {
  const TRowMaker opaqueRow = [](const void* s, int y, std::uint8_t* out) {
    const auto& bitmap = *static_cast<const TBitmap*>(s);
    const std::uint32_t* in = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x, out += 4) {
      out[0] = static_cast<std::uint8_t>(in[x] >> 16 & 0xFF);
      out[1] = static_cast<std::uint8_t>(in[x] >> 8 & 0xFF);
      out[2] = static_cast<std::uint8_t>(in[x] & 0xFF);
      out[3] = 0xFF;
    }
  };
  return Encode({image.Width(), image.Height(), 4, opaqueRow, &image}, kRgba, jobs);
}
