#include "pack/EngineGlyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_TRUETYPE_TABLES_H
#include FT_SYNTHESIS_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "field/BitmapField.h"
#include "platform/RunTime.h"
#include "platform/TextEngine.h"
#include "text/CharacterSet.h"

namespace {

// The characters shown as emoji unless asked otherwise (Unicode's
// Emoji_Presentation property, emoji version 15.0), first and last of each run.
constexpr std::pair<char32_t, char32_t> kEmojiPresentation[] = {
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},
    {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},
    {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},
    {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},
    {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},
    {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F1E6, 0x1F1FF}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A},
    {0x1F22F, 0x1F22F}, {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251},
    {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393},
    {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4},
    {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D},
    {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596},
    {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC},
    {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6DC, 0x1F6DF}, {0x1F6EB, 0x1F6EC},
    {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A},
    {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FA7C}, {0x1FA80, 0x1FA88},
    {0x1FA90, 0x1FABD}, {0x1FABF, 0x1FAC5}, {0x1FACE, 0x1FADB}, {0x1FAE0, 0x1FAE8},
    {0x1FAF0, 0x1FAF8}};

bool IsEmojiPresentation(char32_t c) {
  const auto at = std::upper_bound(std::begin(kEmojiPresentation), std::end(kEmojiPresentation), c,
                                   [](char32_t v, const auto& run) { return v < run.first; });
  return at != std::begin(kEmojiPresentation) && c <= std::prev(at)->second;
}

// The engine the request's faces are opened through.
TFaceEngine& EngineOf(const TFaceRequest& request) {
  return request.Engine != nullptr ? *request.Engine : DefaultTextEngine();
}

// The main face of a request as a match: its file's own description, or the
// installed face its font is matched to.
TMatchedFont MainMatch(const TFaceRequest& request) {
  if (request.File.empty()) return MatchFont(request.Font);
  return TMatchedFont{
      DescribeFontFile(request.File, request.Index, request.Font, EngineOf(request)), {}};
}

// A fallback given by file or name as a match; ENoSuchFallback when the name
// is no installed face's.
TMatchedFont FallbackMatch(const TFaceRequest& request, const TFallbackChoice& choice) {
  if (!choice.File.empty()) {
    return TMatchedFont{
        DescribeFontFile(choice.File, choice.Index, request.Font, EngineOf(request)), {}};
  }
  TFont font = request.Font;
  font.SetName(choice.Name);
  TMatchedFont match = MatchFont(font);
  if (match.Face.File.empty() || match.Face.Substituted) {
    throw ENoSuchFallback(choice.Name, match.Face.Family);
  }
  return match;
}

std::unique_ptr<TOwnedFace> OpenMain(const TFaceRequest& request) {
  TFaceEngine& engine = EngineOf(request);
  std::unique_ptr<TOwnedFace> face =
      request.File.empty()
          ? engine.OpenFace(request.Font, request.Controls)
          : engine.OpenFace(request.File, request.Index, request.Font, request.Controls);
  SetVariation(face->Face(), request.Instance, request.Axes);
  return face;
}

std::unique_ptr<TOwnedFace> OpenFallback(const TFaceRequest& request,
                                         const TFallbackChoice& choice) {
  if (!choice.File.empty()) {
    return EngineOf(request).OpenFace(choice.File, choice.Index, request.Font, request.Controls);
  }
  return EngineOf(request).OpenFace(FallbackMatch(request, choice), request.Controls);
}

// One face of the list, sized at the atlas's em: how much its colour strike
// is scaled (1: drawn at its own size).
struct TSizedFace {
  std::unique_ptr<TOwnedFace> Face;
  double StrikeScale = 1;
  bool Color = false;
};

std::string FamilyOf(FT_Face face) {
  return face->family_name != nullptr ? face->family_name : "a font";
}

