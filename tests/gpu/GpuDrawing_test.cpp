// Every page kind and descriptor form drawn through the GPU path (the
// reference shaders in the sample renderer, on Mesa's llvmpipe with no
// display) at 1x, 4x and 8x, against FreeType's own rendering of the same
// text at the same pen positions: the size times the scale, each glyph at
// the pen position times the scale. A failure prints the figure and writes
// the pair of images under GLYPHLOOM_GPU_FAILURES.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "../ColorLayersFont.h"
#include "AtlasReader.h"
#include "CliHarness.h"
#include "GlContext.h"
#include "SoftwareGpu.h"
#include "TextRenderer.h"
#include "pack/Preview.h"
#include "platform/Bitmap.h"
#include "text/CharacterSet.h"

namespace {

namespace fs = std::filesystem;
using cli_test::RunCli;
using cli_test::TempDir;

constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kPixels = 24;
// Kerned pairs (AV, VA, To) and round, straight and diagonal strokes.
constexpr char kText[] = "Hamburgefonstiv AVA To";
constexpr int kMargin = 4;

// The context and the renderer, made once for the whole program.
struct TGpu {
  TGlContext Context;
  TTextRenderer Renderer{GLYPHLOOM_SHADER_DIR "/gles300"};
};
TGpu& Gpu() {
  static TGpu gpu;
  return gpu;
}

// One plane of a drawing: Width x Height values, rows top-down.
struct TPlane {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Values;
};

void WritePlane(const fs::path& path, const TPlane& plane) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(plane.Width);
  image.height = static_cast<png_uint_32>(plane.Height);
  image.format = PNG_FORMAT_GRAY;
  png_image_write_to_file(&image, path.c_str(), 0, plane.Values.data(), 0, nullptr);
}

// Where a drawing of `layout` at `scale` puts the first line's start, and
// its size, as the sample renderer makes them.
struct TFrame {
  double X = 0, Y = 0;
  int Width = 0, Height = 0;
};
TFrame FrameOf(const TBMFont& font, const std::vector<TPenPosition>& layout, double scale) {
  const TExtent e = ExtentOf(font, layout);
  return {kMargin - e.Left * scale, kMargin - e.Top * scale,
          static_cast<int>(std::ceil((e.Right - e.Left) * scale)) + 2 * kMargin,
          static_cast<int>(std::ceil((e.Bottom - e.Top) * scale)) + 2 * kMargin};
}

// a over b, in 8 bits, as the GPU blends premultiplied coverage.
std::uint8_t Over(int a, int b) {
  return static_cast<std::uint8_t>(a + (b * (255 - a) + 127) / 255);
}

// FreeType's rendering of the laid-out text, unhinted, at kPixels x scale.
TPlane FreeTypeDrawing(const TBMFont& font, const std::vector<TPenPosition>& layout, int scale) {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  FT_Face face = nullptr;
  EXPECT_EQ(FT_New_Face(library, kDejaVu, 0, &face), 0);
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(kPixels * scale));
  const TFrame frame = FrameOf(font, layout, scale);
  TPlane plane{frame.Width, frame.Height,
               std::vector<std::uint8_t>(static_cast<std::size_t>(frame.Width) * frame.Height)};
  for (const TPenPosition& at : layout) {
    if (FT_Load_Char(face, at.Code, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) continue;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const int left = static_cast<int>(frame.X) + at.X * scale + face->glyph->bitmap_left;
    const int top =
        static_cast<int>(frame.Y) + (at.Y + font.Base) * scale - face->glyph->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      for (unsigned col = 0; col < bitmap.width; ++col) {
        const int x = left + static_cast<int>(col), y = top + static_cast<int>(row);
        if (x < 0 || y < 0 || x >= plane.Width || y >= plane.Height) continue;
        std::uint8_t& out = plane.Values[static_cast<std::size_t>(y) * plane.Width + x];
        out = Over(bitmap.buffer[row * bitmap.pitch + col], out);
      }
    }
  }
  FT_Done_Face(face);
  return plane;
}

