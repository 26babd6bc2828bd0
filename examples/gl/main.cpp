// glyphloom-gl-example: draws a line of text from an atlas with the
// reference shaders on OpenGL ES 3 (no display needed) and writes a PNG.
//
//   glyphloom-gl-example --fnt atlas.fnt --text "Hello" [--scale 4]
//       [--shaders DIR] [--color RRGGBB[AA]] [--background RRGGBB]
//       [--outline W] [--glow W] [--field TYPE --range R] [--frames N] -o out.png
//
// --field and --range give a binary descriptor's field, which that form
// cannot hold. --frames N draws N times and prints the frames a second.

#include <png.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

#include "AtlasReader.h"
#include "GlContext.h"
#include "TextRenderer.h"
#include "text/CharacterSet.h"

namespace {

TRgba ParseColor(const std::string& hex) {
  if ((hex.size() != 6 && hex.size() != 8) ||
      hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    throw std::runtime_error("a colour is RRGGBB or RRGGBBAA, not " + hex);
  }
  TRgba c{0, 0, 0, 1};
  for (std::size_t i = 0; i < hex.size() / 2; ++i) {
    c[i] = static_cast<float>(std::stoi(hex.substr(2 * i, 2), nullptr, 16)) / 255.f;
  }
  return c;
}

// Straight alpha from the premultiplied pixels, as PNG holds them.
void WritePng(const std::string& path, std::vector<std::uint8_t> pixels, int width, int height) {
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    const int a = pixels[i + 3];
    for (int k = 0; k < 3 && a > 0; ++k) {
      pixels[i + k] = static_cast<std::uint8_t>(std::min(255, (pixels[i + k] * 255 + a / 2) / a));
    }
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) {
    throw std::runtime_error("cannot write " + path + ": " + image.message);
  }
}

int Run(int argc, char** argv) {
  std::string fnt, text = "Hello", out, field;
  std::string shaders = GLYPHLOOM_SHADER_DIR "/gles300";
  double scale = 1;
  int range = 0, frames = 0;
  TDrawStyle style;
  bool background = false;
  TRgba backgroundColor{0, 0, 0, 0};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--fnt")
      fnt = value();
    else if (arg == "--text")
      text = value();
    else if (arg == "--scale")
      scale = std::stod(value());
    else if (arg == "--shaders")
      shaders = value();
    else if (arg == "--color")
      style.Color = ParseColor(value());
    else if (arg == "--background")
      backgroundColor = ParseColor(value()), background = true;
    else if (arg == "--outline")
      style.OutlineWidth = std::stof(value());
    else if (arg == "--glow")
      style.GlowWidth = std::stof(value());
    else if (arg == "--field")
      field = value();
    else if (arg == "--range")
      range = std::stoi(value());
    else if (arg == "--frames")
      frames = std::stoi(value());
    else if (arg == "-o")
      out = value();
    else
      throw std::runtime_error("unknown option " + arg);
  }
  if (fnt.empty() || out.empty()) throw std::runtime_error("give --fnt FILE and -o OUT.png");
  if (!(scale > 0 && scale <= 64)) throw std::runtime_error("--scale is above 0, at most 64");

  const TAtlas atlas = ReadAtlas(fnt, field, range);
  TGlContext gl;
  TTextRenderer renderer(shaders);
  renderer.SetAtlas(atlas.Font, atlas.Pages);
  const std::u32string line = DecodeUtf8(text);
  const std::vector<TPenPosition> layout = LayOutText(atlas.Font, line);
  // The target holds everything the text covers, with a margin.
  constexpr int kMargin = 4;
  const TExtent e = ExtentOf(atlas.Font, layout);
  const int width = static_cast<int>(std::ceil((e.Right - e.Left) * scale)) + 2 * kMargin;
  const int height = static_cast<int>(std::ceil((e.Bottom - e.Top) * scale)) + 2 * kMargin;
  gl.SetTarget(width, height);
  auto draw = [&] {
    glClearColor(backgroundColor[0], backgroundColor[1], backgroundColor[2],
                 background ? 1.f : 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer.Draw(layout, kMargin - e.Left * scale, kMargin - e.Top * scale, scale, style);
  };
  draw();
  if (frames > 0) {
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
      draw();
      glFinish();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %zu glyphs at %gx, %d x %d pixels: %.1f frames a second\n",
                gl.Renderer().c_str(), layout.size(), scale, width, height, frames / seconds);
  }
  WritePng(out, gl.ReadPixels(), width, height);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "glyphloom-gl-example: " << e.what() << "\n";
    return 1;
  }
}
