#include "pack/Preview.h"

#include <algorithm>
#include <unordered_map>

#include "platform/Bitmap.h"

std::vector<TPenPosition> LayOutText(const TBMFont& font, std::u32string_view text) {
  std::unordered_map<std::uint32_t, const TBMChar*> chars;
  for (const TBMChar& c : font.Chars) chars.emplace(c.Id, &c);
  std::unordered_map<std::uint64_t, int> kernings;
  for (const TBMKerning& k : font.Kernings) {
    kernings[static_cast<std::uint64_t>(k.First) << 32 | k.Second] += k.Amount;
  }
  std::vector<TPenPosition> layout;
  int x = 0, y = 0;
  char32_t previous = 0;
  for (char32_t code : text) {
    if (code == U'\n') {
      x = 0, y += font.LineHeight, previous = 0;
      continue;
    }
    if (previous != 0) {
      if (auto k = kernings.find(static_cast<std::uint64_t>(previous) << 32 | code);
          k != kernings.end()) {
        x += k->second;
      }
    }
    const auto found = chars.find(code);
    const TBMChar* c = found == chars.end() ? nullptr : found->second;
    layout.push_back({c, code, x, y});
    if (c != nullptr) x += c->XAdvance;
    previous = code;
  }
  return layout;
}

namespace {

// A char's box of a colour page blended over the target at (left, top), in
// its own colours.
void DrawColour(TBitmap& target, int left, int top, const TPage& page, const TBMChar& c) {
  for (int v = 0; v < static_cast<int>(c.Height); ++v) {
    const int ty = top + v;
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
        mixed |= static_cast<std::uint32_t>((in[k] * a + b * (255 - a) + 127) / 255) << shift;
      }
      out[tx] = mixed;
    }
  }
}

}  // namespace

void DrawLaidOutText(TBitmap& target, int x, int y, std::span<const TPage> pages,
                     std::span<const TPenPosition> layout, std::uint32_t pixel) {
  for (const TPenPosition& at : layout) {
    const TBMChar* c = at.Char;
    if (c == nullptr || c->Width == 0 || c->Height == 0) continue;
    if (c->Page < 0 || static_cast<std::size_t>(c->Page) >= pages.size()) continue;
    const TPage& page = pages[static_cast<std::size_t>(c->Page)];
    if (c->X + c->Width > static_cast<std::uint32_t>(page.Width) ||
        c->Y + c->Height > static_cast<std::uint32_t>(page.Height)) {
      continue;
    }
    if (!page.Rgba.empty()) {
      DrawColour(target, x + at.X + c->XOffset, y + at.Y + c->YOffset, page, *c);
      continue;
    }
    CompositeCoverage(target, x + at.X + c->XOffset, y + at.Y + c->YOffset,
                      static_cast<int>(c->Width), static_cast<int>(c->Height),
                      page.Coverage.data() + static_cast<std::size_t>(c->Y) * page.Width + c->X,
                      page.Width, pixel);
  }
}

namespace {

// Everything the text covers: each line from its start to the pen's end,
// and every char's box, wherever its offsets put it.
struct TExtent {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

TExtent ExtentOf(const TBMFont& font, std::span<const TPenPosition> layout) {
  int left = 0, top = 0, right = 0, bottom = font.LineHeight;
  for (const TPenPosition& at : layout) {
    const int advance = at.Char ? at.Char->XAdvance : 0;
    right = std::max(right, at.X + advance);
    bottom = std::max(bottom, at.Y + font.LineHeight);
    if (at.Char == nullptr || at.Char->Width == 0 || at.Char->Height == 0) continue;
    left = std::min(left, at.X + at.Char->XOffset);
    top = std::min(top, at.Y + at.Char->YOffset);
    right = std::max(right, at.X + at.Char->XOffset + static_cast<int>(at.Char->Width));
    bottom = std::max(bottom, at.Y + at.Char->YOffset + static_cast<int>(at.Char->Height));
  }
  return {left, top, right, bottom};
}

}  // namespace

TPreviewSize PreviewSize(const TBMFont& font, std::u32string_view text, int margin) {
  const TExtent e = ExtentOf(font, LayOutText(font, text));
  return {std::int64_t{e.Right} - e.Left + 2 * std::int64_t{margin},
          std::int64_t{e.Bottom} - e.Top + 2 * std::int64_t{margin}};
}

void DrawPreview(TBitmap& target, const TBMFont& font, std::span<const TPage> pages,
                 std::u32string_view text, TColor color, TColor background, int margin) {
  const std::vector<TPenPosition> layout = LayOutText(font, text);
  const TExtent e = ExtentOf(font, layout);
  const int left = e.Left, top = e.Top;
  const int width = e.Right - left + 2 * margin, height = e.Bottom - top + 2 * margin;
  target.SetSize(width, height);
  target.Canvas().Brush.Color = background;
  target.Canvas().FillRect(TRect{0, 0, width, height});
  DrawLaidOutText(target, margin - left, margin - top, pages, layout, ColorToPixel(color));
}
