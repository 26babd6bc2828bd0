#include "pack/Pages.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/Parallel.h"
#include "platform/RunTime.h"

namespace {

struct TTrial {
  int Width = 0, Height = 0;
  std::vector<std::optional<TPlace>> Places;
};

bool AllPlaced(const std::vector<std::optional<TPlace>>& places) {
  return std::all_of(places.begin(), places.end(), [](const auto& p) { return p.has_value(); });
}

// The extent that the placed boxes reach.
std::pair<int, int> Reach(std::span<const TBoxSize> boxes,
                          const std::vector<std::optional<TPlace>>& places) {
  int right = 1, bottom = 1;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (!places[i] || boxes[i].Width <= 0 || boxes[i].Height <= 0) continue;
    right = std::max(right, places[i]->X + boxes[i].Width);
    bottom = std::max(bottom, places[i]->Y + boxes[i].Height);
  }
  return {right, bottom};
}

// The smallest page of free sides that holds every box, within the limits;
// nothing when none does.
std::optional<TTrial> SmallestFreePage(std::span<const TBoxSize> boxes, const TPageOptions& o,
                                       int limitW, int limitH) {
  double area = 0;
  int widest = 1;
  for (const TBoxSize& b : boxes) {
    if (b.Width <= 0 || b.Height <= 0) continue;
    area += static_cast<double>(b.Width + o.Spacing.H) * (b.Height + o.Spacing.V);
    widest = std::max(widest, b.Width);
  }
  std::vector<int> widths;
  if (o.Width > 0) {
    widths.push_back(o.Width);
  } else {
    // Widths around the side of a square of the boxes' area; the skyline
    // packer fills rows, so the height follows from the width.
    const double side = std::sqrt(area);
    for (int step = 0; step <= 24; ++step) {
      const double f = 0.5 + step / 16.0;
      widths.push_back(std::clamp(static_cast<int>(std::ceil(side * f)), widest, limitW));
    }
    std::sort(widths.begin(), widths.end());
    widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
  }
  // The widths are packed side by side, each trial on its own and given up
  // at its first box that misses, the boxes sorted once for all of them;
  // the best is then taken in the order of the widths, so it does not
  // depend on the threads.
  const std::vector<std::size_t> order = PackOrder(boxes);
  std::vector<std::optional<std::vector<TPlace>>> trials(widths.size());
  InParallel(widths.size(), o.Jobs > 0 ? o.Jobs : Processors(), [&] {
    return [&](std::size_t i) {
      trials[i] = PackWholePage(widths[i], limitH, boxes, order, o.Spacing);
    };
  });
  std::optional<TTrial> best;
  for (const std::optional<std::vector<TPlace>>& trial : trials) {
    if (!trial) continue;
    std::vector<std::optional<TPlace>> places(trial->begin(), trial->end());
    auto [right, bottom] = Reach(boxes, places);
    const int pageW = o.Width > 0 ? o.Width : right;
    const int pageH = o.Height > 0 ? o.Height : bottom;
    const auto key = [](int a, int b) {
      return std::pair(static_cast<long long>(a) * b, std::max(a, b));
    };
    if (!best || key(pageW, pageH) < key(best->Width, best->Height)) {
      best = TTrial{pageW, pageH, std::move(places)};
    }
  }
  return best;
}

// Power-of-two sizes by area, square and twice as wide as high in turn.
std::vector<std::pair<int, int>> PowerOfTwoSizes(int limitW, int limitH) {
  std::vector<std::pair<int, int>> sizes;
  for (long long h = 1; h <= limitH; h *= 2) {
    if (h <= limitW) sizes.emplace_back(static_cast<int>(h), static_cast<int>(h));
    if (2 * h <= limitW) sizes.emplace_back(static_cast<int>(2 * h), static_cast<int>(h));
  }
  return sizes;
}

