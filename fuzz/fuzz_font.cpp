// Font files from outside through the packed mode's own path: the face
// opened and sized by the text engine, its metrics, every glyph of a set
// rasterised (tightened, padded) and, when the first byte asks, made a
// distance field; the kerning pass over the same set. The first byte
// chooses the size and the field; the rest is the font file. Whatever the
// bytes, the run may refuse the font with an Exception, never crash, hang or
// allocate without bound.
//
// Seeds: fuzz/corpus/fuzz_font (small fonts made for it: TrueType with GPOS
// and legacy kerning, BDF, PCF, a glyph far larger than any page).

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pack/EngineGlyphs.h"
#include "pack/Glyphs.h"
#include "pack/Kerning.h"
#include "platform/Exceptions.h"
#include "platform/TextEngine.h"
#include "text/CharacterSet.h"

namespace {

// The file the engine opens: the text engine reads fonts by name, as the
// packed mode does. Rewritten for every input; no face of it outlives one.
const std::string& FontPath() {
  static const std::string path = [] {
    char pattern[] = "/tmp/glyphloom-fuzz-font-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd < 0) std::abort();
    ::close(fd);
    return std::string(pattern);
  }();
  return path;
}

void WriteFont(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(FontPath().c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  if (std::fclose(file) != 0) std::abort();
}

// Latin with accents, a little Greek, Cyrillic, Arabic and CJK, and the
// characters of the seeds' kerning.
TCharacterSet FuzzSet(bool fields) {
  if (fields) return TCharacterSet::OfText("AVgWo%@\xE4\xB8\x80");
  return TCharacterSet::OfRanges(
      "32-126,0xC0-0xFF,0x391-0x3A9,0x410-0x44F,0x627-0x64A,0x4E00-0x4E20");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const std::uint8_t choice = data[0];
  WriteFont(data + 1, size - 1);
  TFaceRequest request;
  request.File = FontPath();
  request.Font.Height = -(4 + (choice & 31));
  const bool fields = (choice & 0x80) != 0;
  if (fields) {
    constexpr TFieldType kTypes[] = {TFieldType::Sdf, TFieldType::Psdf, TFieldType::Msdf,
                                     TFieldType::Mtsdf};
    request.Field = kTypes[choice >> 5 & 3];
    request.Range = 2 + 2 * (choice >> 5 & 3);
  }
  const TCharacterSet set = FuzzSet(fields);
  try {
    const std::unique_ptr<TGlyphSource> source = NewEngineGlyphSource(request);
    const TFaceMetrics metrics = source->Metrics();
    if (metrics.LineHeight < 0) std::abort();
    TGlyphOptions options;
    options.Padding = {1, 1, 1, 1};
    // The packed mode's limits: a glyph beyond the largest page is refused
    // before it is drawn (seed huge-glyph: a 'V' of 1677 x 7533 pixels).
    options.MaxWidth = options.MaxHeight = 4096;
    options.MaxPixels = kMaxGlyphPixels;
    const TGlyphSet glyphs = RasteriseGlyphs(*source, set, options);
    for (const TGlyph& g : glyphs.Glyphs) {
      // A glyph sharing an earlier one's image keeps no pixels of its own.
      const std::size_t pixels =
          g.SameAs >= 0 ? 0 : static_cast<std::size_t>(std::max(g.Width, 0)) * g.Height;
      if (g.Width < 0 || g.Height < 0) std::abort();
      if (g.Color ? g.Rgba.size() != 4 * pixels : g.Coverage.size() != pixels) std::abort();
    }
  } catch (const Exception&) {
    // A font the engine refuses, or a glyph beyond the caps.
  }
  try {
    const std::vector<TKerningPair> pairs = EngineKerningPairs(request, set.Characters(), 2);
    for (const TKerningPair& k : pairs) {
      if (k.Amount == 0 || !set.Contains(k.First) || !set.Contains(k.Second)) std::abort();
    }
  } catch (const Exception&) {
  }
  return 0;
}