// Sizes a fallback at the main face's em. A face of colour strikes takes
// its nearest strike and scales it down to the em; one whose strikes are
// all smaller than the em cannot be drawn at that size.
TSizedFace SizeFallback(std::unique_ptr<TOwnedFace> face, int em, bool field) {
  TSizedFace sized;
  sized.Color = face->HasColor();
  if (sized.Color && field) {
    throw EFaceChoiceError(EFaceChoiceError::kColorField,
                           FamilyOf(face->Face()) +
                               " draws its glyphs in colour, which a distance field cannot carry");
  }
  face->SetHeight(-em);
  FT_Face ft = face->Face();
  if (sized.Color && !FT_IS_SCALABLE(ft) && ft->size != nullptr) {
    int largest = 0;
    for (int i = 0; i < ft->num_fixed_sizes; ++i) {
      largest = std::max(largest, static_cast<int>((ft->available_sizes[i].y_ppem + 32) >> 6));
    }
    if (largest < em) {
      throw EFaceChoiceError(EFaceChoiceError::kSmallStrikes,
                             FamilyOf(ft) + " has colour bitmaps of at most " + IntToStr(largest) +
                                 " pixels, which cannot be drawn at " + IntToStr(em) + " pixels");
    }
    const int strike = ft->size->metrics.y_ppem;
    if (strike > 0) sized.StrikeScale = static_cast<double>(em) / strike;
  }
  sized.Face = std::move(face);
  return sized;
}

// Every face of the request, sized: the main face first. `metrics` gets the
// main face's.
std::vector<TSizedFace> OpenAll(const TFaceRequest& request, TLineMetrics& metrics) {
  std::vector<TSizedFace> faces;
  std::unique_ptr<TOwnedFace> main = OpenMain(request);
  metrics = main->SetHeight(request.Font.Height);
  const bool color = main->HasColor();
  faces.push_back(TSizedFace{std::move(main), 1, color});
  for (const TFallbackChoice& choice : request.Fallbacks) {
    if (choice.Automatic) continue;
    faces.push_back(
        SizeFallback(OpenFallback(request, choice), metrics.Em, request.Field.has_value()));
  }
  return faces;
}

// The face of the list that draws `c`: the first that has a glyph for it
// (`index`), a character shown as an emoji by default from the first face in
// colour that has one; the main face and `index` 0 when none has.
int FaceFor(const std::vector<TSizedFace>& faces, char32_t c, unsigned& index) {
  index = 0;
  if (IsEmojiPresentation(c)) {
    for (std::size_t f = 0; f < faces.size(); ++f) {
      if (!faces[f].Color) continue;
      index = faces[f].Face->GlyphIndex(c);
      if (index != 0) return static_cast<int>(f);
    }
  }
  for (std::size_t f = 0; f < faces.size(); ++f) {
    index = faces[f].Face->GlyphIndex(c);
    if (index != 0) return static_cast<int>(f);
  }
  return 0;
}

class TEngineRasteriser final : public TGlyphRasteriser {
 public:
  explicit TEngineRasteriser(const TFaceRequest& request)
      : faces_(OpenAll(request, metrics_)),
        field_(request.Field),
        range_(request.Range),
        stroked_(request.Outline > 0 && !request.Field) {}
  ~TEngineRasteriser() override {
    if (stroker_ != nullptr) FT_Stroker_Done(stroker_);
    if (outline_ != nullptr) FT_Done_Glyph(outline_);
  }
  TEngineRasteriser(const TEngineRasteriser&) = delete;
  TEngineRasteriser& operator=(const TEngineRasteriser&) = delete;

  TGlyph Render(char32_t code) override {
    unsigned index = 0;
    if (IsGlyphCode(code)) {
      // A glyph by id, .notdef (0) included, is there when its face has it.
      const int face = FaceOfGlyphCode(code);
      index = IndexOfGlyphCode(code);
      const bool present =
          face < static_cast<int>(faces_.size()) &&
          index < static_cast<unsigned>(
                      faces_[static_cast<std::size_t>(face)].Face->Face()->num_glyphs);
      return present ? RenderAt(face, index, code, true) : RenderAt(0, 0, code, false);
    }
    const int face = FaceFor(faces_, code, index);
    return RenderAt(face, index, code, index != 0);
  }

