#include "platform/FontCatalogue.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/CaseFold.h"
#include "platform/CodePage.h"

namespace {

struct FcPatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using FcPatternPtr = std::unique_ptr<FcPattern, FcPatternDeleter>;

// Copies the first value of a property, because the text belongs to the pattern and dies with it.
// A missing property gives an empty string.
std::string StringOf(FcPattern* pattern, const char* object) {
  FcChar8* text = nullptr;
  if (FcPatternGetString(pattern, object, 0, &text) != FcResultMatch) return "";
  return reinterpret_cast<const char*>(text);
}

// The font configuration's match for a pattern it has not yet been given its
// substitutions for. fontconfig reads its configuration at the first match
// rather than when the program starts: a font drawn from a file never needs
// it, and in a short run of the command line that reading is the largest
// single cost.
FcPatternPtr Matched(FcPattern* pattern) {
  FcInit();
  // Both substitutions write into the caller's pattern and have to precede the match: the first
  // applies the configuration's rules, the second fills in what is still unset, such as a size.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  return FcPatternPtr(FcFontMatch(nullptr, pattern, &result));
}

// The settings the font configuration gives a matched face, for `style`.
TGlyphRendering RenderingOfMatch(FcPattern* match, TFontStyles style) {
  // Starts from the defaults of TGlyphRendering; a property the match lacks leaves its default
  // standing.
  TGlyphRendering r;
  FcBool flag;
  if (FcPatternGetBool(match, FC_ANTIALIAS, 0, &flag) == FcResultMatch) r.Antialias = flag;
  if (FcPatternGetBool(match, FC_HINTING, 0, &flag) == FcResultMatch) r.Hinting = flag;
  if (FcPatternGetBool(match, FC_AUTOHINT, 0, &flag) == FcResultMatch) r.Autohint = flag;
  FcPatternGetInteger(match, FC_HINT_STYLE, 0, &r.HintStyle);
  int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
  FcPatternGetInteger(match, FC_SLANT, 0, &slant);
  // A style is synthesised only when asked for and lacking in the face: a bold request answered by
  // a demibold face is drawn as it is.
  r.SyntheticBold = (style & fsBold) && weight < FC_WEIGHT_DEMIBOLD;
  r.SyntheticItalic = (style & fsItalic) && slant == FC_SLANT_ROMAN;
  // The configuration may stand a regular face in for a bold or italic one
  // and ask for the style itself (a bold weight with embolden, an oblique
  // slant with a sheared matrix): it is drawn as a face without that style
  // is drawn from its file.
  if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &flag) == FcResultMatch && flag) {
    r.SyntheticBold = true;
  }
  // xy shifts x in proportion to y, which is the slant; a matrix that only scales leaves it 0 and
  // is ignored here. The pattern keeps ownership of the matrix.
  FcMatrix* matrix = nullptr;
  if (FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix->xy != 0) {
    r.SyntheticItalic = true;
  }
  return r;
}

// Holds what PatternOf and NewMatch read from a font, so a new field used there must be added here
// too, or different fonts would share a match. Colour is left out, and charsets with the same code
// page share an entry.
struct TMatchKey {
  std::string name;
  int height;
  TFontPitch pitch;
  TFontStyles style;
  int codePage;
  auto operator<=>(const TMatchKey&) const = default;
};

// The matches asked for lately, most recent first: the command line asks for
// the realisation and then for the match of the same font, the window for
// the same font at every redraw.
struct TMatchCache {
  std::mutex lock;
  std::vector<std::pair<TMatchKey, TMatchedFont>> entries;
  static constexpr std::size_t kSize = 16;
};

