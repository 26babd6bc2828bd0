/*
 * Turns a coverage bitmap into an RGBA PNG held in memory, with one colour in all pixels and the
 * coverage as alpha. EncodeCoveragePng lays out the pixels and row pointers, and libpng hands the
 * encoded bytes to Append through the sink. On failure Error keeps the message there and jumps
 * back into WriteImage, whose false becomes an exception once libpng's structures are released.
 */
#include "cli/PngFile.h"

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
  // The insert can throw, and a C++ exception must not unwind through libpng's C frames.
  try {
    sink->bytes->insert(sink->bytes->end(), data, data + length);
  } catch (...) {
    png_error(png, "out of memory");
  }
}

void Flush(png_structp) {}

void Error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<TPngSink*>(png_get_error_ptr(png));
  // The last byte is never written and the sink starts zeroed, so a long message is cut but stays
  // terminated.
  std::strncpy(sink->error, message, sizeof sink->error - 1);
  // libpng requires that its error handler does not return.
  png_longjmp(png, 1);
}

void Warning(png_structp, png_const_charp) {}

// Everything libpng may jump out of lives here, and nothing in this frame
// needs a destructor: `rows` and the sink belong to the caller.
bool WriteImage(png_structp png, png_infop info, std::uint32_t width, std::uint32_t height,
                png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeCoveragePng(const TBitmap& coverage, TColor color) {
  const int width = coverage.Width(), height = coverage.Height();
  const TColor rgb = ColorToRGB(color);
  // Red is the low byte: 0x000080FF gives red 255, green 128, blue 0.
  const auto red = static_cast<std::uint8_t>(rgb & 0xFF);
  const auto green = static_cast<std::uint8_t>(rgb >> 8 & 0xFF);
  const auto blue = static_cast<std::uint8_t>(rgb >> 16 & 0xFF);

  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  std::vector<png_bytep> rows(height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* out = pixels.data() + static_cast<std::size_t>(y) * width * 4;
    rows[y] = out;
    const std::uint32_t* in = coverage.ScanLine(y);
    for (int x = 0; x < width; ++x, out += 4) {
      out[0] = red;
      out[1] = green;
      out[2] = blue;
      // Coverage is taken from bits 8 to 15 of the pixel: 0x00804020 gives alpha 0x40.
      out[3] = static_cast<std::uint8_t>(in[x] >> 8 & 0xFF);
    }
  }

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
  const bool written = WriteImage(png, info, static_cast<std::uint32_t>(width),
                                  static_cast<std::uint32_t>(height), rows.data());
  // Comes before the throw, so both structures are freed on either outcome.
  png_destroy_write_struct(&png, &info);
  if (!written) throw Exception(std::string("PNG encoder: ") + sink.error);
  return bytes;
}
