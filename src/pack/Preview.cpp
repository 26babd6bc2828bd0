/*
 * Lays out text from a bitmap font's chars and kernings and draws it from the atlas pages into a
 * bitmap. LayOutText turns characters into pen positions in atlas pixels, ExtentOf and PreviewSize
 * measure those positions, and DrawPreview sizes and fills the target before drawing them shifted
 * so that the extent's corner lands at the margin. Drawing either takes page pixels one for one or
 * samples them at a scale; distance fields go through the sampling even at scale 1. The positions
 * point into the font's Chars, so the font must stay unchanged until drawing is done.
 */
#include "pack/Preview.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "field/FieldDrawing.h"
#include "platform/Bitmap.h"

namespace {

// The byte of an RGBA pixel that a chnl of one channel names; -1 for any
// other chnl (all four channels).
int ChannelByte(int chnl) {
  switch (chnl) {
    case kChnlRed:
      return 0;
    case kChnlGreen:
      return 1;
    case kChnlBlue:
      return 2;
    case kChnlAlpha:
      return 3;
    default:
      return -1;
  }
}

}  // namespace

std::vector<TPenPosition> LayOutText(const TBMFont& font, std::u32string_view text) {
  std::unordered_map<std::uint32_t, const TBMChar*> chars;
  // Of two chars with the same Id, emplace keeps the first. The pointers go on into the layout
  // that is returned.
  for (const TBMChar& c : font.Chars) chars.emplace(c.Id, &c);
  std::unordered_map<std::uint64_t, int> kernings;
  for (const TBMKerning& k : font.Kernings) {
    // The pair becomes one 64-bit key, First in the high half and Second in the low. The amounts
    // of a pair listed twice add up.
    kernings[static_cast<std::uint64_t>(k.First) << 32 | k.Second] += k.Amount;
  }
  std::vector<TPenPosition> layout;
  int x = 0, y = 0;
  char32_t previous = 0;
  for (char32_t code : text) {
    if (code == U'\n') {
      // A line feed gets no position of its own, and clearing previous keeps kerning from reaching
      // across lines.
      x = 0, y += font.LineHeight, previous = 0;
      continue;
    }
    if (previous != 0) {
      if (auto k = kernings.find(static_cast<std::uint64_t>(previous) << 32 | code);
          k != kernings.end()) {
        // Added before the position is stored, so the kerning moves this character and the rest of
        // the line: if A advances by 10 and the pair A, V has -2, V stands at 8.
        x += k->second;
      }
    }
    const auto found = chars.find(code);
    const TBMChar* c = found == chars.end() ? nullptr : found->second;
    // A character without a char still gets a position, with a null Char, but the pen does not
    // move for it.
    layout.push_back({c, code, x, y});
    if (c != nullptr) x += c->XAdvance;
    previous = code;
  }
  return layout;
}

namespace {

// A char's box of a colour page blended over the target at (left, top), in
// its own colours.
void DrawColor(TBitmap& target, int left, int top, const TPage& page, const TBMChar& c) {
  for (int v = 0; v < static_cast<int>(c.Height); ++v) {
    const int ty = top + v;
    // Rows and columns off the target are skipped singly, so a box may hang over any edge.
    if (ty < 0 || ty >= target.Height()) continue;
    std::uint32_t* out = target.ScanLine(ty);
    const std::uint8_t* in =
        page.Rgba.data() + ((static_cast<std::size_t>(c.Y) + v) * page.Width + c.X) * 4;
    for (int u = 0; u < static_cast<int>(c.Width); ++u, in += 4) {
      const int tx = left + u;
      if (tx < 0 || tx >= target.Width() || in[3] == 0) continue;
      const int a = in[3];
      const std::uint32_t back = out[tx];
      std::uint32_t mixed = 0xFF000000u;
      for (int k = 0; k < 3; ++k) {
        const int shift = 16 - 8 * k;  // red, green, blue of 0xFFRRGGBB
        const int b = static_cast<int>(back >> shift & 0xFF);
        // The page's colour is weighted by its alpha here, so it must not be multiplied by it
        // already. The 127 rounds to nearest: 201 at alpha 100 over 0 gives 20227 / 255 = 79,
        // where 20100 / 255 would be cut to 78.
        mixed |= static_cast<std::uint32_t>((in[k] * a + b * (255 - a) + 127) / 255) << shift;
      }
      out[tx] = mixed;
    }
  }
}

// The page a char's box lies wholly inside; nothing for a char without a
// box, or one whose box its page does not hold.
const TPage* PageOf(const TBMChar* c, std::span<const TPage> pages) {
  if (c == nullptr || c->Width == 0 || c->Height == 0) return nullptr;
  if (c->Page < 0 || static_cast<std::size_t>(c->Page) >= pages.size()) return nullptr;
  const TPage& page = pages[static_cast<std::size_t>(c->Page)];
  // Both draw functions read the box without checking it against the page again, so they rely on
  // this test. A box may touch the edge: on a page 256 wide, X 250 with Width 6 passes and Width 7
  // does not.
  if (c->X + c->Width > static_cast<std::uint32_t>(page.Width) ||
      c->Y + c->Height > static_cast<std::uint32_t>(page.Height)) {
    return nullptr;
  }
  return &page;
}

}  // namespace

