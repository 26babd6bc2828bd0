#pragma once
// Glyphs drawn by the text engine's own faces: each worker opens a face of
// its own through the engine, which sizes, looks up, loads, styles and
// renders every glyph exactly as the engine draws it.

#include <memory>
#include <string>

#include "pack/Glyphs.h"
#include "platform/Font.h"

struct TFaceRequest {
  std::string File;  // empty: the face `Font` is matched to
  int Index = 0;
  TFont Font;  // its Height (negative: the em height), Style and Charset
};

// EFontError when no face can be opened or sized.
std::unique_ptr<TGlyphSource> NewEngineGlyphSource(const TFaceRequest& request);
