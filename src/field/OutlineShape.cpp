#include "field/OutlineShape.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace {

// The two halves of `e` split at t.
std::pair<TEdge, TEdge> Split(const TEdge& e, double t) {
  TEdge a = e, b = e;
  const auto& p = e.P;
  if (e.Degree == 1) {
    const TVec m = Lerp(p[0], p[1], t);
    a.P[1] = m;
    b.P[0] = m;
  } else if (e.Degree == 2) {
    const TVec p01 = Lerp(p[0], p[1], t), p12 = Lerp(p[1], p[2], t), m = Lerp(p01, p12, t);
    a.P = {p[0], p01, m, {}};
    b.P = {m, p12, p[2], {}};
  } else {
    const TVec p01 = Lerp(p[0], p[1], t), p12 = Lerp(p[1], p[2], t), p23 = Lerp(p[2], p[3], t);
    const TVec p012 = Lerp(p01, p12, t), p123 = Lerp(p12, p23, t), m = Lerp(p012, p123, t);
    a.P = {p[0], p01, p012, m};
    b.P = {m, p123, p23, p[3]};
  }
  return {a, b};
}

bool HasLength(const TEdge& e) {
  for (int i = 1; i <= e.Degree; ++i) {
    if (!Same(e.P[i], e.P[0])) return true;
  }
  return false;
}

struct TDecomposer {
  TShape Shape;
  TVec Last;
  TVec First;

  static TVec Pixels(const FT_Vector* v) { return {v->x / 64.0, v->y / 64.0}; }
  void Add(TEdge e) {
    if (HasLength(e)) Shape.Contours.back().Edges.push_back(e);
    Last = e.End();
  }
  void Close() {
    if (Shape.Contours.empty()) return;
    if (!Same(Last, First)) Add(TEdge{1, {Last, First, {}, {}}});
    if (Shape.Contours.back().Edges.empty()) Shape.Contours.pop_back();
  }
};

int MoveTo(const FT_Vector* to, void* user) {
  auto& d = *static_cast<TDecomposer*>(user);
  d.Close();
  d.Shape.Contours.emplace_back();
  d.First = d.Last = TDecomposer::Pixels(to);
  return 0;
}
int LineTo(const FT_Vector* to, void* user) {
  auto& d = *static_cast<TDecomposer*>(user);
  d.Add(TEdge{1, {d.Last, TDecomposer::Pixels(to), {}, {}}});
  return 0;
}
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto& d = *static_cast<TDecomposer*>(user);
  d.Add(TEdge{2, {d.Last, TDecomposer::Pixels(control), TDecomposer::Pixels(to), {}}});
  return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto& d = *static_cast<TDecomposer*>(user);
  d.Add(TEdge{3,
              {d.Last, TDecomposer::Pixels(c1), TDecomposer::Pixels(c2), TDecomposer::Pixels(to)}});
  return 0;
}

// How finely an edge is cut into chords to find where it crosses others:
// chords within about 1/200 pixel of the curve.
int ChordCount(const TEdge& e) {
  if (e.Degree == 1) return 1;
  const auto& p = e.P;
  double bend = 0;
  if (e.Degree == 2) {
    bend = 0.25 * Hypot(p[0] - 2.0 * p[1] + p[2]);
  } else {
    bend = 0.75 * std::max(Hypot(p[0] - 2.0 * p[1] + p[2]), Hypot(p[1] - 2.0 * p[2] + p[3]));
  }
  return std::clamp(static_cast<int>(std::ceil(std::sqrt(bend / 0.005))), 1, 128);
}

struct TSplit {
  double T;
  TVec At;
};

struct TFlat {
  std::vector<TVec> Points;  // chord ends, from t = 0 to t = 1
  double Left, Bottom, Right, Top;
};

}  // namespace

TVec TEdge::DirectionBeside(double t) const {
  // A control point on its end point, or a cusp: the way the curve heads
  // just beside t.
  const double a = std::max(0.0, t - 1e-3), b = std::min(1.0, t + 1e-3);
  const TVec d = Point(b) - Point(a);
  if (d.X * d.X + d.Y * d.Y > 1e-24) return d;
  return End() - Start();
}

TEdge TEdge::Part(double t0, double t1) const {
  if (t0 <= 0 && t1 >= 1) return *this;
  TEdge head = t1 >= 1 ? *this : Split(*this, t1).first;
  if (t0 <= 0) return head;
  return Split(head, t0 / t1).second;
}

