#include "pack/Kerning.h"

#include <ft2build.h>
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "pack/HarfBuzz.h"
#include "platform/Parallel.h"
#include "platform/RunTime.h"

namespace {

template <typename T, auto THarfBuzz::*Destroy>
struct THbDeleter {
  void operator()(T* p) const { (HarfBuzz().*Destroy)(p); }
};
using THbFace = std::unique_ptr<hb_face_t, THbDeleter<hb_face_t, &THarfBuzz::hb_face_destroy>>;
using THbFont = std::unique_ptr<hb_font_t, THbDeleter<hb_font_t, &THarfBuzz::hb_font_destroy>>;
using THbBuffer =
    std::unique_ptr<hb_buffer_t, THbDeleter<hb_buffer_t, &THarfBuzz::hb_buffer_destroy>>;
using THbSet = std::unique_ptr<hb_set_t, THbDeleter<hb_set_t, &THarfBuzz::hb_set_destroy>>;
using THbBlob = std::unique_ptr<hb_blob_t, THbDeleter<hb_blob_t, &THarfBuzz::hb_blob_destroy>>;

constexpr hb_tag_t kKern = HB_TAG('k', 'e', 'r', 'n');

// The font's tables for HarfBuzz, read from the FreeType face one at a time:
// the shaping threads share one HarfBuzz face, which asks for a table the
// first time one of them needs it.
struct TTableSource {
  FT_Face Face;
  std::mutex Lock;
};

hb_blob_t* ReferenceTable(hb_face_t*, hb_tag_t tag, void* data) {
  const THarfBuzz& hb = HarfBuzz();
  auto* source = static_cast<TTableSource*>(data);
  const std::lock_guard<std::mutex> hold(source->Lock);
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(source->Face, tag, 0, nullptr, &length) != 0 || length == 0) {
    return nullptr;
  }
  auto* bytes = static_cast<FT_Byte*>(std::malloc(length));
  if (bytes == nullptr) return nullptr;
  if (FT_Load_Sfnt_Table(source->Face, tag, 0, bytes, &length) != 0) {
    std::free(bytes);
    return nullptr;
  }
  return hb.hb_blob_create(reinterpret_cast<const char*>(bytes), static_cast<unsigned>(length),
                           HB_MEMORY_MODE_WRITABLE, bytes, std::free);
}

// The size a font of the face is set to, as HarfBuzz's FreeType binding
// reads it from the face: scale, pixels per em, variation coordinates.
struct TFontSize {
  int XScale = 0, YScale = 0;
  unsigned XPpem = 0, YPpem = 0;
  float Ptem = 0;
  std::vector<int> Coords;
};

TFontSize SizeOf(FT_Face face) {
  const THarfBuzz& hb = HarfBuzz();
  THbFont font(hb.hb_ft_font_create_referenced(face));
  TFontSize size;
  hb.hb_font_get_scale(font.get(), &size.XScale, &size.YScale);
  hb.hb_font_get_ppem(font.get(), &size.XPpem, &size.YPpem);
  size.Ptem = hb.hb_font_get_ptem(font.get());
  unsigned count = 0;
  const int* coords = hb.hb_font_get_var_coords_normalized(font.get(), &count);
  if (coords != nullptr) size.Coords.assign(coords, coords + count);
  return size;
}

// A font of its own for one thread, over the shared face, with HarfBuzz's
// own OpenType functions (no FreeType call while shaping).
THbFont NewFont(hb_face_t* face, const TFontSize& size) {
  const THarfBuzz& hb = HarfBuzz();
  THbFont font(hb.hb_font_create(face));
  hb.hb_ot_font_set_funcs(font.get());
  hb.hb_font_set_scale(font.get(), size.XScale, size.YScale);
  hb.hb_font_set_ppem(font.get(), size.XPpem, size.YPpem);
  hb.hb_font_set_ptem(font.get(), size.Ptem);
  if (!size.Coords.empty()) {
    hb.hb_font_set_var_coords_normalized(font.get(), size.Coords.data(),
                                         static_cast<unsigned>(size.Coords.size()));
  }
  return font;
}

