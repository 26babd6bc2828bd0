#pragma once
// The glyphs of a packed atlas, each rasterised once and kept in its tight ink
// box. Units: whole pixels; y grows downwards. A glyph's box is placed
// relative to the pen: its top-left corner lies XOffset pixels right of the
// pen position and YOffset pixels below the line top (the top of a line of
// LineHeight pixels whose baseline is Ascent pixels below it), as a BMFont
// reader places a char's rectangle.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pack/Effects.h"
#include "platform/Exceptions.h"
#include "platform/Font.h"
#include "text/CharacterSet.h"

struct TFaceMetrics {
  int LineHeight = 0;  // from one line top to the next
  int Ascent = 0;      // line top to baseline
  int Size = 0;        // the em height in pixels
  TStrike Strike;      // the strike of a fixed-size face and the size asked
};

// Empty pixels inside a glyph's box on each side of its ink.
struct TPadding {
  int Up = 0, Right = 0, Down = 0, Left = 0;
  auto operator<=>(const TPadding&) const = default;
};

struct TGlyph {
  char32_t Code = 0;
  bool Present = false;  // false: the face has no glyph for Code (its .notdef is shown)
  int Advance = 0;       // pen movement, pixels
  int XOffset = 0, YOffset = 0;
  int Width = 0, Height = 0;  // the box, padding included; 0 x 0 for a blank glyph
  bool Shape = false;  // the face's glyph has a shape, though it may set no pixel (TGlyphGeometry)
  // Its shape spans pixels, yet the rasteriser set none of them: an outline
  // it dropped (too many points for it at this size), blank in the atlas.
  bool DrawnEmpty = false;
  std::vector<std::uint8_t> Coverage;  // Width x Height, rows top-down, 0..255
  // The face of the source's list that drew it (0: the first, the main face)
  // and its glyph there; -1: the source does not say, and the glyph shares
  // its image with no other.
  int Face = -1;
  unsigned Index = 0;
  // A glyph with colours of its own keeps them in Rgba (Width x Height x 4,
  // straight alpha), and its alpha in Coverage.
  bool Color = false;
  std::vector<std::uint8_t> Rgba;
  // In a glyph set: the earlier glyph of the same face and glyph whose image
  // (box, offsets, pixels) this one shares, its own pixels dropped; -1: none.
  int SameAs = -1;
  // The effects' layers in the same box, empty without them: the outline
  // (the glyph's ink grown by the outline's width, the glyph itself
  // included) and the shadow (the glyph and its outline, moved and blurred).
  std::vector<std::uint8_t> Outline, Shadow;
};

// Renders glyphs of one face at one size. One thread uses one rasteriser at a
// time; a source makes one for each worker.
class TGlyphRasteriser {
 public:
  virtual ~TGlyphRasteriser() = default;
  // The glyph of `code` as rasterised, its box the bounds of the bitmap the
  // rasteriser gives (tightened by RasteriseGlyphs), offsets from the pen and
  // the line top.
  virtual TGlyph Render(char32_t code) = 0;
  // Glyph `index` of face `face` of the source's list, as Render draws the
  // glyph it finds for a character; `code` names it (Code stays 0). The
  // default: a rasteriser that knows no glyph numbers draws none.
  virtual TGlyph RenderIndex(int face, unsigned index, char32_t code);
  // The outline `width` pixels wide around `glyph` (tightened to its ink, not
  // blank), the glyph included: a plane of its box grown by `width` on every
  // side. The default dilates the coverage, as for a bitmap strike.
  virtual std::vector<std::uint8_t> OutlinePlane(const TGlyph& glyph, int width);
  // What Render would give at the least, known without rasterising: whether
  // the face has the glyph and the smallest box (field range included, no
  // padding or effects) it can come to. None when that cannot be told
  // cheaply (a bitmap strike, whose bitmap is its load).
  struct TLeastBox {
    bool Present = false;
    int Width = 0, Height = 0;
  };
  virtual std::optional<TLeastBox> LeastBox(char32_t) { return std::nullopt; }
};

class TGlyphSource {
 public:
  virtual ~TGlyphSource() = default;
  virtual TFaceMetrics Metrics() const = 0;
  // A rasteriser of its own for one worker thread (its own face). May be
  // called from several threads at once.
  virtual std::unique_ptr<TGlyphRasteriser> NewWorker() const = 0;
  // Called on every glyph after it is tightened and before it is padded, in
  // its worker's thread: the place to turn coverage into another field.
  virtual void Finish(TGlyph&) const {}
  // True when the glyphs are distance fields whose range already reaches as
  // far as the outline: the outline is the field's own, and none is drawn.
  virtual bool OutlineInField() const { return false; }
  // How many glyphs are worth a worker of their own, which opens a face:
  // fewer where each glyph costs much.
  virtual std::size_t GlyphsPerWorker() const { return 64; }
};

