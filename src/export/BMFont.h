#pragma once
// BMFont descriptors of a saved atlas: the text, XML and binary (version 3)
// forms, and the JSON layout that web engines' BMFont loaders read. The row
// atlas has one page, the image file beside the descriptor, and one char per
// byte of the cell table, its rectangle the cell, drawn at the pen position
// with no offset and advancing by the cell's width. A packed atlas has one or
// more pages, a char per character in its glyph's tight box with the offsets
// from the pen and line top, and kerning pairs.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "atlas/CharSize.h"
#include "export/FieldError.h"
#include "platform/CodePage.h"

// BMFont's channel contents.
inline constexpr int kChnlGlyph = 0;
inline constexpr int kChnlOutline = 1;
inline constexpr int kChnlGlyphAndOutline = 2;
inline constexpr int kChnlZero = 3;
inline constexpr int kChnlOne = 4;
// A channel that holds the shadow, for which the format has no code of its
// own: the next free one.
inline constexpr int kChnlShadow = 5;

// A char's chnl: the channel of the page its box is drawn in.
inline constexpr int kChnlBlue = 1, kChnlGreen = 2, kChnlRed = 4, kChnlAlpha = 8, kChnlAll = 15;

// The bit of the binary form's common bit field that says the channels are
// packed: "bit 7" as the format counts.
inline constexpr int kCommonPacked = 0x01;

// The bits of the binary form's bit fields. The format numbers them from the
// most significant bit: its "bit 0: smooth" is 0x80.
inline constexpr int kInfoSmooth = 0x80;
inline constexpr int kInfoUnicode = 0x40;
inline constexpr int kInfoItalic = 0x20;
inline constexpr int kInfoBold = 0x10;

struct TBMChar {
  std::uint32_t Id = 0;
  std::uint32_t X = 0, Y = 0, Width = 0, Height = 0;
  int XOffset = 0, YOffset = 0;
  int XAdvance = 0;
  int Page = 0;
  int Chnl = kChnlAll;
};

// A glyph by the face that draws it and its id there, for readers that
// shape text themselves: the same box, offsets and advance as a char.
struct TBMGlyph {
  int Face = 0;  // its place in TBMFont::GlyphFaces
  std::uint32_t Index = 0;
  std::uint32_t X = 0, Y = 0, Width = 0, Height = 0;
  int XOffset = 0, YOffset = 0;
  int XAdvance = 0;
  int Page = 0;
  int Chnl = kChnlAll;
};

// Added to the advance of First when Second follows it.
struct TBMKerning {
  std::uint32_t First = 0, Second = 0;
  int Amount = 0;
};

struct TBMFont {
  std::string Face;
  int Size = 0;  // the em height in pixels, positive
  bool Bold = false, Italic = false;
  bool Unicode = true;
  int Charset = 0;          // the charset number when the ids are bytes
  std::string CharsetName;  // the same by name, for the text forms
  int StretchH = 100;
  bool Smooth = true;
  int Aa = 1;
  std::array<int, 4> Padding{};    // inside each box: up, right, down, left
  int SpacingH = 2, SpacingV = 2;  // the layout's gap between cells
  int Outline = 0;                 // the outline's width around every glyph, pixels
  int LineHeight = 0, Base = 0;
  int ScaleW = 0, ScaleH = 0;
  bool Packed = false;  // each char in one channel of its page (its chnl), not in all four
  int AlphaChnl = kChnlGlyph, RedChnl = kChnlGlyph, GreenChnl = kChnlGlyph, BlueChnl = kChnlGlyph;
  std::vector<std::string> Pages;    // the page files' names, page 0 first
  std::vector<TBMChar> Chars;        // ascending ids
  std::vector<TBMKerning> Kernings;  // none: no kernings block is written
  // Every glyph of the atlas by face and glyph id, ascending, for an atlas
  // built from texts or glyph ids: the JSON form alone carries them, in
  // its glyphs table beside the faces' names (none: neither is written).
  std::vector<std::string> GlyphFaces;
  std::vector<TBMGlyph> Glyphs;
  // Above 0: the pages hold distance fields of FieldType ("sdf", "psdf",
  // "msdf", "mtsdf") spanning this many pixels, the outline at the middle
  // value, as the text form's distanceField line, the XML form's
  // distanceField element and the JSON form's distanceField object say. The
  // binary form has no place for them.
  int DistanceRange = 0;
  std::string FieldType = "sdf";
};

// Chars for entries 1..255 of `table`. With `codePage` each byte's id is its
// Unicode character, and bytes without one are left out; without it (nullptr)
// the id is the byte.
std::vector<TBMChar> BMCharsOf(const TCharSizeArr& table, const TCodePageTable* codePage);

// The fields of EFieldError that hold names.
inline constexpr const char* kFaceNameField = "face name";
inline constexpr const char* kPageFileField = "page file name";

// `text` as an attribute value of the XML form; EFieldError (NotXmlText,
// naming `what`) when it holds a control character other than tab and line
// breaks, U+FFFE or U+FFFF, or bytes that are not UTF-8.
std::string XmlEscaped(const std::string& text, const char* what);

// EFieldError when the face or page file name holds what the form cannot
// carry: a double quote or a line break in the text form; a control
// character other than tab and line breaks, or bytes that are not UTF-8, in
// the XML form.
std::string BMFontText(const TBMFont& font);
std::string BMFontXml(const TBMFont& font);
// EFieldError when a name holds a zero byte or a value does not fit the form's fixed-width fields
// (cells beyond 65535 pixels, for instance); the text forms have no such limits.
// The binary form holds the page names at one length, so pages named
// otherwise are refused (EFieldError on the page file name).
std::vector<std::uint8_t> BMFontBinary(const TBMFont& font);
// EFieldError when a name is not UTF-8, which a JSON document must be.
std::string BMFontJson(const TBMFont& font);

// `value` as a JSON string, quoted and escaped; EFieldError (NotUtf8, naming
// `field`) when it is not UTF-8.
std::string JsonString(const std::string& value, const char* field);

// The page file names that a descriptor in any of the forms above names, in
// page order, read back from its bytes; bytes that are no descriptor name
// nothing, and a descriptor cut short names the pages it still holds.
std::vector<std::string> BMFontPageNames(std::span<const std::uint8_t> bytes);
