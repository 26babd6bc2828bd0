// How glyphs are loaded and drawn, and the description of a font file: the
// parts of the font catalogue that ask FreeType alone, the same on every
// system.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <charconv>

#include "platform/CodePage.h"
#include "platform/FontCatalogue.h"
#include "platform/TextEngine.h"

// Turns a set of glyph settings into the values FreeType takes and into a line of text. Controls
// chosen by the user are first laid over the font's own settings by Applied, whose result then
// yields load flags, a render mode and a description. These agree that hinting counts only when it
// is on and its style is not none. A separate function fills a face match from a font file's
// facts.
std::int32_t TGlyphRendering::LoadFlags() const {
  FT_Int32 flags = FT_LOAD_DEFAULT;
  if (!Hinting || HintStyle == kHintNone) {
    flags |= FT_LOAD_NO_HINTING;
  } else {
    if (Autohint) flags |= FT_LOAD_FORCE_AUTOHINT;
    if (!Antialias || MonoHinting) {
      flags |= FT_LOAD_TARGET_MONO;
    } else if (HintStyle == kHintSlight) {
      flags |= FT_LOAD_TARGET_LIGHT;
    } else {
      flags |= FT_LOAD_TARGET_NORMAL;
    }
  }
  return flags;
}

int TGlyphRendering::RenderMode() const {
  if (!Antialias) return FT_RENDER_MODE_MONO;
  return Hinting && HintStyle == kHintSlight ? FT_RENDER_MODE_LIGHT : FT_RENDER_MODE_NORMAL;
}

// Works on its own copy, so the caller's settings stay as they were; Autohint and the synthetic
// styles pass through unchanged.
TGlyphRendering TRenderControls::Applied(TGlyphRendering r) const {
  switch (Hinting) {
    case THinting::Font:
      break;
    case THinting::None:
      r.Hinting = false;
      break;
    case THinting::Light:
      r.Hinting = true, r.HintStyle = TGlyphRendering::kHintSlight, r.MonoHinting = false;
      break;
    case THinting::Normal:
      r.Hinting = true, r.HintStyle = TGlyphRendering::kHintFull, r.MonoHinting = false;
      break;
    case THinting::Mono:
      r.Hinting = true, r.HintStyle = TGlyphRendering::kHintFull, r.MonoHinting = true;
      break;
  }
  // Can only turn anti-aliasing off: without Mono, the font's own choice stands.
  if (Mono) r.Antialias = false;
  r.Gamma = Gamma;
  return r;
}

// Matches exactly, case included; "font" gives nullopt like any unknown word.
std::optional<TRenderControls::THinting> HintingFromText(std::string_view text) {
  using H = TRenderControls::THinting;
  if (text == "none") return H::None;
  if (text == "light") return H::Light;
  if (text == "normal") return H::Normal;
  if (text == "mono") return H::Mono;
  return std::nullopt;
}

std::string RenderingDescription(const TGlyphRendering& r) {
  std::string hinting = "none";
  if (r.Hinting && r.HintStyle != TGlyphRendering::kHintNone) {
    // Same order of tests as LoadFlags: slight hinting without anti-aliasing loads with the mono
    // target, so it reads "mono", not "light".
    hinting = !r.Antialias || r.MonoHinting                 ? "mono"
              : r.HintStyle == TGlyphRendering::kHintSlight ? "light"
                                                            : "normal";
    if (r.Autohint) hinting += " (auto-hinter)";
  }
  char gamma[32];
  // to_chars adds no terminating null, so the text is cut at its end pointer, or left empty on an
  // error.
  const auto [end, ec] = std::to_chars(gamma, gamma + sizeof gamma, r.Gamma);
  return "hinting " + hinting + (r.Antialias ? ", anti-aliased" : ", one bit a pixel") +
         ", gamma " + std::string(gamma, ec == std::errc() ? end : gamma) +
         (r.SyntheticBold ? ", synthetic bold" : "") +
         (r.SyntheticItalic ? ", synthetic italic" : "");
}

TFaceMatch DescribeFontFile(const std::string& file, int index, const TFont& font,
                            TFaceEngine& engine) {
  const TFaceFacts facts = engine.FaceFacts(file, index);
  TFaceMatch match;
  match.File = file;
  match.Index = index;
  match.Family = facts.Family;
  match.StyleName = facts.StyleName;
  match.Substituted = false;
  match.CodePage = CodePageOfCharset(font.Charset);
  return match;
}
