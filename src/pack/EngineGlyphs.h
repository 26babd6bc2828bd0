#pragma once
// Glyphs drawn by the text engine's own faces: each worker opens a face of
// its own through the engine, which sizes, looks up, loads, styles and
// renders every glyph exactly as the engine draws it.

#include <memory>
#include <string>

#include "pack/Glyphs.h"
#include "pack/Kerning.h"
#include "platform/Font.h"

struct TFaceRequest {
  std::string File;  // empty: the face `Font` is matched to
  int Index = 0;
  TFont Font;      // its Height (negative: the em height), Style and Charset
  int Spread = 0;  // above 0: each glyph as a signed distance field of this spread
};

// EFontError when no face can be opened or sized.
std::unique_ptr<TGlyphSource> NewEngineGlyphSource(const TFaceRequest& request);

// The kerning pairs among `chars` of the face the engine draws for `request`,
// at its size, shaped in `jobs` threads. EKerningLimit beyond the caps.
std::vector<TKerningPair> EngineKerningPairs(const TFaceRequest& request,
                                             const std::vector<char32_t>& chars, int jobs = 1);

// How the engine draws the face of `request`, for --report.
std::string EngineRenderingDescription(const TFaceRequest& request);
