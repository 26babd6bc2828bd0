#include "platform/TextEngine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <strings.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"

namespace {

struct FtLibraryDeleter {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FtFaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct FcPatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using FtLibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, FtLibraryDeleter>;
using FtFacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FtFaceDeleter>;
using FcPatternPtr = std::unique_ptr<FcPattern, FcPatternDeleter>;

// 26.6 fixed point to whole pixels, rounded up / to nearest.
int CeilPixels(FT_Pos v) {
  return static_cast<int>((v + 63) >> 6);
}
int RoundPixels(FT_Pos v) {
  return static_cast<int>((v + 32) >> 6);
}

// Rasterising choices for one face, from fontconfig's settings for it.
struct TRenderOptions {
  bool antialias = true;
  bool hinting = true;
  int hintStyle = FC_HINT_SLIGHT;
  bool autohint = false;
  bool syntheticBold = false;
  bool syntheticItalic = false;

  FT_Int32 LoadFlags() const {
    FT_Int32 flags = FT_LOAD_DEFAULT;
    if (!hinting || hintStyle == FC_HINT_NONE) {
      flags |= FT_LOAD_NO_HINTING;
    } else {
      if (autohint) flags |= FT_LOAD_FORCE_AUTOHINT;
      if (!antialias) {
        flags |= FT_LOAD_TARGET_MONO;
      } else if (hintStyle == FC_HINT_SLIGHT) {
        flags |= FT_LOAD_TARGET_LIGHT;
      } else {
        flags |= FT_LOAD_TARGET_NORMAL;
      }
    }
    return flags;
  }
  FT_Render_Mode RenderMode() const {
    if (!antialias) return FT_RENDER_MODE_MONO;
    return hinting && hintStyle == FC_HINT_SLIGHT ? FT_RENDER_MODE_LIGHT : FT_RENDER_MODE_NORMAL;
  }
};

void FillSolid(TBitmap& bitmap, int x0, int y0, int width, int rows, std::uint32_t ink) {
  const int left = std::max(x0, 0), top = std::max(y0, 0);
  const int right = std::min(x0 + width, bitmap.Width());
  const int bottom = std::min(y0 + rows, bitmap.Height());
  for (int y = top; y < bottom; ++y)
    std::fill(bitmap.ScanLine(y) + left, bitmap.ScanLine(y) + right, ink);
}

class TFreeTypeFont final : public TRealizedFont {
 public:
  struct TGlyphImage {
    int advance = 0;
    int left = 0, top = 0, width = 0, rows = 0;  // coverage box, relative to the cell
    std::size_t offset = 0;                      // into coverage
    bool present = false;
  };

  int LineHeight() const override { return lineHeight; }
  int Ascent() const override { return ascent; }
  int Advance(std::uint8_t code) const override { return glyphs[code].advance; }
  bool HasGlyph(std::uint8_t code) const override { return glyphs[code].present; }

  void DrawGlyph(TBitmap& target, int x, int y, std::uint8_t code,
                 std::uint32_t pixel) const override {
    const TGlyphImage& g = glyphs[code];
    if (g.width > 0 && g.rows > 0) {
      CompositeCoverage(target, x + g.left, y + g.top, g.width, g.rows, coverage.data() + g.offset,
                        g.width, pixel);
    }
    if (underlineRows > 0) FillSolid(target, x, y + underlineTop, g.advance, underlineRows, pixel);
    if (strikeRows > 0) FillSolid(target, x, y + strikeTop, g.advance, strikeRows, pixel);
  }

  TRect InkBounds(std::uint8_t code) const override {
    const TGlyphImage& g = glyphs[code];
    TRect r{g.left, g.top, g.left + g.width, g.top + g.rows};
    if (g.width == 0 || g.rows == 0) r = TRect{};
    auto add = [&](int top, int rows) {
      if (rows <= 0 || g.advance <= 0) return;
      if (r.Left == r.Right) r = TRect{0, top, g.advance, top + rows};
      r = TRect{std::min(r.Left, 0), std::min(r.Top, top), std::max(r.Right, g.advance),
                std::max(r.Bottom, top + rows)};
    };
    add(underlineTop, underlineRows);
    add(strikeTop, strikeRows);
    return r;
  }