// The pattern asked of the font configuration for `font`.
FcPatternPtr PatternOf(const TFont& font, int codePage) {
  FcPatternPtr pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(font.Name().c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT,
                      (font.Style & fsBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT,
                      (font.Style & fsItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Only a fixed pitch constrains the search; fpVariable and fpDefault leave the spacing open.
  if (font.Pitch == TFontPitch::fpFixed) FcPatternAddInteger(pattern.get(), FC_SPACING, FC_MONO);
  // The sign is dropped, so -11 and 11 both ask for 11 pixels. A height of 0 adds no size and
  // leaves the choice to the default substitution.
  if (font.Height != 0) FcPatternAddDouble(pattern.get(), FC_PIXEL_SIZE, std::abs(font.Height));
  FcPatternAddString(pattern.get(), FC_LANG,
                     reinterpret_cast<const FcChar8*>(LanguageOfCodePage(codePage)));
  return pattern;
}

bool HasValue(FcPattern* pattern, const char* object, const std::string& value) {
  FcChar8* text = nullptr;
  for (int i = 0; FcPatternGetString(pattern, object, i, &text) == FcResultMatch; ++i) {
    if (SameIgnoringCase(reinterpret_cast<const char*>(text), value)) return true;
  }
  return false;
}

// Whether the font configuration itself names `family` for the name asked
// (the pattern's families, its substitutions made): one of the families its
// rules bind as strongly as the name (metric-compatible faces, declared
// aliases), or any family for one of its generic names ("serif"). The
// defaults appended for every name bind weakly and are no such choice.
bool DeclaredFor(FcPattern* substituted, const std::string& asked, const std::string& family) {
  if (IsGenericFamily(asked)) return true;
  FcValue value;
  FcValueBinding binding;
  for (int i = 0;
       FcPatternGetWithBinding(substituted, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
    if (value.type != FcTypeString || binding == FcValueBindingWeak) continue;
    if (SameIgnoringCase(reinterpret_cast<const char*>(value.u.s), family)) return true;
  }
  return false;
}

// A name typed as family and style in one ("DejaVu Sans Bold"): the face of
// that family and style, splitting off words from the end; nothing when no
// split names an installed face.
std::optional<TMatchedFont> StyledMatch(const TFont& font, int codePage) {
  const std::string& name = font.Name();
  for (std::size_t space = name.rfind(' '); space != std::string::npos && space > 0;
       space = name.rfind(' ', space - 1)) {
    const std::string family = name.substr(0, space), style = name.substr(space + 1);
    if (style.empty()) continue;
    TFont asked = font;
    asked.SetName(family);
    const FcPatternPtr pattern = PatternOf(asked, codePage);
    FcPatternDel(pattern.get(), FC_WEIGHT);
    FcPatternDel(pattern.get(), FC_SLANT);
    FcPatternAddString(pattern.get(), FC_STYLE, reinterpret_cast<const FcChar8*>(style.c_str()));
    const FcPatternPtr match = Matched(pattern.get());
    if (!match || !HasValue(match.get(), FC_FAMILY, family) ||
        !HasValue(match.get(), FC_STYLE, style)) {
      continue;
    }
    TMatchedFont result;
    TFaceMatch& face = result.Face;
    face.CodePage = codePage;
    face.File = StringOf(match.get(), FC_FILE);
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &face.Index);
    face.Family = StringOf(match.get(), FC_FAMILY);
    face.StyleName = StringOf(match.get(), FC_STYLE);
    result.Rendering = RenderingOfMatch(match.get(), font.Style);
    return result;
  }
  return std::nullopt;
}

TMatchedFont NewMatch(const TFont& font, int codePage) {
  const FcPatternPtr pattern = PatternOf(font, codePage);
  const FcPatternPtr match = Matched(pattern.get());
  if (!match) throw EFontError("No installed font can stand in for " + font.Name());

  TMatchedFont result;
  TFaceMatch& face = result.Face;
  face.CodePage = codePage;
  face.File = StringOf(match.get(), FC_FILE);
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &face.Index);
  face.Family = StringOf(match.get(), FC_FAMILY);
  face.StyleName = StringOf(match.get(), FC_STYLE);
  face.Substituted = !HasValue(match.get(), FC_FAMILY, font.Name());
  if (face.Substituted) {
    face.Declared = DeclaredFor(pattern.get(), font.Name(), face.Family);
    if (!face.Declared) {
      if (std::optional<TMatchedFont> styled = StyledMatch(font, codePage)) return *styled;
    }
  }
  result.Rendering = RenderingOfMatch(match.get(), font.Style);
  return result;
}

}  // namespace

const std::vector<std::string>& InstalledFamilies() {
  static const std::vector<std::string> families = [] {
    std::vector<std::string> names;
    FcInit();
    FcPatternPtr pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_FAMILY, nullptr), FcObjectSetDestroy);
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
        FcFontList(nullptr, pattern.get(), objects.get()), FcFontSetDestroy);
    // An empty list is then kept for the rest of the run, as the static is initialised only once.
    if (!fonts) return names;
    for (int i = 0; i < fonts->nfont; ++i) {
      // A font may carry its family in several languages; the first is its own.
      FcChar8* family = nullptr;
      if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch) {
        names.emplace_back(reinterpret_cast<const char*>(family));
      }
    }
    // Comparing bytes on a tie puts "Arial" before "arial" and brings exact duplicates together,
    // which std::unique relies on. Names differing only in case both stay.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      const int order = CompareIgnoringCase(a, b);
      return order != 0 ? order < 0 : a < b;
    });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
  }();
  return families;
}

