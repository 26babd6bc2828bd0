#pragma once
// The seam between the canvas and the rasteriser. A text engine realises a
// logical font (TFont) into a TRealizedFont that measures and draws the 255
// byte codes of the font's code page. The default engine matches through
// fontconfig and rasterises with FreeType; tests hand a canvas an engine of
// their own with chosen widths.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/ColorImage.h"
#include "platform/Font.h"
#include "platform/FontCatalogue.h"

class TBitmap;
struct FT_FaceRec_;
struct FT_LibraryRec_;
struct FT_Bitmap_;
struct FT_GlyphRec_;

class TRealizedFont {
 public:
  virtual ~TRealizedFont() = default;

  // cy: the height of every text cell, in whole pixels.
  virtual int LineHeight() const = 0;
  // Pixels from the text cell's top down to the baseline; an engine that
  // knows no baseline puts it at the cell's bottom.
  virtual int Ascent() const { return LineHeight(); }
  // The advance of one byte code, in whole pixels (0 is possible).
  virtual int Advance(std::uint8_t code) const = 0;
  // Draws the glyph of `code` (and underline / strike-out) in `pixel`
  // (0xFFRRGGBB) with its text cell's top-left corner at (x, y). Draws nothing
  // behind the glyph; clipped to the bitmap.
  virtual void DrawGlyph(TBitmap& target, int x, int y, std::uint8_t code,
                         std::uint32_t pixel) const = 0;
  // The glyph as DrawGlyph draws it in white, into an 8-bit plane of
  // width x height bytes (rows top-down) that stands for a grey bitmap: each
  // byte becomes what the green channel of its pixel would. Clipped to the
  // plane. The default draws through a small bitmap of the ink bounds.
  virtual void DrawCoverage(std::uint8_t* plane, int width, int height, int x, int y,
                            std::uint8_t code) const;
  // The pixels DrawGlyph may touch, relative to the text cell's top-left
  // corner; empty (Left == Right) for a blank glyph.
  virtual TRect InkBounds(std::uint8_t code) const = 0;
  // False when the byte has no character in the code page or the face has no
  // glyph for it (the face's default glyph is shown instead).
  virtual bool HasGlyph(std::uint8_t code) const = 0;
  // Whether the glyph of `code` itself has a shape that draws, underline and
  // strike-out aside, even one too thin to set a pixel at this size: a blank
  // glyph has none, and so does a damaged one that loads empty.
  virtual bool HasInk(std::uint8_t code) const {
    const TRect r = InkBounds(code);
    return r.Left < r.Right && r.Top < r.Bottom;
  }
  // The strike a fixed-size face is drawn at; nothing asked or used for a
  // scalable one.
  virtual TStrike Strike() const { return {}; }
};

class TTextEngine {
 public:
  virtual ~TTextEngine() = default;
  // Realised fonts are cached by the engine: the same glyph settings give the
  // same object without rasterising again.
  virtual std::shared_ptr<const TRealizedFont> Realize(const TFont& font) = 0;
};

// The most pixels one glyph image may have (8192 x 8192, four em at the
// largest size): a font whose outline claims more is refused before the
// rasteriser allocates its image.
inline constexpr long long kMaxGlyphPixels = 8192LL * 8192;

// The geometry of one rendered glyph image.
struct TGlyphGeometry {
  int Advance = 0;  // whole pixels
  int Left = 0;     // pixels from the pen position to the image's left column
  int Top = 0;      // rows from the baseline up to the image's top row
  int Width = 0, Rows = 0;
  // The glyph has a shape of its own (an outline with points, a strike with
  // ink), whether or not it covers a whole pixel at this size, in one bit a
  // pixel or under a steep gamma. A damaged glyph that loads empty has none.
  bool Shape = false;
};

// A face's line metrics at one size, as the engine measures them.
struct TLineMetrics {
  int Ascent = 0;      // pixels from the cell's top down to the baseline
  int LineHeight = 0;  // the cell's height
  int Em = 0;          // pixels per em
  TStrike Strike;      // of a fixed-size face
};

// A FreeType face of its own, for one thread at a time: the engine opens and
// closes it under its lock, and glyphs loaded through it are drawn exactly as
// the engine draws them (size rule, character lookup, load flags, hinting,
// anti-aliasing, synthetic styles).
class TOwnedFace {
 public:
  ~TOwnedFace();
  TOwnedFace(const TOwnedFace&) = delete;
  TOwnedFace& operator=(const TOwnedFace&) = delete;

  FT_FaceRec_* Face() const { return face_; }
  const TGlyphRendering& Rendering() const { return rendering_; }
  // Sizes the face for a logical height (TFont::Height). EFontError when the
  // face has no size for it.
  TLineMetrics SetHeight(int height);
  // The glyph of a Unicode character, 0 when the face has none; a pixel font
  // in a legacy 8-bit encoding is read in its own encoding.
  unsigned GlyphIndex(char32_t c) const;
  // Loads, styles and renders a glyph, appending its coverage (one byte a
  // pixel, rows top down) to `coverage`. False when it cannot be loaded;
  // EOutOfResources for an image beyond kMaxGlyphPixels, std::bad_alloc
  // when FreeType runs out of memory. With `outline`, an outline glyph's
  // styled outline before rendering is copied there (nullptr for a bitmap
  // strike), for the caller to free with FT_Done_Glyph.
  bool RenderGlyph(unsigned index, TGlyphGeometry& geometry, std::vector<std::uint8_t>& coverage,
                   FT_GlyphRec_** outline = nullptr) const;

