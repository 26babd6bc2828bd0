#include "field/OutlineField.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "field/EdgeColoring.h"

namespace {

// The real roots of a t^3 + b t^2 + c t + d in [0, 1], appended to `roots`.
void CubicRoots(double a, double b, double c, double d, std::array<double, 5>& roots, int& n) {
  auto keep = [&](double t) {
    if (t >= 0 && t <= 1) roots[static_cast<std::size_t>(n++)] = t;
  };
  if (std::abs(a) < 1e-12 * (std::abs(b) + std::abs(c) + std::abs(d)) || a == 0) {
    if (std::abs(b) < 1e-14) {
      if (c != 0) keep(-d / c);
      return;
    }
    const double disc = c * c - 4 * b * d;
    if (disc < 0) return;
    const double r = std::sqrt(disc);
    keep((-c - r) / (2 * b));
    keep((-c + r) / (2 * b));
    return;
  }
  b /= a, c /= a, d /= a;
  const double q = (b * b - 3 * c) / 9, r = (2 * b * b * b - 9 * b * c + 27 * d) / 54;
  const double q3 = q * q * q;
  if (r * r < q3) {
    const double theta = std::acos(std::clamp(r / std::sqrt(q3), -1.0, 1.0));
    const double m = -2 * std::sqrt(q);
    constexpr double kTwoPi = 6.283185307179586;
    keep(m * std::cos(theta / 3) - b / 3);
    keep(m * std::cos((theta + kTwoPi) / 3) - b / 3);
    keep(m * std::cos((theta - kTwoPi) / 3) - b / 3);
  } else {
    double u = -std::cbrt(std::abs(r) + std::sqrt(r * r - q3));
    if (r < 0) u = -u;
    const double v = u == 0 ? 0 : q / u;
    keep(u + v - b / 3);
  }
}

// The point of an edge nearest to p.
struct TNearest {
  double Distance = std::numeric_limits<double>::infinity();  // unsigned
  double T = 0;
  const TEdge* Edge = nullptr;

  // Nearer, or as near and more square on: of two edges meeting at a corner
  // point, the one whose side p is off.
  static constexpr double kTie = 1e-9;
  bool Better(const TNearest& than, TVec p) const {
    if (Distance < than.Distance - kTie) return true;
    return Distance <= than.Distance + kTie && Orthogonality(p) < than.Orthogonality(p);
  }

  // |cos| between the edge and the way to p: 0 square on, 1 without an
  // edge. Only a tie asks for it, so it is worked out then, once.
  double Orthogonality(TVec p) const {
    if (orthogonality_ < 0) {
      if (!Edge) return 1;
      const TVec dir = Edge->Direction(T);
      const TVec away = p - Edge->Point(T);
      const double lengths = Length(dir) * Length(away);
      orthogonality_ = lengths > 0 ? std::abs(Dot(dir, away)) / lengths : 0;
    }
    return orthogonality_;
  }