  int lineHeight = 0;
  int ascent = 0;
  std::array<TGlyphImage, 256> glyphs{};
  std::vector<std::uint8_t> coverage;
  int underlineTop = 0, underlineRows = 0;  // rows relative to the cell top; 0 rows: none
  int strikeTop = 0, strikeRows = 0;
};

// Appends the slot's bitmap to `out` as 8-bit coverage, one byte a pixel,
// rows top-down whatever the sign of the source pitch.
void AppendCoverage(FT_Library library, const FT_Bitmap& source, std::vector<std::uint8_t>& out) {
  const int width = static_cast<int>(source.width), rows = static_cast<int>(source.rows);
  const FT_Bitmap* bitmap = &source;
  FT_Bitmap converted;
  FT_Bitmap_Init(&converted);
  const bool direct = source.pixel_mode == FT_PIXEL_MODE_GRAY ||
                      source.pixel_mode == FT_PIXEL_MODE_MONO ||
                      source.pixel_mode == FT_PIXEL_MODE_BGRA;
  if (!direct) {
    if (FT_Bitmap_Convert(library, &source, &converted, 1) != 0) {
      out.resize(out.size() + static_cast<std::size_t>(width) * rows, 0);
      FT_Bitmap_Done(library, &converted);
      return;
    }
    bitmap = &converted;
  }
  const int grays = bitmap->pixel_mode == FT_PIXEL_MODE_GRAY && bitmap->num_grays > 1
                        ? bitmap->num_grays - 1
                        : 255;
  const int pitch = bitmap->pitch;
  for (int y = 0; y < rows; ++y) {
    const unsigned char* row =
        pitch >= 0 ? bitmap->buffer + static_cast<std::ptrdiff_t>(y) * pitch
                   : bitmap->buffer + static_cast<std::ptrdiff_t>(rows - 1 - y) * -pitch;
    if (bitmap->pixel_mode == FT_PIXEL_MODE_GRAY && grays == 255) {
      out.insert(out.end(), row, row + width);  // the usual case: the bytes as they are
      continue;
    }
    for (int x = 0; x < width; ++x) {
      int value;
      switch (bitmap->pixel_mode) {
        case FT_PIXEL_MODE_MONO:
          value = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
          break;
        case FT_PIXEL_MODE_BGRA:
          value = row[x * 4 + 3];
          break;
        default:
          value = grays == 255 ? row[x] : std::min(255, row[x] * 255 / grays);
          break;
      }
      out.push_back(static_cast<std::uint8_t>(value));
    }
  }
  FT_Bitmap_Done(library, &converted);
}

const TT_OS2* WindowsMetrics(FT_Face face) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 == nullptr || os2->version == 0xFFFF || os2->usWinAscent + os2->usWinDescent == 0) {
    return nullptr;
  }
  return os2;
}

// Sets the face's size for a logical height: negative the em height, positive
// the cell height, 0 a default of 16 pixels. Fixed-size fonts take their
// nearest strike.
void SetFaceSize(FT_Face face, int height) {
  if (FT_IS_SCALABLE(face)) {
    double ppem = 16;
    if (height < 0) {
      ppem = -static_cast<double>(height);
    } else if (height > 0) {
      const TT_OS2* os2 = WindowsMetrics(face);
      const double cell = os2 ? os2->usWinAscent + os2->usWinDescent
                              : static_cast<double>(face->ascender - face->descender);
      ppem = cell > 0 ? height * face->units_per_EM / cell : height;
    }
    const auto size = static_cast<FT_F26Dot6>(std::lround(std::max(ppem, 1.0) * 64));
    if (FT_Set_Char_Size(face, 0, size, 72, 72) == 0) return;
  }
  if (face->num_fixed_sizes > 0) {
    const int wanted = height == 0 ? 16 : std::abs(height);
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
      const FT_Bitmap_Size& s = face->available_sizes[i];
      const long have = height > 0 ? s.height : RoundPixels(s.y_ppem);
      const long distance = std::labs(have - wanted);
      if (bestDistance < 0 || distance < bestDistance) {
        best = i;
        bestDistance = distance;
      }
    }
    if (FT_Select_Size(face, best) == 0) return;
  }
  throw EFontError(std::string("Cannot size the font ") +
                   (face->family_name ? face->family_name : ""));
}

