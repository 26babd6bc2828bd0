/*
 * Turns one TBMFont into a font descriptor in four forms (text, XML, binary and JSON) and reads
 * the page file names back out of any of them. BMCharsOf fills the chars from a grid's cell table;
 * the four writers then take the same structure, and each throws EFieldError for a value it checks
 * and its form cannot hold, before any output is returned. BMFontPageNames goes the other way: it
 * tells the form from the first bytes and passes them to a small reader for that form. The readers
 * do not throw on damaged input but return the names they found up to there. A change to how a
 * writer quotes or lays out page names has to be matched in its reader.
 */
#include "export/BMFont.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "export/FieldError.h"
#include "platform/RunTime.h"
#include "platform/Utf8.h"
#include "text/CharacterSet.h"

namespace {

// Takes 64 bits so that ints, unsigned ids and sizes all fit; a bool widens to 0 or 1, which is
// how the flags are written.
std::string Dec(std::int64_t value) {
  return IntToStr(value);
}

// What the text form cannot carry: its strings are quoted with no escape, and
// each tag is one line.
void CheckTextName(const std::string& text, const char* what) {
  // Both kinds of line break count, since a lone carriage return may end a line for some readers
  // too.
  if (text.find_first_of("\"\r\n") == std::string::npos) return;
  throw EFieldError(TFieldFault::Quote, what,
                    "the " + std::string(what) + " '" + text +
                        "' holds a double quote or a line break, which the text form cannot carry");
}

// The character a char stands for, where its id is one (a Unicode atlas and
// a scalar value); nullopt for a byte id, a surrogate or beyond U+10FFFF.
// Readers that key their chars by a UTF-16 unit of the id lose characters
// above U+FFFF, so they read this first.
std::optional<char32_t> LetterOf(const TBMFont& f, const TBMChar& c) {
  // The range is tested on the unsigned id before the cast, so IsSurrogate sees a code point
  // within Unicode's range.
  if (!f.Unicode || c.Id > kMaxCodePoint || IsSurrogate(static_cast<char32_t>(c.Id))) {
    return std::nullopt;
  }
  return static_cast<char32_t>(c.Id);
}

// The text form's letter="..." for a char, or nothing for one that the form's
// readers cannot take back: a double quote (strings have no escape), an
// equals sign (readers split a pair there), controls and line separators
// (each tag is one line). Those are all below U+FFFF, where readers fall back
// on the id.
std::string TextLetter(const TBMFont& f, const TBMChar& c) {
  const std::optional<char32_t> letter = LetterOf(f, c);
  if (!letter) return "";
  const char32_t l = *letter;
  if (l < 0x20 || (l >= 0x7F && l <= 0x9F) || l == '"' || l == '=' || l == 0x2028 || l == 0x2029) {
    return "";
  }
  return " letter=\"" + Utf8Of(l) + "\"";
}

// The XML form's letter attribute, for every char whose character an XML
// document can hold (not controls other than tab and line breaks, U+FFFE,
// U+FFFF).
std::string XmlLetter(const TBMFont& f, const TBMChar& c) {
  const std::optional<char32_t> letter = LetterOf(f, c);
  if (!letter) return "";
  const char32_t l = *letter;
  if ((l < 0x20 && l != '\t' && l != '\n' && l != '\r') || l == 0xFFFE || l == 0xFFFF) return "";
  return " letter=\"" + XmlEscaped(Utf8Of(l), "letter") + "\"";
}

}  // namespace