 private:
  mutable double orthogonality_ = -1;
};

double DistanceSquared(const TEdge& e, double t, TVec p) {
  const TVec d = e.Point(t) - p;
  return Dot(d, d);
}

TNearest NearestOn(const TEdge& e, TVec p) {
  double best = std::numeric_limits<double>::infinity(), bestT = 0;
  auto consider = [&](double t) {
    const double d = DistanceSquared(e, t, p);
    if (d < best) best = d, bestT = t;
  };
  const auto& P = e.P;
  if (e.Degree == 1) {
    const TVec d = (P[1] - P[0]);
    consider(std::clamp(Dot((p - P[0]), d) / Dot(d, d), 0.0, 1.0));
  } else if (e.Degree == 2) {
    // (B(t) - p) . B'(t) = 0, a cubic in t.
    const TVec a = (P[1] - P[0]);
    const TVec b{P[2].X - 2 * P[1].X + P[0].X, P[2].Y - 2 * P[1].Y + P[0].Y};
    const TVec q = (P[0] - p);
    std::array<double, 5> roots{};
    int n = 0;
    CubicRoots(Dot(b, b), 3 * Dot(a, b), 2 * Dot(a, a) + Dot(q, b), Dot(q, a), roots, n);
    consider(0);
    consider(1);
    for (int i = 0; i < n; ++i) consider(roots[static_cast<std::size_t>(i)]);
  } else {
    // Newton's method on (B(t) - p) . B'(t) from starts along the curve.
    consider(0);
    consider(1);
    constexpr int kStarts = 6;
    for (int s = 0; s <= kStarts; ++s) {
      double t = double(s) / kStarts;
      for (int step = 0; step < 5; ++step) {
        const double u = 1 - t;
        const TVec pt = e.Point(t);
        const TVec d1{3 * (u * u * (P[1].X - P[0].X) + 2 * u * t * (P[2].X - P[1].X) +
                           t * t * (P[3].X - P[2].X)),
                      3 * (u * u * (P[1].Y - P[0].Y) + 2 * u * t * (P[2].Y - P[1].Y) +
                           t * t * (P[3].Y - P[2].Y))};
        const TVec d2{
            6 * (u * (P[2].X - 2 * P[1].X + P[0].X) + t * (P[3].X - 2 * P[2].X + P[1].X)),
            6 * (u * (P[2].Y - 2 * P[1].Y + P[0].Y) + t * (P[3].Y - 2 * P[2].Y + P[1].Y))};
        const TVec r = (pt - p);
        const double f = Dot(r, d1), df = Dot(d1, d1) + Dot(r, d2);
        if (df == 0) break;
        const double next = std::clamp(t - f / df, 0.0, 1.0);
        if (next == t) break;
        t = next;
      }
      consider(t);
    }
  }
  TNearest n;
  n.Distance = std::sqrt(best);
  n.T = bestT;
  n.Edge = &e;
  return n;
}

// The signed distance to the nearest point, positive on the edge's left
// (the filled side), and the pseudo-distance: past an end, the distance to
// the tangent line there.
double SignedDistance(const TNearest& n, TVec p) {
  const TEdge& e = *n.Edge;
  const TVec away = p - e.Point(n.T);
  const double side = Cross(e.Direction(n.T), away);
  return side >= 0 ? n.Distance : -n.Distance;
}

double PseudoDistance(const TNearest& n, TVec p) {
  const TEdge& e = *n.Edge;
  if (n.T <= 0 || n.T >= 1) {
    const double t = n.T <= 0 ? 0 : 1;
    const TVec end = e.Point(t), dir = e.Direction(t);
    const TVec away = (p - end);
    const double along = Dot(away, dir);
    if ((t == 0 && along < 0) || (t == 1 && along > 0)) {
      return Cross(dir, away) / Length(dir);
    }
  }
  return SignedDistance(n, p);
}

double Median(double a, double b, double c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

struct TBoundsEdge {
  const TEdge* Edge;
  double Left, Bottom, Right, Top;
};

// Whether the median of the channels, read linearly between two
// neighbouring pixels' centres as a texture's filter reads them, crosses the
// outline where the shape does not: false edges in the drawn field.
bool Clashes(const float* a, const float* b, TVec from, TVec to, const TCrossingIndex& shape) {
  int flips = 0;
  for (int c = 0; c < 3; ++c) flips += (a[c] > 0) != (b[c] > 0);
  if (flips == 0) return false;
  const bool sidesDiffer = (Median(a[0], a[1], a[2]) > 0) != (Median(b[0], b[1], b[2]) > 0);
  // No channel crosses; or one does and the median follows it once.
  if (flips == 1 && sidesDiffer) return false;
  std::array<double, 8> ts{};
  int n = 0;
  ts[static_cast<std::size_t>(n++)] = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = i + 1; j < 3; ++j) {
      const double den = double(b[i] - a[i]) - double(b[j] - a[j]);
      if (den == 0) continue;
      const double t = double(a[j] - a[i]) / den;
      if (t > 0 && t < 1) ts[static_cast<std::size_t>(n++)] = t;
    }
  }
  ts[static_cast<std::size_t>(n++)] = 1;
  for (int i = 1; i < n; ++i) {
    for (int j = i; j > 0 && ts[static_cast<std::size_t>(j - 1)] > ts[static_cast<std::size_t>(j)];
         --j) {
      std::swap(ts[static_cast<std::size_t>(j - 1)], ts[static_cast<std::size_t>(j)]);
    }
  }
  auto medianAt = [&](double t) {
    return Median(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2]));
  };
  // Where the median changes side; it is linear between the ts.
  std::array<double, 8> zeros{};
  int z = 0;
  for (int k = 0; k + 1 < n; ++k) {
    const double t0 = ts[static_cast<std::size_t>(k)], t1 = ts[static_cast<std::size_t>(k + 1)];
    const double m0 = medianAt(t0), m1 = medianAt(t1);
    if ((m0 > 0) != (m1 > 0))
      zeros[static_cast<std::size_t>(z++)] = t0 + (t1 - t0) * m0 / (m0 - m1);
  }
  // Each stretch between two crossings must lie on the side the shape is.
  for (int k = 0; k + 1 < z; ++k) {
    const double t0 = zeros[static_cast<std::size_t>(k)],
                 t1 = zeros[static_cast<std::size_t>(k + 1)];
    // A median that only touches the outline draws nothing.
    if (t1 - t0 < 1e-4) continue;
    const double t = 0.5 * (t0 + t1);
    const TVec at{from.X + t * (to.X - from.X), from.Y + t * (to.Y - from.Y)};
    if ((medianAt(t) > 0) != (shape.WindingNumber(at) != 0)) return true;
  }
  return false;
}

}  // namespace

