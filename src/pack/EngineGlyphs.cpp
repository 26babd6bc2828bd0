#include "pack/EngineGlyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "pack/BitmapField.h"
#include "pack/DistanceField.h"
#include "platform/TextEngine.h"

namespace {

std::unique_ptr<TOwnedFace> OpenSized(const TFaceRequest& request, TLineMetrics& metrics) {
  std::unique_ptr<TOwnedFace> face =
      request.File.empty()
          ? DefaultTextEngine().OpenFace(request.Font)
          : DefaultTextEngine().OpenFace(request.File, request.Index, request.Font);
  metrics = face->SetHeight(request.Font.Height);
  return face;
}

class TEngineRasteriser final : public TGlyphRasteriser {
 public:
  explicit TEngineRasteriser(const TFaceRequest& request)
      : face_(OpenSized(request, metrics_)), spread_(request.Spread) {}

  TGlyph Render(char32_t code) override {
    TGlyph glyph;
    const unsigned index = face_->GlyphIndex(code);
    glyph.Present = index != 0;
    TGlyphGeometry geometry;
    if (!face_->RenderGlyph(index, geometry, glyph.Coverage)) {
      glyph.Present = false;
      glyph.Coverage.clear();
      return glyph;
    }
    glyph.Advance = geometry.Advance;
    glyph.Shape = geometry.Shape;
    glyph.XOffset = geometry.Left;
    glyph.YOffset = metrics_.Ascent - geometry.Top;
    glyph.Width = geometry.Width;
    glyph.Height = geometry.Rows;
    if (spread_ > 0 && glyph.Width > 0 && glyph.Height > 0) {
      const TGlyphRendering& r = face_->Rendering();
      // A strike has only its pixels: the field is their distance transform.
      TDistanceField field = FT_IS_SCALABLE(face_->Face())
                                 ? RenderDistanceField(face_->Face(), index, r.LoadFlags(),
                                                       r.SyntheticBold, r.SyntheticItalic)
                                 : BitmapDistanceField(glyph.Coverage, glyph.Width, glyph.Height,
                                                       geometry.Left, geometry.Top, spread_);
      glyph.XOffset = field.Left;
      glyph.YOffset = metrics_.Ascent - field.Top;
      glyph.Width = field.Width;
      glyph.Height = field.Height;
      glyph.Coverage = std::move(field.Values);
    }
    return glyph;
  }

 private:
  TLineMetrics metrics_;
  std::unique_ptr<TOwnedFace> face_;
  int spread_;
};

class TEngineGlyphSource final : public TGlyphSource {
 public:
  explicit TEngineGlyphSource(const TFaceRequest& request) : request_(request) {
    TLineMetrics metrics;
    const std::unique_ptr<TOwnedFace> face = OpenSized(request, metrics);
    metrics_ = TFaceMetrics{metrics.LineHeight, metrics.Ascent, metrics.Em};
    // The spread is the library's, set once before the workers start.
    if (request.Spread > 0) SetDistanceFieldSpread(face->Face()->glyph->library, request.Spread);
  }
  TFaceMetrics Metrics() const override { return metrics_; }
  // A distance field costs milliseconds a glyph, hundreds of plain renders.
  std::size_t GlyphsPerWorker() const override { return request_.Spread > 0 ? 2 : 64; }
  std::unique_ptr<TGlyphRasteriser> NewWorker() const override {
    return std::make_unique<TEngineRasteriser>(request_);
  }

 private:
  TFaceRequest request_;
  TFaceMetrics metrics_;
};

}  // namespace

std::unique_ptr<TGlyphSource> NewEngineGlyphSource(const TFaceRequest& request) {
  return std::make_unique<TEngineGlyphSource>(request);
}

std::vector<TKerningPair> EngineKerningPairs(const TFaceRequest& request,
                                             const std::vector<char32_t>& chars, int jobs) {
  TLineMetrics metrics;
  const std::unique_ptr<TOwnedFace> face = OpenSized(request, metrics);
  return KerningPairs(face->Face(), chars, nullptr, jobs);
}

std::string EngineRenderingDescription(const TFaceRequest& request) {
  TLineMetrics metrics;
  return RenderingDescription(OpenSized(request, metrics)->Rendering());
}