  TGlyph RenderIndex(int face, unsigned index, char32_t code) override {
    if (face < 0 || face >= static_cast<int>(faces_.size()) || index == 0) {
      return TGlyphRasteriser::RenderIndex(face, index, code);
    }
    return RenderAt(face, index, code, true);
  }

  // Glyph `index` of face `face` (0: the face's missing glyph), named `code`;
  // `present`: the face has the glyph asked for.
  TGlyph RenderAt(int face, unsigned index, char32_t code, bool present) {
    TGlyph glyph;
    glyph.Present = present;
    glyph.Face = face;
    glyph.Index = index;
    const TSizedFace& sized = faces_[static_cast<std::size_t>(face)];
    TGlyphGeometry geometry;
    bool drawn = false;
    if (outline_ != nullptr) FT_Done_Glyph(outline_);
    outline_ = nullptr;
    outlineCode_ = code;
    if (sized.Color && !field_) {
      TColorImage image;
      switch (sized.Face->RenderColorGlyph(index, sized.StrikeScale, geometry, image)) {
        case TOwnedFace::TColorGlyph::Failed:
          return Unloadable(glyph);
        case TOwnedFace::TColorGlyph::Color:
          glyph.Color = true;
          glyph.Rgba = std::move(image.Rgba);
          glyph.Coverage.resize(glyph.Rgba.size() / 4);
          for (std::size_t i = 0; i < glyph.Coverage.size(); ++i) {
            glyph.Coverage[i] = glyph.Rgba[i * 4 + 3];
          }
          drawn = true;
          break;
        case TOwnedFace::TColorGlyph::NoColor:
          break;
      }
    }
    // The outline is stroked from the glyph as it was loaded and styled here.
    if (!drawn &&
        !sized.Face->RenderGlyph(index, geometry, glyph.Coverage, stroked_ ? &outline_ : nullptr)) {
      return Unloadable(glyph);
    }
    glyph.Advance = geometry.Advance;
    glyph.Shape = geometry.Shape;
    glyph.XOffset = geometry.Left;
    glyph.YOffset = metrics_.Ascent - geometry.Top;
    glyph.Width = geometry.Width;
    glyph.Height = geometry.Rows;
    if (glyph.Shape && std::all_of(glyph.Coverage.begin(), glyph.Coverage.end(),
                                   [](std::uint8_t c) { return c == 0; })) {
      // No pixel of an outline that spans several: asked only then, as its
      // bounds cost a load of their own.
      const std::optional<TLeastBox> bounds = OutlineBox(code);
      glyph.DrawnEmpty = bounds && bounds->Width > 0 && bounds->Height > 0;
    }
    if (field_ && glyph.Width > 0 && glyph.Height > 0) RenderField(sized, index, geometry, glyph);
    return glyph;
  }

  // The outline's box as drawn, with the field's range.
  std::optional<TLeastBox> LeastBox(char32_t code) override {
    std::optional<TLeastBox> box = OutlineBox(code);
    if (box && field_ && (box->Width > 0 || box->Height > 0)) {
      const int grow = 2 * std::max(0, static_cast<int>(std::ceil(range_ / 2.0)) - 1);
      box->Width += grow;
      box->Height += grow;
    }
    return box;
  }

