/*
 * Turns a laid-out line into textured quads and draws them with one program and one texture per
 * atlas page. The constructor builds a program for each page kind and SetAtlas keeps the
 * descriptor and uploads the pages. Draw then picks the kind from that descriptor, sets the
 * uniforms, gathers vertices by page and issues one draw call for each page in use. The GL objects
 * belong to the renderer, so the same context must be current for every call, the destructor
 * included. Until SetAtlas has supplied pages, Draw puts nothing on the target.
 */
#include "TextRenderer.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string ReadShader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the shader " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

GLuint Compile(GLenum type, const std::string& path) {
  const std::string source = ReadShader(path);
  const GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  // The null length array makes GL read up to the terminating zero. GL copies the text, so
  // `source` may go once the call returns.
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[4096] = "";
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    glDeleteShader(shader);
    throw std::runtime_error(path + " does not compile: " + log);
  }
  return shader;
}

const char* FragmentShaderOf(TPageKind kind) {
  switch (kind) {
    case TPageKind::Coverage:
      return "coverage.frag";
    case TPageKind::Color:
      return "color.frag";
    case TPageKind::Sdf:
      return "sdf.frag";
    case TPageKind::Msdf:
      return "msdf.frag";
    case TPageKind::Mtsdf:
      return "mtsdf.frag";
    case TPageKind::Layers:
      return "layers.frag";
  }
  return "coverage.frag";
}

// The channel mask of a chnl value (4 red, 2 green, 1 blue, 8 alpha);
// zeros for a char in every channel.
std::array<float, 4> MaskOfChnl(int chnl) {
  // Tested before the single bits, which describe a char held in one channel: a chnl of 4 gives
  // {1, 0, 0, 0}.
  if (chnl == kChnlAll) return {0, 0, 0, 0};
  return {chnl & kChnlRed ? 1.f : 0.f, chnl & kChnlGreen ? 1.f : 0.f, chnl & kChnlBlue ? 1.f : 0.f,
          chnl & kChnlAlpha ? 1.f : 0.f};
}

// The mask of the first channel (r, g, b, a) whose code is one of `codes`.
std::array<float, 4> MaskOfCode(const TBMFont& f, std::initializer_list<int> codes) {
  const int channels[4] = {f.RedChnl, f.GreenChnl, f.BlueChnl, f.AlphaChnl};
  // Channels are the outer loop, so channel order decides, not the order of `codes`. With
  // glyph-and-outline in red and outline in alpha, asking for either gives the red mask.
  for (int i = 0; i < 4; ++i) {
    for (int code : codes) {
      if (channels[i] == code) {
        std::array<float, 4> mask{};
        mask[static_cast<std::size_t>(i)] = 1;
        return mask;
      }
    }
  }
  // With no match the mask is zero, which tells the shader that the atlas has no such layer.
  return {0, 0, 0, 0};
}

void SetColor(GLuint program, const char* name, const TRgba& c) {
  // glUniform4f writes to the program in use, so `program` must already be current. Masks pass
  // through here as well as colours.
  glUniform4f(glGetUniformLocation(program, name), c[0], c[1], c[2], c[3]);
}

}  // namespace

TPageKind PageKindOf(const TBMFont& f) {
  // A distance range outranks the channel codes, and any field type other than msdf and mtsdf is
  // drawn as a single-channel field.
  if (f.DistanceRange > 0) {
    if (f.FieldType == "msdf") return TPageKind::Msdf;
    if (f.FieldType == "mtsdf") return TPageKind::Mtsdf;
    return TPageKind::Sdf;
  }
  // Decided before the channel codes are looked at, because a packed page's channels are chosen
  // per char through its chnl value.
  if (f.Packed) return TPageKind::Coverage;
  const int r = f.RedChnl, g = f.GreenChnl, b = f.BlueChnl, a = f.AlphaChnl;
  auto fixed = [](int code) { return code == kChnlZero || code == kChnlOne; };
  // The glyph (and outline) in colour in RGB, its coverage in alpha.
  if (r == kChnlGlyphAndOutline && g == r && b == r) return TPageKind::Color;
  if (r == kChnlGlyph && g == r && b == r && a == kChnlGlyph) return TPageKind::Color;
  // Grey pages: coverage in the grey, alpha one; plain pages: in alpha, the
  // colour fixed.
  if (a == kChnlOne && r == kChnlGlyph && g == r && b == r) return TPageKind::Coverage;
  if (a == kChnlGlyph && fixed(r) && fixed(g) && fixed(b)) return TPageKind::Coverage;
  // Whatever matched no simpler layout is drawn by masks, which Draw derives from the same channel
  // codes.
  return TPageKind::Layers;
}

