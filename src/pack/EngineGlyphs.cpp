#include "pack/EngineGlyphs.h"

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
  explicit TEngineRasteriser(const TFaceRequest& request) : face_(OpenSized(request, metrics_)) {}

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
    glyph.XOffset = geometry.Left;
    glyph.YOffset = metrics_.Ascent - geometry.Top;
    glyph.Width = geometry.Width;
    glyph.Height = geometry.Rows;
    return glyph;
  }

 private:
  TLineMetrics metrics_;
  std::unique_ptr<TOwnedFace> face_;
};

class TEngineGlyphSource final : public TGlyphSource {
 public:
  explicit TEngineGlyphSource(const TFaceRequest& request) : request_(request) {
    TLineMetrics metrics;
    OpenSized(request, metrics);
    metrics_ = TFaceMetrics{metrics.LineHeight, metrics.Ascent, metrics.Em};
  }
  TFaceMetrics Metrics() const override { return metrics_; }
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
