#include "pack/Kerning.h"

#include <dlfcn.h>
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Exceptions.h"

namespace {

// HarfBuzz is opened when pairs are first asked for rather than by the
// loader at start-up: a run without kerning never loads it, nor the GLib,
// Graphite and PCRE2 libraries that Debian's build of it brings with it.
#define GLYPHLOOM_HB_FUNCTIONS(X)       \
  X(hb_blob_destroy)                    \
  X(hb_blob_get_data)                   \
  X(hb_buffer_add_utf32)                \
  X(hb_buffer_clear_contents)           \
  X(hb_buffer_create)                   \
  X(hb_buffer_destroy)                  \
  X(hb_buffer_get_glyph_positions)      \
  X(hb_buffer_guess_segment_properties) \
  X(hb_buffer_set_direction)            \
  X(hb_face_reference_table)            \
  X(hb_font_destroy)                    \
  X(hb_font_get_face)                   \
  X(hb_font_get_nominal_glyph)          \
  X(hb_ft_font_create_referenced)       \
  X(hb_ot_layout_collect_lookups)       \
  X(hb_ot_layout_lookup_collect_glyphs) \
  X(hb_set_add)                         \
  X(hb_set_add_range)                   \
  X(hb_set_create)                      \
  X(hb_set_destroy)                     \
  X(hb_set_has)                         \
  X(hb_set_next)                        \
  X(hb_shape)

struct THarfBuzz {
#define GLYPHLOOM_HB_POINTER(name) decltype(&::name) name = nullptr;
  GLYPHLOOM_HB_FUNCTIONS(GLYPHLOOM_HB_POINTER)
#undef GLYPHLOOM_HB_POINTER
};

constexpr char kHarfBuzzLibrary[] = "libharfbuzz.so.0";

// The library's functions; Exception when it cannot be loaded. Loaded once
// and kept for the rest of the run.
const THarfBuzz& HarfBuzz() {
  static THarfBuzz functions;
  static std::once_flag loaded;
  static std::string failure;
  std::call_once(loaded, [] {
    void* library = ::dlopen(kHarfBuzzLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = ::dlerror();
      failure = why != nullptr ? why : kHarfBuzzLibrary;
      return;
    }
#define GLYPHLOOM_HB_RESOLVE(name)                                               \
  functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)); \
  if (functions.name == nullptr) failure = std::string(kHarfBuzzLibrary) + " has no " #name;
    GLYPHLOOM_HB_FUNCTIONS(GLYPHLOOM_HB_RESOLVE)
#undef GLYPHLOOM_HB_RESOLVE
  });
  if (!failure.empty()) {
    throw Exception("Kerning needs HarfBuzz, which could not be loaded (" + failure +
                    "); install libharfbuzz0b");
  }
  return functions;
}

template <typename T, auto THarfBuzz::*Destroy>
struct THbDeleter {
  void operator()(T* p) const { (HarfBuzz().*Destroy)(p); }
};
using THbFont = std::unique_ptr<hb_font_t, THbDeleter<hb_font_t, &THarfBuzz::hb_font_destroy>>;
using THbBuffer =
    std::unique_ptr<hb_buffer_t, THbDeleter<hb_buffer_t, &THarfBuzz::hb_buffer_destroy>>;
using THbSet = std::unique_ptr<hb_set_t, THbDeleter<hb_set_t, &THarfBuzz::hb_set_destroy>>;
using THbBlob = std::unique_ptr<hb_blob_t, THbDeleter<hb_blob_t, &THarfBuzz::hb_blob_destroy>>;

constexpr hb_tag_t kKern = HB_TAG('k', 'e', 'r', 'n');

unsigned Read16(const std::uint8_t* p) {
  return static_cast<unsigned>(p[0] << 8 | p[1]);
}
std::uint32_t Read32(const std::uint8_t* p) {
  return std::uint32_t{Read16(p)} << 16 | Read16(p + 2);
}