unsigned Read16(const std::uint8_t* p) {
  return static_cast<unsigned>(p[0] << 8 | p[1]);
}
std::uint32_t Read32(const std::uint8_t* p) {
  return std::uint32_t{Read16(p)} << 16 | Read16(p + 2);
}

// Adds the glyphs that the legacy `kern` table's subtables can kern to
// `glyphs`, as HarfBuzz applies them: the pairs of a pair list (format 0),
// the classed glyphs of a class table (formats 2 and 3, those whose classes
// have a non-zero value). Returns false when a state table (format 1) can
// kern any glyph. A subtable of another format is one HarfBuzz ignores and
// adds nothing; reading stops at the first subtable that does not fit.
bool CollectKernTableGlyphs(hb_face_t* face, hb_set_t* glyphs) {
  const THarfBuzz& hb = HarfBuzz();
  THbBlob blob(hb.hb_face_reference_table(face, kKern));
  unsigned size = 0;
  const auto* data = reinterpret_cast<const std::uint8_t*>(hb.hb_blob_get_data(blob.get(), &size));
  if (data == nullptr || size < 4) return true;
  // Version 0 (OpenType): 16-bit header and subtable headers, the format in
  // the coverage's high byte; version 1 (Apple): 32-bit ones, the format in
  // its low byte.
  const bool apple = Read16(data) == 1;
  const std::uint32_t count = apple ? (size >= 8 ? Read32(data + 4) : 0) : Read16(data + 2);
  std::size_t at = apple ? 8 : 4;
  const std::size_t header = apple ? 8 : 6;
  for (std::uint32_t i = 0; i < count && at + header <= size; ++i) {
    const std::uint8_t* sub = data + at;
    const std::size_t length = apple ? Read32(sub) : Read16(sub + 2);
    const unsigned format = apple ? (Read16(sub + 4) & 0xFF) : (Read16(sub + 4) >> 8);
    const std::size_t body = at + header;  // the format's own fields
    const std::size_t end = std::min<std::size_t>(size, at + std::max(length, header));
    if (format == 0) {
      if (body + 8 > size) break;
      const unsigned pairs = Read16(data + body);
      // The 16-bit length of a long pair list wraps, so the list's own count
      // says where it ends.
      const std::size_t available = (size - (body + 8)) / 6;
      const std::uint8_t* pair = data + body + 8;
      for (unsigned p = 0; p < std::min<std::size_t>(pairs, available); ++p, pair += 6) {
        hb.hb_set_add(glyphs, Read16(pair));
        hb.hb_set_add(glyphs, Read16(pair + 2));
      }
      at += std::max(length, header + 8 + std::size_t{pairs} * 6);
      continue;
    }
    if (format == 1) return false;
    if (format == 2) {
      // A class table per side, each a first glyph and a count; offsets from
      // the subtable's start.
      if (body + 8 > end) break;
      for (const std::size_t side : {2, 4}) {
        const std::size_t table = at + Read16(data + body + side);
        if (table + 4 > size) break;
        const unsigned first = Read16(data + table), classed = Read16(data + table + 2);
        if (classed > 0) hb.hb_set_add_range(glyphs, first, first + classed - 1);
      }
    } else if (format == 3) {
      // glyphCount, kernValueCount, leftClassCount, rightClassCount, flags;
      // the values (16 bits), a left and a right class a glyph (8 bits) and
      // the value index of each class pair (8 bits).
      if (body + 6 > end) break;
      const unsigned glyphCount = Read16(data + body);
      const unsigned values = data[body + 2], lefts = data[body + 3], rights = data[body + 4];
      const std::size_t valueAt = body + 6, leftAt = valueAt + 2 * values,
                        rightAt = leftAt + glyphCount, indexAt = rightAt + glyphCount;
      if (indexAt + std::size_t{lefts} * rights > end) break;
      std::vector<bool> leftKerns(lefts), rightKerns(rights);
      for (unsigned l = 0; l < lefts; ++l) {
        for (unsigned r = 0; r < rights; ++r) {
          const unsigned index = data[indexAt + l * rights + r];
          if (index < values && Read16(data + valueAt + 2 * index) != 0) {
            leftKerns[l] = rightKerns[r] = true;
          }
        }
      }
      for (unsigned g = 0; g < glyphCount; ++g) {
        const unsigned l = data[leftAt + g], r = data[rightAt + g];
        if ((l < lefts && leftKerns[l]) || (r < rights && rightKerns[r])) hb.hb_set_add(glyphs, g);
      }
    }
    if (length < header) break;
    at += length;
  }
  return true;
}

