#include "pack/Pages.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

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
  std::optional<TTrial> best;
  for (int w : widths) {
    auto places = PackPage(w, limitH, boxes, o.Spacing);
    if (!AllPlaced(places)) continue;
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

  // Full pages, one after another, each taking what the earlier left.
  layout.Width = limitW, layout.Height = limitH;
  std::vector<std::size_t> left(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) left[i] = i;
  while (!left.empty()) {
    std::vector<TBoxSize> rest;
    rest.reserve(left.size());
    for (std::size_t i : left) rest.push_back(boxes[i]);
    const auto places = PackPage(limitW, limitH, rest, o.Spacing);
    std::vector<std::size_t> next;
    for (std::size_t k = 0; k < left.size(); ++k) {
      if (places[k]) {
        layout.Places[left[k]] = TBoxPlace{layout.Pages, places[k]->X, places[k]->Y};
      } else {
        next.push_back(left[k]);
      }
    }
    ++layout.Pages;
    left = std::move(next);
  }
  return layout;
}

std::vector<TPage> DrawPages(const TPageLayout& layout, std::span<const TGlyph> glyphs) {
  std::vector<TPage> pages(static_cast<std::size_t>(layout.Pages));
  for (TPage& page : pages) {
    page.Width = layout.Width;
    page.Height = layout.Height;
    page.Coverage.assign(static_cast<std::size_t>(page.Width) * page.Height, 0);
  }
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const TGlyph& g = glyphs[i];
    if (g.Width <= 0 || g.Height <= 0) continue;
    const TBoxPlace& at = layout.Places[i];
    TPage& page = pages[static_cast<std::size_t>(at.Page)];
    for (int y = 0; y < g.Height; ++y) {
      const auto* row = g.Coverage.data() + static_cast<std::size_t>(y) * g.Width;
      std::copy(row, row + g.Width,
                page.Coverage.begin() + static_cast<std::ptrdiff_t>(at.Y + y) * page.Width + at.X);
    }
  }
  return pages;
}