void DrawLaidOutText(TBitmap& target, int x, int y, std::span<const TPage> pages,
                     std::span<const TPenPosition> layout, std::uint32_t pixel) {
  for (const TPenPosition& at : layout) {
    const TBMChar* c = at.Char;
    const TPage* shown = PageOf(c, pages);
    if (shown == nullptr) continue;
    const TPage& page = *shown;
    const int left = x + at.X + c->XOffset, top = y + at.Y + c->YOffset;
    const int w = static_cast<int>(c->Width), h = static_cast<int>(c->Height);
    // A coverage page is passed in place: the pointer is the box's first pixel, and the page's
    // width is the step from row to row.
    if (page.Rgba.empty()) {
      CompositeCoverage(target, left, top, w, h,
                        page.Coverage.data() + static_cast<std::size_t>(c->Y) * page.Width + c->X,
                        page.Width, pixel);
      continue;
    }
    const std::size_t stride = static_cast<std::size_t>(page.Width) * 4;
    const std::uint8_t* box = page.Rgba.data() + c->Y * stride + std::size_t{c->X} * 4;
    if (const int byte = ChannelByte(c->Chnl); byte >= 0) {
      // A char of one channel: that channel is its coverage.
      std::vector<std::uint8_t> coverage(static_cast<std::size_t>(w) * h);
      for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
          coverage[static_cast<std::size_t>(row) * w + col] =
              box[row * stride + static_cast<std::size_t>(col) * 4 + byte];
        }
      }
      CompositeCoverage(target, left, top, w, h, coverage.data(), w, pixel);
    } else {
      // The char brings its own colours, so pixel has no effect on it.
      DrawColor(target, left, top, page, *c);
    }
  }
}

void DrawLaidOutTextScaled(TBitmap& target, double x, double y, const TBMFont& font,
                           std::span<const TPage> pages, std::span<const TPenPosition> layout,
                           std::uint32_t pixel, double scale) {
  TFieldView view;
  const bool field = font.DistanceRange > 0;
  if (field) {
    view.Range = font.DistanceRange;
    ParseFieldType(font.FieldType, view.Type);
  }
  // Kept outside the loop so that its memory is used again from char to char; assign resizes and
  // zeroes it for each.
  std::vector<std::uint8_t> block;
  for (const TPenPosition& at : layout) {
    const TBMChar* c = at.Char;
    const TPage* shown = PageOf(c, pages);
    if (shown == nullptr) continue;
    const TPage& page = *shown;
    // A field of three or four channels is in the colour plane; a single
    // field, or coverage, in the coverage plane.
    const bool rgba = field && !page.Rgba.empty();
    view.Channels = rgba ? 4 : 1;
    // Stride counts pixels, not bytes, so offsets are multiplied by Channels: X 10, Y 2 on a page
    // 256 wide with 4 channels starts at byte (512 + 10) * 4 = 2088.
    view.Values = (rgba ? page.Rgba.data() : page.Coverage.data()) +
                  (static_cast<std::size_t>(c->Y) * page.Width + c->X) * view.Channels;
    view.Width = static_cast<int>(c->Width);
    view.Height = static_cast<int>(c->Height);
    view.Stride = page.Width;
    // The quad in screen pixels, and the pixels whose centres it holds.
    const double left = x + (at.X + c->XOffset) * scale, top = y + (at.Y + c->YOffset) * scale;
    const double right = left + c->Width * scale, bottom = top + c->Height * scale;
    // Pixel sx has its centre at sx + 0.5, so this is the first one with its centre at or past the
    // edge, and the right end is exclusive. A quad from 10.3 to 12.5 takes pixels 10 and 11;
    // centre 12.5 belongs to a quad that starts there, so touching quads never blend one pixel
    // twice.
    const int sx0 = static_cast<int>(std::ceil(left - 0.5)),
              sy0 = static_cast<int>(std::ceil(top - 0.5));
    const int sx1 = static_cast<int>(std::ceil(right - 0.5)),
              sy1 = static_cast<int>(std::ceil(bottom - 0.5));
    const int w = sx1 - sx0, h = sy1 - sy0;
    // A small quad can lie between two centres: from 0.6 to 0.85 both ends round to 1, and nothing
    // is drawn.
    if (w <= 0 || h <= 0) continue;
    block.assign(static_cast<std::size_t>(w) * h, 0);
    for (int sy = sy0; sy < sy1; ++sy) {
      const double v = (sy + 0.5 - top) / scale;
      for (int sx = sx0; sx < sx1; ++sx) {
        const double u = (sx + 0.5 - left) / scale;
        double coverage;
        if (field) {
          coverage = FieldCoverageAt(view, u, v, scale);
        } else {
          // Coverage itself, read with the bilinear filter.
          const double fu = u - 0.5, fv = v - 0.5;
          // Texel centres lie at halves, hence the 0.5 taken off. floor, unlike a plain cast, also
          // rounds negatives down: u = 0.25 gives fu = -0.25, x0 = -1 and fx = 0.75, and the clamp
          // below makes both neighbours texel 0.
          const int x0 = static_cast<int>(std::floor(fu)), y0 = static_cast<int>(std::floor(fv));
          const double fx = fu - x0, fy = fv - y0;
          auto texel = [&](int tx, int ty) {
            // Clamped to the char's box rather than the page, so that neighbouring chars in the
            // atlas do not bleed in.
            tx = std::clamp(tx, 0, view.Width - 1), ty = std::clamp(ty, 0, view.Height - 1);
            return view.Values[(static_cast<std::size_t>(ty) * view.Stride + tx) * view.Channels] /
                   255.0;
          };
          const double upper = texel(x0, y0) + fx * (texel(x0 + 1, y0) - texel(x0, y0));
          const double lower = texel(x0, y0 + 1) + fx * (texel(x0 + 1, y0 + 1) - texel(x0, y0 + 1));
          coverage = upper + fy * (lower - upper);
        }
        block[static_cast<std::size_t>(sy - sy0) * w + (sx - sx0)] =
            static_cast<std::uint8_t>(std::lround(255 * coverage));
      }
    }
    CompositeCoverage(target, sx0, sy0, w, h, block.data(), w, pixel);
  }
}

