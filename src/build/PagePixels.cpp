/*
 * Repacks a page image into plain pixel bytes, with 1, 3 or 4 bytes a pixel depending on the
 * image's form. Each branch sets Bytes and sizes Pixels to match, so a page holds Width * Height *
 * Bytes bytes with no padding between rows. The source is a bare pointer and must cover the whole
 * page in its form.
 */
#include "build/PagePixels.h"

#include <cstring>

TPagePixels PagePixelsOf(const TPageImage& image) {
  TPagePixels page;
  page.Width = image.Width;
  page.Height = image.Height;
  // Widened before multiplying, so that a large page's area is not computed in int.
  const std::size_t count = static_cast<std::size_t>(image.Width) * image.Height;
  const std::uint8_t* in = image.Pixels;
  switch (image.Form) {
    case TPageImage::TForm::Rgba:
      page.Bytes = 4;
      page.Pixels.assign(in, in + 4 * count);
      break;
    case TPageImage::TForm::Grey:
      page.Bytes = 1;
      page.Pixels.assign(in, in + count);
      break;
    case TPageImage::TForm::Coverage: {
      // A palette page: the color at the coverage's alpha.
      page.Bytes = 4;
      page.Pixels.resize(4 * count);
      // The lowest byte of the color is red: 0x332211 gives 0x11, 0x22, 0x33.
      const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(image.Color & 0xFF),
                                   static_cast<std::uint8_t>(image.Color >> 8 & 0xFF),
                                   static_cast<std::uint8_t>(image.Color >> 16 & 0xFF)};
      for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(&page.Pixels[4 * i], rgb, 3);
        page.Pixels[4 * i + 3] = in[i];
      }
      break;
    }
    case TPageImage::TForm::Field:
      page.Bytes = 4;
      page.Pixels.resize(4 * count);
      // The field in red, green and blue, opaque, as the page's file holds it.
      for (std::size_t i = 0; i < count; ++i) {
        std::memset(&page.Pixels[4 * i], in[i], 3);
        page.Pixels[4 * i + 3] = 0xFF;
      }
      break;
    case TPageImage::TForm::Opaque: {
      // 0xFFRRGGBB words, as the image file holds them without their padding.
      page.Bytes = 3;
      page.Pixels.resize(3 * count);
      for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t word;
        // Copied because the bytes need not be aligned for a 32-bit read; 0xFF102030 comes out as
        // 0x10, 0x20, 0x30.
        std::memcpy(&word, in + 4 * i, 4);
        page.Pixels[3 * i] = static_cast<std::uint8_t>(word >> 16);
        page.Pixels[3 * i + 1] = static_cast<std::uint8_t>(word >> 8);
        page.Pixels[3 * i + 2] = static_cast<std::uint8_t>(word);
      }
      break;
    }
  }
  return page;
}