// The GPU's drawing on nothing, one channel of it (0 red .. 3 alpha). In
// white, red is the glyphs' coverage (outlines and shadows, drawn black,
// add none).
TPlane DrawnByTheGpu(const TAtlas& atlas, const std::vector<TPenPosition>& layout, int scale,
                     const TDrawStyle& style = {}, int channel = 0, bool premultiply = false) {
  TGpu& gpu = Gpu();
  const TFrame frame = FrameOf(atlas.Font, layout, scale);
  gpu.Context.SetTarget(frame.Width, frame.Height);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  gpu.Renderer.SetAtlas(atlas.Font, atlas.Pages, premultiply);
  gpu.Renderer.Draw(layout, frame.X, frame.Y, scale, style);
  const std::vector<std::uint8_t> rgba = gpu.Context.ReadPixels();
  TPlane plane{frame.Width, frame.Height, {}};
  for (std::size_t i = 0; i < rgba.size(); i += 4) plane.Values.push_back(rgba[i + channel]);
  return plane;
}

// The core's own drawing of the atlas at the scale (the --preview's).
TPlane CpuDrawing(const TAtlas& atlas, const std::vector<TPenPosition>& layout, int scale) {
  const TFrame frame = FrameOf(atlas.Font, layout, scale);
  TBitmap bitmap;
  bitmap.SetSize(frame.Width, frame.Height);
  bitmap.Canvas().Brush.Color = clBlack;
  bitmap.Canvas().FillRect(TRect{0, 0, frame.Width, frame.Height});
  DrawLaidOutTextScaled(bitmap, frame.X, frame.Y, atlas.Font, atlas.Pages, layout, 0xFFFFFFFF,
                        scale);
  TPlane plane{frame.Width, frame.Height, {}};
  for (int y = 0; y < frame.Height; ++y) {
    for (int x = 0; x < frame.Width; ++x) {
      plane.Values.push_back(static_cast<std::uint8_t>(bitmap.ScanLine(y)[x] >> 16 & 0xFF));
    }
  }
  return plane;
}

struct TFigures {
  double OffPercent = 0;  // of the pixels either drawing inks, those off by more than 25 %
  int MaxDifference = 0;  // 0..255
};

TFigures Compare(const TPlane& a, const TPlane& b) {
  std::size_t inked = 0, off = 0;
  TFigures f;
  for (std::size_t i = 0; i < a.Values.size(); ++i) {
    const int d = std::abs(a.Values[i] - b.Values[i]);
    f.MaxDifference = std::max(f.MaxDifference, d);
    if (a.Values[i] == 0 && b.Values[i] == 0) continue;
    ++inked;
    off += d > 64;
  }
  f.OffPercent = inked ? 100.0 * static_cast<double>(off) / static_cast<double>(inked) : 0;
  return f;
}

// The atlas of kText that glyphloom-cli makes with `options`, read back as
// an engine reads it; `field` what a binary descriptor is told.
TAtlas BuildAtlas(const TempDir& dir, const std::vector<std::string>& options,
                  const std::string& form, const std::string& field, int range = 4) {
  std::vector<std::string> args = {
      "--pack",  "--font-file", kDejaVu,     "--pixels", std::to_string(kPixels),
      "--chars", kText,         "--hinting", "none",     "--fnt",
      form,      "-o",          "atlas"};
  args.insert(args.end(), options.begin(), options.end());
  const cli_test::RunResult run = RunCli(dir, args);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  if (run.exitCode != 0) return {};
  return ReadAtlas(dir.Path() / (form == "json" ? "atlas.json" : "atlas.fnt"), field,
                   field.empty() ? 0 : range);
}

struct TKindCase {
  const char* Name;
  std::vector<std::string> Options;
  TPageKind Kind;
  const char* Field;  // what a binary descriptor is told: it has no place for it
  // The most that 4x and 8x may have off (percent of the inked pixels):
  // measured on llvmpipe (docs/drawing.md) with a margin. Fields may have
  // 1 % off at 1x; coverage pages none.
  double Limit4, Limit8;
};
void PrintTo(const TKindCase& c, std::ostream* out) {
  *out << c.Name;
}