const char* PageKindName(TPageKind kind) {
  switch (kind) {
    case TPageKind::Coverage:
      return "coverage";
    case TPageKind::Color:
      return "color";
    case TPageKind::Sdf:
      return "sdf";
    case TPageKind::Msdf:
      return "msdf";
    case TPageKind::Mtsdf:
      return "mtsdf";
    case TPageKind::Layers:
      return "layers";
  }
  return "coverage";
}

TTextRenderer::TTextRenderer(const std::string& shaderDir) : shaderDir_(shaderDir) {
  glGenVertexArrays(1, &vertexArray_);
  glGenBuffers(1, &buffer_);
  // Every program, so that a shader that does not build fails here.
  for (TPageKind kind : {TPageKind::Coverage, TPageKind::Color, TPageKind::Sdf, TPageKind::Msdf,
                         TPageKind::Mtsdf, TPageKind::Layers}) {
    Program(kind);
  }
}

TTextRenderer::~TTextRenderer() {
  for (const auto& [kind, program] : programs_) glDeleteProgram(program);
  if (!textures_.empty())
    glDeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
  glDeleteBuffers(1, &buffer_);
  glDeleteVertexArrays(1, &vertexArray_);
}

GLuint TTextRenderer::Program(TPageKind kind) {
  // Programs are built once for each kind, so after the constructor this lookup succeeds and Draw
  // compiles nothing.
  if (const auto found = programs_.find(kind); found != programs_.end()) return found->second;
  const GLuint vertex = Compile(GL_VERTEX_SHADER, shaderDir_ + "/quad.vert");
  const GLuint fragment = Compile(GL_FRAGMENT_SHADER, shaderDir_ + "/" + FragmentShaderOf(kind));
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  // Locations take effect at the next link, so they are bound before it. The numbers 0 to 2 must
  // match the attribute pointers set in Draw.
  glBindAttribLocation(program, 0, "a_position");
  glBindAttribLocation(program, 1, "a_texcoord");
  glBindAttribLocation(program, 2, "a_channel");
  glLinkProgram(program);
  // An attached shader is only marked for deletion here; it goes when its program is deleted, on
  // failure too.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[4096] = "";
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    glDeleteProgram(program);
    throw std::runtime_error(std::string(FragmentShaderOf(kind)) + " does not link: " + log);
  }
  // Stored only after a successful link, so the map never hands out a broken program.
  programs_[kind] = program;
  return program;
}

void TTextRenderer::SetAtlas(const TBMFont& font, const std::vector<TPage>& pages,
                             bool premultiply) {
  font_ = font;
  premultiplied_ = premultiply;
  // A second atlas replaces the first, so the old textures are released before their names are
  // overwritten.
  if (!textures_.empty())
    glDeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
  textures_.assign(pages.size(), 0);
  glGenTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    glBindTexture(GL_TEXTURE_2D, textures_[i]);
    // A copy, so premultiplying leaves the caller's pages as they were.
    std::vector<std::uint8_t> rgba = pages[i].Rgba;
    if (premultiply) {
      for (std::size_t p = 0; p < rgba.size(); p += 4) {
        for (std::size_t k = 0; k < 3; ++k) {
          // Adding 127 rounds to nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100. Alpha
          // 255 keeps the value and alpha 0 clears it.
          rgba[p + k] = static_cast<std::uint8_t>((rgba[p + k] * rgba[p + 3] + 127) / 255);
        }
      }
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pages[i].Width, pages[i].Height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba.data());
    // Only level 0 is uploaded, and the default minifying filter expects mipmaps; without this
    // line the texture would be incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
}