// The glyphs that the font's kerning can touch; `all` is set when any glyph
// may be.
THbSet KernedGlyphs(hb_face_t* face, bool& all) {
  const THarfBuzz& hb = HarfBuzz();
  THbSet glyphs(hb.hb_set_create());
  THbSet lookups(hb.hb_set_create());
  const hb_tag_t features[] = {kKern, HB_TAG_NONE};
  hb.hb_ot_layout_collect_lookups(face, HB_OT_TAG_GPOS, nullptr, nullptr, features, lookups.get());
  for (hb_codepoint_t lookup = HB_SET_VALUE_INVALID; hb.hb_set_next(lookups.get(), &lookup);) {
    hb.hb_ot_layout_lookup_collect_glyphs(face, HB_OT_TAG_GPOS, lookup, glyphs.get(), glyphs.get(),
                                          glyphs.get(), glyphs.get());
  }
  all = !CollectKernTableGlyphs(face, glyphs.get());
  return glyphs;
}

class TShaper {
 public:
  explicit TShaper(THbFont font)
      : hb_(HarfBuzz()), font_(std::move(font)), buffer_(hb_.hb_buffer_create()) {}

  hb_font_t* Font() const { return font_.get(); }

  // The pen movement of the characters shaped together, 26.6 units; false
  // when they do not shape to one glyph each.
  bool Advance(const char32_t* text, unsigned length, hb_position_t& advance) {
    unsigned count = 0;
    const hb_glyph_position_t* positions = Shape(text, length, HB_SCRIPT_INVALID, count);
    if (count != length) return false;
    advance = 0;
    for (unsigned i = 0; i < count; ++i) advance += positions[i].x_advance;
    return true;
  }

