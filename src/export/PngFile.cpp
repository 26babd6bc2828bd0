#include "export/PngFile.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"

namespace {

struct TPngSink {
  std::vector<std::uint8_t>* bytes;
  char error[256];
};

void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<TPngSink*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    sink->bytes->insert(sink->bytes->end(), data, data + length);
  } catch (...) {
    failed = true;
  }
  // libpng leaves by a long jump, which must not start inside a handler.
  if (failed) png_error(png, "out of memory");
}

void Flush(png_structp) {}

void Error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<TPngSink*>(png_get_error_ptr(png));
  std::strncpy(sink->error, message, sizeof sink->error - 1);
  png_longjmp(png, 1);
}

void Warning(png_structp, png_const_charp) {}

// Fills row y of the image, `channels` bytes a pixel.
using TRowMaker = void (*)(const void* source, int y, png_bytep row);

// Everything libpng may jump out of lives here, and nothing in this frame
// needs a destructor: the row buffer and the sink belong to the caller. The
// rows are made one at a time from the source, so no second copy of the
// whole image is held.
bool WriteImage(png_structp png, png_infop info, int width, int height, bool grey,
                TRowMaker makeRow, const void* source, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // No row filter: for atlases, mostly empty rows and glyphs in one colour,
  // deflate at libpng's level alone makes smaller files than with libpng's
  // choice among all five filters, in about two thirds of the time.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    makeRow(source, y, row);
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

std::vector<std::uint8_t> Encode(int width, int height, bool grey, TRowMaker makeRow,
                                 const void* source) {
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * (grey ? 1 : 4));
  std::vector<std::uint8_t> bytes;
  TPngSink sink{&bytes, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, Error, Warning);
  if (png == nullptr) throw EOutOfResources("Cannot start the PNG encoder");
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw EOutOfResources("Cannot start the PNG encoder");
  }
  png_set_write_fn(png, &sink, Append, Flush);
  const bool written = WriteImage(png, info, width, height, grey, makeRow, source, row.data());
  png_destroy_write_struct(&png, &info);
  if (!written) throw Exception(std::string("PNG encoder: ") + sink.error);
  return bytes;
}

struct TColoured {
  const void* image;
  int width;
  std::uint8_t red, green, blue;
};

TColoured Coloured(const void* image, int width, TColor color) {
  const TColor rgb = ColorToRGB(color);
  return TColoured{image, width, static_cast<std::uint8_t>(rgb & 0xFF),
                   static_cast<std::uint8_t>(rgb >> 8 & 0xFF),
                   static_cast<std::uint8_t>(rgb >> 16 & 0xFF)};
}

}  // namespace

std::vector<std::uint8_t> EncodePlanePng(const std::uint8_t* coverage, int width, int height,
                                         TColor color, bool grey) {
  const TColoured source = Coloured(coverage, width, color);
  const TRowMaker colourRow = [](const void* s, int y, png_bytep out) {
    const auto& c = *static_cast<const TColoured*>(s);
    const auto* in = static_cast<const std::uint8_t*>(c.image) +
                     static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width);
    for (int x = 0; x < c.width; ++x, out += 4) {
      out[0] = c.red;
      out[1] = c.green;
      out[2] = c.blue;
      out[3] = in[x];
    }
  };
  const TRowMaker greyRow = [](const void* s, int y, png_bytep out) {
    const auto& c = *static_cast<const TColoured*>(s);
    const auto* in = static_cast<const std::uint8_t*>(c.image) +
                     static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width);
    std::copy(in, in + c.width, out);
  };
  return Encode(width, height, grey, grey ? greyRow : colourRow, &source);
}

std::vector<std::uint8_t> EncodeOpaquePng(const TBitmap& image) {
  return Encode(
      image.Width(), image.Height(), false,
      [](const void* s, int y, png_bytep out) {
        const auto& bitmap = *static_cast<const TBitmap*>(s);
        const std::uint32_t* in = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x, out += 4) {
          out[0] = static_cast<std::uint8_t>(in[x] >> 16 & 0xFF);
          out[1] = static_cast<std::uint8_t>(in[x] >> 8 & 0xFF);
          out[2] = static_cast<std::uint8_t>(in[x] & 0xFF);
          out[3] = 0xFF;
        }
      },
      &image);
}
