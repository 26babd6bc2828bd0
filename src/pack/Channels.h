#pragma once
// What the four channels of a packed atlas's RGBA pages hold. By default a
// page is in colour: the glyph in the font colour over its outline and
// shadow in theirs, alpha their coverage. A channel layout instead puts one
// layer (or a constant) in each channel, as a shader reads it. Packed
// channels put a different glyph in each channel: the boxes are laid out on
// planes, four planes to a page, plane 4k + c in channel c of page k (blue,
// green, red, alpha), so a set takes about a quarter of the page area.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pack/Effects.h"
#include "pack/Pages.h"
#include "platform/Exceptions.h"

enum class TChannelContent { Glyph, Outline, GlyphAndOutline, Zero, One, Shadow };

struct TChannelLayout {
  TChannelContent Alpha = TChannelContent::Glyph;
  TChannelContent Red = TChannelContent::One, Green = TChannelContent::One,
                  Blue = TChannelContent::One;
  bool operator==(const TChannelLayout&) const = default;
};

// A channel layout that cannot be read or carried out; the message says what
// to give instead.
class EChannelLayout : public Exception {
 public:
  using Exception::Exception;
};

// "a=WHAT,r=WHAT,g=WHAT,b=WHAT", each channel at most once and in any order,
// WHAT one of glyph, outline, glyph+outline, zero, one, shadow; a channel
// left out holds zero. EChannelLayout on anything else.
TChannelLayout ChannelLayoutFromText(std::string_view text);
// The text ChannelLayoutFromText reads, every channel named.
std::string ChannelLayoutText(const TChannelLayout& layout);

// The descriptor's code for a channel's content (BMFont's 0 to 4, and
// kChnlShadow for the shadow).
int ChannelCode(TChannelContent content);

// The glyph and outline in one byte: the outline alone reaches half, the
// glyph over it the rest, so (value - 128) * 2 is the glyph's coverage and
// value * 2 the outline's, each clamped to 0..255.
inline std::uint8_t GlyphAndOutline(std::uint8_t glyph, std::uint8_t outline) {
  return static_cast<std::uint8_t>((glyph + outline + 1) / 2);
}

// Fills the page's Rgba with what `layout` puts in each channel. A layer the
// page lacks reads as zero.
void ComposeChannels(TPage& page, const TChannelLayout& layout);

// Fills the page's Rgba in colour: the shadow, the outline over it and the
// glyph over both, each in its colour with its coverage (the shadow's
// scaled by its opacity); alpha the coverage of the three together. Where
// the page has an Rgba already (colour glyphs drawn in their colours), the
// glyph layer is that. On up to
// `jobs` threads; the pixels do not depend on how many.
void ComposeColor(TPage& page, TColor glyph, const TEffects& effects, int jobs = 1);

// The chnl of a char on plane `plane`: 1 (blue), 2 (green), 4 (red) or 8
// (alpha), in turn.
int ChnlOfPlane(int plane);
inline int PageOfPlane(int plane) {
  return plane / 4;
}

// Places every box on planes of one size, as LayOutPages places boxes on
// pages (its Pages the planes): the smallest size that holds the set on four
// planes, else full pages of four planes each. EBoxTooLarge as LayOutPages.
TPageLayout LayOutPlanes(std::span<const TBoxSize> boxes, const TPageOptions& options);

// LayOutPlanes for glyphs: a glyph that shares another's image takes its
// place.
TPageLayout LayOutGlyphPlanes(std::span<const TGlyph> glyphs, const TPageOptions& options);

// The pages of planes laid out by LayOutPlanes: each plane's glyph layer (or
// glyph and outline, with `outline`) in its channel, a channel without a
// plane zero.
std::vector<TPage> PackPlanes(const std::vector<TPage>& planes, bool outline);