TEdge TEdge::Reversed() const {
  TEdge e = *this;
  std::reverse(e.P.begin(), e.P.begin() + Degree + 1);
  return e;
}

void TEdge::Bounds(double& left, double& bottom, double& right, double& top) const {
  left = right = P[0].X;
  bottom = top = P[0].Y;
  for (int i = 1; i <= Degree; ++i) {
    left = std::min(left, P[i].X), right = std::max(right, P[i].X);
    bottom = std::min(bottom, P[i].Y), top = std::max(top, P[i].Y);
  }
}

std::size_t TShape::EdgeCount() const {
  std::size_t n = 0;
  for (const TContour& c : Contours) n += c.Edges.size();
  return n;
}

TShape ShapeFromOutline(const FT_Outline& outline) {
  FT_Outline_Funcs funcs{};
  funcs.move_to = MoveTo;
  funcs.line_to = LineTo;
  funcs.conic_to = ConicTo;
  funcs.cubic_to = CubicTo;
  TDecomposer d;
  FT_Outline copy = outline;
  if (FT_Outline_Decompose(&copy, &funcs, &d) != 0) return {};
  d.Close();
  return std::move(d.Shape);
}

TCrossingIndex::TCrossingIndex(const TShape& shape) {
  auto add = [&](const TEdge& e) {
    const double y0 = e.Start().Y, y1 = e.End().Y;
    if (y0 == y1) return;
    double left, bottom, right, top;
    e.Bounds(left, bottom, right, top);
    parts_.push_back({e, std::min(y0, y1), std::max(y0, y1), y1 > y0 ? 1 : -1, left, right});
  };
  for (const TContour& contour : shape.Contours) {
    for (const TEdge& e : contour.Edges) {
      // Where the curve turns up or down, in order.
      std::vector<double> turns;
      const auto& p = e.P;
      if (e.Degree == 2) {
        const double den = p[0].Y - 2 * p[1].Y + p[2].Y;
        if (den != 0) turns.push_back((p[0].Y - p[1].Y) / den);
      } else if (e.Degree == 3) {
        const double a = p[1].Y - p[0].Y, b = p[2].Y - p[1].Y, c = p[3].Y - p[2].Y;
        const double qa = a - 2 * b + c, qb = 2 * (b - a), qc = a;
        if (std::abs(qa) < 1e-12) {
          if (qb != 0) turns.push_back(-qc / qb);
        } else {
          const double disc = qb * qb - 4 * qa * qc;
          if (disc >= 0) {
            const double r = std::sqrt(disc);
            turns.push_back((-qb - r) / (2 * qa));
            turns.push_back((-qb + r) / (2 * qa));
          }
        }
      }
      std::sort(turns.begin(), turns.end());
      double from = 0;
      for (double t : turns) {
        if (t <= from + 1e-9 || t >= 1 - 1e-9) continue;
        add(e.Part(from, t));
        from = t;
      }
      add(e.Part(from, 1));
    }
  }
}

