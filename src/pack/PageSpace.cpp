/*
 * Hands out places on one page from two sources: rooms returned through Free, tried first, and
 * then a skyline that only rises. Boxes are padded right and below by the spacing internally,
 * while callers pass bare sizes. Skyline places and boxes given to Take go through Raise, which
 * cuts runs with SplitAt and rejoins level neighbours.
 */
#include "pack/PageSpace.h"

#include <algorithm>

// A page 10 wide with a spacing of 1 counts as 11, so a box 10 wide, padded to 11, still fits.
TPageSpace::TPageSpace(int width, int height, TSpacing spacing)
    : width_(width + spacing.H),
      height_(height + spacing.V),
      spacing_(spacing),
      skyline_{{0, width_, 0}} {}

std::size_t TPageSpace::SplitAt(int x) {
  std::size_t i = 0;
  while (i < skyline_.size() && skyline_[i].X + skyline_[i].Width <= x) ++i;
  if (i == skyline_.size() || skyline_[i].X == x) return i;
  TSegment& s = skyline_[i];
  // Built before the insert, which may move the segments and leave `s` dangling.
  const TSegment right{x, s.X + s.Width - x, s.Top};
  s.Width = x - s.X;
  skyline_.insert(skyline_.begin() + static_cast<std::ptrdiff_t>(i) + 1, right);
  return i + 1;
}

void TPageSpace::Raise(int x, int width, int top) {
  const std::size_t first = SplitAt(x);
  // Cut second: a split further right leaves the index `first` valid.
  const std::size_t end = SplitAt(x + width);
  for (std::size_t i = first; i < end; ++i) skyline_[i].Top = std::max(skyline_[i].Top, top);
  // Neighbours of one top are one run.
  std::vector<TSegment> merged;
  merged.reserve(skyline_.size());
  for (const TSegment& s : skyline_) {
    if (!merged.empty() && merged.back().Top == s.Top) {
      merged.back().Width += s.Width;
    } else {
      merged.push_back(s);
    }
  }
  skyline_ = std::move(merged);
}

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
    // A padded 4 x 3 box in a 10 x 8 room leaves 6 x 3 at its right and 10 x 5 below.
    if (room.Width > w) free_.push_back({room.X + w, room.Y, room.Width - w, h});
    if (room.Height > h) free_.push_back({room.X, room.Y + h, room.Width, room.Height - h});
    return TPlace{room.X, room.Y};
  }
  if (w >= fullW_ && h >= fullH_) return std::nullopt;
  // The skyline: a box starts where a run starts and stands on the highest
  // run it spans; the highest place wins, then the leftmost.
  int bestX = -1, bestY = height_;
  for (std::size_t i = 0; i < skyline_.size(); ++i) {
    const int x = skyline_[i].X;
    if (x + w > width_) break;
    int y = 0;
    for (std::size_t k = i; k < skyline_.size() && skyline_[k].X < x + w; ++k) {
      y = std::max(y, skyline_[k].Top);
      if (y >= bestY) break;
    }
    // Strictly less, so that on a tie the run further left keeps the box.
    if (y < bestY) bestY = y, bestX = x;
  }
  if (bestX < 0 || bestY + h > height_) {
    if (w <= fullW_ && h <= fullH_) fullW_ = w, fullH_ = h;
    return std::nullopt;
  }
  Raise(bestX, w, bestY + h);
  return TPlace{bestX, bestY};
}

void TPageSpace::Take(int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  Raise(x, std::min(width + spacing_.H, width_ - x), y + height + spacing_.V);
}

// The size must be the one placed, as none is remembered here. The skyline stays up, so only
// Place's search of `free_` reuses this room.
void TPageSpace::Free(int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  free_.push_back({x, y, width + spacing_.H, height + spacing_.V});
}