// The inked boxes dealt onto `pages` pages in turn, tallest first (then
// widest, then in their order), so that every page takes an even share of
// the tall and the short.
std::vector<std::vector<std::size_t>> Dealt(std::span<const TBoxSize> boxes, int pages) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i].Width > 0 && boxes[i].Height > 0) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::pair(boxes[a].Height, boxes[a].Width) > std::pair(boxes[b].Height, boxes[b].Width);
  });
  std::vector<std::vector<std::size_t>> dealt(static_cast<std::size_t>(pages));
  for (std::size_t k = 0; k < order.size(); ++k) dealt[k % dealt.size()].push_back(order[k]);
  for (auto& page : dealt) std::sort(page.begin(), page.end());
  return dealt;
}

// A page's share of the boxes, and the order the packer takes them in.
struct TShare {
  std::vector<std::size_t> Index;  // into the boxes of all pages
  std::vector<TBoxSize> Boxes;
  std::vector<std::size_t> Order;  // PackOrder(Boxes)
};

std::vector<TShare> SharesOf(std::span<const TBoxSize> boxes,
                             const std::vector<std::vector<std::size_t>>& dealt) {
  std::vector<TShare> shares(dealt.size());
  for (std::size_t page = 0; page < dealt.size(); ++page) {
    shares[page].Index = dealt[page];
    for (std::size_t i : dealt[page]) shares[page].Boxes.push_back(boxes[i]);
    shares[page].Order = PackOrder(shares[page].Boxes);
  }
  return shares;
}

// The places of every page's boxes from each page's own places.
std::vector<TBoxPlace> Joined(std::size_t count, const std::vector<TShare>& shares,
                              const std::vector<std::optional<std::vector<TPlace>>>& placed) {
  std::vector<TBoxPlace> places(count);
  for (std::size_t page = 0; page < shares.size(); ++page) {
    for (std::size_t k = 0; k < shares[page].Index.size(); ++k) {
      const TPlace at = (*placed[page])[k];
      places[shares[page].Index[k]] = TBoxPlace{static_cast<int>(page), at.X, at.Y};
    }
  }
  return places;
}

// The places of every page's boxes on pages of w x h, the pages packed on up
// to `jobs` threads, or nothing when a page does not hold its share.
std::optional<std::vector<TBoxPlace>> OnPages(std::size_t count, const std::vector<TShare>& shares,
                                              int w, int h, TSpacing spacing, int jobs) {
  std::vector<std::optional<std::vector<TPlace>>> placed(shares.size());
  std::atomic<bool> missed{false};
  InParallel(shares.size(), jobs, [&] {
    return [&](std::size_t page) {
      if (missed) return;
      const TShare& share = shares[page];
      placed[page] = PackWholePage(w, h, share.Boxes, share.Order, spacing);
      if (!placed[page]) missed = true;
    };
  });
  if (missed) return std::nullopt;
  return Joined(count, shares, placed);
}

