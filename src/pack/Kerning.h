#pragma once
// Kerning pairs of a character set: the horizontal adjustment that HarfBuzz
// makes between two characters shaped together with the font's pair
// positioning (the GPOS `kern` feature, or the legacy `kern` table where the
// font has no GPOS kerning), in whole pixels at the face's current size, as a
// BMFont reader adds it to the first character's advance.
//
// The work follows the glyphs, never the characters: characters that share a
// glyph (and shape alike: same script and category, no marks, no
// decompositions, no script with a shaper of its own) are shaped once as a
// group, and only glyphs that HarfBuzz's kerning can touch are shaped at all.
// Both the pairs to shape and the pairs to write are capped, and a set
// beyond either cap is refused before the work.

#include <cstdint>
#include <vector>

#include "platform/Exceptions.h"

typedef struct FT_FaceRec_* FT_Face;

struct TKerningPair {
  char32_t First = 0, Second = 0;
  int Amount = 0;  // pixels added to First's advance when Second follows it
  auto operator<=>(const TKerningPair&) const = default;
};

struct TKerningStats {
  std::size_t Candidates = 0;  // characters of the set that kerning lookups can touch
  std::size_t Glyphs = 0;      // the groups of those characters that are shaped as one
  std::size_t Shaped = 0;      // pairs shaped: Glyphs x Glyphs
};

// Pairs of glyph groups one set may shape (4096 groups against 4096), and
// kerning pairs one set may give: a descriptor of a million pairs is tens of
// megabytes, more than any reader of one wants.
inline constexpr std::uint64_t kMaxShapedKerningPairs = std::uint64_t{4096} * 4096;
inline constexpr std::uint64_t kMaxKerningPairs = 1'000'000;

// A set whose kerning is beyond a cap; nothing was shaped beyond the count.
class EKerningLimit : public Exception {
 public:
  EKerningLimit(std::string message, std::uint64_t count, std::uint64_t limit)
      : Exception(std::move(message)), Count(count), Limit(limit) {}
  std::uint64_t Count, Limit;
};

// Whole pixels of an adjustment in 26.6 units: to nearest, halves away from 0.
int KerningPixels(std::int32_t adjustment);

// The pairs with a non-zero amount among `chars` (each once), ascending by
// (First, Second). `face` is sized at the atlas size and keeps its state; it
// is read (under a lock) while the pairs are shaped in `jobs` threads, and
// the result does not depend on their number. EKerningLimit when the pairs
// to shape or to give are beyond their caps.
// How pairs are shaped: many to a HarfBuzz call (the default), or each
// alone; the two give the same pairs.
enum class TKerningRuns { Runs, EachAlone };

std::vector<TKerningPair> KerningPairs(FT_Face face, const std::vector<char32_t>& chars,
                                       TKerningStats* stats = nullptr, int jobs = 1,
                                       TKerningRuns runs = TKerningRuns::Runs);
