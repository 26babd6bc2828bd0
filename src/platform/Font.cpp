#include "platform/Font.h"

#include <algorithm>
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
  std::size_t length = std::min(name.size(), kMaxNameLength);
  // Names reach fontconfig as UTF-8: never cut inside a character.
  while (length < name.size() && length > 0 &&
         (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) {
    --length;
  }
  name_.assign(name.substr(0, length));
}

int TFont::Size() const {
  return -MulDiv(Height, 72, PixelsPerInch);
}

void TFont::SetSize(int points) {
  SetSize(points, PixelsPerInch);
}

void TFont::SetSize(int points, int pixelsPerInch) {
  Height = -MulDiv(points, pixelsPerInch, 72);
}

bool TFont::SameGlyphs(const TFont& other) const {
  return Height == other.Height && Pitch == other.Pitch && Style == other.Style &&
         Charset == other.Charset && name_ == other.name_;
}
