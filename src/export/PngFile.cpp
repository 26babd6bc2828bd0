#include "export/PngFile.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/Parallel.h"

namespace {

// An image is deflated in horizontal strips, each by a thread of its own,
// and the strips are joined into one zlib stream. Each strip starts from the
// 32 KB of rows before it as its dictionary, so matches reach across the
// join as in one pass, and ends on a byte boundary (a sync flush), which is
// what lets the next strip's bytes follow it. The strips depend only on the
// image's size, so the file does not depend on the number of threads. Each
// join costs a few bytes: the strips are at least 64 KB of rows, and no more
// than 32.
constexpr std::size_t kMinStripBytes = 64 * 1024;
constexpr std::size_t kMaxStrips = 32;
constexpr std::size_t kWindowBytes = 32 * 1024;
// Rows are made from the source this many bytes at a time.
constexpr std::size_t kFeedBytes = 64 * 1024;
// libpng's default level: the level the files have always been made at.
constexpr int kLevel = Z_DEFAULT_COMPRESSION;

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
  uLong adler = 1;  // of the strip's rows
};

// A thread's deflate state, started afresh for each strip it takes.
class TDeflater {
 public:
  TDeflater() {
    if (deflateInit2(&stream_, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::bad_alloc();
    }
  }
  ~TDeflater() { deflateEnd(&stream_); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  void Reset() {
    deflateReset(&stream_);
    used_ = 0;
  }

  void Dictionary(const std::uint8_t* bytes, std::size_t size) {
    deflateSetDictionary(&stream_, bytes, static_cast<uInt>(size));
  }

  // Deflates `size` bytes into `out`, growing it as needed.
  void Deflate(const std::uint8_t* bytes, std::size_t size, int flush,
               std::vector<std::uint8_t>& out) {
    stream_.next_in = const_cast<Bytef*>(bytes);
    stream_.avail_in = static_cast<uInt>(size);
    for (;;) {
      if (out.size() - used_ < 4096) out.resize(std::max<std::size_t>(out.size() * 2, 16384));
      stream_.next_out = out.data() + used_;
      stream_.avail_out = static_cast<uInt>(
          std::min<std::size_t>(out.size() - used_, std::numeric_limits<uInt>::max()));
      const uInt room = stream_.avail_out;
      const int result = deflate(&stream_, flush);
      used_ += room - stream_.avail_out;
      if (result == Z_STREAM_ERROR) throw Exception("PNG encoder: deflate failed");
      // Done once the input is taken and, for a flush, all of it is out,
      // which zlib shows by leaving room in the output.
      if (flush == Z_FINISH ? result == Z_STREAM_END
                            : stream_.avail_in == 0 && stream_.avail_out != 0) {
        break;
      }
    }
    if (flush != Z_NO_FLUSH) out.resize(used_);
  }

 private:
  z_stream stream_{};
  std::size_t used_ = 0;
};

void DeflateStrip(const TImageRows& rows, TStrip& strip, bool final, TDeflater& deflater) {
  const std::size_t rowBytes = rows.RowBytes();
  deflater.Reset();
  if (strip.first > 0) {
    const int before =
        std::min<int>(strip.first, static_cast<int>((kWindowBytes + rowBytes - 1) / rowBytes));
    std::vector<std::uint8_t> window(static_cast<std::size_t>(before) * rowBytes);
    rows.Make(strip.first - before, strip.first, window.data());
    const std::size_t size = std::min(kWindowBytes, window.size());
    deflater.Dictionary(window.data() + window.size() - size, size);
  }
  const int batch = static_cast<int>(std::max<std::size_t>(1, kFeedBytes / rowBytes));
  std::vector<std::uint8_t> feed(static_cast<std::size_t>(batch) * rowBytes);
  for (int y = strip.first; y < strip.last; y += batch) {
    const int end = std::min(strip.last, y + batch);
    const std::size_t size = static_cast<std::size_t>(end - y) * rowBytes;
    rows.Make(y, end, feed.data());
    strip.adler = adler32_z(strip.adler, feed.data(), size);
    const int flush = end < strip.last ? Z_NO_FLUSH : final ? Z_FINISH : Z_SYNC_FLUSH;
    deflater.Deflate(feed.data(), size, flush, strip.deflated);
  }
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
    const std::size_t stripRows = std::max((kMinStripBytes + rowBytes - 1) / rowBytes,
                                           (height + kMaxStrips - 1) / kMaxStrips);
    std::vector<TStrip> strips((height + stripRows - 1) / stripRows);
    for (std::size_t i = 0; i < strips.size(); ++i) {
      strips[i].first = static_cast<int>(i * stripRows);
      strips[i].last = static_cast<int>(std::min(height, (i + 1) * stripRows));
    }
    InParallel(strips.size(), jobs, [&] {
      return [&, deflater = std::make_unique<TDeflater>()](std::size_t i) {
        DeflateStrip(rows, strips[i], i + 1 == strips.size(), *deflater);
      };
    });

    // The zlib stream: its header (deflate, 32 KB window, default level),
    // the strips, and the Adler-32 of all rows.
    std::size_t deflated = 6;
    for (const TStrip& strip : strips) deflated += strip.deflated.size();
    std::vector<std::uint8_t> stream;
    stream.reserve(deflated);
    stream.push_back(0x78);
    stream.push_back(0x9C);
    uLong adler = 1;
    for (const TStrip& strip : strips) {
      stream.insert(stream.end(), strip.deflated.begin(), strip.deflated.end());
      const auto length =
          static_cast<z_off_t>(strip.last - strip.first) * static_cast<z_off_t>(rowBytes);
      adler = adler32_combine(adler, strip.adler, length);
    }
    PutU32(stream, static_cast<std::uint32_t>(adler));

    static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P',  'N',  'G',
                                                               '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> png(kSignature.begin(), kSignature.end());
    png.reserve(stream.size() + 64);
    std::vector<std::uint8_t> header;
    PutU32(header, static_cast<std::uint32_t>(rows.width));
    PutU32(header, static_cast<std::uint32_t>(rows.height));
    // 8 bits a sample; grey, palette or RGBA; deflate, adaptive filtering, no interlace.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(colorType), 0, 0, 0});
    PutChunk(png, "IHDR", header.data(), header.size());
    if (palette) {
      std::vector<std::uint8_t> colors, alphas;
      for (int i = 0; i < 256; ++i) {
        colors.insert(colors.end(), {palette->red, palette->green, palette->blue});
        alphas.push_back(static_cast<std::uint8_t>(i));
      }
      PutChunk(png, "PLTE", colors.data(), colors.size());
      PutChunk(png, "tRNS", alphas.data(), alphas.size());
    }
    constexpr std::size_t kMaxChunk = 0x7FFFFFFF;
    for (std::size_t at = 0; at < stream.size(); at += kMaxChunk) {
      PutChunk(png, "IDAT", stream.data() + at, std::min(kMaxChunk, stream.size() - at));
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