  // The characters shaped together left to right, in `script` when it is
  // given (else the script HarfBuzz guesses from them); the positions of the
  // `count` glyphs they gave, and their glyphs by Glyphs().
  const hb_glyph_position_t* Shape(const char32_t* text, unsigned length, hb_script_t script,
                                   unsigned& count) {
    hb_.hb_buffer_clear_contents(buffer_.get());
    hb_.hb_buffer_add_utf32(buffer_.get(), reinterpret_cast<const std::uint32_t*>(text),
                            static_cast<int>(length), 0, static_cast<int>(length));
    if (script != HB_SCRIPT_INVALID) hb_.hb_buffer_set_script(buffer_.get(), script);
    hb_.hb_buffer_guess_segment_properties(buffer_.get());
    hb_.hb_buffer_set_direction(buffer_.get(), HB_DIRECTION_LTR);
    static const hb_feature_t features[] = {
        {kKern, 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    };
    hb_.hb_shape(font_.get(), buffer_.get(), features, std::size(features));
    return hb_.hb_buffer_get_glyph_positions(buffer_.get(), &count);
  }

  const hb_glyph_info_t* Glyphs() const {
    unsigned count = 0;
    return hb_.hb_buffer_get_glyph_infos(buffer_.get(), &count);
  }

 private:
  const THarfBuzz& hb_;
  THbFont font_;
  THbBuffer buffer_;
};

// Scripts that HarfBuzz shapes with its default shaper, where a character's
// shaping depends only on its glyph, script and category.
bool PlainScript(hb_script_t script) {
  switch (script) {
    case HB_SCRIPT_COMMON:
    case HB_SCRIPT_LATIN:
    case HB_SCRIPT_GREEK:
    case HB_SCRIPT_CYRILLIC:
    case HB_SCRIPT_ARMENIAN:
    case HB_SCRIPT_GEORGIAN:
    case HB_SCRIPT_HAN:
    case HB_SCRIPT_HIRAGANA:
    case HB_SCRIPT_KATAKANA:
    case HB_SCRIPT_BOPOMOFO:
    case HB_SCRIPT_YI:
    case HB_SCRIPT_ETHIOPIC:
    case HB_SCRIPT_CHEROKEE:
    case HB_SCRIPT_CANADIAN_SYLLABICS:
      return true;
    default:
      return false;
  }
}

// What makes characters shape alike: one glyph, script and category, and,
// for a character that shapes by its own identity (a mark, a format
// character, one with a decomposition, one of a script with a shaper of its
// own), the character itself.
struct TShapeKey {
  hb_codepoint_t Glyph;
  hb_script_t Script;
  hb_unicode_general_category_t Category;
  char32_t Own;  // 0 when grouped
  // Shapes to its glyph wherever it stands in a run of such characters: of
  // a script the default shaper takes, no mark or format character. A
  // character with a decomposition is one: where the font has its glyph
  // and no mark follows it, HarfBuzz's normaliser keeps that glyph.
  bool InRuns;
  auto operator<=>(const TShapeKey&) const = default;
};

TShapeKey KeyOf(char32_t code, hb_codepoint_t glyph) {
  const THarfBuzz& hb = HarfBuzz();
  hb_unicode_funcs_t* unicode = hb.hb_unicode_funcs_get_default();
  const hb_script_t script = hb.hb_unicode_script(unicode, code);
  const hb_unicode_general_category_t category = hb.hb_unicode_general_category(unicode, code);
  hb_codepoint_t a = 0, b = 0;
  const bool inRuns = PlainScript(script) && category != HB_UNICODE_GENERAL_CATEGORY_FORMAT &&
                      category != HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK &&
                      category != HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK &&
                      category != HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
  const bool own = !inRuns || hb.hb_unicode_decompose(unicode, code, &a, &b);
  return {glyph, script, category, own ? code : 0, inRuns};
}

// A group of characters shaped as one: its first character stands for all.
struct TGroup {
  std::vector<char32_t> Codes;  // ascending
  hb_position_t Advance = 0;    // of the first shaped alone
  hb_codepoint_t Glyph = 0;
  hb_script_t Script = HB_SCRIPT_COMMON;
  bool InRuns = false;  // shapes to its glyph in a run (TShapeKey::InRuns)
};

// The script HarfBuzz gives two characters shaped together: the first of
// theirs that is a script of its own, else none.
hb_script_t PairScript(hb_script_t first, hb_script_t second) {
  for (hb_script_t s : {first, second}) {
    if (s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN) return s;
  }
  return HB_SCRIPT_INVALID;
}

// A character that can stand between pairs in one run without taking part
// in any: its glyph is one that no kerning lookup touches, it is no mark or
// format character, of no script of its own, and has no decomposition.
// Nothing when the font has none of these.
struct TSeparator {
  char32_t Code = 0;
  hb_codepoint_t Glyph = 0;
  hb_position_t Advance = 0;
};

std::string Counted(std::uint64_t n) {
  return GroupedDigits(static_cast<std::int64_t>(n));
}

std::optional<TSeparator> SeparatorOf(TShaper& shaper, const hb_set_t* kerned) {
  const THarfBuzz& hb = HarfBuzz();
  hb_unicode_funcs_t* unicode = hb.hb_unicode_funcs_get_default();
  static constexpr char32_t kCandidates[] = {U'|', U'0', U'1',  U'8', U'!', U'#', U'+', U'=',
                                             U'_', U'~', U'^',  U'*', U'@', U'$', U'%', U'&',
                                             U'<', U'>', U'\\', U'/', U'?', U'5', U'7', U'3'};
  for (char32_t code : kCandidates) {
    hb_codepoint_t glyph = 0, a = 0, b = 0;
    if (!hb.hb_font_get_nominal_glyph(shaper.Font(), code, &glyph) || glyph == 0) continue;
    if (hb.hb_set_has(kerned, glyph)) continue;
    if (hb.hb_unicode_script(unicode, code) != HB_SCRIPT_COMMON) continue;
    if (hb.hb_unicode_decompose(unicode, code, &a, &b)) continue;
    hb_position_t advance = 0;
    if (!shaper.Advance(&code, 1, advance)) continue;
    return TSeparator{code, glyph, advance};
  }
  return std::nullopt;
}

}  // namespace

