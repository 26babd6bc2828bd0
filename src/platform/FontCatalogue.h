#pragma once
// The installed fonts as the program knows them: the families, which code
// pages a face covers, what a given font file holds, and the face a logical
// font is matched to together with the way its glyphs are to be drawn. The
// font configuration (fontconfig) is asked here and nowhere else; FreeType
// is reached through the text engine, which owns the only FreeType library.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CaseFold.h"
#include "platform/Exceptions.h"
#include "platform/Font.h"

class TFaceEngine;

// Whether `name` is one of the font configuration's generic families
// ("serif", "sans-serif", "monospace", ...), which stand for its choice.
inline bool IsGenericFamily(const std::string& name) {
  for (const char* generic : {"serif", "sans-serif", "sans", "monospace", "mono", "cursive",
                              "fantasy", "system-ui", "emoji", "math", "fangsong"}) {
    if (SameIgnoringCase(name, generic)) return true;
  }
  return false;
}

// What a logical font was matched to.
struct TFaceMatch {
  std::string File;          // font file
  int Index = 0;             // face index within the file
  std::string Family;        // the face's family name
  std::string StyleName;     // e.g. "Bold Oblique"
  bool Substituted = false;  // the family differs from the face name asked for
  // Substituted by a family the font configuration names for that name (a
  // metric-compatible face, a declared alias, a generic name's choice),
  // rather than by its fallback for any name.
  bool Declared = false;
  int CodePage = 1252;  // the code page the bytes are read in
};

// How every glyph of a face is loaded and rendered: the font configuration's
// settings for a matched face, the defaults for a face read from a file, and
// the styles the face lacks, which are synthesised.
struct TGlyphRendering {
  // The font configuration's hint styles, in its own order.
  enum THintStyle : int { kHintNone = 0, kHintSlight = 1, kHintMedium = 2, kHintFull = 3 };

  bool Antialias = true;
  bool Hinting = true;
  int HintStyle = kHintSlight;
  bool Autohint = false;
  bool SyntheticBold = false;
  bool SyntheticItalic = false;
  bool MonoHinting = false;  // hinted for one-bit output, whatever the rendering
  double Gamma = 1;          // coverage c is drawn as 255 * (c / 255)^(1 / Gamma)

  // FreeType's FT_LOAD_* flags and FT_Render_Mode for these settings.
  std::int32_t LoadFlags() const;
  int RenderMode() const;
  bool operator==(const TGlyphRendering&) const = default;
};

// How the command line asks glyphs to be drawn, over what the font
// configuration chooses: the hinting, one-bit rendering and a coverage curve.
struct TRenderControls {
  enum class THinting { Font, None, Light, Normal, Mono };
  THinting Hinting = THinting::Font;  // Font: the configuration's (or the file's default)
  bool Mono = false;
  double Gamma = 1;

  TGlyphRendering Applied(TGlyphRendering rendering) const;
  bool operator==(const TRenderControls&) const = default;
};
// "none", "light", "normal", "mono"; nothing for another text.
std::optional<TRenderControls::THinting> HintingFromText(std::string_view text);
// How a rendering draws, for --report: "hinting light, anti-aliased, gamma 1",
// and the styles it synthesises.
std::string RenderingDescription(const TGlyphRendering& rendering);

// A match and how to draw it.
struct TMatchedFont {
  TFaceMatch Face;
  TGlyphRendering Rendering;
};

// Why a font file cannot be used (DescribeFontFile).
class EFontFileError : public EFontError {
 public:
  enum TReason { kNotAFont, kNoSuchFace, kDamagedFace };
  EFontFileError(TReason reason, int faces, const std::string& message)
      : EFontError(message), Reason(reason), Faces(faces) {}
  TReason Reason;
  int Faces;  // how many faces the file holds (kNoSuchFace)
};

// The installed font families, each once, sorted without regard to case
// (CaseFold.h: the same order under every locale) and, among names that
// differ only in case, by their bytes: one order wherever the families are
// listed. Read once per run.
const std::vector<std::string>& InstalledFamilies();

// Those of `codePages` that the face matched for `faceName` covers, in the
// given order. A face covers a code page when it has a glyph for nearly every
// character of the code page's upper half (the lower half is ASCII
// everywhere).
std::vector<int> CodePagesCovered(const std::string& faceName, const std::vector<int>& codePages);

// The installed face that stands in for `font` (its name, height, pitch,
// style and charset), and how the engine draws it. The File is empty when no
// installed face can stand in. Matches are remembered: asking again is cheap.
TMatchedFont MatchFont(const TFont& font);

// The installed faces the font configuration falls back on for `font`, in
// its own order of preference, each kept only when it has a glyph for one of
// `wanted` that no face before it has; each with how the engine draws it.
std::vector<TMatchedFont> FallbackFaces(const TFont& font, std::vector<char32_t> wanted);

// Face `index` of a font file described as a match would describe it
// (family, style, code page of `font`'s charset; never substituted).
// EFontFileError when the file is not a font FreeType reads, has no such
// face, or the face is damaged. The face stays open in `engine` for
// drawing.
TFaceMatch DescribeFontFile(const std::string& file, int index, const TFont& font,
                            TFaceEngine& engine);
