#pragma once
// The colours of a multi-channel distance field's edges. Where two edges
// meet at a corner they must differ in colour, each with a channel the other
// lacks, so that the median of the three channels keeps the corner sharp;
// along a smooth run the colour stays the same.

#include "field/OutlineShape.h"

// A junction turns at a corner when its two directions differ by more than
// this angle, in radians.
constexpr double kCornerAngle = 0.14;

// Colours every edge of `shape`. A contour without corners takes one colour
// of two channels, each such contour the next colour in turn (so that two
// smooth contours either side of a thin stroke differ); one with a single
// corner is cut into three runs (edges are split where the contour has fewer
// than three), the two at the corner in different colours; otherwise the
// runs between corners take turns between two colours, a third where the
// last run would meet the first in the same colour. With `near` above 0,
// runs that come within `near` of each other (the sides of a thin stroke)
// are then given different colours where the corners allow, so that each
// is read from channels of its own.
void ColorEdges(TShape& shape, double cornerAngle = kCornerAngle, double near = 0);