TExtent ExtentOf(const TBMFont& font, std::span<const TPenPosition> layout) {
  // Starting from one empty line gives an empty layout the height of a line, and keeps Left and
  // Top at 0 or below.
  int left = 0, top = 0, right = 0, bottom = font.LineHeight;
  for (const TPenPosition& at : layout) {
    const int advance = at.Char ? at.Char->XAdvance : 0;
    right = std::max(right, at.X + advance);
    bottom = std::max(bottom, at.Y + font.LineHeight);
    // A char without a box, such as a space, counts by its advance alone.
    if (at.Char == nullptr || at.Char->Width == 0 || at.Char->Height == 0) continue;
    left = std::min(left, at.X + at.Char->XOffset);
    top = std::min(top, at.Y + at.Char->YOffset);
    right = std::max(right, at.X + at.Char->XOffset + static_cast<int>(at.Char->Width));
    bottom = std::max(bottom, at.Y + at.Char->YOffset + static_cast<int>(at.Char->Height));
  }
  return {left, top, right, bottom};
}

TPreviewSize PreviewSize(const TBMFont& font, std::span<const TPenPosition> layout, int margin,
                         double scale) {
  const TExtent e = ExtentOf(font, layout);
  // Widened to 64 bits before subtracting, so that extreme metrics do not overflow int. A part of
  // a pixel counts as a whole one: 33 atlas pixels at scale 1.5 are 49.5, so 50, and 58 with a
  // margin of 4 on both sides.
  return {static_cast<std::int64_t>(std::ceil((std::int64_t{e.Right} - e.Left) * scale)) +
              2 * std::int64_t{margin},
          static_cast<std::int64_t>(std::ceil((std::int64_t{e.Bottom} - e.Top) * scale)) +
              2 * std::int64_t{margin}};
}

TPreviewSize PreviewSize(const TBMFont& font, std::u32string_view text, int margin, double scale) {
  return PreviewSize(font, LayOutText(font, text), margin, scale);
}

void DrawPreview(TBitmap& target, const TBMFont& font, std::span<const TPage> pages,
                 std::span<const TPenPosition> layout, TColor color, TColor background, int margin,
                 double scale) {
  const TExtent e = ExtentOf(font, layout);
  const TPreviewSize size = PreviewSize(font, layout, margin, scale);
  const int width = static_cast<int>(size.Width), height = static_cast<int>(size.Height);
  target.SetSize(width, height);
  target.Canvas().Brush.Color = background;
  // The chars are blended with what the target holds, so the background has to be there first.
  target.Canvas().FillRect(TRect{0, 0, width, height});
  if (scale == 1 && font.DistanceRange <= 0) {
    // Left is 0 or negative, so taking it off moves the text right: with Left -2 and a margin of 4
    // the line starts at 6 and the leftmost box at 4.
    DrawLaidOutText(target, margin - e.Left, margin - e.Top, pages, layout, ColorToPixel(color));
  } else {
    DrawLaidOutTextScaled(target, margin - e.Left * scale, margin - e.Top * scale, font, pages,
                          layout, ColorToPixel(color), scale);
  }
}

void DrawPreview(TBitmap& target, const TBMFont& font, std::span<const TPage> pages,
                 std::u32string_view text, TColor color, TColor background, int margin,
                 double scale) {
  DrawPreview(target, font, pages, LayOutText(font, text), color, background, margin, scale);
}