  // An outline glyph is stroked along its curves with round joins and caps,
  // `width` pixels out, as it was loaded and styled for drawing; a bitmap
  // strike is dilated.
  std::vector<std::uint8_t> OutlinePlane(const TGlyph& glyph, int width) override {
    if (glyph.Face < 0) return TGlyphRasteriser::OutlinePlane(glyph, width);
    const TSizedFace& sized = faces_[static_cast<std::size_t>(glyph.Face)];
    FT_Face face = sized.Face->Face();
    const TGlyphRendering& r = sized.Face->Rendering();
    if (outline_ == nullptr || outlineCode_ != glyph.Code) {
      return TGlyphRasteriser::OutlinePlane(glyph, width);
    }
    if (stroker_ == nullptr && FT_Stroker_New(face->glyph->library, &stroker_) != 0) {
      stroker_ = nullptr;
      return TGlyphRasteriser::OutlinePlane(glyph, width);
    }
    FT_Stroker_Set(stroker_, static_cast<FT_Fixed>(width) * 64, FT_STROKER_LINECAP_ROUND,
                   FT_STROKER_LINEJOIN_ROUND, 0);
    FT_Glyph stroked = outline_;  // the stroke takes it over, whatever becomes of it
    outline_ = nullptr;
    const auto done = [](FT_Glyph* g) { FT_Done_Glyph(*g); };
    std::unique_ptr<FT_Glyph, decltype(done)> owner(&stroked, done);
    // The border outside the ink alone: filled, it is the ink grown by the
    // width, holes shrunk by as much, which is the outline with the glyph.
    if (FT_Glyph_StrokeBorder(&stroked, stroker_, 0, 1) != 0 ||
        FT_Glyph_To_Bitmap(&stroked, static_cast<FT_Render_Mode>(r.RenderMode()), nullptr, 1) !=
            0) {
      return TGlyphRasteriser::OutlinePlane(glyph, width);
    }
    const auto* bitmap = reinterpret_cast<FT_BitmapGlyph>(stroked);
    std::vector<std::uint8_t> stroke;
    AppendBitmapCoverage(face->glyph->library, bitmap->bitmap, stroke);
    if (r.Gamma != 1) {
      std::array<std::uint8_t, 256> curve;
      for (int c = 0; c < 256; ++c) {
        curve[c] = static_cast<std::uint8_t>(std::lround(255 * std::pow(c / 255.0, 1 / r.Gamma)));
      }
      for (std::uint8_t& c : stroke) c = curve[c];
    }
    // The stroke's bitmap, placed in the glyph's box grown by the width; the
    // stroke reaches `width` beyond the outline, so little falls outside.
    const int w = glyph.Width + 2 * width, h = glyph.Height + 2 * width;
    const int sw = static_cast<int>(bitmap->bitmap.width),
              sh = static_cast<int>(bitmap->bitmap.rows);
    const int dx = bitmap->left - (glyph.XOffset - width);
    const int dy = (metrics_.Ascent - bitmap->top) - (glyph.YOffset - width);
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(w) * h, 0);
    for (int y = std::max(0, -dy); y < sh && y + dy < h; ++y) {
      for (int x = std::max(0, -dx); x < sw && x + dx < w; ++x) {
        plane[static_cast<std::size_t>(y + dy) * w + x + dx] =
            stroke[static_cast<std::size_t>(y) * sw + x];
      }
    }
    return plane;
  }

 private:
  // The bounds of the outline as it is drawn, loaded and styled but not
  // rendered: rounding to pixels moves an edge by a pixel at most and
  // tightening to ink by one more, so the box is taken two pixels in on each
  // side. None for a strike or a colour glyph, whose bitmap is its load.
  std::optional<TLeastBox> OutlineBox(char32_t code) {
    unsigned index = 0;
    const TSizedFace& sized = faces_[static_cast<std::size_t>(FaceFor(faces_, code, index))];
    FT_Face face = sized.Face->Face();
    if (!FT_IS_SCALABLE(face) || (sized.Color && !field_)) return std::nullopt;
    const TGlyphRendering& r = sized.Face->Rendering();
    FT_GlyphSlot slot = face->glyph;
    if (FT_Load_Glyph(face, index, (r.LoadFlags() & ~FT_LOAD_RENDER) | FT_LOAD_NO_BITMAP) != 0 ||
        slot->format != FT_GLYPH_FORMAT_OUTLINE) {
      return std::nullopt;
    }
    if (r.SyntheticItalic) FT_GlyphSlot_Oblique(slot);
    if (r.SyntheticBold) FT_GlyphSlot_Embolden(slot);
    if (slot->outline.n_points == 0) return TLeastBox{index != 0, 0, 0};
    FT_BBox box;
    if (FT_Outline_Get_BBox(&slot->outline, &box) != 0) return std::nullopt;
    const auto side = [](FT_Pos low, FT_Pos high) {
      const long long pixels = (static_cast<long long>(high) - low) / 64 - 4;
      return static_cast<int>(std::clamp<long long>(pixels, 0, 1 << 28));
    };
    return TLeastBox{index != 0, side(box.xMin, box.xMax), side(box.yMin, box.yMax)};
  }

  // A glyph the face cannot load: shown as missing.
  static TGlyph Unloadable(TGlyph& glyph) {
    glyph.Present = false;
    glyph.Coverage.clear();
    glyph.Rgba.clear();
    glyph.Color = false;
    return glyph;
  }

  // The glyph's outline, styled as the engine styles it, as a field of its
  // own; a strike's glyph, which has only its pixels, as their distance
  // transform. A single field stays in Coverage; three or four channels go
  // into Rgba as the pages hold them (msdf: alpha 255; mtsdf: the true
  // distance in alpha), the glyph then one with colours of its own and the
  // largest of its channels in Coverage, which is where it has ink.
  void RenderField(const TSizedFace& sized, unsigned index, const TGlyphGeometry& geometry,
                   TGlyph& glyph) {
    const TGlyphRendering& r = sized.Face->Rendering();
    FT_Face face = sized.Face->Face();
    std::vector<std::uint8_t> values;
    int channels = 1;
    if (FT_IS_SCALABLE(face)) {
      FT_GlyphSlot slot = face->glyph;
      if (FT_Load_Glyph(face, index, r.LoadFlags() & ~FT_LOAD_RENDER) != 0) {
        throw EInvalidGraphic("Cannot load glyph " + std::to_string(index));
      }
      if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        if (r.SyntheticItalic) FT_GlyphSlot_Oblique(slot);
        if (r.SyntheticBold) FT_GlyphSlot_Embolden(slot);
        TOutlineField field = OutlineField(slot->outline, *field_, range_);
        glyph.XOffset = field.Box.Left;
        glyph.YOffset = metrics_.Ascent - field.Box.Top;
        glyph.Width = field.Box.Width;
        glyph.Height = field.Box.Height;
        values = std::move(field.Values);
        channels = field.Channels;
      }
    }
    if (values.empty()) {
      TDistanceField field = BitmapDistanceField(glyph.Coverage, glyph.Width, glyph.Height,
                                                 geometry.Left, geometry.Top, (range_ + 1) / 2);
      glyph.XOffset = field.Left;
      glyph.YOffset = metrics_.Ascent - field.Top;
      glyph.Width = field.Width;
      glyph.Height = field.Height;
      values = std::move(field.Values);
    }
    const int wanted = FieldChannels(*field_);
    if (wanted == 1) {
      glyph.Coverage = std::move(values);
      return;
    }
    const std::size_t pixels = static_cast<std::size_t>(glyph.Width) * glyph.Height;
    glyph.Color = true;
    glyph.Rgba.assign(pixels * 4, 0);
    glyph.Coverage.assign(pixels, 0);
    for (std::size_t i = 0; i < pixels; ++i) {
      std::uint8_t* out = glyph.Rgba.data() + i * 4;
      const std::uint8_t* in = values.data() + i * static_cast<std::size_t>(channels);
      // A strike's single field in every channel.
      for (int c = 0; c < 3; ++c) out[c] = in[channels == 1 ? 0 : c];
      out[3] = wanted == 3 ? 255 : in[channels == 1 ? 0 : 3];
      glyph.Coverage[i] = std::max({out[0], out[1], out[2], wanted == 3 ? out[0] : out[3]});
    }
  }

  TLineMetrics metrics_;
  std::vector<TSizedFace> faces_;
  std::optional<TFieldType> field_;
  int range_;
  bool stroked_;  // outlines are stroked from the glyphs' curves
  FT_Stroker stroker_ = nullptr;
  FT_Glyph outline_ = nullptr;  // the curves of the glyph last rendered, of outlineCode_
  char32_t outlineCode_ = 0;
};

