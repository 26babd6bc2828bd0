#include "field/EdgeColoring.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

bool IsCorner(const TEdge& before, const TEdge& after, double sinLimit) {
  const TVec a = Unit(before.Direction(1)), b = Unit(after.Direction(0));
  const double dot = Dot(a, b), cross = Cross(a, b);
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

// Whether a quadratic's direction, (1 - t) a + t b with a and b its
// control legs, keeps clear of zero: legs that do not point against each
// other (a . b > 0) and are not vanishingly short beside the coordinates.
// Cut anywhere, such a curve's two parts then head the same way where they
// meet, well beyond rounding, so the search below would find no corner.
bool NoCusp(const TEdge& e) {
  const TVec a = e.P[1] - e.P[0], b = e.P[2] - e.P[1];
  double scale = 1;
  for (int i = 0; i < 3; ++i) {
    scale = std::max({scale, std::abs(e.P[static_cast<std::size_t>(i)].X),
                      std::abs(e.P[static_cast<std::size_t>(i)].Y)});
  }
  const double floor = 1e-12 * scale * scale;
  return Dot(a, b) > 0 && Dot(a, a) > floor && Dot(b, b) > floor;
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
    if (e.Degree == 2 && NoCusp(e)) {
      edges.push_back(e);
      continue;
    }
    auto speed = [&](double t) {
      const TVec d = e.Direction(t);
      return d.X * d.X + d.Y * d.Y;
    };
    constexpr int kSamples = 32;
    int slowest = 1;
    double slowestSpeed = speed(1.0 / kSamples);
    for (int i = 2; i < kSamples; ++i) {
      if (const double v = speed(double(i) / kSamples); v < slowestSpeed)
        slowest = i, slowestSpeed = v;
    }
    double lo = double(slowest - 1) / kSamples, hi = double(slowest + 1) / kSamples;
    for (int i = 0; i < 60; ++i) {
      const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
      if (speed(a) < speed(b)) {
        hi = b;
      } else {
        lo = a;
      }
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

// A run of edges between two corners (or a whole smooth contour), which
// takes one color.
struct TRun {
  std::size_t Contour = 0;
  std::vector<std::size_t> Edges;      // indices into the contour's edges
  std::size_t Previous = 0, Next = 0;  // the runs it meets at corners; itself if none
  std::vector<TVec> Samples;           // a polyline along its edges
  std::vector<TVec> Points;            // points along it, no farther apart than half of near
  double Left = 0, Bottom = 0, Right = 0, Top = 0;
};

constexpr std::array<std::uint8_t, 3> kColors = {kMagenta, kCyan, kYellow};

// The runs of a contour with corners at `corners`, coloured in turn with two
// colours and a third where the last would meet the first in the same one.
void CornerRuns(TContour& contour, std::size_t index, const std::vector<std::size_t>& corners,
                std::vector<TRun>& runs) {
  const std::size_t n = contour.Edges.size(), count = corners.size(), first = runs.size();
  for (std::size_t r = 0; r < count; ++r) {
    TRun run;
    run.Contour = index;
    const std::size_t from = corners[r], to = r + 1 < count ? corners[r + 1] : corners[0] + n;
    for (std::size_t i = from; i < to; ++i) run.Edges.push_back(i % n);
    std::uint8_t color = r % 2 == 0 ? kMagenta : kCyan;
    if (r == count - 1 && r % 2 == 0 && contour.Closed) color = kYellow;
    for (std::size_t i : run.Edges) contour.Edges[i].Color = color;
    run.Previous = r > 0 ? first + r - 1 : contour.Closed ? first + count - 1 : first;
    run.Next = r + 1 < count ? first + r + 1 : contour.Closed ? first : first + r;
    runs.push_back(std::move(run));
  }
}

// The run as a polyline (its lines as they are, its curves in eight
// chords), as points no farther apart than `step`, and its box.
void Trace(TRun& run, const TContour& contour, double step) {
  for (std::size_t k = 0; k < run.Edges.size(); ++k) {
    const TEdge& e = contour.Edges[run.Edges[k]];
    const int parts = e.Degree == 1 ? 1 : 8;
    if (k == 0) run.Samples.push_back(e.Start());
    for (int i = 1; i <= parts; ++i) run.Samples.push_back(e.Point(static_cast<double>(i) / parts));
  }
  for (std::size_t i = 1; i < run.Samples.size(); ++i) {
    const TVec a = run.Samples[i - 1], b = run.Samples[i];
    const double length = Hypot(b - a);
    const int parts = std::clamp(static_cast<int>(std::ceil(length / step)), 1, 256);
    for (int j = 0; j < parts; ++j) {
      const double t = (j + 0.5) / parts;
      run.Points.push_back({a.X + t * (b.X - a.X), a.Y + t * (b.Y - a.Y)});
    }
  }
  run.Left = run.Right = run.Samples.front().X;
  run.Bottom = run.Top = run.Samples.front().Y;
  for (const TVec& p : run.Samples) {
    run.Left = std::min(run.Left, p.X), run.Right = std::max(run.Right, p.X);
    run.Bottom = std::min(run.Bottom, p.Y), run.Top = std::max(run.Top, p.Y);
  }
}

double SegmentDistanceSquared(TVec p, TVec a, TVec b) {
  const double dx = b.X - a.X, dy = b.Y - a.Y, length = dx * dx + dy * dy;
  double t = length > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / length : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = a.X + t * dx - p.X, ey = a.Y + t * dy - p.Y;
  return ex * ex + ey * ey;
}

// How much of two runs lies within `near` of the other: the two sides of
// a thin stroke or of a narrow gap, as the points of each that are that near.
int Nearness(const TRun& a, const TRun& b, double near) {
  if (a.Left > b.Right + near || b.Left > a.Right + near || a.Bottom > b.Top + near ||
      b.Bottom > a.Top + near) {
    return 0;
  }
  const double limit = near * near, margin = near * (1 + 1e-9);
  auto within = [&](const TRun& from, const TRun& to) {
    int count = 0;
    for (const TVec& p : from.Points) {
      if (p.X < to.Left - near || p.X > to.Right + near || p.Y < to.Bottom - near ||
          p.Y > to.Top + near) {
        continue;
      }
      for (std::size_t i = 1; i < to.Samples.size(); ++i) {
        const TVec s0 = to.Samples[i - 1], s1 = to.Samples[i];
        // A chord whose box, grown by a little more than near, misses p
        // is farther than near whatever the rounding of its distance.
        if (p.X < std::min(s0.X, s1.X) - margin || p.X > std::max(s0.X, s1.X) + margin ||
            p.Y < std::min(s0.Y, s1.Y) - margin || p.Y > std::max(s0.Y, s1.Y) + margin) {
          continue;
        }
        if (SegmentDistanceSquared(p, s0, s1) < limit) {
          ++count;
          break;
        }
      }
    }
    return count;
  };
  return within(a, b) + within(b, a);
}

// Recolours runs so that as little of near pairs as can be shares a color,
// while runs that meet at a corner still differ: a few passes over the runs,
// each taking the color (of three) that leaves the least of them alike.
void SeparateNearRuns(std::vector<TRun>& runs, std::vector<TContour>& contours, double near) {
  const std::size_t n = runs.size();
  if (n < 2) return;
  for (TRun& run : runs) Trace(run, contours[run.Contour], near / 2);
  // For each run the runs near it, and how much of them is.
  std::vector<std::vector<std::pair<std::size_t, int>>> close(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (j == runs[i].Previous || j == runs[i].Next) continue;
      if (const int weight = Nearness(runs[i], runs[j], near)) {
        close[i].emplace_back(j, weight), close[j].emplace_back(i, weight);
      }
    }
  }
  std::vector<std::uint8_t> color(n);
  for (std::size_t i = 0; i < n; ++i) {
    color[i] = contours[runs[i].Contour].Edges[runs[i].Edges.front()].Color;
  }
  for (int pass = 0; pass < 4; ++pass) {
    bool changed = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (close[i].empty()) continue;
      auto alike = [&](std::uint8_t c) {
        int count = 0;
        for (const auto& [j, weight] : close[i]) count += color[j] == c ? weight : 0;
        return count;
      };
      std::uint8_t best = color[i];
      int fewest = alike(best);
      for (std::uint8_t c : kColors) {
        const TRun& run = runs[i];
        const bool meets = (run.Previous != i && color[run.Previous] == c) ||
                           (run.Next != i && color[run.Next] == c);
        if (meets || c == best) continue;
        if (const int k = alike(c); k < fewest) best = c, fewest = k;
      }
      if (best != color[i]) color[i] = best, changed = true;
    }
    if (!changed) break;
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t e : runs[i].Edges) contours[runs[i].Contour].Edges[e].Color = color[i];
  }
}

