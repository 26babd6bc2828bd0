/*
 * Sorts the bytes of a code page by how a realized font and its cell table serve them, and words
 * the result as report lines or as a one-line refusal. CoverageOf fills one TCoverage, which
 * ReportText prints and StrictFailure judges, so both speak of the same lists. The functions here
 * hand back strings and print nothing. Report pieces end in a line break and are empty when they
 * do not apply, so they can be joined as they come; a refusal is an optional, with nullopt for
 * acceptance.
 */
#include "build/Report.h"

#include "platform/CodePage.h"
#include "platform/RunTime.h"
#include "settings/SettingId.h"

namespace {

// C0 and C1 controls and DEL draw nothing in any face, so --strict does not
// ask a glyph of them.
bool IsControl(char32_t c) {
  // The second range stops at 0x9F: 0xA0, the no-break space, is no control, so a face without a
  // glyph for it counts as lacking a printable one.
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

}  // namespace

// Wider than IsControl on purpose. A space may have a glyph without ink, but it must still have a
// glyph: CoverageOf lists a missing one as printable.
bool IsBlankCharacter(char32_t c) {
  return IsControl(c) || c == 0x20 || c == 0xA0 || c == 0xAD || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
         (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0xFEFF || (c >= 0x600 && c <= 0x605) ||
         c == 0x61C || c == 0x6DD || c == 0x70F || c == 0x180E ||
         // Beyond the code pages: the invisible and filler characters
         // (grapheme joiner, Hangul fillers, Khmer and Mongolian marks,
         // variation selectors, the braille blank, music format characters,
         // tags) that a face rightly draws as nothing.
         c == 0x34F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 ||
         (c >= 0x180B && c <= 0x180F) || c == 0x2800 || c == 0x3164 ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFF8) ||
         (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
         (c >= 0xE0000 && c <= 0xE0FFF);
}

namespace {

// The symbol code page is named in words; the others by number, so 1252 gives "cp1252".
std::string CodePageText(int codePage) {
  return codePage == kSymbolCodePage ? std::string("the font's symbol map")
                                     : "cp" + IntToStr(codePage);
}

// ByteRuns gives an empty string for an empty list, which would leave a report key without a
// value.
std::string RunsOrNone(const std::vector<std::uint8_t>& bytes) {
  return bytes.empty() ? std::string("none") : ByteRuns(bytes);
}

}  // namespace

// Judges each byte twice, for its glyph and for its cell, and the two are independent: one byte
// may land in both NoGlyph and Outside. The table is indexed by byte value, so it needs an entry
// for every code to 255. Walking the codes upwards gives the lists the ascending order that
// ByteRuns needs.
TCoverage CoverageOf(const TFaceMatch& face, const std::string& asked, bool fromFile,
                     const TRealizedFont& font, const TCharSizeArr& table, int width, int height) {
  TCoverage coverage;
  coverage.Face = face;
  coverage.Asked = asked;
  coverage.FromFile = fromFile;
  coverage.Width = width;
  coverage.Height = height;
  coverage.LineHeight = font.LineHeight();
  coverage.Ascent = font.Ascent();
  coverage.Strike = font.Strike();
  const TCodePageTable& characters = CodePageTable(face.CodePage);
  for (int code = 1; code < 256; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    const char32_t c = characters[code];
    // Tested first, so a byte without a character is never also counted as a missing glyph.
    if (c == kNoCharacter) {
      coverage.NoCharacter.push_back(byte);
    } else if (!font.HasGlyph(byte) || (!IsBlankCharacter(c) && !font.HasInk(byte))) {
      // A glyph that the face claims but that has no shape is one of a
      // damaged face: it is as missing as one the face lacks. One too thin
      // to set a pixel at this size is not.
      coverage.NoGlyph.push_back(byte);
      // StrictFailure reads this narrower list, so a control character without a glyph is reported
      // but refuses nothing.
      if (!IsControl(c)) coverage.PrintableNoGlyph.push_back(byte);
    }
    const TCharSize& cell = table[code];
    // The left operand is widened before the addition, so a huge cell cannot wrap round and seem
    // to fit. The edges are exclusive: in an atlas 256 wide, X 240 with W 16 gives 256 and fits,
    // while W 17 gives 257 and is outside.
    const std::uint64_t right = std::uint64_t{cell.X} + cell.W,
                        bottom = std::uint64_t{cell.Y} + cell.H;
    if (right > static_cast<std::uint64_t>(width) || bottom > static_cast<std::uint64_t>(height)) {
      coverage.Outside.push_back(byte);
      // A byte without a character is left out here too, so its cell may lie outside without a
      // refusal.
      if (c != kNoCharacter && !IsControl(c)) coverage.PrintableOutside.push_back(byte);
    }
  }
  return coverage;
}

// From i, j moves on while the next byte is one higher; then the run is written and i jumps past
// it. For 1 2 3 127 129 the first run ends at j = 2 and gives "1-3", and the result is "1-3 127
// 129". The sum is taken as an int, so 255 is not followed by 0.
std::string ByteRuns(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t j = i;
    while (j + 1 < bytes.size() && bytes[j + 1] == bytes[j] + 1) ++j;
    if (!text.empty()) text += ' ';
    text += IntToStr(bytes[i]);
    if (j > i) text += "-" + IntToStr(bytes[j]);
    i = j + 1;
  }
  return text;
}

// Bytes from 0x80 up pass unchanged, which keeps UTF-8 names whole. A backslash is not escaped
// either, so the result is for reading and cannot be turned back reliably.
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Where char is signed, a byte from 0x80 up would be negative and pass for a control character
    // below.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      // High half first: 0x1B is shown as \x1B.
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

std::string FaceName(const TFaceMatch& face) {
  return face.Family.empty() ? "the face in " + face.File + " (it has no family name)"
                             : face.Family;
}

std::string FaceReportLines(const TFaceMatch& face, const std::string& asked, bool fromFile) {
  std::string text;
  text += "font file: " + OneLine(face.File) + "\n";
  text += "face index: " + IntToStr(face.Index) + "\n";
  text +=
      "face: " + OneLine(face.Family + (face.StyleName.empty() ? "" : " " + face.StyleName)) + "\n";
  // With a font file nothing was matched, so `asked` and Substituted are not consulted; both keys
  // are still written, to keep the report's shape.
  if (fromFile) {
    text += "asked for: the font file itself\n";
    text += "substituted: no\n";
  } else {
    text += "asked for: " + OneLine(asked) + "\n";
    text += std::string("substituted: ") + (face.Substituted ? "yes" : "no") + "\n";
  }
  return text;
}

std::string StrikeReportLine(const TStrike& strike) {
  // A Used of 0 marks a face without strikes.
  if (strike.Used == 0) return "";
  return "strike: " + IntToStr(strike.Used) + " px (" +
         (strike.Differs() ? IntToStr(strike.Asked) + " px asked" : std::string("as asked")) +
         ")\n";
}

// The advice names the strike that was used: 24 px asked and 20 px drawn leads to a suggestion of
// 20, which the face can meet exactly.
std::optional<std::string> StrikeFailure(const TStrike& strike, const TFaceMatch& face) {
  if (!strike.Differs()) return std::nullopt;
  return OptionName(TSettingId::Strict) + ": " + FaceName(face) + " has no strike of " +
         IntToStr(strike.Asked) + " px and was drawn at its " + IntToStr(strike.Used) +
         " px strike; give " + OptionName(TSettingId::Pixels) + " " + IntToStr(strike.Used) +
         " or a scalable face";
}

// PrintableOutside is not printed; the line of cells outside shows the full list, controls
// included.
std::string ReportText(const TCoverage& coverage) {
  const TFaceMatch& face = coverage.Face;
  std::string text = FaceReportLines(face, coverage.Asked, coverage.FromFile);
  text += "code page: " + CodePageText(face.CodePage) + "\n";
  text += "line height: " + IntToStr(coverage.LineHeight) + "\n";
  text += "baseline: " + IntToStr(coverage.Ascent) + "\n";
  text += StrikeReportLine(coverage.Strike);
  text += "bytes without a character in the code page: " + RunsOrNone(coverage.NoCharacter) + "\n";
  text += "bytes without a glyph in the face: " + RunsOrNone(coverage.NoGlyph) + "\n";
  text += "printable bytes without a glyph: " + RunsOrNone(coverage.PrintableNoGlyph) + "\n";
  text += "cells outside the atlas: " + RunsOrNone(coverage.Outside) + "\n";
  return text;
}

std::optional<std::string> StrictFailure(const TCoverage& coverage) {
  if (coverage.Face.Substituted) {
    return OptionName(TSettingId::Strict) + ": no installed face is called \"" + coverage.Asked +
           "\"; " + FaceName(coverage.Face) + " stood in for it. Name an installed face (" +
           OptionName(TSettingId::ListFonts) + ") " + "or give " + OptionName(TSettingId::FontFile);
  }
  if (!coverage.PrintableNoGlyph.empty()) {
    return OptionName(TSettingId::Strict) + ": " + FaceName(coverage.Face) +
           " has no glyph for the printable bytes " + ByteRuns(coverage.PrintableNoGlyph) + " of " +
           CodePageText(coverage.Face.CodePage) + "; choose a face that covers them or another " +
           OptionName(TSettingId::Charset);
  }
  if (!coverage.PrintableOutside.empty()) {
    return OptionName(TSettingId::Strict) + ": the cells of the printable bytes " +
           ByteRuns(coverage.PrintableOutside) + " are not wholly inside the " +
           IntToStr(coverage.Width) + " x " + IntToStr(coverage.Height) + " atlas; give a larger " +
           OptionName(TSettingId::Width) + " or " + OptionName(TSettingId::Height) +
           ", or a smaller " + OptionName(TSettingId::Size) + " or " +
           OptionName(TSettingId::Pixels);
  }
  // The strike last: a face without the glyphs is refused for them first.
  if (auto strike = StrikeFailure(coverage.Strike, coverage.Face)) return strike;
  return std::nullopt;
}

// Empty without a field, so the result can go straight to RenderingReport as `fields`.
std::string FieldReport(std::optional<TFieldType> field, int range, bool binaryDescriptor) {
  if (!field) return "";
  std::string text = "distance fields: " + std::string(FieldTypeName(*field)) + ", range " +
                     IntToStr(range) + " pixels\n";
  if (binaryDescriptor) {
    text +=
        "distance fields in the binary descriptor: it has no place for the field's type and "
        "range, so its readers take the pages for coverage; give " +
        OptionName(TSettingId::Fnt) +
        " text, xml or json for "
        "them\n";
  }
  return text;
}

// `fields` is inserted as it is and must bring its own line breaks. Without `kerning` both `pairs`
// and `kerx` are ignored.
std::string RenderingReport(const std::string& rendering, bool kerning, std::size_t pairs,
                            const std::string& fields, bool kerx) {
  std::string text = "rendering: " + rendering + "\n" + fields;
  if (kerning) {
    text += "kerning pairs: " +
            (pairs == 0 ? std::string("none, the face has no kerning between these characters")
                        : IntToStr(static_cast<std::int64_t>(pairs))) +
            "\n";
    // Stands beside the pair count, so a count of none is not taken as the last word on a face
    // that has such a table.
    if (kerx) text += "kerning not read: the face's kerx table (AAT kerning)\n";
  }
  return text;
}