std::shared_ptr<TFreeTypeFont> Rasterise(FT_Library library, FT_Face face, const TFont& logical,
                                         const TRenderOptions& options, int codePage) {
  SetFaceSize(face, logical.Height);
  auto font = std::make_shared<TFreeTypeFont>();
  const FT_Size_Metrics& metrics = face->size->metrics;
  const TT_OS2* os2 = FT_IS_SCALABLE(face) ? WindowsMetrics(face) : nullptr;
  int descent;
  if (os2 != nullptr && logical.Height > 0) {
    // A positive height is the cell height itself; the ascent takes its share.
    font->ascent =
        static_cast<int>(std::lround(static_cast<double>(logical.Height) * os2->usWinAscent /
                                     (os2->usWinAscent + os2->usWinDescent)));
    descent = logical.Height - font->ascent;
  } else if (os2 != nullptr) {
    font->ascent = CeilPixels(FT_MulFix(os2->usWinAscent, metrics.y_scale));
    descent = CeilPixels(FT_MulFix(os2->usWinDescent, metrics.y_scale));
  } else {
    font->ascent = CeilPixels(metrics.ascender);
    descent = CeilPixels(-metrics.descender);
  }
  font->lineHeight = std::max(0, font->ascent + descent);

  const bool symbol =
      codePage == kSymbolCodePage && FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0;
  if (!symbol) FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  const TCodePageTable& table = CodePageTable(codePage);
  const FT_Int32 loadFlags = options.LoadFlags();
  const FT_Render_Mode renderMode = options.RenderMode();

  font->coverage.reserve(255 * static_cast<std::size_t>(font->lineHeight) * font->lineHeight);
  std::unordered_map<FT_UInt, int> firstCode;  // glyph index -> the first byte drawn with it
  firstCode.reserve(256);
  for (int code = 1; code < 256; ++code) {
    TFreeTypeFont::TGlyphImage& g = font->glyphs[code];
    const char32_t c = table[code];
    FT_UInt index = 0;
    if (symbol) {
      index = FT_Get_Char_Index(face, 0xF000 + code);
      if (index == 0) index = FT_Get_Char_Index(face, code);
    } else if (c != kNoCharacter) {
      index = FT_Get_Char_Index(face, c);
    }
    // Bytes that share a glyph (every control code and unassigned byte shows
    // the default glyph) share its image: it is rendered once.
    if (const auto [first, isNew] = firstCode.try_emplace(index, code); !isNew) {
      g = font->glyphs[first->second];
      continue;
    }
    g.present = index != 0;
    FT_GlyphSlot slot = face->glyph;
    if (FT_Load_Glyph(face, index, loadFlags) != 0 &&
        (index == 0 || FT_Load_Glyph(face, 0, loadFlags) != 0)) {
      g.present = false;
      continue;
    }
    if (options.syntheticItalic && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_GlyphSlot_Oblique(slot);
    }
    if (options.syntheticBold) FT_GlyphSlot_Embolden(slot);
    g.advance = std::max(0, RoundPixels(slot->advance.x));
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, renderMode) != 0) continue;
    g.left = slot->bitmap_left;
    g.top = font->ascent - slot->bitmap_top;
    g.width = static_cast<int>(slot->bitmap.width);
    g.rows = static_cast<int>(slot->bitmap.rows);
    g.offset = font->coverage.size();
    AppendCoverage(library, slot->bitmap, font->coverage);
  }

  // Underline and strike-out from the font's own positions; fonts without
  // them get one just below the baseline and one at a third of the ascent.
  const int em = std::max(1, RoundPixels(metrics.y_ppem << 6));
  const int thin = std::max(1, (em + 8) / 16);
  int underlineCentre = font->ascent + 1 + thin / 2, underlineRows = thin;
  int strikeTop = font->ascent - font->ascent / 3 - thin / 2, strikeRows = thin;
  if (FT_IS_SCALABLE(face)) {
    if (face->underline_thickness > 0) {
      underlineRows =
          std::max(1, RoundPixels(FT_MulFix(face->underline_thickness, metrics.y_scale)));
      underlineCentre =
          font->ascent - RoundPixels(FT_MulFix(face->underline_position, metrics.y_scale));
    }
    if (const TT_OS2* o = WindowsMetrics(face); o != nullptr && o->yStrikeoutSize > 0) {
      strikeRows = std::max(1, RoundPixels(FT_MulFix(o->yStrikeoutSize, metrics.y_scale)));
      strikeTop = font->ascent - RoundPixels(FT_MulFix(o->yStrikeoutPosition, metrics.y_scale));
    }
  }
  // Keep both lines inside the text cell.
  auto keepInside = [&](int top, int rows) {
    return std::clamp(top, 0, std::max(0, font->lineHeight - rows));
  };
  if (logical.Style & fsUnderline) {
    font->underlineRows = std::min(underlineRows, font->lineHeight);
    font->underlineTop = keepInside(underlineCentre - underlineRows / 2, font->underlineRows);
  }
  if (logical.Style & fsStrikeOut) {
    font->strikeRows = std::min(strikeRows, font->lineHeight);
    font->strikeTop = keepInside(strikeTop, font->strikeRows);
  }
  return font;
}

