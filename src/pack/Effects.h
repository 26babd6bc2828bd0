#pragma once
// The effects a packed atlas may draw around its glyphs: an outline of whole
// pixels around the ink, and a shadow of the glyph and its outline, moved and
// blurred. Units: pixels; y grows downwards. Each effect is a coverage layer
// (one byte a pixel, rows top-down) in the glyph's box, which grows to hold
// it; the glyph's offsets from the pen move with the box's top-left corner,
// its advance stays.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Color.h"

struct TGlyph;

inline constexpr int kMaxOutline = 32;
inline constexpr int kMaxShadowOffset = 64;
inline constexpr int kMaxShadowBlur = 32;

struct TShadow {
  int Dx = 0, Dy = 0;  // how far it lies right of and below the glyph
  int Blur = 0;        // the Gaussian's radius; 0: sharp
  bool operator==(const TShadow&) const = default;
};

struct TEffects {
  int Outline = 0;  // the outline's width, 0 to kMaxOutline; 0: none
  TColor OutlineColor = clBlack;
  std::optional<TShadow> Shadow;
  TColor ShadowColor = clBlack;
  int ShadowAlpha = 255;  // the shadow's opacity, 0..255
  bool Any() const { return Outline > 0 || Shadow.has_value(); }
  bool operator==(const TEffects&) const = default;
};

// The coverage of a `width` x `height` plane grown by `radius` pixels on
// every side by a disc: each pixel takes the largest value within `radius`
// of it. The outline of a bitmap strike, which has no curves to stroke.
std::vector<std::uint8_t> DilatedPlane(const std::uint8_t* coverage, int width, int height,
                                       int radius);

// Grows the glyph's box by `width` on every side and keeps `outline` (a plane
// of the grown box) as its outline layer: the glyph's offsets move by `width`
// up and left. Blank glyphs are left as they are.
void AddOutline(TGlyph& glyph, int width, std::vector<std::uint8_t> outline);

// The glyph's outline layer (its coverage when it has none) moved by the
// shadow's offset and blurred, as its shadow layer; the box grows to hold the
// shadow and the other layers. Blank glyphs are left as they are.
void AddShadow(TGlyph& glyph, const TShadow& shadow);

// A plane blurred by a Gaussian of `radius` pixels (its sigma half the
// radius), grown by the radius on every side so that nothing is cut off.
std::vector<std::uint8_t> BlurredPlane(const std::uint8_t* coverage, int width, int height,
                                       int radius);
