#pragma once
// Rectangle packing of glyph boxes into one page, by stb_rect_pack's skyline
// packer (bottom-left rule, boxes taken tallest first). Units: pixels, origin
// at the page's top-left corner, y down, half-open rectangles
// [X, X + Width) x [Y, Y + Height).

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

struct TBoxSize {
  int Width = 0, Height = 0;
};

// Empty pixels kept between two boxes, across (H) and down (V); none between
// a box and the page's edge.
struct TSpacing {
  int H = 1, V = 1;
  bool operator==(const TSpacing&) const = default;
};

struct TPlace {
  int X = 0, Y = 0;
};

// Places as many of `boxes` as fit into a page of width x height pixels, none
// overlapping another or its spacing, none crossing the page's edge; a box
// without area takes no room and is placed at (0, 0). Each box gets its place,
// or nothing when it did not fit. The same boxes give the same places.
std::vector<std::optional<TPlace>> PackPage(int width, int height, std::span<const TBoxSize> boxes,
                                            TSpacing spacing);

// The order in which the packer takes the boxes that have an area: tallest
// first, then widest, then as given. It depends on the boxes alone, so that
// one set of boxes tried on pages of several sizes is sorted once.
std::vector<std::size_t> PackOrder(std::span<const TBoxSize> boxes);

// Every box placed as PackPage places it, or nothing as soon as one does
// not fit; `order` is PackOrder(boxes). A box keeps its place on a page of
// the same width and any height that still holds it: the packer puts each
// box as low as it goes, then leftmost, whatever the height.
std::optional<std::vector<TPlace>> PackWholePage(int width, int height,
                                                 std::span<const TBoxSize> boxes,
                                                 std::span<const std::size_t> order,
                                                 TSpacing spacing);