// Measures the face fontconfig picks for the name; if the family is not installed, that is the
// coverage of its substitute.
std::vector<int> CodePagesCovered(const std::string& faceName, const std::vector<int>& codePages) {
  std::vector<int> covered;
  FcPatternPtr pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(faceName.c_str()));
  const FcPatternPtr match = Matched(pattern.get());
  FcCharSet* chars = nullptr;
  if (!match || FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &chars) != FcResultMatch) {
    return covered;
  }
  for (int codePage : codePages) {
    const TCodePageTable& table = CodePageTable(codePage);
    int defined = 0, present = 0;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      const char32_t c = table[byte];
      // Undefined bytes and the control characters 0x80 to 0x9F need no glyph and do not count
      // against the face.
      if (c == kNoCharacter || (c >= 0x80 && c < 0xA0)) continue;
      ++defined;
      if (FcCharSetHasChar(chars, c)) ++present;
    }
    // Nine tenths in whole numbers: of 128 defined characters 116 suffice (1160 >= 1152) and 115
    // do not. Without the first test a page defining nothing here would pass.
    if (defined > 0 && present * 10 >= defined * 9) covered.push_back(codePage);
  }
  return covered;
}

TMatchedFont MatchFont(const TFont& font) {
  static TMatchCache cache;
  const int codePage = CodePageOfCharset(font.Charset);
  const TMatchKey key{font.Name(), font.Height, font.Pitch, font.Style, codePage};
  // Held through the match itself, so two threads asking for the same font do not both search. The
  // result is copied out before the lock is released, so later evictions cannot touch it.
  std::lock_guard<std::mutex> hold(cache.lock);
  auto& entries = cache.entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].first == key) {
      // Moves entry i to the front and shifts those before it back by one: with i = 2, A B C D
      // becomes C A B D. The last entry is therefore the one unused longest.
      std::rotate(entries.begin(), entries.begin() + i, entries.begin() + i + 1);
      return entries.front().second;
    }
  }
  TMatchedFont match = NewMatch(font, codePage);
  entries.insert(entries.begin(), {key, match});
  if (entries.size() > TMatchCache::kSize) entries.pop_back();
  return match;
}

// Uses its own copy of `wanted` as the list of characters still to be found. If the first face has
// x and y, the second only y and the third z, the first and third are kept and the search ends
// there.
std::vector<TMatchedFont> FallbackFaces(const TFont& font, std::vector<char32_t> wanted) {
  std::vector<TMatchedFont> faces;
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  if (wanted.empty()) return faces;
  const int codePage = CodePageOfCharset(font.Charset);
  const FcPatternPtr pattern = PatternOf(font, codePage);
  FcInit();
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result;
  // FcTrue has fontconfig drop faces that add no characters to those before them.
  FcFontSet* sorted = FcFontSort(nullptr, pattern.get(), FcTrue, nullptr, &result);
  if (sorted == nullptr) return faces;
  for (int i = 0; i < sorted->nfont && !wanted.empty(); ++i) {
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch) continue;
    std::vector<char32_t> left;
    for (char32_t c : wanted) {
      if (!FcCharSetHasChar(chars, c)) left.push_back(c);
    }
    if (left.size() == wanted.size()) continue;
    wanted = std::move(left);
    // A sorted entry describes only the font; combining it with the request applies the
    // configuration's rules for that font, which RenderingOfMatch needs to find the hinting and
    // smoothing settings.
    const FcPatternPtr prepared(FcFontRenderPrepare(nullptr, pattern.get(), sorted->fonts[i]));
    if (!prepared) continue;
    TMatchedFont face;
    face.Face.CodePage = codePage;
    face.Face.File = StringOf(prepared.get(), FC_FILE);
    FcPatternGetInteger(prepared.get(), FC_INDEX, 0, &face.Face.Index);
    face.Face.Family = StringOf(prepared.get(), FC_FAMILY);
    face.Face.StyleName = StringOf(prepared.get(), FC_STYLE);
    face.Face.Substituted = true;
    face.Rendering = RenderingOfMatch(prepared.get(), font.Style);
    faces.push_back(std::move(face));
  }
  FcFontSetDestroy(sorted);
  return faces;
}
