#pragma once
// Glyphs drawn by the text engine's own faces: each worker opens the faces
// of its own through the engine, which sizes, looks up, loads, styles and
// renders every glyph exactly as the engine draws it.
//
// A request names a list of faces: the main face, then fallbacks tried in
// order. Each character is drawn from the first face that has a glyph for
// it (a character shown as an emoji by default from the first face in colour
// that has one, when there is such a face), and every face is drawn at the main face's em size in
// pixels; the line height and baseline are the main face's, so a fallback's glyph stands on the
// main baseline with its offsets from the main line top (a glyph taller than the main line gets a
// negative YOffset). Glyphs with colours of their own keep them; a colour strike is scaled to the
// em size.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "field/OutlineField.h"
#include "pack/Glyphs.h"
#include "pack/Kerning.h"
#include "pack/Shaping.h"
#include "platform/Font.h"
#include "platform/FontCatalogue.h"
#include "platform/TextEngine.h"
#include "platform/Variations.h"

// One fallback: face `Index` of a font file, the installed face called
// `Name`, or (Automatic) the font configuration's own fallbacks for what the
// faces before it leave without a glyph.
struct TFallbackChoice {
  std::string File;
  int Index = 0;
  std::string Name;
  bool Automatic = false;
  bool operator==(const TFallbackChoice&) const = default;
};

struct TFaceRequest {
  std::string File;  // empty: the face `Font` is matched to
  int Index = 0;
  TFont Font;  // its Height (negative: the em height), Style and Charset
  // Each glyph as a distance field of this type and range instead of its
  // coverage.
  std::optional<TFieldType> Field = std::nullopt;
  int Range = 4;
  std::vector<TFallbackChoice> Fallbacks{};
  // The main face's instance when it is a variable font: a named instance
  // and axis values over it.
  std::string Instance{};
  std::vector<TAxisValue> Axes{};
  // Above 0: the outline's width. Coverage is stroked (or a strike
  // dilated); a field's Range is to be widened by twice the width by the
  // caller, so that the field reaches the outline, and no outline is drawn.
  int Outline = 0;
  // The engine every face is opened through (nullptr: the program's) and the
  // render controls they are drawn under: the build's.
  TFaceEngine* Engine = nullptr;
  TRenderControls Controls{};
};

// A list of faces that cannot be drawn as asked: a fallback by a name that
// no installed face has, a colour face that cannot be drawn at the size or
// as a distance field. The message says what is wrong; the build adds what
// to change, in the settings' own words.
class EFaceChoiceError : public EFontError {
 public:
  enum TFault { kColorField, kSmallStrikes, kNoSuchFallback };
  EFaceChoiceError(TFault fault, std::string message)
      : EFontError(std::move(message)), Fault(fault) {}
  TFault Fault;
};

class ENoSuchFallback : public EFaceChoiceError {
 public:
  ENoSuchFallback(const std::string& name, const std::string& standIn);
  std::string Name;
};

// The faces of a request in the order they are tried, the main face first:
// automatic fallbacks replaced by the installed faces that supply what the
// faces before them leave of `chars` (none when nothing is left), faces
// already in the list left out. ENoSuchFallback for a name no installed face
// has; EFontFileError for a fallback file that cannot be read.
std::vector<TMatchedFont> FacesOf(const TFaceRequest& request, const std::vector<char32_t>& chars);

// The request with its fallbacks as FacesOf finds them: automatic ones
// resolved into the faces they stand for, so that every worker opens the
// same, and faces already in the list left out, so that a glyph's Face is
// its place in FacesOf.
TFaceRequest Resolved(const TFaceRequest& request, const std::vector<char32_t>& chars);

// EFontError when a face cannot be opened or sized; EVariationError when the
// main face cannot give the instance asked for; EFaceChoiceError naming the
// size when a colour strike cannot be drawn at it, and for a colour face with
// distance fields. Automatic fallbacks are to be
// resolved first (Resolved); unresolved ones are skipped.
std::unique_ptr<TGlyphSource> NewEngineGlyphSource(const TFaceRequest& request);

// The kerning pairs among `chars` of the faces the engine draws for
// `request`, at the atlas's size and the main face's instance: pairs of two
// characters drawn from one face, each character kerned in the face that
// draws it; ascending. Shaped in `jobs` threads; EKerningLimit beyond the
// caps of one face.
std::vector<TKerningPair> EngineKerningPairs(const TFaceRequest& request,
                                             const std::vector<char32_t>& chars, int jobs = 1);

// The glyphs that `strings` (UTF-8) shape to over the faces of `request`
// (TTextShaper), beyond those that draw the characters of `chars`: what an
// atlas of those characters lacks to draw the strings as shaped.
struct TTextGlyphs {
  std::vector<char32_t> Codes;       // GlyphCode of each, ascending
  std::vector<std::size_t> Wanting;  // the strings that need a glyph no face has
};
TTextGlyphs EngineTextGlyphs(const TFaceRequest& request, const std::vector<std::string>& strings,
                             const std::vector<char32_t>& chars, const TShapingOptions& options);

// The faces of `request` opened once, at the atlas's size, to shape texts
// over them (TTextShaper) as often as asked. One thread at a time.
class TEngineShaper {
 public:
  explicit TEngineShaper(const TFaceRequest& request);
  ~TEngineShaper();
  TEngineShaper(const TEngineShaper&) = delete;
  TEngineShaper& operator=(const TEngineShaper&) = delete;
  std::vector<TShapedGlyph> Shape(const std::u32string& text, const TShapingOptions& options);
  // The face and glyph that draw the character, as the atlas draws it.
  std::pair<int, unsigned> GlyphOf(char32_t c) const;

 private:
  struct TFaces;
  std::unique_ptr<TFaces> faces_;
};

// How many glyphs the main face of `request` has.
unsigned EngineGlyphCount(const TFaceRequest& request);

// How the engine draws the face of `request`, for --report.
std::string EngineRenderingDescription(const TFaceRequest& request);

// The axes and named instances of the main face.
TVariationFacts EngineVariationFacts(const TFaceRequest& request);

// Whether the main face has a table of `tag` ("kerx"), which a report names
// where the atlas does not read it.
bool EngineFaceHasTable(const TFaceRequest& request, const char (&tag)[5]);