// The smallest width in [lo, hi] at which every page of height h holds its
// share, hi holding, and the places there when that width was tried: a
// search that tries a fixed set of widths a round, so that the answer does
// not depend on the number of threads. Each page of each width is packed by
// a thread of its own, the narrowest width first; a width is given up at its
// first page that misses, and widths wider than one that held are not tried.
std::pair<int, std::optional<std::vector<TBoxPlace>>> NarrowestThatHolds(
    int lo, int hi, int h, std::size_t count, const std::vector<TShare>& shares, TSpacing spacing,
    int jobs) {
  constexpr int kTries = 16;
  const std::size_t pages = shares.size();
  std::optional<std::vector<TBoxPlace>> places;
  lo = std::min(lo, hi);
  while (lo < hi) {
    std::vector<int> sides;
    for (int k = 0; k < kTries; ++k) {
      const int side = lo + static_cast<int>(static_cast<long long>(hi - lo) * k / kTries);
      if (sides.empty() || side != sides.back()) sides.push_back(side);
    }
    std::vector<std::optional<std::vector<TPlace>>> placed(sides.size() * pages);
    std::vector<std::atomic<bool>> missed(sides.size());
    std::vector<std::atomic<std::size_t>> done(sides.size());
    std::atomic<std::size_t> narrowestHeld{SIZE_MAX};
    InParallel(sides.size() * pages, jobs, [&] {
      return [&](std::size_t item) {
        const std::size_t i = item / pages, page = item % pages;
        if (missed[i] || i > narrowestHeld) return;
        const TShare& share = shares[page];
        placed[item] = PackWholePage(sides[i], h, share.Boxes, share.Order, spacing);
        if (!placed[item]) {
          missed[i] = true;
        } else if (++done[i] == pages) {
          for (std::size_t was = narrowestHeld;
               i < was && !narrowestHeld.compare_exchange_weak(was, i);) {
          }
        }
      };
    });
    std::size_t first = 0;
    while (first < sides.size() && done[first] != pages) ++first;
    if (first < sides.size()) {
      places =
          Joined(count, shares,
                 std::vector(placed.begin() + static_cast<std::ptrdiff_t>(first * pages),
                             placed.begin() + static_cast<std::ptrdiff_t>((first + 1) * pages)));
      if (sides[first] == lo) return {lo, std::move(places)};
    }
    // The answer lies between the last side that did not hold and the first that did.
    const int newHi = first < sides.size() ? sides[first] : hi;
    const int newLo = first > 0 ? sides[first - 1] + 1 : lo;
    if (newHi == hi && newLo == lo) break;
    lo = newLo, hi = newHi;
  }
  return {hi, std::move(places)};
}

}  // namespace

EBoxTooLarge::EBoxTooLarge(std::size_t index, int width, int height)
    : Exception("a box larger than a page of " + IntToStr(width) + " x " + IntToStr(height)),
      Index(index),
      PageWidth(width),
      PageHeight(height) {}

