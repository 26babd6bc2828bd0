#pragma once
// Text drawn from a BMFont atlas with the reference shaders: each char a quad
// at the pen position plus its offsets, times the draw scale, its page read
// through the shader for the page's kind. The kind comes from the descriptor
// alone, as an engine would choose it.

#include <GLES3/gl3.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "export/BMFont.h"
#include "pack/Pages.h"
#include "pack/Preview.h"

enum class TPageKind {
  Coverage,  // coverage in one channel: plain, grey and channel-packed pages
  Color,     // colour pages: colour glyphs, effects in colour
  Sdf,       // sdf, psdf
  Msdf,
  Mtsdf,
  Layers,  // a --channels layout: glyph, outline and shadow in channels of their own
};

TPageKind PageKindOf(const TBMFont& font);
const char* PageKindName(TPageKind kind);

// Colours are straight RGBA, 0..1.
using TRgba = std::array<float, 4>;

struct TDrawStyle {
  TRgba Color{1, 1, 1, 1};
  TRgba OutlineColor{0, 0, 0, 1};
  TRgba ShadowColor{0, 0, 0, 0.5f};
  TRgba GlowColor{1, 1, 0, 1};
  float OutlineWidth = 0;  // mtsdf: atlas pixels
  float GlowWidth = 0;     // mtsdf: atlas pixels beyond the outline
};

class TTextRenderer {
 public:
  // `shaderDir`: the folder of the GLSL ES 3.00 shaders (share/glyphloom/
  // shaders/gles300). std::runtime_error with the compiler's log when one
  // does not build. Needs a current GLES 3 context.
  explicit TTextRenderer(const std::string& shaderDir);
  ~TTextRenderer();
  TTextRenderer(const TTextRenderer&) = delete;
  TTextRenderer& operator=(const TTextRenderer&) = delete;

  // The atlas to draw from: its descriptor and its pages (each page's Rgba
  // as its PNG holds it, straight), uploaded as they are or, with
  // `premultiply`, premultiplied as web engines upload them (color.frag is
  // told which).
  void SetAtlas(const TBMFont& font, const std::vector<TPage>& pages, bool premultiply = false);

  // Draws `layout` (LayOutText's, of the atlas's descriptor) with the first
  // line's start at (x, y) screen pixels, `scale` screen pixels to an atlas
  // pixel, blending premultiplied colour over the bound target.
  void Draw(const std::vector<TPenPosition>& layout, double x, double y, double scale,
            const TDrawStyle& style);

 private:
  GLuint Program(TPageKind kind);
  std::string shaderDir_;
  std::map<TPageKind, GLuint> programs_;
  TBMFont font_;
  bool premultiplied_ = false;
  std::vector<GLuint> textures_;
  GLuint vertexArray_ = 0, buffer_ = 0;
};