class TEngineGlyphSource final : public TGlyphSource {
 public:
  explicit TEngineGlyphSource(const TFaceRequest& request) : request_(request) {
    TLineMetrics metrics;
    const std::vector<TSizedFace> faces = OpenAll(request, metrics);
    metrics_ = TFaceMetrics{metrics.LineHeight, metrics.Ascent, metrics.Em, metrics.Strike};
  }
  TFaceMetrics Metrics() const override { return metrics_; }
  // A distance field costs milliseconds a glyph, hundreds of plain renders;
  // an outline strokes and renders each glyph again.
  std::size_t GlyphsPerWorker() const override {
    return request_.Field ? 2 : request_.Outline > 0 ? 16 : 64;
  }
  // With a field, the outline is the field's own: its range is widened by
  // the outline (TFaceRequest::Range), and no outline is drawn.
  bool OutlineInField() const override { return request_.Field.has_value(); }
  std::unique_ptr<TGlyphRasteriser> NewWorker() const override {
    return std::make_unique<TEngineRasteriser>(request_);
  }

 private:
  TFaceRequest request_;
  TFaceMetrics metrics_;
};

bool SameFace(const TFaceMatch& a, const TFaceMatch& b) {
  return a.File == b.File && a.Index == b.Index;
}

}  // namespace

