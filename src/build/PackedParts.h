#pragma once
// The pieces of the packed build that an atlas growing while a program runs
// shares with the offline build, so that both draw the same bytes: the faces
// opened from the settings, the glyph options, a page's channels as written,
// and the descriptor.

#include <memory>
#include <string>
#include <vector>

#include "build/Pipeline.h"
#include "export/AtlasFiles.h"
#include "export/BMFont.h"
#include "pack/EngineGlyphs.h"
#include "pack/Kerning.h"
#include "pack/Pages.h"
#include "pack/ShapedLayout.h"
#include "text/CharacterSet.h"

// The faces the glyphs are drawn from, and the source that draws them.
struct TFaces {
  TFaceRequest Request;
  std::vector<TMatchedFont> Matches;  // the main face first
  std::unique_ptr<TGlyphSource> Source;
};

// The main face the settings name, matched or read from its file through
// the request's engine; EBuildFailure (CannotDraw) when none can be used.
TFaceMatch MainFace(const TBuildRequest& run, const TFont& font);

// The faces of the main face and its fallbacks, automatic fallbacks
// resolved for `set`, and their glyph source; ESettingsError for a setting
// that must change, EBuildFailure (CannotDraw) for a face that cannot be
// used.
TFaces OpenFaces(const TBuildRequest& run, const TFont& font, const TCharacterSet& set);

// The range of the atlas's fields: an outline widens it by its width on
// either side, so that the field reaches the outline at the same value.
int FieldRange(const TAtlasSettings& settings);

// How each glyph is drawn: padding, effects, missing glyphs, threads.
TGlyphOptions PackedGlyphOptions(const TBuildRequest& run);

// What a page drawn by DrawPage holds as written: msdf's alpha over the
// whole page, then the channel layout or the glyphs with their effects in
// colour. `shown`, when given and the settings have a channel layout, takes
// the page in colour before its channels are laid out (what the preview
// shows). Every step is pixel by pixel, so a part of a page comes out as it
// does in the whole.
void FinishPage(const TAtlasSettings& settings, TPage& page, TColor fontColor, int jobs,
                TPage* shown = nullptr);

// How a finished page is written: as its colour plane when it has one, else
// its coverage as a field, a grey image, or in the font colour. The image
// points into `page`.
TPageImage PageImage(const TAtlasSettings& settings, const TPage& page, TColor color);

// The descriptor of a packed atlas: `layout.Places[i]` is the place of
// `glyphs.Glyphs[i]`.
TBMFont DescriptorOf(const TAtlasSettings& settings, const TFaceMatch& face, const TFont& font,
                     const TFaceMetrics& metrics, const TGlyphSet& glyphs,
                     const TPageLayout& layout, const TPackedNames& names,
                     const std::vector<TKerningPair>& kernings, TGlyphBoxes& boxes);

// The atlas's contents for a front end: each char's face is the one that
// drew its glyph.
TAtlasContents ContentsOf(TBMFont descriptor, const std::vector<TMatchedFont>& faces,
                          const TGlyphSet& glyphs);