TPageLayout LayOutPages(std::span<const TBoxSize> boxes, const TPageOptions& o) {
  int limitW = o.Width > 0 ? o.Width : o.MaxWidth;
  int limitH = o.Height > 0 ? o.Height : o.MaxHeight;
  std::vector<std::pair<int, int>> potSizes;
  if (o.PowerOfTwo) {
    potSizes = PowerOfTwoSizes(limitW, limitH);
    if (o.Width <= 0 && o.Height <= 0 && !potSizes.empty()) {
      // Full pages are the largest power-of-two size within the limits.
      std::tie(limitW, limitH) = potSizes.back();
    }
  }
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i].Width > limitW || boxes[i].Height > limitH) throw EBoxTooLarge(i, limitW, limitH);
  }

  TPageLayout layout;
  layout.Places.resize(boxes.size());
  auto take = [&](const std::vector<std::optional<TPlace>>& places) {
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (places[i]) layout.Places[i] = TBoxPlace{0, places[i]->X, places[i]->Y};
    }
  };

  // One page, as small as the rule allows, unless the boxes' area alone is
  // more than a page holds.
  double area = 0;
  for (const TBoxSize& b : boxes) {
    if (b.Width > 0 && b.Height > 0) area += static_cast<double>(b.Width) * b.Height;
  }
  if (area > static_cast<double>(limitW) * limitH) {
    // Straight to full pages.
  } else if (o.Width > 0 && o.Height > 0) {
    auto places = PackPage(o.Width, o.Height, boxes, o.Spacing);
    if (AllPlaced(places)) {
      layout.Width = o.Width, layout.Height = o.Height, layout.Pages = 1;
      take(places);
      return layout;
    }
  } else if (o.PowerOfTwo) {
    for (auto [w, h] : potSizes) {
      if (static_cast<double>(w) * h < area) continue;
      if ((o.Width > 0 && w != o.Width) || (o.Height > 0 && h != o.Height)) continue;
      auto places = PackPage(w, h, boxes, o.Spacing);
      if (!AllPlaced(places)) continue;
      layout.Width = w, layout.Height = h, layout.Pages = 1;
      take(places);
      return layout;
    }
  } else if (auto trial = SmallestFreePage(boxes, o, limitW, limitH)) {
    layout.Width = trial->Width, layout.Height = trial->Height, layout.Pages = 1;
    take(trial->Places);
    return layout;
  }

  // More than one page: the boxes are dealt onto as few pages of the fixed
  // or maximal size as hold their shares, and the pages are then made as
  // small as still hold them, so that none is left nearly empty. Every page
  // keeps one size, since a descriptor gives one size for all.
  const int jobs = o.Jobs > 0 ? o.Jobs : Processors();
  double spaced = 0;
  int tallest = 1, widest = 1;
  std::size_t inked = 0;
  for (const TBoxSize& b : boxes) {
    if (b.Width <= 0 || b.Height <= 0) continue;
    spaced += static_cast<double>(b.Width + o.Spacing.H) * (b.Height + o.Spacing.V);
    tallest = std::max(tallest, b.Height), widest = std::max(widest, b.Width);
    ++inked;
  }
  const double pageArea = static_cast<double>(limitW + o.Spacing.H) * (limitH + o.Spacing.V);
  int pages = std::max(1, static_cast<int>(std::ceil(spaced / pageArea)));
  std::vector<TShare> shares;
  std::optional<std::vector<TBoxPlace>> places;
  for (;; ++pages) {
    shares = SharesOf(boxes, Dealt(boxes, pages));
    if ((places = OnPages(boxes.size(), shares, limitW, limitH, o.Spacing, jobs))) break;
    if (static_cast<std::size_t>(pages) >= inked) throw Exception("no page layout holds the boxes");
  }
  int pageW = limitW, pageH = limitH;
  if (o.PowerOfTwo && !(o.Width > 0 && o.Height > 0)) {
    // The smallest power-of-two size by area that holds the shares.
    for (auto [w, h] : potSizes) {
      if (w > limitW || h > limitH || w < widest || h < tallest) continue;
      if (static_cast<double>(w + o.Spacing.H) * (h + o.Spacing.V) * pages < spaced) continue;
      if (auto at = OnPages(boxes.size(), shares, w, h, o.Spacing, jobs)) {
        pageW = w, pageH = h, places = std::move(at);
        break;
      }
    }
  } else {
    if (o.Height <= 0) {
      // On pages of the full width every box keeps its place at any height
      // that holds them all: the smallest such height is the lowest bottom
      // edge that a box reaches, and no height needs to be tried.
      const int lo = std::max(tallest, static_cast<int>(spaced / ((limitW + o.Spacing.H) * pages)));
      int reach = 1;
      for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i].Width > 0 && boxes[i].Height > 0) {
          reach = std::max(reach, (*places)[i].Y + boxes[i].Height);
        }
      }
      pageH = std::min(limitH, std::max(lo, reach));
    }
    if (o.Width <= 0) {
      const int lo = std::max(widest, static_cast<int>(spaced / ((pageH + o.Spacing.V) * pages)));
      auto [width, found] =
          NarrowestThatHolds(lo, limitW, pageH, boxes.size(), shares, o.Spacing, jobs);
      pageW = width;
      if (found) {
        places = std::move(found);
      } else if (pageW != limitW) {
        places = OnPages(boxes.size(), shares, pageW, pageH, o.Spacing, jobs);
      }
    }
  }
  layout.Width = pageW, layout.Height = pageH, layout.Pages = pages;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i].Width > 0 && boxes[i].Height > 0) layout.Places[i] = (*places)[i];
  }
  return layout;
}

TPageLayout LayOutGlyphs(std::span<const TGlyph> glyphs, const TPageOptions& options,
                         TBoxLayout layOut) {
  std::vector<TBoxSize> boxes;
  boxes.reserve(glyphs.size());
  for (const TGlyph& g : glyphs) {
    boxes.push_back(g.SameAs >= 0 ? TBoxSize{} : TBoxSize{g.Width, g.Height});
  }
  TPageLayout layout = layOut(boxes, options);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (glyphs[i].SameAs >= 0)
      layout.Places[i] = layout.Places[static_cast<std::size_t>(glyphs[i].SameAs)];
  }
  return layout;
}