bool SameName(const char* a, const std::string& b) {
  return strcasecmp(a, b.c_str()) == 0;
}

}  // namespace

struct TFreeTypeEngine::TImpl {
  struct TKey {
    std::string name;
    int height;
    TFontPitch pitch;
    TFontStyles style;
    int codePage;
    std::string file;  // set for fonts realised from a file
    int index;
    auto operator<=>(const TKey&) const = default;
  };

  FtLibraryPtr library;
  std::map<std::pair<std::string, int>, FtFacePtr> faces;
  // Most recently used first; a handful of fonts is all a session cycles through.
  std::vector<std::pair<TKey, std::shared_ptr<const TRealizedFont>>> realized;
  static constexpr std::size_t kCacheSize = 16;
  int rasterisations = 0;

  FT_Face Face(const std::string& file, int index) {
    auto& slot = faces[{file, index}];
    if (!slot) {
      FT_Face face = nullptr;
      if (FT_New_Face(library.get(), file.c_str(), index, &face) != 0) {
        faces.erase({file, index});
        throw EFontError("Cannot read the font file " + file);
      }
      slot.reset(face);
    }
    return slot.get();
  }

  std::shared_ptr<const TRealizedFont> Cached(const TKey& key) {
    for (std::size_t i = 0; i < realized.size(); ++i) {
      if (realized[i].first == key) {
        std::rotate(realized.begin(), realized.begin() + i, realized.begin() + i + 1);
        return realized.front().second;
      }
    }
    return nullptr;
  }

  void Remember(const TKey& key, std::shared_ptr<const TRealizedFont> font) {
    realized.insert(realized.begin(), {key, std::move(font)});
    if (realized.size() > kCacheSize) realized.pop_back();
  }

  // The fontconfig matches asked for lately, most recent first: the command
  // line asks for the realisation and then for the match of the same font.
  std::vector<std::pair<TKey, FcPatternPtr>> matches;

  // The fontconfig match of a logical font, and the options for drawing it.
  FcPatternPtr MatchPattern(const TFont& font, int codePage) {
    const TKey key{font.Name(), font.Height, font.Pitch, font.Style, codePage, "", 0};
    for (std::size_t i = 0; i < matches.size(); ++i) {
      if (matches[i].first == key) {
        std::rotate(matches.begin(), matches.begin() + i, matches.begin() + i + 1);
        FcPatternReference(matches.front().second.get());
        return FcPatternPtr(matches.front().second.get());
      }
    }
    FcPatternPtr match = NewMatch(font, codePage);
    FcPatternReference(match.get());
    matches.insert(matches.begin(), {key, FcPatternPtr(match.get())});
    if (matches.size() > kCacheSize) matches.pop_back();
    return match;
  }

  FcPatternPtr NewMatch(const TFont& font, int codePage) {
    // fontconfig reads its configuration at the first match rather than when
    // the engine starts: a font drawn from a file never needs it, and in a
    // short run of the command line that reading is the largest single cost.
    FcInit();
    FcPatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(font.Name().c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT,
                        (font.Style & fsBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT,
                        (font.Style & fsItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (font.Pitch == TFontPitch::fpFixed) FcPatternAddInteger(pattern.get(), FC_SPACING, FC_MONO);
    if (font.Height != 0) FcPatternAddDouble(pattern.get(), FC_PIXEL_SIZE, std::abs(font.Height));
    FcPatternAddString(pattern.get(), FC_LANG,
                       reinterpret_cast<const FcChar8*>(LanguageOfCodePage(codePage)));
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result;
    FcPatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match) throw EFontError("No installed font can stand in for " + font.Name());
    return match;
  }
};

TFreeTypeEngine::TFreeTypeEngine() : impl_(std::make_unique<TImpl>()) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) throw EOutOfResources("Cannot start the font rasteriser");
  impl_->library.reset(library);
}

