/*
 * Turns glyph layers into RGBA pages in one of three ways, and sizes the planes that the third way
 * needs. ComposeChannels copies one layer or constant into each channel as a TChannelLayout says,
 * ComposeColor blends shadow, outline and glyph into one colour, and PackPlanes puts four planes
 * into the four channels of a page. For packed channels the order is LayOutPlanes first, then
 * drawing the planes, then PackPlanes; ChnlOfPlane and PackPlanes must agree on which plane goes
 * to which channel. The text functions convert a channel layout to and from its written form
 * through one table of names.
 */
#include "pack/Channels.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "export/BMFont.h"
#include "platform/Parallel.h"

namespace {

struct TContentName {
  std::string_view Name;
  TChannelContent Content;
};

// Read in both directions, by NameOf for writing and by ChannelLayoutFromText for parsing, so a
// name changed here changes both. The hint text in the parser lists the same names by hand and has
// to follow.
constexpr TContentName kContents[] = {
    {"glyph", TChannelContent::Glyph},
    {"outline", TChannelContent::Outline},
    {"glyph+outline", TChannelContent::GlyphAndOutline},
    {"zero", TChannelContent::Zero},
    {"one", TChannelContent::One},
    {"shadow", TChannelContent::Shadow},
};

std::string_view NameOf(TChannelContent content) {
  for (const TContentName& c : kContents) {
    if (c.Content == content) return c.Name;
  }
  return "zero";
}

// The outline and shadow planes may be empty and then read as 0. The coverage plane is indexed
// without that test, so it must hold a byte for every pixel of the page.
std::uint8_t ValueOf(TChannelContent content, const TPage& page, std::size_t i) {
  const auto at = [i](const std::vector<std::uint8_t>& plane) -> std::uint8_t {
    return plane.empty() ? 0 : plane[i];
  };
  switch (content) {
    case TChannelContent::Glyph:
      return page.Coverage[i];
    case TChannelContent::Outline:
      return at(page.Outline);
    case TChannelContent::GlyphAndOutline:
      return GlyphAndOutline(page.Coverage[i], at(page.Outline));
    case TChannelContent::Zero:
      return 0;
    case TChannelContent::One:
      return 255;
    case TChannelContent::Shadow:
      return at(page.Shadow);
  }
  return 0;
}

// Straight-alpha colour: the components 0..1 and the coverage.
struct TPaint {
  double R = 0, G = 0, B = 0, A = 0;
};

// Each colour is weighted by the share of the result it covers. With both alphas 0.5, the alpha is
// 0.75 and the lower layer still shows with 0.25, so the top colour counts for two thirds and the
// lower one for a third. Two fully transparent paints return early, since the division would be by
// zero.
TPaint Over(const TPaint& top, const TPaint& under) {
  const double a = top.A + under.A * (1 - top.A);
  if (a <= 0) return {};
  const double u = under.A * (1 - top.A);
  return {(top.R * top.A + under.R * u) / a, (top.G * top.A + under.G * u) / a,
          (top.B * top.A + under.B * u) / a, a};
}

// The colour has red in its lowest byte, then green, then blue; the coverage becomes the alpha
// unchanged.
TPaint PaintOf(TColor color, double coverage) {
  const TColor rgb = ColorToRGB(color);
  return {(rgb & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0, (rgb >> 16 & 0xFF) / 255.0, coverage};
}

// Clamped before the cast, so a rounding error just outside 0..1 cannot wrap around; 0.5 gives
// 127.5, which rounds to 128.
std::uint8_t Byte(double v) {
  return static_cast<std::uint8_t>(std::lround(255 * std::clamp(v, 0.0, 1.0)));
}

// The extent the placed boxes reach on every plane.
std::pair<int, int> Reach(std::span<const TBoxSize> boxes, const TPageLayout& layout) {
  // Starts at 1, so that a plane cut down to this extent never has a side of 0.
  int right = 1, bottom = 1;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i].Width <= 0 || boxes[i].Height <= 0) continue;
    right = std::max(right, layout.Places[i].X + boxes[i].Width);
    bottom = std::max(bottom, layout.Places[i].Y + boxes[i].Height);
  }
  return {right, bottom};
}

}  // namespace

