#include "field/EdgeColouring.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

TVec Unit(TVec v) {
  const double len = std::hypot(v.X, v.Y);
  return len > 0 ? TVec{v.X / len, v.Y / len} : TVec{};
}

bool IsCorner(const TEdge& before, const TEdge& after, double sinLimit) {
  const TVec a = Unit(before.Direction(1)), b = Unit(after.Direction(0));
  const double dot = a.X * b.X + a.Y * b.Y, cross = a.X * b.Y - a.Y * b.X;
  return dot <= 0 || std::abs(cross) > sinLimit;
}

// Three or more edges, cutting each in two as often as needed.
void AtLeastThreeEdges(TContour& contour) {
  while (contour.Edges.size() < 3) {
    std::vector<TEdge> halves;
    for (const TEdge& e : contour.Edges) {
      halves.push_back(e.Part(0, 0.5));
      halves.push_back(e.Part(0.5, 1));
    }
    contour.Edges = std::move(halves);
  }
}

// A curve whose direction turns right round within it (a cusp, where its
// derivative vanishes) is cut there, so that the turn becomes a corner
// between two edges.
void SplitAtCusps(TContour& contour, double sinLimit) {
  std::vector<TEdge> edges;
  for (const TEdge& e : contour.Edges) {
    if (e.Degree == 1) {
      edges.push_back(e);
      continue;
    }
    auto speed = [&](double t) {
      const TVec d = e.Direction(t);
      return d.X * d.X + d.Y * d.Y;
    };
    constexpr int kSamples = 32;
    int slowest = 1;
    for (int i = 2; i < kSamples; ++i) {
      if (speed(double(i) / kSamples) < speed(double(slowest) / kSamples)) slowest = i;
    }
    double lo = double(slowest - 1) / kSamples, hi = double(slowest + 1) / kSamples;
    for (int i = 0; i < 60; ++i) {
      const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
      (speed(a) < speed(b) ? hi : lo) = speed(a) < speed(b) ? b : a;
    }
    const double t = 0.5 * (lo + hi);
    const TEdge before = e.Part(0, t), after = e.Part(t, 1);
    if (t > 1e-3 && t < 1 - 1e-3 && IsCorner(before, after, sinLimit)) {
      edges.push_back(before);
      edges.push_back(after);
      edges.back().P[0] = edges[edges.size() - 2].End();
    } else {
      edges.push_back(e);
    }
  }
  contour.Edges = std::move(edges);
}

void ColourContour(TContour& contour, double sinLimit, std::uint8_t& smoothColour) {
  SplitAtCusps(contour, sinLimit);
  std::vector<TEdge>& edges = contour.Edges;
  const std::size_t n = edges.size();
  if (n == 0) return;
  // corners[i]: edge i starts at a corner.
  std::vector<std::size_t> corners;
  for (std::size_t i = 0; i < n; ++i) {
    if (i == 0 && !contour.Closed) {
      corners.push_back(0);
      continue;
    }
    if (IsCorner(edges[(i + n - 1) % n], edges[i], sinLimit)) corners.push_back(i);
  }
  if (corners.empty()) {
    // One colour of two channels, the next such contour another: the two
    // sides of a thin stroke between two smooth contours (a ring) then
    // stand in different channels, each a distance to one smooth curve,
    // which the filter reads back well, where their common distance has a
    // ridge it rounds off.
    for (TEdge& e : edges) e.Colour = smoothColour;
    smoothColour = smoothColour == kCyan ? kMagenta : smoothColour == kMagenta ? kYellow : kCyan;
    return;
  }
  if (corners.size() == 1) {
    // A teardrop: the contour from the corner round to itself in three runs.
    std::rotate(edges.begin(), edges.begin() + static_cast<std::ptrdiff_t>(corners[0]),
                edges.end());
    AtLeastThreeEdges(contour);
    const std::size_t m = edges.size();
    for (std::size_t i = 0; i < m; ++i) {
      const std::size_t third = 3 * i / m;
      edges[i].Colour = third == 0 ? kMagenta : third == 1 ? kWhite : kCyan;
    }
    return;
  }
  const std::size_t runs = corners.size();
  for (std::size_t r = 0; r < runs; ++r) {
    std::uint8_t colour = r % 2 == 0 ? kMagenta : kCyan;
    if (r == runs - 1 && r % 2 == 0 && contour.Closed) colour = kYellow;
    const std::size_t from = corners[r], to = r + 1 < runs ? corners[r + 1] : corners[0] + n;
    for (std::size_t i = from; i < to; ++i) edges[i % n].Colour = colour;
  }
}

}  // namespace

void ColourEdges(TShape& shape, double cornerAngle) {
  const double sinLimit = std::sin(cornerAngle);
  std::uint8_t smoothColour = kCyan;
  for (TContour& contour : shape.Contours) ColourContour(contour, sinLimit, smoothColour);
}