const TKindCase kKinds[] = {
    {"plain", {}, TPageKind::Coverage, "", 35, 40},
    {"grey", {"--format", "alpha"}, TPageKind::Coverage, "", 35, 40},
    // Small pages, so that the glyphs take more than one channel.
    {"packed",
     {"--pack-channels", "--width", "64", "--height", "64"},
     TPageKind::Coverage,
     "",
     35,
     40},
    {"effects", {"--outline", "1"}, TPageKind::Color, "", 25, 28},
    {"layers",
     {"--channels", "a=glyph,r=outline,g=shadow,b=zero", "--outline", "1", "--shadow", "2,2"},
     TPageKind::Layers,
     "",
     33,
     37},
    {"sdf", {"--field", "sdf"}, TPageKind::Sdf, "sdf", 4, 4},
    {"psdf", {"--field", "psdf"}, TPageKind::Sdf, "psdf", 4, 4},
    {"msdf", {"--field", "msdf"}, TPageKind::Msdf, "msdf", 1, 1.5},
    {"mtsdf", {"--field", "mtsdf"}, TPageKind::Mtsdf, "mtsdf", 1, 1.5},
};
const char* const kForms[] = {"text", "xml", "binary", "json"};

class GpuDrawing : public testing::TestWithParam<std::tuple<TKindCase, const char*>> {};