void TTextRenderer::Draw(const std::vector<TPenPosition>& layout, double x, double y, double scale,
                         const TDrawStyle& style) {
  const TPageKind kind = PageKindOf(font_);
  const GLuint program = Program(kind);
  glUseProgram(program);
  GLint viewport[4] = {};
  // Elements 2 and 3 are the viewport's width and height, so the viewport must be set before
  // drawing.
  glGetIntegerv(GL_VIEWPORT, viewport);
  glUniform2f(glGetUniformLocation(program, "u_viewport"), static_cast<float>(viewport[2]),
              static_cast<float>(viewport[3]));
  glUniform1i(glGetUniformLocation(program, "u_page"), 0);
  glUniform1f(glGetUniformLocation(program, "u_distanceRange"),
              static_cast<float>(font_.DistanceRange));
  // A name the program lacks gives location -1, which glUniform ignores, so one list of uniforms
  // serves every shader.
  SetColor(program, "u_color", style.Color);
  SetColor(program, "u_tint", style.Color);
  glUniform1f(glGetUniformLocation(program, "u_premultiplied"), premultiplied_ ? 1.f : 0.f);
  // Grey pages hold the coverage in red, the others in alpha.
  SetColor(program, "u_channel",
           font_.AlphaChnl == kChnlOne ? TRgba{1, 0, 0, 0} : TRgba{0, 0, 0, 1});
  SetColor(program, "u_outlineColor", style.OutlineColor);
  glUniform1f(glGetUniformLocation(program, "u_outlineWidth"), style.OutlineWidth);
  SetColor(program, "u_glowColor", style.GlowColor);
  glUniform1f(glGetUniformLocation(program, "u_glowWidth"), style.GlowWidth);
  SetColor(program, "u_shadowColor", style.ShadowColor);
  SetColor(program, "u_glyphMask", MaskOfCode(font_, {kChnlGlyph}));
  SetColor(program, "u_outlineMask", MaskOfCode(font_, {kChnlOutline, kChnlGlyphAndOutline}));
  SetColor(program, "u_shadowMask", MaskOfCode(font_, {kChnlShadow}));

  // Six vertices a char (two triangles), grouped by page: position,
  // texture coordinate, channel mask.
  std::vector<std::vector<float>> vertices(textures_.size());
  for (const TPenPosition& at : layout) {
    const TBMChar* c = at.Char;
    // Chars without ink, such as a space, have no quad; the pen positions already include their
    // advance.
    if (c == nullptr || c->Width == 0 || c->Height == 0) continue;
    // The page indexes both `vertices` and `textures_`, so a char naming a page that was not
    // uploaded is skipped.
    if (c->Page < 0 || static_cast<std::size_t>(c->Page) >= textures_.size()) continue;
    // With x = 10, a pen at 5, an offset of 1 and scale 2, the left edge is 10 + 6 * 2 = 22; a
    // width of 8 puts the right edge at 38.
    const float x0 = static_cast<float>(x + (at.X + c->XOffset) * scale);
    const float y0 = static_cast<float>(y + (at.Y + c->YOffset) * scale);
    const float x1 = x0 + static_cast<float>(c->Width * scale);
    const float y1 = y0 + static_cast<float>(c->Height * scale);
    const float w = static_cast<float>(font_.ScaleW), h = static_cast<float>(font_.ScaleH);
    // Divided by the descriptor's page size, not the texture's, so the two must agree. X = 64 on a
    // 256 wide page gives 0.25.
    const float u0 = static_cast<float>(c->X) / w, v0 = static_cast<float>(c->Y) / h;
    const float u1 = static_cast<float>(c->X + c->Width) / w;
    const float v1 = static_cast<float>(c->Y + c->Height) / h;
    const std::array<float, 4> mask = font_.Packed ? MaskOfChnl(c->Chnl) : std::array<float, 4>{};
    std::vector<float>& out = vertices[static_cast<std::size_t>(c->Page)];
    for (const auto& [px, py, u, v] :
         {std::array{x0, y0, u0, v0}, std::array{x1, y0, u1, v0}, std::array{x0, y1, u0, v1},
          std::array{x1, y0, u1, v0}, std::array{x1, y1, u1, v1}, std::array{x0, y1, u0, v1}}) {
      out.insert(out.end(), {px, py, u, v, mask[0], mask[1], mask[2], mask[3]});
    }
  }
  glEnable(GL_BLEND);
  // The source factor is one because colour arrives already multiplied by alpha; a shader's output
  // must keep to that.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glBindVertexArray(vertexArray_);
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  constexpr GLsizei kStride = 8 * sizeof(float);
  // The pointer records the buffer bound at this moment, so the bind comes first. Refilling that
  // buffer for each page below keeps the pointers valid.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kStride, nullptr);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride,
                        reinterpret_cast<const void*>(2 * sizeof(float)));
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, kStride,
                        reinterpret_cast<const void*>(4 * sizeof(float)));
  for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);
  glActiveTexture(GL_TEXTURE0);
  for (std::size_t page = 0; page < vertices.size(); ++page) {
    if (vertices[page].empty()) continue;
    glBindTexture(GL_TEXTURE_2D, textures_[page]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices[page].size() * sizeof(float)),
                 vertices[page].data(), GL_STREAM_DRAW);
    // Eight floats make a vertex, so two chars give 96 floats and 12 vertices.
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices[page].size() / 8));
  }
}