ENoSuchFallback::ENoSuchFallback(const std::string& name, const std::string& standIn)
    : EFaceChoiceError(kNoSuchFallback,
                       "no installed face is called \"" + name + "\"" +
                           (standIn.empty() ? std::string() : " (the nearest is " + standIn + ")")),
      Name(name) {}

namespace {

// The faces of a request with the fallback choice each comes from (none for
// the main face), as FacesOf describes them.
std::vector<std::pair<TMatchedFont, TFallbackChoice>> FaceList(const TFaceRequest& request,
                                                               const std::vector<char32_t>& chars) {
  std::vector<std::pair<TMatchedFont, TFallbackChoice>> faces{{MainMatch(request), {}}};
  std::vector<char32_t> left = chars;
  const auto known = [&](const TMatchedFont& match) {
    return std::any_of(faces.begin(), faces.end(),
                       [&](const auto& f) { return SameFace(f.first.Face, match.Face); });
  };
  // Adds a face, dropping from `left` what it has a glyph for.
  const auto add = [&](TMatchedFont match, TFallbackChoice choice) {
    const std::unique_ptr<TOwnedFace> face = EngineOf(request).OpenFace(
        match.Face.File, match.Face.Index, request.Font, request.Controls);
    std::erase_if(left, [&](char32_t c) { return face->GlyphIndex(c) != 0; });
    faces.emplace_back(std::move(match), std::move(choice));
  };
  {
    const std::unique_ptr<TOwnedFace> main = OpenMain(request);
    std::erase_if(left, [&](char32_t c) { return main->GlyphIndex(c) != 0; });
  }
  for (const TFallbackChoice& choice : request.Fallbacks) {
    if (!choice.Automatic) {
      TMatchedFont match = FallbackMatch(request, choice);
      if (!known(match)) add(std::move(match), choice);
      continue;
    }
    for (TMatchedFont& match : FallbackFaces(request.Font, left)) {
      if (known(match)) continue;
      const TFallbackChoice file{match.Face.File, match.Face.Index, "", false};
      add(std::move(match), file);
    }
  }
  return faces;
}

}  // namespace

std::vector<TMatchedFont> FacesOf(const TFaceRequest& request, const std::vector<char32_t>& chars) {
  std::vector<TMatchedFont> faces;
  for (auto& [match, choice] : FaceList(request, chars)) faces.push_back(std::move(match));
  return faces;
}

TFaceRequest Resolved(const TFaceRequest& request, const std::vector<char32_t>& chars) {
  TFaceRequest resolved = request;
  resolved.Fallbacks.clear();
  const auto faces = FaceList(request, chars);
  for (std::size_t i = 1; i < faces.size(); ++i) resolved.Fallbacks.push_back(faces[i].second);
  return resolved;
}