int FieldChannels(TFieldType type) {
  switch (type) {
    case TFieldType::Msdf:
      return 3;
    case TFieldType::Mtsdf:
      return 4;
    default:
      return 1;
  }
}

std::string_view FieldTypeName(TFieldType type) {
  switch (type) {
    case TFieldType::Sdf:
      return "sdf";
    case TFieldType::Psdf:
      return "psdf";
    case TFieldType::Msdf:
      return "msdf";
    case TFieldType::Mtsdf:
      return "mtsdf";
  }
  return "sdf";
}

bool ParseFieldType(std::string_view name, TFieldType& type) {
  for (TFieldType t : {TFieldType::Sdf, TFieldType::Psdf, TFieldType::Msdf, TFieldType::Mtsdf}) {
    if (name == FieldTypeName(t)) {
      type = t;
      return true;
    }
  }
  return false;
}

TFieldBox FieldBoxOf(const TShape& shape, double range) {
  double left = 0, bottom = 0, right = 0, top = 0;
  bool any = false;
  for (const TContour& c : shape.Contours) {
    for (const TEdge& e : c.Edges) {
      double l, b, r, t;
      e.Bounds(l, b, r, t);
      if (!any) {
        left = l, bottom = b, right = r, top = t, any = true;
      } else {
        left = std::min(left, l), bottom = std::min(bottom, b);
        right = std::max(right, r), top = std::max(top, t);
      }
    }
  }
  if (!any) return {};
  const int grow = static_cast<int>(std::ceil(range / 2));
  TFieldBox box;
  box.Left = static_cast<int>(std::floor(left)) - grow;
  box.Top = static_cast<int>(std::ceil(top)) + grow;
  box.Width = static_cast<int>(std::ceil(right)) + grow - box.Left;
  box.Height = box.Top - (static_cast<int>(std::floor(bottom)) - grow);
  return box;
}

std::uint8_t FieldByte(float distance, double range) {
  const double v = 255 * (0.5 + distance / range);
  // Rounded half away from zero, as lround does, without its call.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  const double whole = std::floor(v);
  return static_cast<std::uint8_t>(whole + (v - whole >= 0.5 ? 1 : 0));
}

