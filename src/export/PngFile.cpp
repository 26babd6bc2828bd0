#include "export/PngFile.h"

#include <png.h>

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

// Everything libpng may jump out of lives here, and nothing in this frame
// needs a destructor: the row buffer and the sink belong to the caller. The
// rows are made one at a time from the coverage atlas, so no second copy of
// the whole image is held.
bool WriteImage(png_structp png, png_infop info, const TBitmap& coverage, std::uint8_t red,
                std::uint8_t green, std::uint8_t blue, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int width = coverage.Width(), height = coverage.Height();
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* in = coverage.ScanLine(y);
    png_bytep out = row;
    for (int x = 0; x < width; ++x, out += 4) {
      out[0] = red;
      out[1] = green;
      out[2] = blue;
      out[3] = static_cast<std::uint8_t>(in[x] >> 8 & 0xFF);
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeCoveragePng(const TBitmap& coverage, TColor color) {
  const TColor rgb = ColorToRGB(color);
  const auto red = static_cast<std::uint8_t>(rgb & 0xFF);
  const auto green = static_cast<std::uint8_t>(rgb >> 8 & 0xFF);
  const auto blue = static_cast<std::uint8_t>(rgb >> 16 & 0xFF);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(coverage.Width()) * 4);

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
  const bool written = WriteImage(png, info, coverage, red, green, blue, row.data());
  png_destroy_write_struct(&png, &info);
  if (!written) throw Exception(std::string("PNG encoder: ") + sink.error);
  return bytes;
}