int KerningPixels(std::int32_t adjustment) {
  return static_cast<int>(std::lround(adjustment / 64.0));
}

std::vector<TKerningPair> KerningPairs(FT_Face face, const std::vector<char32_t>& chars,
                                       TKerningStats* stats, int jobs, TKerningRuns runs) {
  const THarfBuzz& hb = HarfBuzz();
  TTableSource tables{face, {}};
  const THbFace hbFace(hb.hb_face_create_for_tables(ReferenceTable, &tables, nullptr));
  const TFontSize size = SizeOf(face);
  bool all = false;
  const THbSet kerned = KernedGlyphs(hbFace.get(), all);

  std::vector<char32_t> sorted(chars);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  TShaper main(NewFont(hbFace.get(), size));
  std::map<TShapeKey, std::size_t> groupOf;
  std::vector<TGroup> groups;
  std::size_t candidates = 0;
  for (char32_t code : sorted) {
    hb_codepoint_t glyph = 0;
    if (!hb.hb_font_get_nominal_glyph(main.Font(), code, &glyph)) continue;
    if (!all && !hb.hb_set_has(kerned.get(), glyph)) continue;
    const TShapeKey key = KeyOf(code, glyph);
    const auto [at, added] = groupOf.try_emplace(key, groups.size());
    if (added) {
      hb_position_t advance = 0;
      if (!main.Advance(&code, 1, advance)) {
        at->second = SIZE_MAX;  // shapes to no single glyph: in no pair
        continue;
      }
      groups.push_back({{}, advance, glyph, key.Script, key.InRuns});
    }
    if (at->second == SIZE_MAX) continue;
    groups[at->second].Codes.push_back(code);
    ++candidates;
  }

  const std::uint64_t toShape = std::uint64_t{groups.size()} * groups.size();
  if (toShape > kMaxShapedKerningPairs) {
    throw EKerningLimit("the font can kern " + Counted(groups.size()) +
                            " distinct glyphs of the set, " + Counted(toShape) +
                            " pairs to shape, beyond the " + Counted(kMaxShapedKerningPairs) +
                            " that one set may shape",
                        toShape, kMaxShapedKerningPairs);
  }

  const std::optional<TSeparator> separator =
      runs == TKerningRuns::Runs && !all ? SeparatorOf(main, kerned.get()) : std::nullopt;

  // Each first group's row of amounts is shaped by one thread. Pairs of
  // groups that shape by glyph, script and category alone go many to a
  // HarfBuzz call, as "first second separator" after one another, which
  // pair positioning takes apart as it takes each pair alone; a pair whose
  // glyphs the run changed (a contextual substitution) is shaped alone.
  const std::size_t n = groups.size();
  std::vector<int> amounts(n * n, 0);
  // A pair costs a few tenths of a microsecond in a run: a thread (with a
  // font of its own) pays off for every few thousand pairs.
  constexpr std::size_t kPairsAThread = 1024;
  const int threads =
      static_cast<int>(std::clamp<std::size_t>(n * n / kPairsAThread, 1, std::max(jobs, 1)));
  InParallel(n, threads, [&] {
    return [&, shaper = std::make_shared<TShaper>(NewFont(hbFace.get(), size))](std::size_t i) {
      const TGroup& first = groups[i];
      auto alone = [&](std::size_t j) {
        const TGroup& second = groups[j];
        const char32_t text[] = {first.Codes.front(), second.Codes.front()};
        hb_position_t advance = 0;
        if (!shaper->Advance(text, 2, advance)) return;
        amounts[i * n + j] = KerningPixels(advance - first.Advance - second.Advance);
      };
      if (!separator || !first.InRuns) {
        for (std::size_t j = 0; j < n; ++j) alone(j);
        return;
      }
      // The pairs of the row by the script they are shaped in, each a run.
      std::map<hb_script_t, std::vector<std::size_t>> byScript;
      for (std::size_t j = 0; j < n; ++j) {
        if (groups[j].InRuns) {
          byScript[PairScript(first.Script, groups[j].Script)].push_back(j);
        } else {
          alone(j);
        }
      }
      constexpr std::size_t kPairsARun = 256;
      std::vector<char32_t> text;
      for (const auto& [script, seconds] : byScript) {
        for (std::size_t from = 0; from < seconds.size(); from += kPairsARun) {
          const std::size_t to = std::min(seconds.size(), from + kPairsARun);
          text.clear();
          for (std::size_t k = from; k < to; ++k) {
            text.insert(text.end(),
                        {first.Codes.front(), groups[seconds[k]].Codes.front(), separator->Code});
          }
          unsigned count = 0;
          const hb_glyph_position_t* positions =
              shaper->Shape(text.data(), static_cast<unsigned>(text.size()), script, count);
          const hb_glyph_info_t* glyphs = shaper->Glyphs();
          const bool whole = count == text.size();
          for (std::size_t k = from; k < to; ++k) {
            const std::size_t at = 3 * (k - from);
            const TGroup& second = groups[seconds[k]];
            // The run is read only where it kept every glyph and cluster as
            // it was given and the separators as they are alone.
            auto kept = [&](std::size_t p, hb_codepoint_t glyph) {
              return glyphs[p].codepoint == glyph && glyphs[p].cluster == p;
            };
            auto separated = [&](std::size_t p) {
              return kept(p, separator->Glyph) && positions[p].x_advance == separator->Advance;
            };
            if (!whole || !kept(at, first.Glyph) || !kept(at + 1, second.Glyph) ||
                !separated(at + 2) || (at > 0 && !separated(at - 1))) {
              alone(seconds[k]);
              continue;
            }
            amounts[i * n + seconds[k]] =
                KerningPixels(positions[at].x_advance + positions[at + 1].x_advance -
                              first.Advance - second.Advance);
          }
        }
      }
    };
  });

  std::uint64_t toWrite = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      if (amounts[i * n + j] != 0) {
        toWrite += std::uint64_t{groups[i].Codes.size()} * groups[j].Codes.size();
      }
    }
  }
  if (toWrite > kMaxKerningPairs) {
    throw EKerningLimit("the font kerns " + Counted(toWrite) +
                            " pairs of the set's characters, beyond the " +
                            Counted(kMaxKerningPairs) + " that one atlas may hold",
                        toWrite, kMaxKerningPairs);
  }
  std::vector<TKerningPair> pairs;
  pairs.reserve(toWrite);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const int amount = amounts[i * n + j];
      if (amount == 0) continue;
      for (char32_t first : groups[i].Codes) {
        for (char32_t second : groups[j].Codes) pairs.push_back({first, second, amount});
      }
    }
  }
  std::sort(pairs.begin(), pairs.end());
  if (stats != nullptr) *stats = {candidates, n, static_cast<std::size_t>(toShape)};
  return pairs;
}