double TCrossingIndex::XAt(const TMonotone& m, double y) const {
  const TEdge& e = m.Edge;
  if (e.Degree == 1) {
    const double t = (y - e.P[0].Y) / (e.P[1].Y - e.P[0].Y);
    return e.P[0].X + t * (e.P[1].X - e.P[0].X);
  }
  double lo = 0, hi = 1;
  const bool up = m.Direction > 0;
  int i = 0;
  if (e.Degree == 2) {
    // The bisection below halves [0, 1] forty times. For a quadratic the
    // root is known in closed form, so the first 24 halvings are taken at
    // once: the 2^-24 wide interval holding it, where y is clear of both
    // its ends (then every earlier midpoint is farther still, and decides
    // as it did). The ends are those the halvings reach, so the result is
    // theirs to the last bit.
    const double a = e.P[0].Y - 2 * e.P[1].Y + e.P[2].Y, b = 2 * (e.P[1].Y - e.P[0].Y);
    const double c = e.P[0].Y - y;
    std::array<double, 2> roots{-1, -1};
    if (a == 0) {
      if (b != 0) roots[0] = -c / b;
    } else if (const double disc = b * b - 4 * a * c; disc >= 0) {
      const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
      roots = {q / a, q != 0 ? c / q : -1};
    }
    for (const double t : roots) {
      if (!(t >= 0 && t < 1)) continue;
      constexpr double kSteps = 16777216.0, kClear = 1e-9;  // 2^24
      const double from = std::floor(t * kSteps) / kSteps, to = from + 1 / kSteps;
      const double yFrom = e.Point(from).Y, yTo = e.Point(to).Y;
      if (std::abs(yFrom - y) > kClear && std::abs(yTo - y) > kClear && (yFrom < y) == up &&
          (yTo < y) != up) {
        lo = from, hi = to, i = 24;
        break;
      }
    }
  }
  for (; i < 40; ++i) {
    const double mid = 0.5 * (lo + hi);
    if ((e.Point(mid).Y < y) == up) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return e.Point(0.5 * (lo + hi)).X;
}

void TCrossingIndex::Crossings(double y, std::vector<TCrossing>& out) const {
  out.clear();
  for (const TMonotone& m : parts_) {
    if (y >= m.Low && y < m.High) out.push_back({XAt(m, y), m.Direction});
  }
  std::sort(out.begin(), out.end(), [](const TCrossing& a, const TCrossing& b) {
    return a.X != b.X ? a.X < b.X : a.Direction < b.Direction;
  });
}

int TCrossingIndex::WindingNumber(TVec p) const {
  int winding = 0;
  for (const TMonotone& m : parts_) {
    if (p.Y < m.Low || p.Y >= m.High || p.X >= m.Right) continue;
    if (p.X < m.Left || XAt(m, p.Y) > p.X) winding += m.Direction;
  }
  return winding;
}

int WindingNumber(const TShape& shape, TVec p) {
  return TCrossingIndex(shape).WindingNumber(p);
}

TShape FilledBoundary(const TShape& shape) {
  std::vector<const TEdge*> edges;
  for (const TContour& c : shape.Contours) {
    for (const TEdge& e : c.Edges) edges.push_back(&e);
  }
  const std::size_t n = edges.size();
  std::vector<TFlat> flats(n);
  for (std::size_t i = 0; i < n; ++i) {
    const int chords = ChordCount(*edges[i]);
    TFlat& f = flats[i];
    for (int k = 0; k <= chords; ++k) f.Points.push_back(edges[i]->Point(double(k) / chords));
    f.Points.front() = edges[i]->Start();
    f.Points.back() = edges[i]->End();
    f.Left = f.Right = f.Points[0].X, f.Bottom = f.Top = f.Points[0].Y;
    for (const TVec& p : f.Points) {
      f.Left = std::min(f.Left, p.X), f.Right = std::max(f.Right, p.X);
      f.Bottom = std::min(f.Bottom, p.Y), f.Top = std::max(f.Top, p.Y);
    }
  }

  // Where the edges cross each other: a sweep over the edges by their left
  // sides meets only pairs whose boxes overlap.
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return flats[a].Left != flats[b].Left ? flats[a].Left < flats[b].Left : a < b;
  });
  std::vector<std::vector<TSplit>> splits(n);
  constexpr double kNear = 1e-6;  // pixels: a crossing this close to an end is at the end
  // An outline from outside is bounded: past this many pairs of chords
  // tried, the crossings found so far are all there are (the same ones on
  // every run), so that a pathological glyph costs seconds, not hours.
  constexpr std::uint64_t kMaxChordPairs = 200'000'000;
  std::uint64_t chordPairs = 0;
  for (std::size_t oi = 0; oi < n && chordPairs < kMaxChordPairs; ++oi) {
    const std::size_t a = order[oi];
    const TFlat& fa = flats[a];
    for (std::size_t oj = oi + 1; oj < n && flats[order[oj]].Left <= fa.Right; ++oj) {
      const std::size_t b = order[oj];
      const TFlat& fb = flats[b];
      if (fb.Bottom > fa.Top || fb.Top < fa.Bottom) continue;
      const std::size_t ca = fa.Points.size() - 1, cb = fb.Points.size() - 1;
      chordPairs += static_cast<std::uint64_t>(ca) * cb;
      for (std::size_t i = 0; i < ca; ++i) {
        const TVec p = fa.Points[i], r = fa.Points[i + 1] - p;
        for (std::size_t j = 0; j < cb; ++j) {
          const TVec q = fb.Points[j], s = fb.Points[j + 1] - q;
          const double den = Cross(r, s);
          if (den == 0) continue;  // parallel chords: coincident edges are judged whole
          const double u = Cross(q - p, s) / den, v = Cross(q - p, r) / den;
          // Half-open along each chain of chords, so that a crossing on a
          // joint between chords is found once.
          if (u < 0 || v < 0 || u > 1 || v > 1) continue;
          if ((u == 1 && i + 1 < ca) || (v == 1 && j + 1 < cb)) continue;
          TVec at = p + u * r;
          const TEdge& ea = *edges[a];
          const TEdge& eb = *edges[b];
          const bool nearA = Hypot(at - ea.Start()) < kNear || Hypot(at - ea.End()) < kNear;
          const bool nearB = Hypot(at - eb.Start()) < kNear || Hypot(at - eb.End()) < kNear;
          if (nearA && nearB) continue;
          if (nearA) at = Hypot(at - ea.Start()) < kNear ? ea.Start() : ea.End();
          if (nearB) at = Hypot(at - eb.Start()) < kNear ? eb.Start() : eb.End();
          if (!nearA) splits[a].push_back({(double(i) + u) / double(ca), at});
          if (!nearB) splits[b].push_back({(double(j) + v) / double(cb), at});
        }
      }
    }
  }

  // So many crossings that judging every part would take minutes: the
  // edges are judged whole instead, which is exact wherever contours do not
  // cross.
  constexpr std::size_t kMaxSplits = 20000;
  std::size_t allSplits = 0;
  for (const auto& s : splits) allSplits += s.size();
  if (allSplits > kMaxSplits) {
    for (auto& s : splits) s.clear();
  }

  // Each edge cut at its crossings; the parts with filled area on one side
  // only are kept, turned to have it on their left.
  const TCrossingIndex index(shape);
  std::vector<TEdge> parts;
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<TSplit>& s = splits[i];
    std::sort(s.begin(), s.end(), [](const TSplit& x, const TSplit& y) {
      return x.T != y.T ? x.T < y.T : (x.At.X != y.At.X ? x.At.X < y.At.X : x.At.Y < y.At.Y);
    });
    std::vector<TSplit> cuts{{0, edges[i]->Start()}};
    for (const TSplit& split : s) {
      if (split.T > cuts.back().T && !Same(split.At, cuts.back().At)) cuts.push_back(split);
    }
    if (Same(cuts.back().At, edges[i]->End())) cuts.pop_back();
    cuts.push_back({1, edges[i]->End()});
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
      TEdge part = edges[i]->Part(cuts[k].T, cuts[k + 1].T);
      part.P[0] = cuts[k].At;
      part.P[part.Degree] = cuts[k + 1].At;
      if (!HasLength(part)) continue;
      const TVec mid = part.Point(0.5);
      TVec d = part.Direction(0.5);
      const double len = Hypot(d);
      if (len == 0) continue;
      constexpr double kSide = 1e-3;  // pixels beside the edge where its two sides are tried
      const TVec left{-d.Y / len * kSide, d.X / len * kSide};
      const bool filledLeft = index.WindingNumber(mid + left) != 0;
      const bool filledRight = index.WindingNumber(mid - left) != 0;
      if (filledLeft == filledRight) continue;
      parts.push_back(filledLeft ? part : part.Reversed());
    }
  }

  // The parts chained again where one ends exactly where another starts.
  std::multimap<std::pair<double, double>, std::size_t> starts;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    starts.emplace(std::make_pair(parts[i].Start().X, parts[i].Start().Y), i);
  }
  std::vector<bool> used(parts.size(), false);
  TShape result;
  for (std::size_t first = 0; first < parts.size(); ++first) {
    if (used[first]) continue;
    TContour contour;
    std::size_t at = first;
    for (;;) {
      used[at] = true;
      contour.Edges.push_back(parts[at]);
      const TVec end = parts[at].End();
      if (Same(end, parts[first].Start())) break;
      std::size_t next = parts.size();
      const auto [lo, hi] = starts.equal_range({end.X, end.Y});
      for (auto it = lo; it != hi; ++it) {
        if (!used[it->second]) {
          next = it->second;
          break;
        }
      }
      if (next == parts.size()) {
        contour.Closed = false;
        break;
      }
      at = next;
    }
    result.Contours.push_back(std::move(contour));
  }
  return result;
}
