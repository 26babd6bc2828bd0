#pragma once
// Glyphs of a font file drawn by FreeType the way the text engine draws them:
// the same size rule, line metrics, load flags, synthetic styles and coverage.

#include <memory>
#include <string>

#include "pack/Glyphs.h"

struct TFaceRequest {
  std::string File;
  int Index = 0;
  int Pixels = 16;  // the em height
  // Asked for; drawn synthetically when the face is not bold or italic itself.
  bool Bold = false;
  bool Italic = false;
};

// EInvalidGraphic when the file cannot be read as a font or sized.
std::unique_ptr<TGlyphSource> NewFreeTypeGlyphSource(const TFaceRequest& request);
