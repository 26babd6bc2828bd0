/*
 * Compares UTF-8 texts by walking both at once and folding one character at a time, without
 * building folded copies. The first differing unit decides the order.
 */
#include "platform/CaseFold.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/Utf8.h"

namespace {

struct TFolding {
  char32_t From, To;
};

constexpr TFolding kFoldings[] = {
#include "platform/CaseFoldingTable.inc"
};

// FoldCase searches the table by halving, which needs ascending From values.
static_assert(std::is_sorted(std::begin(kFoldings), std::end(kFoldings),
                             [](const TFolding& a, const TFolding& b) { return a.From < b.From; }));

// The next unit of `text` from `at` as a comparable value: a folded
// character, or a byte that starts none, placed after every character.
std::uint32_t NextUnit(std::string_view text, std::size_t& at) {
  const TUtf8Char c = DecodeUtf8At(text, at);
  if (c.Fault != TUtf8Fault::None) {
    // Moving on by a single byte guarantees progress through malformed text.
    return kMaxCodePoint + 1 + static_cast<unsigned char>(text[at++]);
  }
  at += c.Length;
  return FoldCase(c.Value);
}

}  // namespace

char32_t FoldCase(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  const auto* found = std::lower_bound(std::begin(kFoldings), std::end(kFoldings), c,
                                       [](const TFolding& f, char32_t v) { return f.From < v; });
  // The search stops at the first entry not below c, which may belong to a later character, hence
  // the equality test.
  return found != std::end(kFoldings) && found->From == c ? found->To : c;
}

int CompareIgnoringCase(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const std::uint32_t x = NextUnit(a, i), y = NextUnit(b, j);
    if (x != y) return x < y ? -1 : 1;
  }
  // One text has run out, so the longer sorts later: "ab" against "ABC" gives -1.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return CompareIgnoringCase(a, b) == 0;
}