TEST_P(GpuDrawing, MatchesFreeTypeAtTheSamePenPositions) {
  const auto& [kind, form] = GetParam();
  TempDir dir;
  TAtlas atlas;
  ASSERT_NO_FATAL_FAILURE(atlas = BuildAtlas(dir, kind.Options, form, kind.Field));
  ASSERT_EQ(PageKindOf(atlas.Font), kind.Kind) << PageKindName(PageKindOf(atlas.Font));
  const std::vector<TPenPosition> layout = LayOutText(atlas.Font, DecodeUtf8(kText));
  const bool field = atlas.Font.DistanceRange > 0;
  for (int scale : {1, 4, 8}) {
    SCOPED_TRACE(std::to_string(scale) + "x");
    const TPlane gpu = DrawnByTheGpu(atlas, layout, scale);
    const TPlane reference = FreeTypeDrawing(atlas.Font, layout, scale);
    const TFigures f = Compare(gpu, reference);
    std::cout << "figure " << kind.Name << " " << form << " " << scale << "x: " << f.OffPercent
              << " % off by more than 25 %, largest difference " << f.MaxDifference << "\n";
    bool pass;
    std::string want;
    if (scale == 1 && !field) {
      // Coverage pages at their size are FreeType's pixels as they are.
      pass = f.MaxDifference == 0;
      want = "every pixel equal";
    } else {
      const double limit = scale == 1 ? 1 : scale == 4 ? kind.Limit4 : kind.Limit8;
      pass = f.OffPercent <= limit;
      want = "at most " + std::to_string(limit) + " % off";
      if (field) {
        // At least as good as the core's own drawing of the field.
        const TFigures cpu = Compare(CpuDrawing(atlas, layout, scale), reference);
        std::cout << "figure " << kind.Name << " " << form << " " << scale
                  << "x (core's drawing): " << cpu.OffPercent << " %\n";
        EXPECT_LE(f.OffPercent, cpu.OffPercent + 0.5) << "the core draws the field better";
      }
    }
    if (!pass) {
      const fs::path out = fs::path(GLYPHLOOM_GPU_FAILURES);
      fs::create_directories(out);
      const std::string name = std::string(kind.Name) + "_" + form + "_" + std::to_string(scale);
      WritePlane(out / (name + "_gpu.png"), gpu);
      WritePlane(out / (name + "_freetype.png"), reference);
      ADD_FAILURE() << kind.Name << " " << form << " at " << scale << "x: " << f.OffPercent
                    << " % of the inked pixels off by more than 25 %, largest difference "
                    << f.MaxDifference << "; wanted " << want << "; the pair is in "
                    << (out / (name + "_{gpu,freetype}.png")).string();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(KindsAndForms, GpuDrawing,
                         testing::Combine(testing::ValuesIn(kKinds), testing::ValuesIn(kForms)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).Name) + "_" +
                                  std::get<1>(info.param);
                         });

// A reader that premultiplies a page on upload (web engines do) draws the
// pages of sdf, psdf and msdf as a straight upload draws them: their alpha
// is 255. (With the field in alpha as well, the edge value 0.5 became 0.25
// and the glyphs hollow.)
TEST(GpuFields, DrawTheSameWhenTheReaderPremultipliesThePage) {
  for (const char* field : {"sdf", "psdf", "msdf"}) {
    SCOPED_TRACE(field);
    TempDir dir;
    const TAtlas atlas = BuildAtlas(dir, {"--field", field}, "text", "");
    ASSERT_FALSE(atlas.Pages.empty());
    const std::vector<TPenPosition> layout = LayOutText(atlas.Font, DecodeUtf8(kText));
    const TPlane a = DrawnByTheGpu(atlas, layout, 4),
                 b = DrawnByTheGpu(atlas, layout, 4, {}, 0, true);
    EXPECT_EQ(Compare(a, b).MaxDifference, 0);
  }
}

// mtsdf's outline and glow grow from the true distance: along the middle row
// of the H's left stem, the outline's outer edge lies its width (times the
// scale) beyond the fill's, and the glow fades out beyond that within its
// own width.
TEST(GpuFields, MtsdfOutlineAndGlowLieTheirWidthsBeyondTheFill) {
  TempDir dir;
  constexpr int kRange = 8, kScale = 4;
  constexpr float kOutline = 1.5f, kGlow = 1.5f;
  const TAtlas atlas =
      BuildAtlas(dir, {"--field", "mtsdf", "--range", std::to_string(kRange)}, "text", "");
  ASSERT_EQ(atlas.Font.DistanceRange, kRange);
  const std::vector<TPenPosition> layout = LayOutText(atlas.Font, DecodeUtf8(kText));
  ASSERT_EQ(layout.front().Code, U'H');
  const TBMChar& h = *layout.front().Char;
  const TFrame frame = FrameOf(atlas.Font, layout, kScale);
  const int row = static_cast<int>(frame.Y) +
                  (layout.front().Y + h.YOffset + static_cast<int>(h.Height) / 2) * kScale;
  // The first pixel from the box's left at or above half coverage.
  auto edge = [&](const TPlane& p) {
    const int from = static_cast<int>(frame.X) + (layout.front().X + h.XOffset) * kScale;
    for (int x = std::max(0, from); x < p.Width; ++x) {
      if (p.Values[static_cast<std::size_t>(row) * p.Width + x] >= 128) return x;
    }
    return -1;
  };
  TDrawStyle style;
  const TPlane fill = DrawnByTheGpu(atlas, layout, kScale, style, 3);
  style.OutlineWidth = kOutline;
  const TPlane outlined = DrawnByTheGpu(atlas, layout, kScale, style, 3);
  style.GlowWidth = kGlow;
  const TPlane glowing = DrawnByTheGpu(atlas, layout, kScale, style, 3);
  const int fillEdge = edge(fill), outlineEdge = edge(outlined);
  ASSERT_GT(fillEdge, 0);
  EXPECT_NEAR(fillEdge - outlineEdge, kOutline * kScale, 1.0);
  const auto at = [&](const TPlane& p, double x) {
    return p.Values[static_cast<std::size_t>(row) * p.Width + static_cast<int>(std::lround(x))];
  };
  // Half way through the glow: some, not all; past its end: none.
  const double middle = outlineEdge - 0.5 * kGlow * kScale;
  EXPECT_EQ(at(outlined, middle), 0);
  EXPECT_GT(at(glowing, middle), 0);
  EXPECT_LT(at(glowing, middle), 255);
  EXPECT_EQ(at(glowing, outlineEdge - kGlow * kScale - 2), 0);
}

// A page of colour glyphs beside plain ones draws as the core's own drawing
// of it at its size, in every colour channel, whether the page is uploaded
// straight or premultiplied (color.frag told which).
TEST(GpuColor, ColorGlyphsDrawAsTheCoreDrawsThemStraightOrPremultiplied) {
  const std::string font = ColorLayersFont(GLYPHLOOM_FIXTURES);
  ASSERT_FALSE(font.empty()) << "make_colour_font.py (fontTools) could not make the font";
  TempDir dir;
  const cli_test::RunResult run = RunCli(
      dir, {"--pack", "--font-file", font, "--pixels", "24", "--chars", "A\uE000", "-o", "atlas"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const TAtlas atlas = ReadAtlas(dir.Path() / "atlas.fnt");
  ASSERT_EQ(PageKindOf(atlas.Font), TPageKind::Color);
  const std::vector<TPenPosition> layout = LayOutText(atlas.Font, U"A\uE000A");
  {
    constexpr int scale = 1;
    const TFrame frame = FrameOf(atlas.Font, layout, scale);
    // The core's drawing over black, and the GPU's premultiplied drawing over
    // nothing, which over black is the same colours.
    TBitmap bitmap;
    bitmap.SetSize(frame.Width, frame.Height);
    bitmap.Canvas().Brush.Color = clBlack;
    bitmap.Canvas().FillRect(TRect{0, 0, frame.Width, frame.Height});
    DrawLaidOutText(bitmap, static_cast<int>(frame.X), static_cast<int>(frame.Y), atlas.Pages,
                    layout, 0xFFFFFFFF);
    for (bool premultiply : {false, true}) {
      SCOPED_TRACE(premultiply ? "premultiplied" : "straight");
      int largest = 0;
      std::size_t coloured = 0;
      for (int channel = 0; channel < 3; ++channel) {
        const TPlane gpu = DrawnByTheGpu(atlas, layout, scale, {}, channel, premultiply);
        const int shift = 16 - 8 * channel;  // 0xFFRRGGBB
        for (int y = 0; y < frame.Height; ++y) {
          for (int x = 0; x < frame.Width; ++x) {
            const int core = static_cast<int>(bitmap.ScanLine(y)[x] >> shift & 0xFF);
            const int drawn = gpu.Values[static_cast<std::size_t>(y) * gpu.Width + x];
            largest = std::max(largest, std::abs(core - drawn));
            coloured += channel == 2 && drawn > 100;
          }
        }
      }
      // The blue square is there, and every pixel within the rounding of
      // premultiplication.
      EXPECT_GT(coloured, 50u);
      EXPECT_LE(largest, 1);
    }
  }
}

// The sample renderer as users run it: the PNG it writes is the line drawn
// at the scale, its size the text's extent with the margin, its alpha the
// drawing's coverage; a file that is no descriptor is refused, named.
TEST(SampleRenderer, WritesTheLineAtTheScaleAndRefusesWhatIsNoDescriptor) {
  TempDir dir;
  const TAtlas atlas = BuildAtlas(dir, {"--field", "msdf"}, "xml", "");
  ASSERT_FALSE(atlas.Pages.empty());
  const cli_test::RunResult run = cli_test::RunProgram(
      dir, GLYPHLOOM_GL_EXAMPLE,
      {"--fnt", "atlas.fnt", "--text", kText, "--scale", "4", "-o", "line.png"},
      {"EGL_PLATFORM=surfaceless", "LIBGL_ALWAYS_SOFTWARE=1"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir / "line.png").c_str()));
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
  const std::vector<TPenPosition> layout = LayOutText(atlas.Font, DecodeUtf8(kText));
  const TFrame frame = FrameOf(atlas.Font, layout, 4);
  ASSERT_EQ(static_cast<int>(image.width), frame.Width);
  ASSERT_EQ(static_cast<int>(image.height), frame.Height);
  TPlane alpha{frame.Width, frame.Height, {}};
  for (std::size_t i = 3; i < rgba.size(); i += 4) alpha.Values.push_back(rgba[i]);
  EXPECT_EQ(Compare(alpha, DrawnByTheGpu(atlas, layout, 4, {}, 3)).MaxDifference, 0);

  cli_test::WriteText(dir / "not.fnt", "no descriptor\n");
  const cli_test::RunResult refused =
      cli_test::RunProgram(dir, GLYPHLOOM_GL_EXAMPLE, {"--fnt", "not.fnt", "-o", "x.png"},
                           {"EGL_PLATFORM=surfaceless", "LIBGL_ALWAYS_SOFTWARE=1"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("not.fnt"), std::string::npos) << refused.err;
}

}  // namespace