  // Whether the face's glyphs carry colours of their own (colour bitmap
  // strikes, colour layers).
  bool HasColor() const;
  enum class TColorGlyph { Failed, Color, NoColor };
  // Loads a glyph with its colours and, when it has them, gives its image
  // (straight RGBA) and geometry scaled by `scale` (a strike drawn at
  // another size than its own; 1 for outlines). NoColour: the glyph has no
  // colours and is drawn by RenderGlyph; Failed: it cannot be loaded.
  TColorGlyph RenderColorGlyph(unsigned index, double scale, TGlyphGeometry& geometry,
                               TColorImage& image) const;

 private:
  friend class TFreeTypeEngine;
  TOwnedFace(class TFreeTypeEngine& engine, FT_FaceRec_* face, const TGlyphRendering& rendering);
  class TFreeTypeEngine& engine_;
  FT_FaceRec_* face_;
  TGlyphRendering rendering_;
  std::vector<std::pair<char32_t, std::uint8_t>> legacy_;  // character -> byte, sorted
};

// Appends a FreeType bitmap (grey, one bit, BGRA's alpha, or any form
// FreeType converts) to `out` as 8-bit coverage, rows top-down.
void AppendBitmapCoverage(FT_LibraryRec_* library, const FT_Bitmap_& bitmap,
                          std::vector<std::uint8_t>& out);

// What a font file's face says of itself.
struct TFaceFacts {
  std::string Family;
  std::string StyleName;
};

// What a build asks of a text engine: faces matched by name or read from a
// file, realised, or opened for a worker of its own, each drawn under the
// render controls given with it, so that builds of different controls share
// one engine. Every call may come from any thread.
class TFaceEngine : public TTextEngine {
 public:
  using TTextEngine::Realize;
  // The font file and face that `font` is matched to.
  virtual TFaceMatch Match(const TFont& font) = 0;
  virtual std::shared_ptr<const TRealizedFont> Realize(const TFont& font,
                                                       const TRenderControls& controls) = 0;
  // `font` (height, style, charset) drawn from a given font file instead of a
  // matched one; any format FreeType reads. EFontError when the file
  // cannot be read as a font.
  virtual std::shared_ptr<const TRealizedFont> RealizeFile(const std::string& file, int index,
                                                           const TFont& font,
                                                           const TRenderControls& controls) = 0;
  // A face of its own for a worker thread: the face `font` is matched to, or
  // face `index` of `file`, with the rendering the engine gives `font` there.
  // EFontError when no face can be opened.
  virtual std::unique_ptr<TOwnedFace> OpenFace(const TFont& font,
                                               const TRenderControls& controls) = 0;
  virtual std::unique_ptr<TOwnedFace> OpenFace(const std::string& file, int index,
                                               const TFont& font,
                                               const TRenderControls& controls) = 0;
  // The face of a match, drawn as the match says.
  virtual std::unique_ptr<TOwnedFace> OpenFace(const TMatchedFont& match,
                                               const TRenderControls& controls) = 0;
  // The family and style of face `index` of `file`. EFontFileError when it
  // cannot be read.
  virtual TFaceFacts FaceFacts(const std::string& file, int index) = 0;
};

// A face engine as a canvas sees it: every font realised under one set of
// render controls (a build's).
class TControlledEngine final : public TTextEngine {
 public:
  TControlledEngine(TFaceEngine& engine, const TRenderControls& controls)
      : engine_(engine), controls_(controls) {}
  std::shared_ptr<const TRealizedFont> Realize(const TFont& font) override {
    return engine_.Realize(font, controls_);
  }

 private:
  TFaceEngine& engine_;
  TRenderControls controls_;
};

// The fontconfig + FreeType engine, one for the program; it owns the
// program's only FreeType library. Its caches are shared under its lock, so
// builds on several threads share it.
class TFreeTypeEngine final : public TFaceEngine {
 public:
  TFreeTypeEngine();
  ~TFreeTypeEngine() override;
  // As the font configuration draws it (the window's fonts).
  std::shared_ptr<const TRealizedFont> Realize(const TFont& font) override;
  std::shared_ptr<const TRealizedFont> Realize(const TFont& font,
                                               const TRenderControls& controls) override;

  TFaceMatch Match(const TFont& font) override;
  std::shared_ptr<const TRealizedFont> RealizeFile(const std::string& file, int index,
                                                   const TFont& font,
                                                   const TRenderControls& controls = {}) override;

  std::unique_ptr<TOwnedFace> OpenFace(const TFont& font,
                                       const TRenderControls& controls = {}) override;
  std::unique_ptr<TOwnedFace> OpenFace(const std::string& file, int index, const TFont& font,
                                       const TRenderControls& controls = {}) override;
  std::unique_ptr<TOwnedFace> OpenFace(const TMatchedFont& match,
                                       const TRenderControls& controls = {}) override;

  // The face stays open for drawing.
  TFaceFacts FaceFacts(const std::string& file, int index) override;

  // How many fonts were rasterised so far (each realisation renders its 255
  // glyphs once); a cached realisation does not count.
  int Rasterisations() const;

 private:
  friend class TOwnedFace;
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

// The program's engine: the window's canvases and every build that is handed
// no engine of its own.
TFreeTypeEngine& DefaultTextEngine();