std::unique_ptr<TGlyphSource> NewEngineGlyphSource(const TFaceRequest& request) {
  return std::make_unique<TEngineGlyphSource>(request);
}

std::vector<TKerningPair> EngineKerningPairs(const TFaceRequest& request,
                                             const std::vector<char32_t>& chars, int jobs) {
  TLineMetrics metrics;
  const std::vector<TSizedFace> faces = OpenAll(request, metrics);
  std::vector<std::vector<char32_t>> own(faces.size());
  for (char32_t c : chars) {
    unsigned index = 0;
    const int face = FaceFor(faces, c, index);
    if (index != 0) own[static_cast<std::size_t>(face)].push_back(c);
  }
  std::vector<TKerningPair> pairs;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    if (own[f].size() < 2) continue;
    const std::vector<TKerningPair> some =
        KerningPairs(faces[f].Face->Face(), own[f], nullptr, jobs);
    pairs.insert(pairs.end(), some.begin(), some.end());
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

std::string EngineRenderingDescription(const TFaceRequest& request) {
  return RenderingDescription(OpenMain(request)->Rendering());
}

TVariationFacts EngineVariationFacts(const TFaceRequest& request) {
  return VariationFactsOf(OpenMain(request)->Face());
}

struct TEngineShaper::TFaces {
  TLineMetrics Metrics;
  std::vector<TSizedFace> Sized;
  std::unique_ptr<TTextShaper> Shaper;
};

TEngineShaper::TEngineShaper(const TFaceRequest& request) : faces_(std::make_unique<TFaces>()) {
  faces_->Sized = OpenAll(request, faces_->Metrics);
  std::vector<FT_Face> faces;
  for (const TSizedFace& f : faces_->Sized) faces.push_back(f.Face->Face());
  const std::vector<TSizedFace>& sized = faces_->Sized;
  faces_->Shaper = std::make_unique<TTextShaper>(
      std::move(faces), [&sized](char32_t c, unsigned& index) { return FaceFor(sized, c, index); });
}

TEngineShaper::~TEngineShaper() = default;

std::vector<TShapedGlyph> TEngineShaper::Shape(const std::u32string& text,
                                               const TShapingOptions& options) {
  return faces_->Shaper->Shape(text, options);
}

std::pair<int, unsigned> TEngineShaper::GlyphOf(char32_t c) const {
  unsigned index = 0;
  const int face = FaceFor(faces_->Sized, c, index);
  return {face, index};
}

TTextGlyphs EngineTextGlyphs(const TFaceRequest& request, const std::vector<std::string>& strings,
                             const std::vector<char32_t>& chars, const TShapingOptions& options) {
  TEngineShaper shaper(request);
  std::set<std::pair<int, unsigned>> ofChars;
  for (char32_t c : chars) ofChars.insert(shaper.GlyphOf(c));
  std::set<char32_t> codes;
  TTextGlyphs result;
  for (std::size_t s = 0; s < strings.size(); ++s) {
    bool wanting = false;
    for (const TShapedGlyph& g : shaper.Shape(DecodeUtf8(strings[s]), options)) {
      if (g.Index == 0) {
        wanting = true;
        continue;
      }
      if (!ofChars.contains({g.Face, g.Index})) codes.insert(GlyphCode(g.Face, g.Index));
    }
    if (wanting) result.Wanting.push_back(s);
  }
  result.Codes.assign(codes.begin(), codes.end());
  return result;
}

unsigned EngineGlyphCount(const TFaceRequest& request) {
  return static_cast<unsigned>(OpenMain(request)->Face()->num_glyphs);
}

bool EngineFaceHasTable(const TFaceRequest& request, const char (&tag)[5]) {
  const std::unique_ptr<TOwnedFace> main = OpenMain(request);
  FT_Face face = main->Face();
  if (!FT_IS_SFNT(face)) return false;
  FT_ULong length = 0;
  return FT_Load_Sfnt_Table(face, FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]), 0, nullptr,
                            &length) == 0 &&
         length > 0;
}
