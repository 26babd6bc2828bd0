#pragma once
// Text laid out from a BMFont descriptor and its pages alone, as an engine
// lays it out: each character's box drawn at the pen position plus its
// offsets, the pen moving by the advance and the kerning with the next
// character; a line feed starts the next line, LineHeight pixels lower. The
// preview and the tests that check a descriptor both draw with this code.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "export/BMFont.h"
#include "pack/Pages.h"
#include "platform/Color.h"

class TBitmap;

struct TPenPosition {
  const TBMChar* Char = nullptr;  // nullptr: the descriptor has no char for the character
  char32_t Code = 0;
  int X = 0;  // the pen, relative to the first line's start
  int Y = 0;  // the top of the pen's line
};

// Where every character of `text` is drawn.
std::vector<TPenPosition> LayOutText(const TBMFont& font, std::u32string_view text);

// Blends each laid-out char's page pixels, as coverage of `pixel`
// (0xFFRRGGBB), over `target` with the first line's start at (x, y).
void DrawLaidOutText(TBitmap& target, int x, int y, std::span<const TPage> pages,
                     std::span<const TPenPosition> layout, std::uint32_t pixel);

// The same, as an engine draws the atlas `scale` times its size: each char's
// box a quad at the pen position plus its offsets, all times `scale`, its
// page read with a bilinear filter at each screen pixel's centre. Pages of
// distance fields (the descriptor's DistanceRange above 0) are drawn as
// FieldDrawing draws them: the median of three channels for msdf and mtsdf,
// the edge smoothed over one screen pixel. (x, y): the first line's start,
// in screen pixels.
void DrawLaidOutTextScaled(TBitmap& target, double x, double y, const TBMFont& font,
                           std::span<const TPage> pages, std::span<const TPenPosition> layout,
                           std::uint32_t pixel, double scale);

// Everything the text covers: each line from its start to the pen's end,
// and every char's box, wherever its offsets put it; atlas pixels from the
// first line's start.
struct TExtent {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
TExtent ExtentOf(const TBMFont& font, std::span<const TPenPosition> layout);

struct TPreviewSize {
  std::int64_t Width = 0, Height = 0;
};

// The most pixels a preview image may have (8192 x 8192, 256 MB as it is
// drawn): a font's metrics (a line height or an advance a bitmap font
// claims) must not make a short text an image of gigabytes.
inline constexpr std::int64_t kMaxPreviewPixels = std::int64_t{8192} * 8192;

// The size of the preview image of `text`, as DrawPreview makes it.
TPreviewSize PreviewSize(const TBMFont& font, std::u32string_view text, int margin = 4,
                         double scale = 1);

// The same for text laid out already.
TPreviewSize PreviewSize(const TBMFont& font, std::span<const TPenPosition> layout, int margin = 4,
                         double scale = 1);
void DrawPreview(TBitmap& target, const TBMFont& font, std::span<const TPage> pages,
                 std::span<const TPenPosition> layout, TColor color, TColor background,
                 int margin = 4, double scale = 1);

// The preview image: `text` in `color` on `background`, with a margin of
// `margin` pixels around everything the chars and the pen cover, drawn
// `scale` times the atlas's size. A plain atlas at scale 1 is its pages'
// pixels as they are; a distance field atlas, or any scale, is drawn as
// DrawLaidOutTextScaled draws it.
void DrawPreview(TBitmap& target, const TBMFont& font, std::span<const TPage> pages,
                 std::u32string_view text, TColor color, TColor background, int margin = 4,
                 double scale = 1);