TFreeTypeEngine::~TFreeTypeEngine() {
  impl_->matches.clear();
  impl_->realized.clear();
  impl_->faces.clear();
}

int TFreeTypeEngine::Rasterisations() const {
  return impl_->rasterisations;
}

TFaceMatch TFreeTypeEngine::Match(const TFont& font) {
  TFaceMatch info;
  info.CodePage = CodePageOfCharset(font.Charset);
  FcPatternPtr match = impl_->MatchPattern(font, info.CodePage);
  FcChar8* text = nullptr;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &text) == FcResultMatch) {
    info.File = reinterpret_cast<const char*>(text);
  }
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &info.Index);
  if (FcPatternGetString(match.get(), FC_FAMILY, 0, &text) == FcResultMatch) {
    info.Family = reinterpret_cast<const char*>(text);
  }
  if (FcPatternGetString(match.get(), FC_STYLE, 0, &text) == FcResultMatch) {
    info.StyleName = reinterpret_cast<const char*>(text);
  }
  info.Substituted = true;
  for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &text) == FcResultMatch; ++i) {
    if (SameName(reinterpret_cast<const char*>(text), font.Name())) info.Substituted = false;
  }
  return info;
}

std::shared_ptr<const TRealizedFont> TFreeTypeEngine::Realize(const TFont& font) {
  const int codePage = CodePageOfCharset(font.Charset);
  const TImpl::TKey key{font.Name(), font.Height, font.Pitch, font.Style, codePage, "", 0};
  if (auto cached = impl_->Cached(key)) return cached;

  FcPatternPtr match = impl_->MatchPattern(font, codePage);
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) {
    throw EFontError("No installed font can stand in for " + font.Name());
  }
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
  TRenderOptions options;
  FcBool flag;
  if (FcPatternGetBool(match.get(), FC_ANTIALIAS, 0, &flag) == FcResultMatch)
    options.antialias = flag;
  if (FcPatternGetBool(match.get(), FC_HINTING, 0, &flag) == FcResultMatch) options.hinting = flag;
  if (FcPatternGetBool(match.get(), FC_AUTOHINT, 0, &flag) == FcResultMatch)
    options.autohint = flag;
  FcPatternGetInteger(match.get(), FC_HINT_STYLE, 0, &options.hintStyle);
  int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  FcPatternGetInteger(match.get(), FC_WEIGHT, 0, &weight);
  FcPatternGetInteger(match.get(), FC_SLANT, 0, &slant);
  options.syntheticBold = (font.Style & fsBold) && weight < FC_WEIGHT_DEMIBOLD;
  options.syntheticItalic = (font.Style & fsItalic) && slant == FC_SLANT_ROMAN;

  FT_Face face = impl_->Face(reinterpret_cast<const char*>(file), index);
  auto realized = Rasterise(impl_->library.get(), face, font, options, codePage);
  ++impl_->rasterisations;
  std::shared_ptr<const TRealizedFont> result = realized;
  impl_->Remember(key, result);
  return result;
}

std::shared_ptr<const TRealizedFont> TFreeTypeEngine::RealizeFile(const std::string& file,
                                                                  int index, const TFont& font) {
  const int codePage = CodePageOfCharset(font.Charset);
  const TImpl::TKey key{"", font.Height, font.Pitch, font.Style, codePage, file, index};
  if (auto cached = impl_->Cached(key)) return cached;
  FT_Face face = impl_->Face(file, index);
  TRenderOptions options;
  options.syntheticBold = (font.Style & fsBold) && !(face->style_flags & FT_STYLE_FLAG_BOLD);
  options.syntheticItalic = (font.Style & fsItalic) && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
  auto realized = Rasterise(impl_->library.get(), face, font, options, codePage);
  ++impl_->rasterisations;
  std::shared_ptr<const TRealizedFont> result = realized;
  impl_->Remember(key, result);
  return result;
}

TFreeTypeEngine& DefaultTextEngine() {
  static TFreeTypeEngine engine;
  return engine;
}
