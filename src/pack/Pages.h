#pragma once
// The pages of a packed atlas: how large they are, which box goes on which
// page, and the coverage planes drawn from the glyphs. Every page of one
// atlas has the same size (a BMFont descriptor gives one size for all).

#include <cstdint>
#include <span>
#include <vector>

#include "pack/Glyphs.h"
#include "pack/Packer.h"
#include "platform/Color.h"
#include "platform/Exceptions.h"

struct TPageOptions {
  int Width = 0, Height = 0;  // a fixed page side; 0: the smallest that holds the set
  bool PowerOfTwo = false;    // with both sides free: powers of two, square or twice as wide
  int MaxWidth = 4096, MaxHeight = 4096;
  TSpacing Spacing;
  int Jobs = 0;  // threads that search for the page size; 0: one a processor
};

struct TBoxPlace {
  int Page = 0;
  int X = 0, Y = 0;
};

struct TPageLayout {
  int Width = 0, Height = 0;      // of every page
  int Pages = 0;                  // 1 or more
  std::vector<TBoxPlace> Places;  // one for each box
};

// A box that no page can hold.
class EBoxTooLarge : public Exception {
 public:
  EBoxTooLarge(std::size_t index, int width, int height);
  std::size_t Index;
  int PageWidth, PageHeight;
};

// Places the box of every glyph that has an image of its own by `layOut`; a
// glyph that shares another's image (SameAs) takes its place.
using TBoxLayout = TPageLayout (*)(std::span<const TBoxSize>, const TPageOptions&);
TPageLayout LayOutGlyphs(std::span<const TGlyph> glyphs, const TPageOptions& options,
                         TBoxLayout layOut);
// LayOutGlyphs by LayOutPages.
TPageLayout LayOutGlyphPages(std::span<const TGlyph> glyphs, const TPageOptions& options);

// Places every box. When all fit on one page no larger than the fixed or
// maximal size, that page is the smallest that holds them (of the least area,
// then the least longer side; with PowerOfTwo the first power-of-two size by
// area that holds them); otherwise the boxes go onto as many pages of the
// fixed or maximal size as they need, and then onto as many pages of the
// smallest size (a free side shrunk, height first; with PowerOfTwo the first
// power-of-two size by area) that still holds them on that many, so that
// every page is close to full. EBoxTooLarge names the first box larger than a
// page.
TPageLayout LayOutPages(std::span<const TBoxSize> boxes, const TPageOptions& options);

struct TPage {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Coverage;  // Width x Height, rows top-down
  // When the atlas holds glyphs with colours of their own: the page in
  // colour, Width x Height x 4 (red, green, blue, alpha; straight alpha),
  // each colour glyph in its colours and every other in the ink colour with
  // its coverage as alpha. Empty otherwise.
  // Filled as well where the page's channels hold other layers than the
  // coverage (effects in colour, channel layouts, packed channels).
  std::vector<std::uint8_t> Rgba;
  // The glyphs' effect layers, as Coverage; empty when no glyph has them.
  std::vector<std::uint8_t> Outline, Shadow;
};

// The glyphs placed on page `index`, each drawn at its place (a glyph
// sharing another's image is drawn once): the coverage and, with colour
// glyphs among them, the colour plane with the others in `ink`; the effect
// layers of glyphs that have them.
TPage DrawPage(const TPageLayout& layout, std::span<const TGlyph> glyphs, int index,
               TColor ink = clWhite);

// Every page, drawn on up to `jobs` threads (0: one a processor).
std::vector<TPage> DrawPages(const TPageLayout& layout, std::span<const TGlyph> glyphs,
                             int jobs = 0, TColor ink = clWhite);
