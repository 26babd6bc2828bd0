#pragma once
// --report and --strict: what the atlas was really drawn from, and which of
// its bytes show no character of their own.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "atlas/CharSize.h"
#include "field/OutlineField.h"
#include "platform/TextEngine.h"

struct TCoverage {
  TFaceMatch Face;
  std::string Asked;      // the face name asked for, or the font file given
  bool FromFile = false;  // --font-file: nothing was matched
  int LineHeight = 0;
  int Ascent = 0;
  TStrike Strike;  // the strike of a fixed-size face and the size asked
  // Bytes 1..255 in ascending order.
  std::vector<std::uint8_t> NoCharacter;       // the code page has no character for them
  std::vector<std::uint8_t> NoGlyph;           // a character the face has no glyph for
  std::vector<std::uint8_t> PrintableNoGlyph;  // the same, control characters left out
  std::vector<std::uint8_t> Outside;           // cells not wholly inside the atlas
  std::vector<std::uint8_t> PrintableOutside;  // the same, control characters left out
  int Width = 0, Height = 0;                   // the atlas
};

TCoverage CoverageOf(const TFaceMatch& face, const std::string& asked, bool fromFile,
                     const TRealizedFont& font, const TCharSizeArr& table, int width, int height);

// Whether a face rightly draws `c` as nothing: controls, spaces, format and
// filler characters. Any other character whose glyph has no shape is one of a
// damaged face.
bool IsBlankCharacter(char32_t c);

// Ascending bytes as decimal runs: "1-31 127 129".
std::string ByteRuns(const std::vector<std::uint8_t>& bytes);

// `text` as one line for the terminal: a control character (a line break in
// a face name, say) is shown as an escape instead.
std::string OneLine(const std::string& text);

// The face's family, or which file holds it when it has no family name.
std::string FaceName(const TFaceMatch& face);

// The report's first lines: the font file, face index, face, what was asked
// for and whether the face stood in for it; the font's own text escaped.
std::string FaceReportLines(const TFaceMatch& face, const std::string& asked, bool fromFile);

// The report's line of the strike a fixed-size face was drawn at and the
// size asked ("strike: 20 px (24 px asked)"); nothing for a scalable face.
std::string StrikeReportLine(const TStrike& strike);

// Why --strict refuses a fixed-size face drawn at another strike than the
// size asked, as one line; nothing when the strike is the size asked.
std::optional<std::string> StrikeFailure(const TStrike& strike, const TFaceMatch& face);

// The report, "key: value" lines.
std::string ReportText(const TCoverage& coverage);

// The report's lines of how the glyphs were drawn (`rendering`), the
// distance fields' lines (FieldReport) when there are any, and the kerning
// pairs when --kerning asked for them, with a line for a kerx table (`kerx`),
// whose kerning the pairs do not hold.
std::string RenderingReport(const std::string& rendering, bool kerning, std::size_t pairs,
                            const std::string& fields = "", bool kerx = false);

// "distance fields: msdf, range 4 pixels", and for a binary descriptor the
// line that says it cannot tell its readers so; nothing without a field.
std::string FieldReport(std::optional<TFieldType> field, int range, bool binaryDescriptor);

// Why --strict refuses the atlas, as one line; nothing when it accepts it.
std::optional<std::string> StrictFailure(const TCoverage& coverage);
