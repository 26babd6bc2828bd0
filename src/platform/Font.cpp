#include "platform/Font.h"

#include <cstdlib>

int PixelsPerInch = 96;

namespace {

// a * b / c rounded to nearest, halves away from zero.
int MulDiv(int a, int b, int c) {
  const long long p = static_cast<long long>(a) * b;
  const long long q = (std::llabs(p) * 2 + c) / (2LL * c);
  return static_cast<int>(p < 0 ? -q : q);
}

}  // namespace

void TFont::SetName(std::string_view name) {
  name_.assign(name.substr(0, kMaxNameLength));
}

int TFont::Size() const {
  return -MulDiv(Height, 72, PixelsPerInch);
}

void TFont::SetSize(int points) {
  Height = -MulDiv(points, PixelsPerInch, 72);
}

bool TFont::SameGlyphs(const TFont& other) const {
  return Height == other.Height && Pitch == other.Pitch && Style == other.Style &&
         Charset == other.Charset && name_ == other.name_;
}