struct TGlyphOptions {
  TPadding Padding;
  TEffects Effects;
  int Jobs = 1;              // worker threads, 1 or more
  bool KeepMissing = false;  // keep characters the face has no glyph for
  // Told how many glyphs of how many are rasterised so far; called only in
  // the thread that called RasteriseGlyphs, between glyphs of its own.
  std::function<void(std::size_t done, std::size_t total)> Progress;
  // Set by another thread when the glyphs are no longer wanted: those not
  // yet begun are left undrawn, and the result is not to be used.
  const std::atomic<bool>* Abandon = nullptr;
  // The largest box a glyph may take (padding and effects included) and the
  // most pixels it may have; 0: no limit. A glyph beyond them is refused
  // (EGlyphTooLarge): where a field or effects are made, as soon as its
  // outline tells its size, before it is rasterised or its field computed
  // (work that grows with its area); else once it is rasterised. No glyph
  // after it by code is worked on.
  int MaxWidth = 0, MaxHeight = 0;
  long long MaxPixels = 0;
};

// The first glyph, by code, that cannot fit the limits of TGlyphOptions.
class EGlyphTooLarge : public Exception {
 public:
  EGlyphTooLarge(char32_t code, int width, int height, bool exact)
      : Exception("a glyph larger than its limits"),
        Code(code),
        Width(width),
        Height(height),
        Exact(exact) {}
  char32_t Code;
  int Width, Height;  // padding and effects included
  bool Exact;         // as drawn; else the least it can be, told before it was drawn
};

// A glyph taken by its id rather than by a character (a ligature, a joined
// or contextual form that no code point names) travels through the glyph
// set under a code above every character's: the top bit set, the face of the
// source's list in the bits above the glyph id.
inline constexpr char32_t kGlyphCodeBit = 0x80000000u;
inline constexpr unsigned kMaxGlyphCodeFace = 0x7FFF, kMaxGlyphCodeIndex = 0xFFFF;
constexpr char32_t GlyphCode(int face, unsigned index) {
  return kGlyphCodeBit | static_cast<char32_t>(face) << 16 | static_cast<char32_t>(index);
}
constexpr bool IsGlyphCode(char32_t code) {
  return (code & kGlyphCodeBit) != 0;
}
constexpr int FaceOfGlyphCode(char32_t code) {
  return static_cast<int>(code >> 16 & 0x7FFF);
}
constexpr unsigned IndexOfGlyphCode(char32_t code) {
  return code & 0xFFFF;
}

struct TGlyphSet {
  // Ascending codes; characters without a glyph left out. Characters drawn
  // by one glyph of one face share the image of the first of them (SameAs).
  std::vector<TGlyph> Glyphs;
  std::vector<char32_t> Missing;  // the characters without a glyph, ascending
};

// One character as RasteriseGlyphs draws each, by `rasteriser` (a worker of
// `source`): rendered, cut down to its ink, finished by the source, grown by
// its effects and padded; a character without a glyph is left as rendered
// unless KeepMissing.
TGlyph DrawGlyph(const TGlyphSource& source, TGlyphRasteriser& rasteriser, char32_t code,
                 const TGlyphOptions& options);
// Glyph `index` of face `face` drawn as DrawGlyph draws a character's, its
// Code `code` (a name of the caller's for it).
TGlyph DrawGlyphIndex(const TGlyphSource& source, TGlyphRasteriser& rasteriser, int face,
                      unsigned index, char32_t code, const TGlyphOptions& options);

// Rasterises every character of `set` once, in `options.Jobs` threads; the
// result does not depend on the number of threads. Each glyph's box is cut
// down to its ink, grown by its effects, then padded; a glyph without ink has
// a 0 x 0 box.
// Characters that the source draws with the same glyph of the same face
// keep one image between them.
TGlyphSet RasteriseGlyphs(const TGlyphSource& source, const TCharacterSet& set,
                          const TGlyphOptions& options);
// The same for ascending codes: the characters, then glyphs by id
// (GlyphCode), which every source draws from the face and glyph they name.
TGlyphSet RasteriseGlyphs(const TGlyphSource& source, const std::vector<char32_t>& codes,
                          const TGlyphOptions& options);

// Cuts a glyph's box down to the rows and columns with ink.
void TightenToInk(TGlyph& glyph);
// Grows a glyph's box by empty pixels; blank glyphs stay 0 x 0. Both keep a
// colour glyph's colours with its coverage.
void Pad(TGlyph& glyph, const TPadding& padding);