std::vector<float> FieldDistances(const TShape& shape, TFieldType type, double range,
                                  const TFieldBox& box) {
  const int channels = FieldChannels(type);
  const int w = box.Width, h = box.Height;
  std::vector<float> out(static_cast<std::size_t>(w) * h * channels);
  if (w <= 0 || h <= 0) return out;
  const double reach = range / 2;
  const bool multi = type == TFieldType::Msdf || type == TFieldType::Mtsdf;

  TShape boundary = FilledBoundary(shape);
  // Runs of edges nearer than half the range to each other (a stroke
  // thinner than that) are coloured apart.
  if (multi) ColorEdges(boundary, kCornerAngle, range / 2);
  const TCrossingIndex inside(shape);

  // Cells of the box, each listing the edges that may lie within reach of
  // one of its pixels: a pixel measures only those. Cell by cell, the
  // bounds of its edges side by side, so that a pixel's box distances to
  // all of them are one loop the compiler vectorises.
  constexpr int kCell = 8;
  const int cellsX = (w + kCell - 1) / kCell, cellsY = (h + kCell - 1) / kCell;
  std::vector<TBoundsEdge> edges;
  for (const TContour& c : boundary.Contours) {
    for (const TEdge& e : c.Edges) {
      TBoundsEdge b{&e, 0, 0, 0, 0};
      e.Bounds(b.Left, b.Bottom, b.Right, b.Top);
      edges.push_back(b);
    }
  }
  const std::size_t cellCount = static_cast<std::size_t>(cellsX) * cellsY;
  std::vector<std::uint32_t> cellStart(cellCount + 1, 0);
  // Pixel columns and rows whose centres lie within reach of each edge's box.
  struct TSpan {
    int x0, x1, y0, y1;
    bool Empty() const { return x0 > x1 || y0 > y1; }
  };
  std::vector<TSpan> spans(edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const TBoundsEdge& b = edges[i];
    TSpan& s = spans[i];
    s.x0 = std::max(0, static_cast<int>(std::floor(b.Left - reach - box.Left)));
    s.x1 = std::min(w - 1, static_cast<int>(std::ceil(b.Right + reach - box.Left)));
    s.y0 = std::max(0, static_cast<int>(std::floor(box.Top - b.Top - reach)));
    s.y1 = std::min(h - 1, static_cast<int>(std::ceil(box.Top - b.Bottom + reach)));
  }
  auto eachCell = [&](const TSpan& s, auto&& visit) {
    if (s.Empty()) return;
    for (int cy = s.y0 / kCell; cy <= s.y1 / kCell; ++cy) {
      for (int cx = s.x0 / kCell; cx <= s.x1 / kCell; ++cx) {
        visit(static_cast<std::size_t>(cy) * cellsX + cx);
      }
    }
  };
  for (const TSpan& s : spans) eachCell(s, [&](std::size_t cell) { ++cellStart[cell + 1]; });
  for (std::size_t c = 0; c < cellCount; ++c) cellStart[c + 1] += cellStart[c];
  const std::size_t listed = cellStart[cellCount];
  std::vector<double> cellLeft(listed), cellBottom(listed), cellRight(listed), cellTop(listed);
  std::vector<std::uint32_t> cellEdge(listed);
  // Each listed edge's channels beside it, so that the test that passes an
  // edge over reads no edge.
  std::vector<std::uint8_t> cellMask(listed);
  std::vector<std::uint32_t> fill(cellStart.begin(), cellStart.end() - 1);
  for (std::uint32_t i = 0; i < edges.size(); ++i) {
    eachCell(spans[i], [&](std::size_t cell) {
      const std::uint32_t at = fill[cell]++;
      cellLeft[at] = edges[i].Left, cellBottom[at] = edges[i].Bottom;
      cellRight[at] = edges[i].Right, cellTop[at] = edges[i].Top;
      cellEdge[at] = i;
      cellMask[at] = multi ? edges[i].Edge->Color & 7u : 0u;
    });
  }
  std::vector<double> boxSquared, rowSquared;
  const double unbounded = (reach + TNearest::kTie) * (reach + TNearest::kTie);

  std::vector<float> trueDistance(static_cast<std::size_t>(w) * h);
  std::vector<TCrossing> crossings;
  for (int y = 0; y < h; ++y) {
    const double py = box.Top - y - 0.5;
    inside.Crossings(py, crossings);
    int winding = 0;
    for (const TCrossing& c : crossings) winding += c.Direction;
    std::size_t next = 0;
    std::size_t rowCell = cellCount;  // none yet in this row
    for (int x = 0; x < w; ++x) {
      const TVec p{box.Left + x + 0.5, py};
      while (next < crossings.size() && crossings[next].X <= p.X) {
        winding -= crossings[next++].Direction;
      }
      const double sign = winding != 0 ? 1 : -1;
      TNearest nearest;
      std::array<TNearest, 3> perChannel;
      const std::size_t cell = static_cast<std::size_t>(y / kCell) * cellsX + x / kCell;
      const std::size_t first = cellStart[cell], count = cellStart[cell + 1] - first;
      // The rows' share of the box distances is the same for a cell's
      // eight pixels of a row: worked out at its first.
      if (cell != rowCell) {
        rowCell = cell;
        rowSquared.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
          const double dy =
              std::max(std::max(cellBottom[first + k] - p.Y, p.Y - cellTop[first + k]), 0.0);
          rowSquared[k] = dy * dy;
        }
      }
      boxSquared.resize(count);
      {
        const double* l = cellLeft.data() + first;
        const double* r = cellRight.data() + first;
        const double* dy2 = rowSquared.data();
        double* d = boxSquared.data();
        for (std::size_t k = 0; k < count; ++k) {
          const double dx = std::max(std::max(l[k] - p.X, p.X - r[k]), 0.0);
          d[k] = dx * dx + dy2[k];
        }
      }
      // An edge farther than the nearest found so far, in each of its
      // channels, or out of reach, changes nothing: the square of that
      // limit for each set of channels. An edge as near as the nearest
      // within the tie Better allows is measured: at a corner both edges
      // are as near, and the one p is square on must win.
      std::array<double, 8> limit{};
      auto limits = [&] {
        for (unsigned mask = 0; mask < 8; ++mask) {
          double bound = nearest.Distance;
          for (int c = 0; c < 3; ++c) {
            if (mask >> c & 1) {
              bound = std::max(bound, perChannel[static_cast<std::size_t>(c)].Distance);
            }
          }
          const double within = std::min(reach, bound) + TNearest::kTie;
          limit[mask] = within * within;
          if (!multi) break;
        }
      };
      limit.fill(unbounded);  // nothing found yet: reach alone
      for (std::size_t k = 0; k < count; ++k) {
        if (boxSquared[k] > limit[cellMask[first + k]]) continue;
        const TEdge& e = *edges[cellEdge[first + k]].Edge;
        const TNearest n = NearestOn(e, p);
        bool changed = false;
        if (n.Better(nearest, p)) nearest = n, changed = true;
        if (multi) {
          for (int c = 0; c < 3; ++c) {
            if ((e.Color >> c & 1) && n.Better(perChannel[static_cast<std::size_t>(c)], p)) {
              perChannel[static_cast<std::size_t>(c)] = n, changed = true;
            }
          }
        }
        if (changed) limits();
      }
      auto clamp = [&](double d) { return static_cast<float>(std::clamp(d, -reach, reach)); };
      const double distance = sign * nearest.Distance;
      const std::size_t at = static_cast<std::size_t>(y) * w + x;
      trueDistance[at] = clamp(distance);
      float* value = out.data() + at * channels;
      switch (type) {
        case TFieldType::Sdf:
          value[0] = clamp(distance);
          break;
        case TFieldType::Psdf: {
          double d = nearest.Edge ? PseudoDistance(nearest, p) : distance;
          if ((d > 0) != (sign > 0)) d = distance;
          value[0] = clamp(d);
          break;
        }
        case TFieldType::Msdf:
        case TFieldType::Mtsdf:
          for (int c = 0; c < 3; ++c) {
            const TNearest& n = perChannel[static_cast<std::size_t>(c)];
            value[c] = clamp(n.Edge ? PseudoDistance(n, p) : sign * reach);
          }
          if (type == TFieldType::Mtsdf) value[3] = clamp(distance);
          break;
      }
    }
  }
  if (!multi) return out;

  // A pixel whose median reads the wrong side gets the true distance in
  // every channel.
  for (std::size_t at = 0; at < trueDistance.size(); ++at) {
    float* v = out.data() + at * channels;
    const float d = trueDistance[at];
    if (std::abs(d) > 1e-4f && (Median(v[0], v[1], v[2]) > 0) != (d > 0)) v[0] = v[1] = v[2] = d;
  }
  // Between neighbours whose median would draw a false edge, the one
  // farther from the outline keeps only its median: the median then runs
  // straight between them.
  std::vector<bool> flatten(trueDistance.size(), false);
  constexpr int kNeighbours[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t a = static_cast<std::size_t>(y) * w + x;
      const float* va = out.data() + a * channels;
      for (const auto& step : kNeighbours) {
        const int nx = x + step[0], ny = y + step[1];
        if (nx < 0 || nx >= w || ny >= h) continue;
        const std::size_t b = static_cast<std::size_t>(ny) * w + nx;
        const float* vb = out.data() + b * channels;
        const TVec from{box.Left + x + 0.5, box.Top - y - 0.5};
        const TVec to{box.Left + nx + 0.5, box.Top - ny - 0.5};
        if (!Clashes(va, vb, from, to, inside)) continue;
        const double ma = std::abs(Median(va[0], va[1], va[2]));
        const double mb = std::abs(Median(vb[0], vb[1], vb[2]));
        flatten[ma >= mb ? a : b] = true;
      }
    }
  }
  for (std::size_t at = 0; at < flatten.size(); ++at) {
    if (!flatten[at]) continue;
    float* v = out.data() + at * channels;
    v[0] = v[1] = v[2] = static_cast<float>(Median(v[0], v[1], v[2]));
  }
  return out;
}

TOutlineField ShapeField(const TShape& shape, TFieldType type, double range) {
  TOutlineField field;
  field.Box = FieldBoxOf(shape, range);
  field.Channels = FieldChannels(type);
  const std::vector<float> d = FieldDistances(shape, type, range, field.Box);
  field.Values.resize(d.size());
  for (std::size_t i = 0; i < d.size(); ++i) field.Values[i] = FieldByte(d[i], range);
  return field;
}

TOutlineField OutlineField(const FT_Outline& outline, TFieldType type, double range) {
  return ShapeField(ShapeFromOutline(outline), type, range);
}
