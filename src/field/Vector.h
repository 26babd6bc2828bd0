#pragma once
// Points and directions of the plane that outlines are drawn in, and the few
// operations on them that the edges, their coloring and the fields share.
// Units: pixels, x to the right, y upwards.

#include <cmath>

struct TVec {
  double X = 0, Y = 0;
};

inline TVec operator+(TVec a, TVec b) {
  return {a.X + b.X, a.Y + b.Y};
}
inline TVec operator-(TVec a, TVec b) {
  return {a.X - b.X, a.Y - b.Y};
}
inline TVec operator*(double s, TVec a) {
  return {s * a.X, s * a.Y};
}
inline TVec Lerp(TVec a, TVec b, double t) {
  return {a.X + t * (b.X - a.X), a.Y + t * (b.Y - a.Y)};
}
inline double Dot(TVec a, TVec b) {
  return a.X * b.X + a.Y * b.Y;
}
inline double Cross(TVec a, TVec b) {
  return a.X * b.Y - a.Y * b.X;
}
inline bool Same(TVec a, TVec b) {
  return a.X == b.X && a.Y == b.Y;
}
// The length of a vector of any size, as libm's hypot gives it: the edges
// and their coloring measure an outline's own coordinates with it.
inline double Hypot(TVec a) {
  return std::hypot(a.X, a.Y);
}
// The length of a vector inside a glyph's box, where a square can neither
// overflow nor lose its low bits: a plain root, which the fields' inner
// loops take in place of hypot's fifth of their time.
inline double Length(TVec a) {
  return std::sqrt(a.X * a.X + a.Y * a.Y);
}
// The direction of `v` as a vector of length 1 (by Hypot); zero stays zero.
inline TVec Unit(TVec v) {
  const double len = Hypot(v);
  return len > 0 ? TVec{v.X / len, v.Y / len} : TVec{};
}