TChannelLayout ChannelLayoutFromText(std::string_view text) {
  // All zero here, unlike the struct's own defaults, because a channel that the text leaves out
  // holds zero.
  TChannelLayout layout{TChannelContent::Zero, TChannelContent::Zero, TChannelContent::Zero,
                        TChannelContent::Zero};
  std::string seen;
  const std::string hint =
      "; give a=WHAT,r=WHAT,g=WHAT,b=WHAT with WHAT glyph, outline, glyph+outline, zero, one or "
      "shadow";
  if (text.empty()) throw EChannelLayout("no channel is given" + hint);
  while (!text.empty()) {
    // The last item has no comma after it; find then gives npos, which the minimum turns into the
    // end of the text.
    const std::size_t comma = std::min(text.find(','), text.size());
    const std::string_view item = text.substr(0, comma);
    text.remove_prefix(std::min(comma + 1, text.size()));
    const std::size_t eq = item.find('=');
    const std::string_view channel = item.substr(0, std::min(eq, item.size()));
    TChannelContent* target = channel == "a"   ? &layout.Alpha
                              : channel == "r" ? &layout.Red
                              : channel == "g" ? &layout.Green
                              : channel == "b" ? &layout.Blue
                                               : nullptr;
    if (eq == std::string_view::npos || target == nullptr) {
      throw EChannelLayout("'" + std::string(item) + "' names no channel" + hint);
    }
    // The letters met are kept apart from the layout, since a channel set to zero looks the same
    // there as one not given. The channel is known to be a single letter by now, so its first
    // character is enough.
    if (seen.find(channel[0]) != std::string::npos) {
      throw EChannelLayout("the channel " + std::string(channel) + " is given twice" + hint);
    }
    seen += channel[0];
    const std::string_view what = item.substr(eq + 1);
    const auto found = std::find_if(std::begin(kContents), std::end(kContents),
                                    [&](const TContentName& c) { return c.Name == what; });
    if (found == std::end(kContents)) {
      throw EChannelLayout("'" + std::string(what) + "' is not what a channel can hold" + hint);
    }
    *target = found->Content;
  }
  return layout;
}

std::string ChannelLayoutText(const TChannelLayout& layout) {
  return "a=" + std::string(NameOf(layout.Alpha)) + ",r=" + std::string(NameOf(layout.Red)) +
         ",g=" + std::string(NameOf(layout.Green)) + ",b=" + std::string(NameOf(layout.Blue));
}

int ChannelCode(TChannelContent content) {
  switch (content) {
    case TChannelContent::Glyph:
      return kChnlGlyph;
    case TChannelContent::Outline:
      return kChnlOutline;
    case TChannelContent::GlyphAndOutline:
      return kChnlGlyphAndOutline;
    case TChannelContent::Zero:
      return kChnlZero;
    case TChannelContent::One:
      return kChnlOne;
    case TChannelContent::Shadow:
      return kChnlShadow;
  }
  return kChnlZero;
}

void ComposeChannels(TPage& page, const TChannelLayout& layout) {
  const std::size_t size = static_cast<std::size_t>(page.Width) * page.Height;
  // Every byte is written below, so whatever the page's Rgba held before is lost, colour glyphs
  // included.
  page.Rgba.resize(size * 4);
  for (std::size_t i = 0; i < size; ++i) {
    std::uint8_t* out = page.Rgba.data() + i * 4;
    out[0] = ValueOf(layout.Red, page, i);
    out[1] = ValueOf(layout.Green, page, i);
    out[2] = ValueOf(layout.Blue, page, i);
    out[3] = ValueOf(layout.Alpha, page, i);
  }
}