// Adds the glyphs of the legacy `kern` table to `glyphs`: those of its pair
// lists (format 0) and of its class tables (format 2). Returns false when a
// subtable is of another form (state tables, Apple's indexed classes) or
// cannot be read: then every glyph may be kerned.
bool CollectKernTableGlyphs(hb_face_t* face, hb_set_t* glyphs) {
  const THarfBuzz& hb = HarfBuzz();
  THbBlob blob(hb.hb_face_reference_table(face, kKern));
  unsigned size = 0;
  const auto* data = reinterpret_cast<const std::uint8_t*>(hb.hb_blob_get_data(blob.get(), &size));
  if (size < 4) return true;
  // Version 0 (OpenType): 16-bit header and subtable headers; version 1
  // (Apple): 32-bit ones.
  const bool apple = Read16(data) == 1;
  const std::uint32_t count = apple ? (size >= 8 ? Read32(data + 4) : 0) : Read16(data + 2);
  std::size_t at = apple ? 8 : 4;
  const std::size_t header = apple ? 8 : 6;
  for (std::uint32_t i = 0; i < count && at + header <= size; ++i) {
    const std::uint8_t* sub = data + at;
    const std::size_t length = apple ? Read32(sub) : Read16(sub + 2);
    const unsigned format = apple ? (Read16(sub + 4) & 0xFF) : (Read16(sub + 4) >> 8);
    if (format == 2) {
      // A class table per side, each a first glyph and a count; offsets from
      // the subtable's start.
      if (length < header + 8 || at + header + 8 > size) return false;
      for (const std::size_t side : {2, 4}) {
        const std::size_t table = at + Read16(sub + header + side);
        if (table + 4 > size) return false;
        const unsigned first = Read16(data + table), classed = Read16(data + table + 2);
        if (classed > 0) hb.hb_set_add_range(glyphs, first, first + classed - 1);
      }
      at += length;
      continue;
    }
    if (format != 0) return false;
    if (at + header + 8 > size) break;
    const unsigned pairs = Read16(sub + header);
    const std::uint8_t* pair = sub + header + 8;
    // The 16-bit length of a long pair list wraps, so the list's own count
    // says where it ends.
    const std::size_t available = (size - (at + header + 8)) / 6;
    for (unsigned p = 0; p < std::min<std::size_t>(pairs, available); ++p, pair += 6) {
      hb.hb_set_add(glyphs, Read16(pair));
      hb.hb_set_add(glyphs, Read16(pair + 2));
    }
    at += std::max(length, header + 8 + std::size_t{pairs} * 6);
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
  explicit TShaper(hb_font_t* font)
      : hb_(HarfBuzz()), font_(font), buffer_(hb_.hb_buffer_create()) {}

  // The pen movement of the characters shaped together, 26.6 units; false
  // when they do not shape to one glyph each.
  bool Advance(const char32_t* text, unsigned length, hb_position_t& advance) {
    hb_.hb_buffer_clear_contents(buffer_.get());
    hb_.hb_buffer_add_utf32(buffer_.get(), reinterpret_cast<const std::uint32_t*>(text),
                            static_cast<int>(length), 0, static_cast<int>(length));
    hb_.hb_buffer_guess_segment_properties(buffer_.get());
    hb_.hb_buffer_set_direction(buffer_.get(), HB_DIRECTION_LTR);
    static const hb_feature_t features[] = {
        {kKern, 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    };
    hb_.hb_shape(font_, buffer_.get(), features, std::size(features));
    unsigned count = 0;
    const hb_glyph_position_t* positions = hb_.hb_buffer_get_glyph_positions(buffer_.get(), &count);
    if (count != length) return false;
    advance = 0;
    for (unsigned i = 0; i < count; ++i) advance += positions[i].x_advance;
    return true;
  }

 private:
  const THarfBuzz& hb_;
  hb_font_t* font_;
  THbBuffer buffer_;
};

}  // namespace

int KerningPixels(std::int32_t adjustment) {
  return static_cast<int>(std::lround(adjustment / 64.0));
}

std::vector<TKerningPair> KerningPairs(FT_Face face, const std::vector<char32_t>& chars,
                                       TKerningStats* stats) {
  const THarfBuzz& hb = HarfBuzz();
  THbFont font(hb.hb_ft_font_create_referenced(face));
  bool all = false;
  const THbSet kerned = KernedGlyphs(hb.hb_font_get_face(font.get()), all);

  struct TCandidate {
    char32_t Code;
    hb_position_t Advance;
  };
  TShaper shaper(font.get());
  std::vector<TCandidate> candidates;
  std::vector<char32_t> sorted(chars);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  for (char32_t code : sorted) {
    hb_codepoint_t glyph = 0;
    if (!hb.hb_font_get_nominal_glyph(font.get(), code, &glyph)) continue;
    if (!all && !hb.hb_set_has(kerned.get(), glyph)) continue;
    hb_position_t advance = 0;
    if (shaper.Advance(&code, 1, advance)) candidates.push_back({code, advance});
  }

  std::vector<TKerningPair> pairs;
  std::size_t shaped = 0;
  for (const TCandidate& first : candidates) {
    for (const TCandidate& second : candidates) {
      const char32_t text[] = {first.Code, second.Code};
      hb_position_t advance = 0;
      ++shaped;
      if (!shaper.Advance(text, 2, advance)) continue;
      const int amount = KerningPixels(advance - first.Advance - second.Advance);
      if (amount != 0) pairs.push_back({first.Code, second.Code, amount});
    }
  }
  if (stats != nullptr) *stats = {candidates.size(), shaped};
  return pairs;
}
