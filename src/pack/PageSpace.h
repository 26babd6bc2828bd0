#pragma once
// The room on one page of an atlas that grows while it is used: boxes come
// one at a time and keep their places. A box goes where it sits highest on
// the page, then leftmost, above every box before it (a skyline); the room
// of a box given back is kept and handed to a later box that fits in it.
// Units: pixels, y down; spacing as the packer keeps it (between boxes,
// none at the page's edge).

#include <optional>
#include <vector>

#include "pack/Packer.h"

class TPageSpace {
 public:
  TPageSpace(int width, int height, TSpacing spacing);
  // A place for a box of width x height, taken; nothing when the page has no
  // room for it.
  std::optional<TPlace> Place(int width, int height);
  // The box at (x, y) taken as though placed (boxes laid out elsewhere).
  void Take(int x, int y, int width, int height);
  // The box at (x, y), placed before, given back.
  void Free(int x, int y, int width, int height);

 private:
  struct TRoom {
    int X, Y, Width, Height;  // with the spacing below and right of the box
  };
  // A run of columns whose first free row is Top.
  struct TSegment {
    int X, Width, Top;
  };
  // Splits the skyline at column x, so that a segment starts there.
  std::size_t SplitAt(int x);
  // Raises the skyline over [x, x + width) to at least `top`, merging runs.
  void Raise(int x, int width, int top);
  int width_, height_;  // the page's, with room for the spacing past its edges
  TSpacing spacing_;
  std::vector<TSegment> skyline_;  // left to right, covering the page
  std::vector<TRoom> free_;
  // A box the skyline had no room for: none as wide and as high has room
  // either, as the skyline only rises.
  int fullW_ = 1 << 30, fullH_ = 1 << 30;
};