void ComposeColor(TPage& page, TColor glyph, const TEffects& effects, int jobs) {
  const std::size_t size = static_cast<std::size_t>(page.Width) * page.Height;
  // Colour glyphs bring their own pixels, which the glyph layer is then.
  const std::vector<std::uint8_t> own = std::move(page.Rgba);
  // The page gets a new buffer to write to, while the glyphs' own pixels stay readable in the old
  // one.
  page.Rgba.assign(size * 4, 0);
  const double shadowAlpha = effects.ShadowAlpha / 255.0;
  const auto compose = [&](std::uint8_t g, std::uint8_t o, std::uint8_t s, std::uint8_t* out,
                           const std::uint8_t* ownPixel) {
    TPaint paint;
    // Layers are laid from the bottom up, and one without coverage is skipped. The shadow's
    // coverage is multiplied by its opacity: 128 and 128 give about 0.25, a byte of 64.
    if (s != 0) paint = PaintOf(effects.ShadowColor, s / 255.0 * shadowAlpha);
    if (o != 0) paint = Over(PaintOf(effects.OutlineColor, o / 255.0), paint);
    // On a page with its own pixels the glyph coverage is not used; a transparent own pixel leaves
    // the outline and shadow as they are.
    if (ownPixel != nullptr) {
      if (ownPixel[3] != 0) {
        paint = Over(
            {ownPixel[0] / 255.0, ownPixel[1] / 255.0, ownPixel[2] / 255.0, ownPixel[3] / 255.0},
            paint);
      }
    } else if (g != 0) {
      paint = Over(PaintOf(glyph, g / 255.0), paint);
    }
    if (paint.A <= 0) {
      // Transparent pixels keep the glyph's colour, so that filtering at
      // the ink's edge does not darken it.
      paint = PaintOf(glyph, 0);
    }
    out[0] = Byte(paint.R), out[1] = Byte(paint.G), out[2] = Byte(paint.B), out[3] = Byte(paint.A);
  };
  // Bands of rows, each on a thread of its own.
  constexpr std::size_t kBandPixels = 64 * 1024;
  // Rounded up, so 100,000 pixels make 2 bands, the second of 34,464 pixels. Bands write to
  // separate parts of the page.
  const std::size_t bands = (size + kBandPixels - 1) / kBandPixels;
  // The outer function makes a worker with a table and flags of its own. The worker changes them
  // without a lock, so one worker must not run two bands at the same time.
  InParallel(bands, jobs, [&] {
    // Without a shadow a pixel is one of 65,536 pairs of glyph and outline
    // coverage, of which a page holds a few thousand: each is worked out
    // once, when first met.
    return [&, pairs = std::vector<std::uint8_t>(page.Shadow.empty() ? 65536 * 4 : 0),
            known = std::vector<bool>(page.Shadow.empty() ? 65536 : 0)](std::size_t band) mutable {
      const std::size_t end = std::min(size, (band + 1) * kBandPixels);
      for (std::size_t i = band * kBandPixels; i < end; ++i) {
        const std::uint8_t g = page.Coverage[i], o = page.Outline.empty() ? 0 : page.Outline[i];
        std::uint8_t* out = page.Rgba.data() + i * 4;
        // The table is keyed by glyph and outline alone, so a pixel that also depends on a shadow
        // or on its own colour has to be composed directly.
        if (!page.Shadow.empty() || !own.empty()) {
          compose(g, o, page.Shadow.empty() ? 0 : page.Shadow[i], out,
                  own.empty() ? nullptr : own.data() + i * 4);
          continue;
        }
        // Glyph 200 over outline 17 is entry 200 * 256 + 17 = 51,217.
        const std::size_t pair = std::size_t{g} << 8 | o;
        std::uint8_t* known4 = pairs.data() + pair * 4;
        // A separate flag is needed because four zero bytes are also a valid result, for a
        // transparent pixel under a black font colour.
        if (!known[pair]) {
          compose(g, o, 0, known4, nullptr);
          known[pair] = true;
        }
        std::copy(known4, known4 + 4, out);
      }
    };
  });
}

// The order has to match kByte in PackPlanes: plane 6 is the third plane of page 1, so its glyphs
// are in red.
int ChnlOfPlane(int plane) {
  static constexpr int kChnls[] = {kChnlBlue, kChnlGreen, kChnlRed, kChnlAlpha};
  return kChnls[plane % 4];
}

