#pragma once
// A glyph's outline as contours of edges, the geometry that distance fields
// are measured from. Units: pixels; x grows to the right and y upwards from
// the pen on the baseline, as in FreeType's outlines. An edge is a line, a
// quadratic or a cubic Bezier curve; a contour is a closed chain of edges,
// each starting exactly where the one before it ends.

#include <array>
#include <cstdint>
#include <vector>

#include "field/Vector.h"

typedef struct FT_Outline_ FT_Outline;

// Channels of a multi-channel field, as bits: an edge counts in the
// channels of its colour.
enum : std::uint8_t {
  kRed = 1,
  kGreen = 2,
  kBlue = 4,
  kYellow = kRed | kGreen,
  kMagenta = kRed | kBlue,
  kCyan = kGreen | kBlue,
  kWhite = kRed | kGreen | kBlue
};

struct TEdge {
  int Degree = 1;           // 1 line, 2 quadratic, 3 cubic
  std::array<TVec, 4> P{};  // P[0] the start, P[Degree] the end
  std::uint8_t Color = kWhite;

  TVec Point(double t) const;
  TVec Direction(double t) const;  // the derivative; never zero at the ends of a proper edge
  const TVec& Start() const { return P[0]; }
  const TVec& End() const { return P[Degree]; }
  // The part of the edge from t0 to t1, exact (de Casteljau).
  TEdge Part(double t0, double t1) const;
  // The same curve run the other way.
  TEdge Reversed() const;
  // A box that holds the edge (its control points').
  void Bounds(double& left, double& bottom, double& right, double& top) const;

 private:
  TVec DirectionBeside(double t) const;
};

// Inline: the fields ask for points and directions of every pixel's nearest
// edges.
inline TVec TEdge::Point(double t) const {
  const double s = 1 - t;
  switch (Degree) {
    case 1:
      return Lerp(P[0], P[1], t);
    case 2:
      return (s * s) * P[0] + (2 * s * t) * P[1] + (t * t) * P[2];
    default:
      return (s * s * s) * P[0] + (3 * s * s * t) * P[1] + (3 * s * t * t) * P[2] +
             (t * t * t) * P[3];
  }
}

inline TVec TEdge::Direction(double t) const {
  const double s = 1 - t;
  TVec d;
  switch (Degree) {
    case 1:
      return P[1] - P[0];
    case 2:
      d = (2 * s) * (P[1] - P[0]) + (2 * t) * (P[2] - P[1]);
      break;
    default:
      d = (3 * s * s) * (P[1] - P[0]) + (6 * s * t) * (P[2] - P[1]) + (3 * t * t) * (P[3] - P[2]);
  }
  if (d.X * d.X + d.Y * d.Y > 1e-18) return d;
  return DirectionBeside(t);
}

struct TContour {
  std::vector<TEdge> Edges;
  bool Closed = true;  // false: a chain whose ends do not meet
};

struct TShape {
  std::vector<TContour> Contours;
  std::size_t EdgeCount() const;
};

// The contours of `outline` (26.6 fixed point), in pixels, lines, conic and
// cubic arcs as FT_Outline_Decompose gives them. Edges of no length are left
// out; so are contours left without an edge.
TShape ShapeFromOutline(const FT_Outline& outline);

// The winding number of `shape` around `p`: how many times its contours turn
// around the point, counter-clockwise positive. A point is filled where it
// is not 0.
int WindingNumber(const TShape& shape, TVec p);

// The boundary of the filled area of `shape` (the nonzero winding rule over
// all contours together): edges are cut where contours cross, and only the
// parts with filled area on exactly one side are kept, each running with the
// filled area on its left. The parts are chained into contours again; where
// contours overlap, the edges inside the overlap are gone, so that a field
// measured from the boundary has no seams or holes there.
TShape FilledBoundary(const TShape& shape);

// Spans of a horizontal line where crossings of the contours are counted:
// each crossing at X with the direction (+1 upwards, -1 downwards) of the
// edge there. A row of pixels is filled where the sum of the directions of
// the crossings to its right is not 0.
struct TCrossing {
  double X = 0;
  int Direction = 0;
};

// The edges of a shape cut into parts that each run only up or only down,
// for counting crossings quickly.
class TCrossingIndex {
 public:
  explicit TCrossingIndex(const TShape& shape);
  // The crossings of the line at height y, ascending x.
  void Crossings(double y, std::vector<TCrossing>& out) const;
  int WindingNumber(TVec p) const;

 private:
  struct TMonotone {
    TEdge Edge;
    double Low = 0, High = 0;  // its y extent
    int Direction = 0;
    double Left = 0, Right = 0;  // its x extent (of the control points)
  };
  double XAt(const TMonotone& m, double y) const;
  std::vector<TMonotone> parts_;
};
