#pragma once
// Text laid out over an atlas's glyphs as HarfBuzz shapes it: each line
// shaped over the atlas's faces (TEngineShaper), its runs put in visual
// order (neighbouring runs of one direction are a group, the runs of a
// right-to-left group reversed, and the groups reversed in a right-to-left
// paragraph, whose direction is that of its first run that is not a
// number; a number in right-to-left text is a left-to-right run), each
// glyph drawn from its box in the atlas at the pen plus HarfBuzz's offset.
// A line feed starts a new paragraph; with a width, a line is broken after
// the last space (or beside the last ideograph or kana) that keeps it
// within the width, and a right-to-left paragraph's lines end at the
// width. A glyph the atlas lacks is not drawn, and its character is named.

#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "export/BMFont.h"
#include "pack/EngineGlyphs.h"
#include "pack/Preview.h"

// The atlas's glyph boxes by face and glyph id.
using TGlyphBoxes = std::map<std::pair<int, unsigned>, TBMChar>;

struct TShapedLayout {
  // Char: the glyph's box in the boxes given (nullptr: not drawn); X, Y:
  // where its pen and line top are, HarfBuzz's offsets included.
  std::vector<TPenPosition> Positions;
  std::vector<std::pair<int, unsigned>> Glyphs;  // for each position, its face and glyph
  std::vector<std::size_t> Offsets;              // for each, its character's byte in the text
  // The byte offsets of the characters whose glyph the atlas lacks (or no
  // face has), ascending.
  std::vector<std::size_t> Missing;
  int Lines = 0;
};

// `utf8` laid out in lines `lineHeight` pixels apart; `width` above 0 breaks
// lines at it. ECharacterSet for text that is not UTF-8.
TShapedLayout LayOutShapedText(TEngineShaper& shaper, const TShapingOptions& options,
                               const TGlyphBoxes& boxes, int lineHeight, std::string_view utf8,
                               int width = 0);
