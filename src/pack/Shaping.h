#pragma once
// Text shaped by HarfBuzz over a list of faces, as an atlas built from text
// and the layout over it both shape it: the text is split into runs of one
// script (characters common to all scripts, such as spaces and digits, and
// combining marks go with the script before them), each run shaped in its
// script's direction (a number in right-to-left text is a left-to-right run
// of its own, as the bidirectional algorithm reads it), and a run into pieces each drawn by one
// face: a character is drawn by the face that drew the one before it when that face has it and it
// is a mark, space or punctuation, else by the first face of the list that has it (the main face,
// which shows its .notdef, when none has).

#include <ft2build.h>
#include FT_FREETYPE_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

struct TShapingOptions {
  std::string Language;               // BCP 47, such as "ar" or "hi"; empty: none
  std::vector<std::string> Features;  // as HarfBuzz writes them: "liga", "-kern", "smcp=1"
  bool operator==(const TShapingOptions&) const = default;
};

// A feature that HarfBuzz cannot read; the message names it.
class EShapingFeature : public Exception {
 public:
  using Exception::Exception;
};

// One glyph of a shaped text, in visual order within its run. Positions in
// 1/64 pixels, y up, as HarfBuzz gives them.
struct TShapedGlyph {
  int Face = 0;          // the face of the list that drew it
  unsigned Index = 0;    // its glyph there; 0: .notdef, no face has the character
  unsigned Cluster = 0;  // the character of the text it starts from
  int XAdvance = 0, YAdvance = 0, XOffset = 0, YOffset = 0;
  bool RightToLeft = false;  // its run goes right to left
  unsigned Run = 0;          // its run's place in the text's runs
  bool Number = false;       // its run is a number in right-to-left text, read left to right
};

// Which face of the list draws `c` (first that has it), and its glyph
// there (0 when none has it).
using TFaceChooser = std::function<int(char32_t c, unsigned& index)>;

// Shapes texts over `faces` (sized FreeType faces, the main face first):
// the glyphs of each text, runs in the order of the text, glyphs of a run in
// visual order. HarfBuzz's fonts and buffer are made once and kept; one
// thread at a time. EShapingFeature for a feature HarfBuzz cannot read;
// Exception when HarfBuzz cannot be loaded.
class TTextShaper {
 public:
  TTextShaper(std::vector<FT_Face> faces, TFaceChooser faceOf);
  ~TTextShaper();
  TTextShaper(const TTextShaper&) = delete;
  TTextShaper& operator=(const TTextShaper&) = delete;
  std::vector<TShapedGlyph> Shape(const std::u32string& text, const TShapingOptions& options);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};