TPageLayout LayOutGlyphPages(std::span<const TGlyph> glyphs, const TPageOptions& options) {
  return LayOutGlyphs(glyphs, options, &LayOutPages);
}

TPage DrawPage(const TPageLayout& layout, std::span<const TGlyph> glyphs, int index, TColor ink) {
  const bool color =
      std::any_of(glyphs.begin(), glyphs.end(), [](const TGlyph& g) { return g.Color; });
  const TColor rgb = ColorToRGB(ink);
  const std::uint8_t inkRgb[3] = {static_cast<std::uint8_t>(rgb & 0xFF),
                                  static_cast<std::uint8_t>(rgb >> 8 & 0xFF),
                                  static_cast<std::uint8_t>(rgb >> 16 & 0xFF)};
  TPage page;
  page.Width = layout.Width;
  page.Height = layout.Height;
  page.Coverage.assign(static_cast<std::size_t>(page.Width) * page.Height, 0);
  if (color) {
    page.Rgba.resize(page.Coverage.size() * 4);
    for (std::size_t p = 0; p < page.Coverage.size(); ++p) {
      std::copy_n(inkRgb, 3, page.Rgba.begin() + static_cast<std::ptrdiff_t>(p * 4));
      page.Rgba[p * 4 + 3] = 0;
    }
  }
  const std::size_t size = page.Coverage.size();
  if (std::any_of(glyphs.begin(), glyphs.end(),
                  [](const TGlyph& g) { return !g.Outline.empty(); })) {
    page.Outline.assign(size, 0);
  }
  if (std::any_of(glyphs.begin(), glyphs.end(),
                  [](const TGlyph& g) { return !g.Shadow.empty(); })) {
    page.Shadow.assign(size, 0);
  }
  const auto draw = [&page](const std::vector<std::uint8_t>& from, const TGlyph& g,
                            const TBoxPlace& at, std::vector<std::uint8_t>& to) {
    if (from.empty()) return;
    for (int y = 0; y < g.Height; ++y) {
      const auto* row = from.data() + static_cast<std::size_t>(y) * g.Width;
      std::copy(row, row + g.Width,
                to.begin() + static_cast<std::ptrdiff_t>(at.Y + y) * page.Width + at.X);
    }
  };
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const TGlyph& g = glyphs[i];
    if (g.SameAs >= 0) continue;
    const TBoxPlace& at = layout.Places[i];
    if (g.Width <= 0 || g.Height <= 0 || at.Page != index) continue;
    for (int y = 0; y < g.Height; ++y) {
      const std::size_t start = static_cast<std::size_t>(at.Y + y) * page.Width + at.X;
      const auto* row = g.Coverage.data() + static_cast<std::size_t>(y) * g.Width;
      std::copy(row, row + g.Width, page.Coverage.begin() + static_cast<std::ptrdiff_t>(start));
      if (!color) continue;
      std::uint8_t* out = page.Rgba.data() + start * 4;
      if (g.Color) {
        std::copy_n(g.Rgba.data() + static_cast<std::size_t>(y) * g.Width * 4,
                    static_cast<std::size_t>(g.Width) * 4, out);
      } else {
        for (int x = 0; x < g.Width; ++x) out[x * 4 + 3] = row[x];
      }
    }
    draw(g.Outline, g, at, page.Outline);
    draw(g.Shadow, g, at, page.Shadow);
  }
  return page;
}

std::vector<TPage> DrawPages(const TPageLayout& layout, std::span<const TGlyph> glyphs, int jobs,
                             TColor ink) {
  std::vector<TPage> pages(static_cast<std::size_t>(layout.Pages));
  InParallel(pages.size(), jobs > 0 ? jobs : Processors(), [&] {
    return [&](std::size_t i) { pages[i] = DrawPage(layout, glyphs, static_cast<int>(i), ink); };
  });
  return pages;
}