TPageLayout LayOutPlanes(std::span<const TBoxSize> boxes, const TPageOptions& o) {
  const bool freeWidth = o.Width <= 0, freeHeight = o.Height <= 0;
  if (!freeWidth && !freeHeight) return LayOutPages(boxes, o);
  double area = 0;
  int widest = 1, tallest = 1;
  for (const TBoxSize& b : boxes) {
    if (b.Width <= 0 || b.Height <= 0) continue;
    // Each box counts with its spacing, summed as double so that many large boxes do not overflow
    // an int.
    area += static_cast<double>(b.Width + o.Spacing.H) * (b.Height + o.Spacing.V);
    widest = std::max(widest, b.Width);
    tallest = std::max(tallest, b.Height);
  }
  const int limitW = freeWidth ? o.MaxWidth : o.Width;
  const int limitH = freeHeight ? o.MaxHeight : o.Height;
  if (area == 0) return LayOutPages(boxes, o);

  // Sizes in turn from a quarter of the boxes' area up, the first whose four
  // planes hold every box; full pages when none within the limits does.
  std::vector<std::pair<int, int>> sizes;
  if (o.PowerOfTwo) {
    // Squares and sizes twice as wide as high in turn, 1x1, 2x1, 2x2, 4x2 and so on, each with
    // double the area of the one before. The counter is wider than int so that doubling past the
    // limit cannot overflow.
    for (long long h = 1; h <= limitH; h *= 2) {
      if (h <= limitW) sizes.emplace_back(static_cast<int>(h), static_cast<int>(h));
      if (2 * h <= limitW) sizes.emplace_back(static_cast<int>(2 * h), static_cast<int>(h));
    }
  } else {
    const double quarter = area / 4, side = std::sqrt(quarter);
    // Grows by 2 percent a step: an area of 40,000 with both sides free starts at 100x100, then
    // tries 102 and 105. With one side fixed, only the other grows.
    for (double f = 1; f < 64; f *= 1.02) {
      int w = o.Width, h = o.Height;
      if (freeWidth && freeHeight) {
        w = h = static_cast<int>(std::ceil(side * f));
      } else if (freeHeight) {
        h = static_cast<int>(std::ceil(quarter / o.Width * f));
      } else {
        w = static_cast<int>(std::ceil(quarter / o.Height * f));
      }
      w = std::clamp(w, widest, limitW);
      h = std::clamp(h, tallest, limitH);
      // Rounding up and clamping can give the same size twice running, as a side of 10 does with
      // 10.2 and 10.4, both 11; the layout is tried once.
      if (!sizes.empty() && sizes.back() == std::pair(w, h)) continue;
      sizes.emplace_back(w, h);
      if (w == limitW && h == limitH) break;
    }
  }
  for (auto [w, h] : sizes) {
    // Cheap tests first, to spare a full layout: for an area of 40,000, four planes of 128x64 hold
    // only 32,768 and are passed over, while 128x128 goes on.
    if (static_cast<double>(w) * h * 4 < area) continue;
    if (w < widest || h < tallest) continue;
    TPageOptions fixed = o;
    fixed.Width = w, fixed.Height = h, fixed.PowerOfTwo = false;
    TPageLayout layout = LayOutPages(boxes, fixed);
    if (layout.Pages > 4) continue;
    // A power-of-two size stays whole, as cutting it would break that promise. Otherwise only the
    // sides left free are cut, and by one extent for all planes, because the four in a page share
    // its size.
    if (!o.PowerOfTwo) {
      // Every plane cut down to what the boxes reach on any of them.
      const auto [right, bottom] = Reach(boxes, layout);
      if (freeWidth) layout.Width = right;
      if (freeHeight) layout.Height = bottom;
    }
    return layout;
  }
  TPageOptions full = o;
  full.Width = limitW, full.Height = limitH;
  // The last size listed is the largest power-of-two one within the limits.
  if (o.PowerOfTwo && !sizes.empty()) std::tie(full.Width, full.Height) = sizes.back();
  full.PowerOfTwo = false;
  return LayOutPages(boxes, full);
}

TPageLayout LayOutGlyphPlanes(std::span<const TGlyph> glyphs, const TPageOptions& options) {
  return LayOutGlyphs(glyphs, options, &LayOutPlanes);
}

std::vector<TPage> PackPlanes(const std::vector<TPage>& planes, bool outline) {
  // Rounded up, so 5 planes make 2 pages, the second with three channels left at zero.
  std::vector<TPage> pages((planes.size() + 3) / 4);
  for (std::size_t p = 0; p < planes.size(); ++p) {
    const TPage& plane = planes[p];
    TPage& page = pages[p / 4];
    const std::size_t size = static_cast<std::size_t>(plane.Width) * plane.Height;
    // The first plane of each page sets its size. The other three are written with the same pixel
    // index, so all four must have equal width and height.
    if (page.Rgba.empty()) {
      page.Width = plane.Width, page.Height = plane.Height;
      page.Rgba.assign(size * 4, 0);
    }
    // Bytes in the page's order: red, green, blue, alpha.
    static constexpr int kByte[] = {2, 1, 0, 3};
    const int byte = kByte[p % 4];
    for (std::size_t i = 0; i < size; ++i) {
      page.Rgba[i * 4 + byte] = outline && !plane.Outline.empty()
                                    ? GlyphAndOutline(plane.Coverage[i], plane.Outline[i])
                                    : plane.Coverage[i];
    }
  }
  return pages;
}
