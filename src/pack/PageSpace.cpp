#include "pack/PageSpace.h"

#include <algorithm>
#include <deque>

TPageSpace::TPageSpace(int width, int height, TSpacing spacing)
    : width_(width + spacing.H),
      height_(height + spacing.V),
      spacing_(spacing),
      tops_(static_cast<std::size_t>(width_), 0) {}

std::optional<TPlace> TPageSpace::Place(int width, int height) {
  if (width <= 0 || height <= 0) return TPlace{};
  const int w = width + spacing_.H, h = height + spacing_.V;
  if (w > width_ || h > height_) return std::nullopt;
  // Room given back first: the smallest that holds the box, split into what
  // is left right of it and below it.
  auto best = free_.end();
  for (auto room = free_.begin(); room != free_.end(); ++room) {
    if (room->Width < w || room->Height < h) continue;
    if (best == free_.end() || static_cast<long long>(room->Width) * room->Height <
                                   static_cast<long long>(best->Width) * best->Height) {
      best = room;
    }
  }
  if (best != free_.end()) {
    const TRoom room = *best;
    free_.erase(best);
    if (room.Width > w) free_.push_back({room.X + w, room.Y, room.Width - w, h});
    if (room.Height > h) free_.push_back({room.X, room.Y + h, room.Width, room.Height - h});
    return TPlace{room.X, room.Y};
  }
  // The skyline: the highest top over each run of w columns, by a window
  // that keeps the columns that may still be its highest.
  std::deque<int> window;
  int bestX = -1, bestY = height_;
  for (int x = 0; x < width_; ++x) {
    while (!window.empty() &&
           tops_[static_cast<std::size_t>(window.back())] <= tops_[static_cast<std::size_t>(x)]) {
      window.pop_back();
    }
    window.push_back(x);
    if (window.front() <= x - w) window.pop_front();
    const int left = x - w + 1;
    if (left < 0) continue;
    const int y = tops_[static_cast<std::size_t>(window.front())];
    if (y < bestY) bestY = y, bestX = left;
  }
  if (bestX < 0 || bestY + h > height_) return std::nullopt;
  std::fill_n(tops_.begin() + bestX, w, bestY + h);
  return TPlace{bestX, bestY};
}

void TPageSpace::Take(int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  const int w = std::min(width + spacing_.H, width_ - x);
  for (int c = x; c < x + w; ++c) {
    int& top = tops_[static_cast<std::size_t>(c)];
    top = std::max(top, y + height + spacing_.V);
  }
}

void TPageSpace::Free(int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  free_.push_back({x, y, width + spacing_.H, height + spacing_.V});
}
