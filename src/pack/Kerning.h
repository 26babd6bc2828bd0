#pragma once
// Kerning pairs of a character set: the horizontal adjustment that HarfBuzz
// makes between two characters shaped together with the font's pair
// positioning (the GPOS `kern` feature, or the legacy `kern` table where the
// font has no GPOS kerning), in whole pixels at the face's current size, as a
// BMFont reader adds it to the first character's advance.

#include <cstdint>
#include <vector>

typedef struct FT_FaceRec_* FT_Face;

struct TKerningPair {
  char32_t First = 0, Second = 0;
  int Amount = 0;  // pixels added to First's advance when Second follows it
  auto operator<=>(const TKerningPair&) const = default;
};

struct TKerningStats {
  std::size_t Candidates = 0;  // characters of the set that kerning lookups can touch
  std::size_t Shaped = 0;      // pairs shaped
};

// Whole pixels of an adjustment in 26.6 units: to nearest, halves away from 0.
int KerningPixels(std::int32_t adjustment);

// The pairs with a non-zero amount among `chars` (each once), ascending by
// (First, Second). `face` is sized at the atlas size and keeps its state.
// Only pairs of characters whose glyphs the font's kerning can touch are
// shaped, so the cost follows the kerned part of the set, not its square.
std::vector<TKerningPair> KerningPairs(FT_Face face, const std::vector<char32_t>& chars,
                                       TKerningStats* stats = nullptr);
