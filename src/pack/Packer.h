#pragma once
// Rectangle packing of glyph boxes into one page, by stb_rect_pack's skyline
// packer (bottom-left rule, boxes taken tallest first). Units: pixels, origin
// at the page's top-left corner, y down, half-open rectangles
// [X, X + Width) x [Y, Y + Height).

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