void ColorContour(TContour& contour, std::size_t index, double sinLimit, std::uint8_t& smoothColor,
                  std::vector<TRun>& runs) {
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
    // One color of two channels, the next such contour another: the two
    // sides of a thin stroke between two smooth contours (a ring) then
    // stand in different channels, each a distance to one smooth curve,
    // which the filter reads back well, where their common distance has a
    // ridge it rounds off.
    for (TEdge& e : edges) e.Color = smoothColor;
    smoothColor = smoothColor == kCyan ? kMagenta : smoothColor == kMagenta ? kYellow : kCyan;
    TRun run;
    run.Contour = index;
    for (std::size_t i = 0; i < n; ++i) run.Edges.push_back(i);
    run.Previous = run.Next = runs.size();
    runs.push_back(std::move(run));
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
      edges[i].Color = third == 0 ? kMagenta : third == 1 ? kWhite : kCyan;
    }
    return;
  }
  CornerRuns(contour, index, corners, runs);
}

}  // namespace

void ColorEdges(TShape& shape, double cornerAngle, double near) {
  const double sinLimit = std::sin(cornerAngle);
  std::uint8_t smoothColor = kCyan;
  std::vector<TRun> runs;
  for (std::size_t i = 0; i < shape.Contours.size(); ++i) {
    ColorContour(shape.Contours[i], i, sinLimit, smoothColor, runs);
  }
  if (near > 0) SeparateNearRuns(runs, shape.Contours, near);
}
