// How near the distance fields draw to the outline, over a corpus of faces:
// each glyph's field drawn as an engine draws it (FieldDrawing.h) at 8 times
// its size, beside FreeType's coverage of the same outline made 8 times
// larger; the share of screen pixels off by more than a quarter and by more
// than a half of full coverage. msdf, sdf, and mtsdf's alpha (the true
// distance) drawn alone.
//
//   glyphloom_field_quality [PIXELS [RANGE]] FONT...
//
// A face's characters are its first 200 (cp1252's where it has them).

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "field/FieldDrawing.h"
#include "field/OutlineField.h"
#include "platform/CodePage.h"
#include "platform/Parallel.h"

namespace {

constexpr int kScale = 8;

struct TOff {
  long Pixels = 0, Over25 = 0, Over50 = 0;
  void Add(const TOff& o) { Pixels += o.Pixels, Over25 += o.Over25, Over50 += o.Over50; }
};

// The field of the loaded glyph drawn from `channel` on (the median of three
// for msdf) against FreeType's coverage.
TOff Compare(FT_Library library, FT_GlyphSlot slot, TFieldType type, double range, int channel) {
  FT_Outline& outline = slot->outline;
  const TOutlineField field = OutlineField(outline, type, range);
  TOff off;
  if (field.Box.Width == 0) return off;
  const TFieldType drawn = channel == 3 ? TFieldType::Sdf : type;
  const TFieldView view{field.Values.data() + channel,
                        field.Box.Width,
                        field.Box.Height,
                        field.Box.Width,
                        field.Channels,
                        drawn,
                        range};
  const std::vector<std::uint8_t> image = DrawField(view, kScale);
  const int w = field.Box.Width * kScale, h = field.Box.Height * kScale;
  FT_Outline big;
  if (FT_Outline_New(library, static_cast<FT_UInt>(outline.n_points), outline.n_contours, &big)) {
    return off;
  }
  FT_Outline_Copy(&outline, &big);
  FT_Matrix grow{kScale << 16, 0, 0, kScale << 16};
  FT_Outline_Transform(&big, &grow);
  FT_Outline_Translate(&big, -field.Box.Left * kScale * 64,
                       -(field.Box.Top - field.Box.Height) * kScale * 64);
  std::vector<unsigned char> truth(static_cast<std::size_t>(w) * h, 0);
  FT_Bitmap bitmap{};
  bitmap.rows = static_cast<unsigned>(h);
  bitmap.width = static_cast<unsigned>(w);
  bitmap.pitch = w;
  bitmap.buffer = truth.data();
  bitmap.num_grays = 256;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  FT_Outline_Get_Bitmap(library, &big, &bitmap);
  FT_Outline_Done(library, &big);
  for (std::size_t i = 0; i < truth.size() && i < image.size(); ++i) {
    const int d = std::abs(int{image[i]} - int{truth[i]});
    ++off.Pixels;
    off.Over25 += d > 255 / 4;
    off.Over50 += d > 255 / 2;
  }
  return off;
}

struct TFaceFigures {
  std::string Name;
  int Glyphs = 0;
  TOff Msdf, Sdf, Alpha;
};

TFaceFigures Measure(const std::string& path, int pixels, double range) {
  TFaceFigures f;
  f.Name = path.substr(path.find_last_of('/') + 1);
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, path.c_str(), 0, &face)) return f;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
  std::vector<FT_ULong> chars;
  const TCodePageTable& cp1252 = CodePageTable(1252);
  for (int b = 33; b < 256; ++b) {
    if (cp1252[b] != kNoCharacter && b != 127 && FT_Get_Char_Index(face, cp1252[b])) {
      chars.push_back(cp1252[b]);
    }
  }
  if (chars.size() < 50) {
    chars.clear();
    FT_UInt index = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index && chars.size() < 200;
         c = FT_Get_Next_Char(face, c, &index)) {
      if (c > 32) chars.push_back(c);
    }
  }
  for (FT_ULong c : chars) {
    if (FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_points == 0) {
      continue;
    }
    ++f.Glyphs;
    f.Msdf.Add(Compare(library, face->glyph, TFieldType::Msdf, range, 0));
    f.Sdf.Add(Compare(library, face->glyph, TFieldType::Sdf, range, 0));
    f.Alpha.Add(Compare(library, face->glyph, TFieldType::Mtsdf, range, 3));
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return f;
}

double Percent(long part, long all) {
  return all ? 100.0 * static_cast<double>(part) / static_cast<double>(all) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1, pixels = 32;
  double range = 4;
  if (argc > first && std::atoi(argv[first]) > 0) pixels = std::atoi(argv[first++]);
  if (argc > first && std::atof(argv[first]) > 0) range = std::atof(argv[first++]);
  std::vector<std::string> fonts(argv + first, argv + argc);
  std::vector<TFaceFigures> figures(fonts.size());
  InParallel(fonts.size(), Processors(),
             [&] { return [&](std::size_t i) { figures[i] = Measure(fonts[i], pixels, range); }; });
  std::printf(
      "| face | glyphs | msdf > 25 %% | msdf > 50 %% | sdf > 25 %% | mtsdf alpha > 25 %% |\n");
  std::printf("|---|---:|---:|---:|---:|---:|\n");
  TOff msdf, sdf, alpha;
  for (const TFaceFigures& f : figures) {
    std::printf("| %s | %d | %.3f | %.3f | %.3f | %.3f |\n", f.Name.c_str(), f.Glyphs,
                Percent(f.Msdf.Over25, f.Msdf.Pixels), Percent(f.Msdf.Over50, f.Msdf.Pixels),
                Percent(f.Sdf.Over25, f.Sdf.Pixels), Percent(f.Alpha.Over25, f.Alpha.Pixels));
    msdf.Add(f.Msdf), sdf.Add(f.Sdf), alpha.Add(f.Alpha);
  }
  std::printf("| all %zu faces | | %.3f | %.3f | %.3f | %.3f |\n", figures.size(),
              Percent(msdf.Over25, msdf.Pixels), Percent(msdf.Over50, msdf.Pixels),
              Percent(sdf.Over25, sdf.Pixels), Percent(alpha.Over25, alpha.Pixels));
  return 0;
}