// An attribute value of the XML form. Tab, line feed and carriage return go
// as character references, which a reader keeps as they are (written plainly,
// it would turn them into spaces); the other control characters cannot occur
// in an XML document at all.
std::string XmlEscaped(const std::string& text, const char* what) {
  // The cast keeps the bytes of multi-byte UTF-8 characters, 0x80 and up, from passing as negative
  // and so as controls where char is signed.
  const bool control = std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
  });
  if (control || !IsUtf8(text)) {
    throw EFieldError(TFieldFault::NotXmlText, what,
                      "the " + std::string(what) +
                          " holds a control character or bytes that are not UTF-8, which an XML "
                          "document cannot carry");
  }
  // U+FFFE and U+FFFF are UTF-8, but no characters of an XML document.
  constexpr std::pair<const char*, const char*> kNoncharacters[] = {{"\xEF\xBF\xBE", "U+FFFE"},
                                                                    {"\xEF\xBF\xBF", "U+FFFF"}};
  // A plain byte search is enough: the text is known to be UTF-8 by now, where the bytes of one
  // character cannot turn up inside another.
  for (const auto& [bytes, name] : kNoncharacters) {
    if (text.find(bytes) != std::string::npos) {
      throw EFieldError(TFieldFault::NotXmlText, what,
                        "the " + std::string(what) + " holds the noncharacter " + name +
                            ", which an XML document cannot carry");
    }
  }
  std::string out;
  // Going byte by byte is sound because the escaped characters are all ASCII and no byte of a
  // longer UTF-8 sequence is. The ampersand is escaped in the same pass as the rest, so the
  // references put out here are not escaped again.
  for (char c : text) {
    switch (c) {
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

// Little-endian fields of the binary form, each checked against its width.
class TBlockWriter {
 public:
  // Holds a reference to the caller's vector and appends to it, so the vector must outlive the
  // writer.
  explicit TBlockWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // The parameters are 64 bits wide so that a value too large or negative reaches the range check
  // as it is, instead of being cut to the field's width on the way in.
  void U8(std::int64_t value, const char* field) { Put(value, 1, 0, 0xFF, field); }
  void U16(std::int64_t value, const char* field) { Put(value, 2, 0, 0xFFFF, field); }
  void I16(std::int64_t value, const char* field) { Put(value, 2, -32768, 32767, field); }
  void U32(std::int64_t value, const char* field) { Put(value, 4, 0, 0xFFFFFFFF, field); }
  // The closing zero byte is part of the block's size. A zero inside the text would end it early
  // for a reader, so BMFontBinary rejects such names first.
  void Text(const std::string& text) {
    out_.insert(out_.end(), text.begin(), text.end());
    out_.push_back(0);
  }

  // A block: its type, then its size without these five bytes.
  std::size_t Begin(std::uint8_t type) {
    out_.push_back(type);
    // Four zero bytes hold the place of the size, which is not known until the contents are
    // written. The result is the index of the first content byte, which End needs; an index stays
    // valid when the vector grows, a pointer would not.
    out_.insert(out_.end(), 4, 0);
    return out_.size();
  }
  void End(std::size_t start) {
    // An info block for the face Arial has 14 + 5 + 1 = 20 bytes, so the four bytes before start
    // become 14 00 00 00 in hexadecimal, lowest byte first.
    const auto size = static_cast<std::uint32_t>(out_.size() - start);
    for (int i = 0; i < 4; ++i) out_[start - 4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  }

 private:
  // The field's name travels along so that the error says which setting or cell was out of range.
  // Nothing is appended for a value that is refused.
  void Put(std::int64_t value, int bytes, std::int64_t low, std::int64_t high, const char* field) {
    if (value < low || value > high) {
      throw EFieldError(TFieldFault::OutOfRange, field,
                        std::string(field) + " " + Dec(value) + " does not fit the binary form (" +
                            Dec(low) + " to " + Dec(high) + ")");
    }
    // The cast gives a negative number its two's complement bits, so -2 as an I16 is written as FE
    // FF.
    const auto bits = static_cast<std::uint64_t>(value);
    for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  }

  std::vector<std::uint8_t>& out_;
};

// Joined with commas and no blanks, which suits the text and XML attributes as well as the inside
// of a JSON array.
std::string Padding(const TBMFont& f) {
  return Dec(f.Padding[0]) + "," + Dec(f.Padding[1]) + "," + Dec(f.Padding[2]) + "," +
         Dec(f.Padding[3]);
}

}  // namespace

// The grid's cells as chars, one for each code from 1 to 255; code 0 is left out. With a code page
// the ids are the characters the codes stand for, without one (null) the codes themselves. The
// offsets, page and channel keep the defaults of TBMChar.
std::vector<TBMChar> BMCharsOf(const TCharSizeArr& table, const TCodePageTable* codePage) {
  std::vector<TBMChar> chars;
  for (int code = 1; code < 256; ++code) {
    TBMChar c;
    if (codePage != nullptr) {
      // A code that the page leaves undefined has no id to be looked up by, so its cell gets no
      // char.
      if ((*codePage)[code] == kNoCharacter) continue;
      c.Id = static_cast<std::uint32_t>((*codePage)[code]);
    } else {
      c.Id = static_cast<std::uint32_t>(code);
    }
    const TCharSize& cell = table[code];
    c.X = cell.X;
    c.Y = cell.Y;
    c.Width = cell.W;
    c.Height = cell.H;
    // The cell's width is also its advance. It is capped at the largest int, because converting a
    // greater unsigned value would not keep it.
    c.XAdvance = static_cast<int>(std::min<std::uint32_t>(cell.W, std::numeric_limits<int>::max()));
    chars.push_back(c);
  }
  // Code order is not character order: in Windows-1252 code 0x80 is U+20AC and code 0xA0 is
  // U+00A0, so they change places here. Being stable, the sort leaves codes that share a character
  // in code order; both chars are kept.
  std::stable_sort(chars.begin(), chars.end(),
                   [](const TBMChar& a, const TBMChar& b) { return a.Id < b.Id; });
  return chars;
}

std::string BMFontText(const TBMFont& f) {
  // The names are checked before anything is built, since they are put between quotes unchanged
  // below.
  CheckTextName(f.Face, kFaceNameField);
  for (const std::string& page : f.Pages) CheckTextName(page, kPageFileField);
  std::string s;
  // The charset name belongs to byte ids, so a Unicode font gets an empty one and says unicode=1
  // instead.
  s += "info face=\"" + f.Face + "\" size=" + Dec(f.Size) + " bold=" + Dec(f.Bold) +
       " italic=" + Dec(f.Italic) + " charset=\"" + (f.Unicode ? "" : f.CharsetName) +
       "\" unicode=" + Dec(f.Unicode) + " stretchH=" + Dec(f.StretchH) +
       " smooth=" + Dec(f.Smooth) + " aa=" + Dec(f.Aa) + " padding=" + Padding(f) +
       " spacing=" + Dec(f.SpacingH) + "," + Dec(f.SpacingV) + " outline=" + Dec(f.Outline) + "\n";
  s += "common lineHeight=" + Dec(f.LineHeight) + " base=" + Dec(f.Base) +
       " scaleW=" + Dec(f.ScaleW) + " scaleH=" + Dec(f.ScaleH) +
       " pages=" + Dec(static_cast<std::int64_t>(f.Pages.size())) + " packed=" + Dec(f.Packed) +
       " alphaChnl=" + Dec(f.AlphaChnl) + " redChnl=" + Dec(f.RedChnl) +
       " greenChnl=" + Dec(f.GreenChnl) + " blueChnl=" + Dec(f.BlueChnl) + "\n";
  // A range of 0 means an ordinary atlas, and the tag is left out altogether.
  if (f.DistanceRange > 0) {
    s += "distanceField fieldType=" + f.FieldType + " distanceRange=" + Dec(f.DistanceRange) + "\n";
  }
  for (std::size_t i = 0; i < f.Pages.size(); ++i) {
    // A page's id is its place in Pages, the number a char's page field refers to, so the order of
    // Pages must not change once the chars are laid out.
    s += "page id=" + Dec(static_cast<std::int64_t>(i)) + " file=\"" + f.Pages[i] + "\"\n";
  }
  s += "chars count=" + Dec(static_cast<std::int64_t>(f.Chars.size())) + "\n";
  for (const TBMChar& c : f.Chars) {
    // The letter brings its own leading blank and is empty when left out, so the fields around it
    // stay separated by one blank.
    s += "char id=" + Dec(c.Id) + TextLetter(f, c) + " x=" + Dec(c.X) + " y=" + Dec(c.Y) +
         " width=" + Dec(c.Width) + " height=" + Dec(c.Height) + " xoffset=" + Dec(c.XOffset) +
         " yoffset=" + Dec(c.YOffset) + " xadvance=" + Dec(c.XAdvance) + " page=" + Dec(c.Page) +
         " chnl=" + Dec(c.Chnl) + "\n";
  }
  // Without pairs there is no kernings line at all, whereas the chars line is written even for a
  // count of 0.
  if (!f.Kernings.empty()) {
    s += "kernings count=" + Dec(static_cast<std::int64_t>(f.Kernings.size())) + "\n";
    for (const TBMKerning& k : f.Kernings) {
      s += "kerning first=" + Dec(k.First) + " second=" + Dec(k.Second) +
           " amount=" + Dec(k.Amount) + "\n";
    }
  }
  return s;
}

std::string BMFontXml(const TBMFont& f) {
  // Puts the value between the quotes as given, so names have to go through XmlEscaped before they
  // get here; numbers need no escaping.
  auto a = [](const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + value + "\"";
  };
  std::string s = "<?xml version=\"1.0\"?>\n<font>\n";
  s += "  <info" + a("face", XmlEscaped(f.Face, kFaceNameField)) + a("size", Dec(f.Size)) +
       a("bold", Dec(f.Bold)) + a("italic", Dec(f.Italic)) +
       a("charset", f.Unicode ? "" : XmlEscaped(f.CharsetName, "charset name")) +
       a("unicode", Dec(f.Unicode)) + a("stretchH", Dec(f.StretchH)) + a("smooth", Dec(f.Smooth)) +
       a("aa", Dec(f.Aa)) + a("padding", Padding(f)) +
       a("spacing", Dec(f.SpacingH) + "," + Dec(f.SpacingV)) + a("outline", Dec(f.Outline)) +
       "/>\n";
  s += "  <common" + a("lineHeight", Dec(f.LineHeight)) + a("base", Dec(f.Base)) +
       a("scaleW", Dec(f.ScaleW)) + a("scaleH", Dec(f.ScaleH)) +
       a("pages", Dec(static_cast<std::int64_t>(f.Pages.size()))) + a("packed", Dec(f.Packed)) +
       a("alphaChnl", Dec(f.AlphaChnl)) + a("redChnl", Dec(f.RedChnl)) +
       a("greenChnl", Dec(f.GreenChnl)) + a("blueChnl", Dec(f.BlueChnl)) + "/>\n";
  if (f.DistanceRange > 0) {
    s += "  <distanceField" + a("fieldType", f.FieldType) +
         a("distanceRange", Dec(f.DistanceRange)) + "/>\n";
  }
  // The pages and chars elements are written even when they are empty; the kernings element is
  // not.
  s += "  <pages>\n";
  for (std::size_t i = 0; i < f.Pages.size(); ++i) {
    s += "    <page" + a("id", Dec(static_cast<std::int64_t>(i))) +
         a("file", XmlEscaped(f.Pages[i], kPageFileField)) + "/>\n";
  }
  s += "  </pages>\n";
  s += "  <chars" + a("count", Dec(static_cast<std::int64_t>(f.Chars.size()))) + ">\n";
  for (const TBMChar& c : f.Chars) {
    // XmlLetter returns a whole attribute, escaped and with its leading blank, and so does not go
    // through the helper.
    s += "    <char" + a("id", Dec(c.Id)) + XmlLetter(f, c) + a("x", Dec(c.X)) + a("y", Dec(c.Y)) +
         a("width", Dec(c.Width)) + a("height", Dec(c.Height)) + a("xoffset", Dec(c.XOffset)) +
         a("yoffset", Dec(c.YOffset)) + a("xadvance", Dec(c.XAdvance)) + a("page", Dec(c.Page)) +
         a("chnl", Dec(c.Chnl)) + "/>\n";
  }
  s += "  </chars>\n";
  if (!f.Kernings.empty()) {
    s += "  <kernings" + a("count", Dec(static_cast<std::int64_t>(f.Kernings.size()))) + ">\n";
    for (const TBMKerning& k : f.Kernings) {
      s += "    <kerning" + a("first", Dec(k.First)) + a("second", Dec(k.Second)) +
           a("amount", Dec(k.Amount)) + "/>\n";
    }
    s += "  </kernings>\n";
  }
  s += "</font>\n";
  return s;
}

std::vector<std::uint8_t> BMFontBinary(const TBMFont& f) {
  // Each name is paired with the field it came from, so one loop can check them all and still
  // report the right field. The pointers refer into f, which outlives the list.
  std::vector<std::pair<const char*, const std::string*>> names{{kFaceNameField, &f.Face}};
  for (const std::string& page : f.Pages) names.emplace_back(kPageFileField, &page);
  for (const auto& [field, name] : names) {
    if (name->find('\0') != std::string::npos) {
      throw EFieldError(TFieldFault::ZeroByte, field, "a name holds a zero byte");
    }
  }
  for (const std::string& page : f.Pages) {
    // Lengths are compared in bytes, each against the first page. N_9.png and N_10.png would be
    // refused, which is why PackedFileNames pads its numbers. With no pages the loop does not run
    // and front() is not reached.
    if (page.size() != f.Pages.front().size()) {
      throw EFieldError(TFieldFault::PageNames, kPageFileField,
                        "the page file names '" + f.Pages.front() + "' and '" + page +
                            "' differ in length, which the binary form cannot carry");
    }
  }
  // The three letters and the format's version, 3; the blocks follow straight after.
  std::vector<std::uint8_t> out{'B', 'M', 'F', 3};
  TBlockWriter w(out);

  // Block 1, info: 14 bytes and the face name.
  std::size_t block = w.Begin(1);
  // Signed, so a negative font size is kept.
  w.I16(f.Size, "font size");
  // The format counts the bits of its bit fields from the high end: smooth
  // is bit 0 (0x80), then unicode, italic, bold and fixed height (0x08).
  w.U8((f.Smooth ? kInfoSmooth : 0) | (f.Unicode ? kInfoUnicode : 0) |
           (f.Italic ? kInfoItalic : 0) | (f.Bold ? kInfoBold : 0),
       "info bits");
  // A Unicode font has no charset, so 0 stands in the field just as the text forms leave the name
  // empty.
  w.U8(f.Unicode ? 0 : f.Charset, "charset");
  w.U16(f.StretchH, "stretchH");
  w.U8(f.Aa, "aa");
  // One byte for each side, in the same order as Padding joins them.
  for (int side : f.Padding) w.U8(side, "padding");
  w.U8(f.SpacingH, "horizontal spacing");
  w.U8(f.SpacingV, "vertical spacing");
  w.U8(f.Outline, "outline");
  // The name has no fixed length and so comes last in the block, after the fields a reader finds
  // by their offsets.
  w.Text(f.Face);
  w.End(block);

  // Block 2, common: 15 bytes.
  block = w.Begin(2);
  w.U16(f.LineHeight, "line height");
  w.U16(f.Base, "base");
  w.U16(f.ScaleW, "atlas width");
  w.U16(f.ScaleH, "atlas height");
  // Up to 65535 pages pass here, but a char's page field below has one byte, so a char on page 256
  // or later makes the writer throw.
  w.U16(static_cast<std::int64_t>(f.Pages.size()), "pages");
  w.U8(f.Packed ? kCommonPacked : 0, "common bits");
  w.U8(f.AlphaChnl, "alpha channel");
  w.U8(f.RedChnl, "red channel");
  w.U8(f.GreenChnl, "green channel");
  w.U8(f.BlueChnl, "blue channel");
  w.End(block);

  // Block 3, pages: the file names, each of the same length.
  block = w.Begin(3);
  // The names are told apart by their zero bytes. Two pages named N_0.png and N_1.png take 2 x (7
  // + 1) = 16 bytes.
  for (const std::string& page : f.Pages) w.Text(page);
  w.End(block);

  // Block 4, chars: 20 bytes each.
  block = w.Begin(4);
  for (const TBMChar& c : f.Chars) {
    // The order and widths are the format's: 4 for the id, seven fields of 2 and two of 1 make the
    // 20 bytes. No count is written; a reader gets it by dividing the block's size by 20.
    w.U32(c.Id, "char id");
    w.U16(c.X, "cell x");
    w.U16(c.Y, "cell y");
    w.U16(c.Width, "cell width");
    w.U16(c.Height, "cell height");
    w.I16(c.XOffset, "x offset");
    w.I16(c.YOffset, "y offset");
    // The advance is signed in the format, so it stops at 32767 although a cell's width may reach
    // 65535.
    w.I16(c.XAdvance, "x advance");
    w.U8(c.Page, "page");
    w.U8(c.Chnl, "channel");
  }
  w.End(block);

  // Block 5, kerning pairs: 10 bytes each.
  if (!f.Kernings.empty()) {
    block = w.Begin(5);
    for (const TBMKerning& k : f.Kernings) {
      // Two ids of 4 bytes and an amount of 2 give the 10 bytes, and again the number of pairs
      // follows from the block's size.
      w.U32(k.First, "kerning first");
      w.U32(k.Second, "kerning second");
      w.I16(k.Amount, "kerning amount");
    }
    w.End(block);
  }
  return out;
}

std::string JsonString(const std::string& value, const char* field) {
  if (!IsUtf8(value)) {
    throw EFieldError(TFieldFault::NotUtf8, field,
                      "the " + std::string(field) +
                          " holds bytes that are not UTF-8, which a JSON document cannot carry");
  }
  std::string out = "\"";
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      // The high half of the byte picks the first digit and the low half the second; the two zeros
      // before them are fixed as the byte is below 0x20.
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string BMFontJson(const TBMFont& f) {
  // A short name for JsonString, through which the strings from the font pass; the keys are
  // literals that need no escaping.
  const auto text = JsonString;
  auto n = [](std::int64_t value) { return Dec(value); };
  std::string s = "{\n  \"pages\": [";
  for (std::size_t i = 0; i < f.Pages.size(); ++i) {
    // The pages are the first member, so TJsonScan finds them without stepping over the chars.
    s += (i ? ", " : "") + text(f.Pages[i], kPageFileField);
  }
  s += "],\n  \"chars\": [";
  for (std::size_t i = 0; i < f.Chars.size(); ++i) {
    const TBMChar& c = f.Chars[i];
    // "char" is the character itself where the id is one (a scalar value).
    const std::optional<char32_t> letter = LetterOf(f, c);
    // The std::string makes the first + a string operation; two plain literals could not be added.
    // The index is the char's place in this list, and the comma goes before each entry but the
    // first, since JSON allows none after the last.
    s += std::string(i ? "," : "") + "\n    {\"id\": " + n(c.Id) +
         ", \"index\": " + n(static_cast<std::int64_t>(i)) +
         (letter ? ", \"char\": " + text(Utf8Of(*letter), "char") : "") + ", \"x\": " + n(c.X) +
         ", \"y\": " + n(c.Y) + ", \"width\": " + n(c.Width) + ", \"height\": " + n(c.Height) +
         ", \"xoffset\": " + n(c.XOffset) + ", \"yoffset\": " + n(c.YOffset) +
         ", \"xadvance\": " + n(c.XAdvance) + ", \"page\": " + n(c.Page) +
         ", \"chnl\": " + n(c.Chnl) + "}";
  }
  // An empty list closes on its own line as [], a filled one on a new line.
  s += f.Chars.empty() ? "],\n" : "\n  ],\n";
  s += "  \"info\": {\"face\": " + text(f.Face, kFaceNameField) + ", \"size\": " + n(f.Size) +
       ", \"bold\": " + n(f.Bold) + ", \"italic\": " + n(f.Italic) +
       ", \"charset\": " + text(f.Unicode ? "" : f.CharsetName, "charset name") +
       ", \"unicode\": " + n(f.Unicode) + ", \"stretchH\": " + n(f.StretchH) +
       ", \"smooth\": " + n(f.Smooth) + ", \"aa\": " + n(f.Aa) + ", \"padding\": [" + Padding(f) +
       "], \"spacing\": [" + n(f.SpacingH) + "," + n(f.SpacingV) +
       "], \"outline\": " + n(f.Outline) + "},\n";
  s += "  \"common\": {\"lineHeight\": " + n(f.LineHeight) + ", \"base\": " + n(f.Base) +
       ", \"scaleW\": " + n(f.ScaleW) + ", \"scaleH\": " + n(f.ScaleH) +
       ", \"pages\": " + n(static_cast<std::int64_t>(f.Pages.size())) +
       ", \"packed\": " + n(f.Packed) + ", \"alphaChnl\": " + n(f.AlphaChnl) +
       ", \"redChnl\": " + n(f.RedChnl) + ", \"greenChnl\": " + n(f.GreenChnl) +
       ", \"blueChnl\": " + n(f.BlueChnl) + "},\n";
  if (f.DistanceRange > 0) {
    s += "  \"distanceField\": {\"fieldType\": " + text(f.FieldType, "field type") +
         ", \"distanceRange\": " + n(f.DistanceRange) + "},\n";
  }
  // Glyphs and their faces are written in this form alone; the text, XML and binary writers leave
  // them out.
  if (!f.Glyphs.empty()) {
    s += "  \"faces\": [";
    for (std::size_t i = 0; i < f.GlyphFaces.size(); ++i) {
      s += (i ? ", " : "") + text(f.GlyphFaces[i], kFaceNameField);
    }
    s += "],\n  \"glyphs\": [";
    for (std::size_t i = 0; i < f.Glyphs.size(); ++i) {
      const TBMGlyph& g = f.Glyphs[i];
      s += std::string(i ? "," : "") + "\n    {\"face\": " + n(g.Face) + ", \"id\": " + n(g.Index) +
           ", \"x\": " + n(g.X) + ", \"y\": " + n(g.Y) + ", \"width\": " + n(g.Width) +
           ", \"height\": " + n(g.Height) + ", \"xoffset\": " + n(g.XOffset) +
           ", \"yoffset\": " + n(g.YOffset) + ", \"xadvance\": " + n(g.XAdvance) +
           ", \"page\": " + n(g.Page) + ", \"chnl\": " + n(g.Chnl) + "}";
    }
    s += "\n  ],\n";
  }
  // This member is written even when it is empty. As it is the last one, the members before it can
  // end in a comma whether or not the optional ones are present.
  s += "  \"kernings\": [";
  for (std::size_t i = 0; i < f.Kernings.size(); ++i) {
    const TBMKerning& k = f.Kernings[i];
    s += std::string(i ? "," : "") + "\n    {\"first\": " + n(k.First) +
         ", \"second\": " + n(k.Second) + ", \"amount\": " + n(k.Amount) + "}";
  }
  s += f.Kernings.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return s;
}

// ---- Reading the page names back ----------------------------------------------

namespace {

// A fixed set, so that the result does not depend on the locale as isspace would.
bool Blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The text form: the file of each "page" line, quoted (no escapes) or plain.
std::vector<std::string> TextPageNames(std::string_view text) {
  std::vector<std::string> pages;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // The last line may lack its line feed; at then passes the end of the text and the loop stops.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && Blank(line.front())) line.remove_prefix(1);
    // The blank after the word keeps out tags that merely begin with it, such as pages, and the
    // size check comes first so that line[4] exists.
    if (!line.starts_with("page") || line.size() < 5 || !Blank(line[4])) continue;
    const std::size_t file = line.find("file=");
    // The key must stand alone: a line where the first match is the tail of a longer key, like
    // profile=, is passed over.
    if (file == std::string_view::npos || (file > 0 && !Blank(line[file - 1]))) continue;
    std::string_view value = line.substr(file + 5);
    if (value.starts_with('"')) {
      value.remove_prefix(1);
      const std::size_t close = value.find('"');
      if (close == std::string_view::npos) continue;  // cut short
      value = value.substr(0, close);
    } else {
      // A plain value runs to the next blank. A carriage return counts as one, so lines that end
      // in CR LF leave nothing extra on the name.
      std::size_t stop = 0;
      while (stop < value.size() && !Blank(value[stop])) ++stop;
      value = value.substr(0, stop);
    }
    pages.emplace_back(value);
  }
  return pages;
}

// Undoes XmlEscaped and also takes references that it does not write, such as hexadecimal ones.
// What cannot be resolved is copied as it stands, so a&amp;b gives a&b while a&foo;b is unchanged.
std::string XmlUnescaped(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '&') {
      out += value[i];
      continue;
    }
    const std::size_t semicolon = value.find(';', i);
    // With no semicolon left there can be no further reference, so the rest is copied in one go.
    if (semicolon == std::string_view::npos) {
      out += value.substr(i);
      break;
    }
    const std::string_view entity = value.substr(i + 1, semicolon - i - 1);
    constexpr std::pair<std::string_view, char> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    bool known = false;
    for (const auto& [name, c] : kNamed) {
      if (entity == name) out += c, known = true;
    }
    if (!known && entity.starts_with('#') && entity.size() > 1) {
      // For &#x41; the entity is #x41: the digits start after two characters and are read in base
      // 16, giving 65, the letter A. Without the x they start after one, in base 10.
      const bool hex = entity[1] == 'x' || entity[1] == 'X';
      std::uint32_t code = 0;
      // At least one digit is needed, so # or #x alone is no number.
      bool digits = entity.size() > (hex ? 2u : 1u);
      for (char c : entity.substr(hex ? 2 : 1)) {
        const int digit = c >= '0' && c <= '9'          ? c - '0'
                          : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                        : -1;
        // Once digits is false it stays false. The test on code comes before the multiplication,
        // so the value is at most 0x10FFFF x 16 + 15 and cannot overflow 32 bits, however long the
        // number is.
        digits = digits && digit >= 0 && code <= kMaxCodePoint;
        if (digits) code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
      }
      // The last digit may have carried the code past the limit, so it is tested again; surrogates
      // are no characters and have no UTF-8 form.
      if (digits && code <= kMaxCodePoint && !IsSurrogate(code)) {
        out += Utf8Of(code);
        known = true;
      }
    }
    if (!known) out += value.substr(i, semicolon - i + 1);
    // Leaves i on the semicolon, which the loop's own step then passes.
    i = semicolon;
  }
  return out;
}

// The XML form: the file attribute of each <page> element.
std::vector<std::string> XmlPageNames(std::string_view text) {
  std::vector<std::string> pages;
  for (std::size_t at = text.find("<page"); at != std::string_view::npos;
       at = text.find("<page", at + 5)) {
    // A blank has to follow, so the enclosing <pages> element is not taken for a page.
    if (at + 5 >= text.size() || !Blank(text[at + 5])) continue;
    // XmlEscaped writes a > within a value as &gt;, so in a document written here the first > is
    // the end of the tag.
    const std::size_t end = text.find('>', at);
    if (end == std::string_view::npos) break;
    const std::string_view tag = text.substr(at + 5, end - at - 5);
    for (std::size_t file = tag.find("file"); file != std::string_view::npos;
         file = tag.find("file", file + 4)) {
      // The tag begins with the blank found above, so a match is at index 1 or later and file - 1
      // is valid. A match inside a longer name or a value, such as profile, is skipped and the
      // search goes on.
      if (!Blank(tag[file - 1])) continue;
      std::size_t i = file + 4;
      while (i < tag.size() && Blank(tag[i])) ++i;
      if (i >= tag.size() || tag[i] != '=') continue;
      ++i;
      while (i < tag.size() && Blank(tag[i])) ++i;
      if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
      // The value ends at the same kind of quote that opened it, so the other kind may occur
      // inside.
      const std::size_t close = tag.find(tag[i], i + 1);
      if (close == std::string_view::npos) continue;
      pages.push_back(XmlUnescaped(tag.substr(i + 1, close - i - 1)));
      // One name for each element; the search for the next element goes on from there.
      break;
    }
  }
  return pages;
}

// A JSON reader just deep enough for the top-level "pages" array.
class TJsonScan {
 public:
  // Keeps a view, not a copy, so the text must outlive the scan. The position moves forward and is
  // not reset, so one object serves one call of PageNames.
  explicit TJsonScan(std::string_view text) : text_(text) {}

  // Walks the members of the outermost object until it meets "pages". Whatever it cannot read ends
  // the walk with the names collected so far, which is an empty list if the array was not reached.
  std::vector<std::string> PageNames() {
    std::vector<std::string> pages;
    SkipBlanks();
    if (!Take('{')) return pages;
    while (true) {
      SkipBlanks();
      std::string key;
      if (!String(key)) return pages;
      SkipBlanks();
      if (!Take(':')) return pages;
      SkipBlanks();
      // If the value is not an array, Take has not moved and the value is skipped below like that
      // of another key.
      if (key == "pages" && Take('[')) {
        while (true) {
          SkipBlanks();
          // The rest of the document is not looked at once the array is closed.
          if (Take(']')) return pages;
          std::string page;
          if (!String(page)) return pages;
          pages.push_back(std::move(page));
          SkipBlanks();
          // The comma is optional, so a missing or trailing one does no harm. The loop still ends,
          // as each round either reads a string or returns.
          Take(',');
        }
      }
      if (!SkipValue()) return pages;
      SkipBlanks();
      if (!Take(',')) return pages;
    }
  }

 private:
  void SkipBlanks() {
    while (at_ < text_.size() && Blank(text_[at_])) ++at_;
  }
  // Moves past the character only if it is the expected one, so a failed call can be followed by
  // another try at the same place.
  bool Take(char c) {
    if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
    return false;
  }
  // Reads exactly four hexadecimal digits. After a failure the position may be in the middle of
  // them; String then fails as well and the scan is over.
  bool Hex4(std::uint32_t& value) {
    if (at_ + 4 > text_.size()) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return false;
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
  }
  // Expects to stand on the opening quote and ends after the closing one. The text is appended to
  // out, so callers pass an empty string. False means there was no string here or it was cut
  // short.
  bool String(std::string& out) {
    if (!Take('"')) return false;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char e = text_[at_++];
      switch (e) {
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t code;
          if (!Hex4(code)) return false;
          if (code >= 0xD800 && code <= 0xDBFF && text_.substr(at_).starts_with("\\u")) {
            at_ += 2;
            std::uint32_t low;
            if (!Hex4(low)) return false;
            if (low >= 0xDC00 && low <= 0xDFFF) {
              code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
          }
          // A surrogate without its partner has no UTF-8 form and is dropped.
          if (!IsSurrogate(code)) out += Utf8Of(code);
          break;
        }
        default:
          out += e;  // \" \\ \/
      }
    }
    return false;
  }
  // Steps over one value of any kind, starting on its first character; false when the text ends
  // before the value does.
  bool SkipValue() {
    if (at_ >= text_.size()) return false;
    if (text_[at_] == '"') {
      std::string ignored;
      return String(ignored);
    }
    // A number, true, false or null runs up to the comma or brace after it, which is left for
    // PageNames to read.
    if (text_[at_] != '{' && text_[at_] != '[') {
      while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '}') ++at_;
      return at_ < text_.size();
    }
    // Both kinds of bracket share one counter. That they match in kind is not checked, as the aim
    // is to find the end and not to validate.
    int depth = 0;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      // Strings are read whole so that brackets and escaped quotes inside them are not counted.
      // This comes before the step forward because String needs to stand on the quote.
      if (c == '"') {
        std::string ignored;
        if (!String(ignored)) return false;
        continue;
      }
      ++at_;
      if (c == '{' || c == '[') ++depth;
      // The depth goes down for a closing bracket alone, as && stops before it otherwise. At 0 the
      // value's own bracket has closed and the position is just after it.
      if ((c == '}' || c == ']') && --depth == 0) return true;
    }
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// The binary form: the names of block 3, each ended by a zero byte.
std::vector<std::string> BinaryPageNames(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> pages;
  // Skips the three letters and the version, which is not looked at; the caller has made sure that
  // these four bytes are there.
  std::size_t at = 4;
  // A block needs its five header bytes, so a shorter remainder ends the walk.
  while (at + 5 <= bytes.size()) {
    const std::uint8_t type = bytes[at];
    // Lowest byte first, as TBlockWriter::End stores it. Each byte is widened before the shift, so
    // that the top one does not reach the sign bit of an int.
    const std::uint32_t size = static_cast<std::uint32_t>(bytes[at + 1]) |
                               static_cast<std::uint32_t>(bytes[at + 2]) << 8 |
                               static_cast<std::uint32_t>(bytes[at + 3]) << 16 |
                               static_cast<std::uint32_t>(bytes[at + 4]) << 24;
    at += 5;
    if (type == 3) {
      // Limited to the bytes at hand, so a block cut short still gives the names that are
      // complete.
      const std::size_t end = std::min<std::size_t>(bytes.size(), at + size);
      std::size_t start = at;
      for (std::size_t i = at; i < end; ++i) {
        // A name is taken when its zero byte is reached; a tail without one is not returned.
        if (bytes[i] != 0) continue;
        pages.emplace_back(reinterpret_cast<const char*>(bytes.data()) + start, i - start);
        start = i + 1;
      }
      return pages;
    }
    // Compared with what is left instead of adding to at, so a huge size cannot wrap around. The
    // loop's condition keeps at within the bytes, so the subtraction does not wrap either.
    if (size > bytes.size() - at) break;
    at += size;
  }
  return pages;
}

}  // namespace

std::vector<std::string> BMFontPageNames(std::span<const std::uint8_t> bytes) {
  // The binary form is tried first, since its bytes are not text; the size is checked before they
  // are read.
  if (bytes.size() >= 4 && bytes[0] == 'B' && bytes[1] == 'M' && bytes[2] == 'F') {
    return BinaryPageNames(bytes);
  }
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A UTF-8 byte order mark would otherwise hide the character that tells the form.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t first = 0;
  while (first < text.size() && Blank(text[first])) ++first;
  // The first character that is not blank decides: < is XML and { is JSON. The rest, an empty file
  // included, is read as the text form, which gives no names if it has no page lines.
  if (first < text.size() && text[first] == '<') return XmlPageNames(text);
  if (first < text.size() && text[first] == '{') return TJsonScan(text).PageNames();
  return TextPageNames(text);
}
