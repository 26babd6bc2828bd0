#pragma once
// A logical font: what the user asked for, not yet matched to a font file.
// The text engine realises it (TextEngine.h).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Color.h"

using TFontStyles = unsigned;
inline constexpr TFontStyles fsBold = 1;
inline constexpr TFontStyles fsItalic = 2;
inline constexpr TFontStyles fsUnderline = 4;
inline constexpr TFontStyles fsStrikeOut = 8;

enum class TFontPitch : std::uint8_t { fpDefault, fpVariable, fpFixed };

using TFontCharset = std::uint8_t;
inline constexpr TFontCharset ANSI_CHARSET = 0;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;
inline constexpr TFontCharset SYMBOL_CHARSET = 2;
inline constexpr TFontCharset MAC_CHARSET = 77;
inline constexpr TFontCharset HEBREW_CHARSET = 177;
inline constexpr TFontCharset ARABIC_CHARSET = 178;
inline constexpr TFontCharset GREEK_CHARSET = 161;
inline constexpr TFontCharset TURKISH_CHARSET = 162;
inline constexpr TFontCharset VIETNAMESE_CHARSET = 163;
inline constexpr TFontCharset BALTIC_CHARSET = 186;
inline constexpr TFontCharset RUSSIAN_CHARSET = 204;
inline constexpr TFontCharset THAI_CHARSET = 222;
inline constexpr TFontCharset EASTEUROPE_CHARSET = 238;
inline constexpr TFontCharset OEM_CHARSET = 255;

// The screen's logical pixels per inch; 96 until the window reads the screen.
extern int PixelsPerInch;

class TFont {
 public:
  static constexpr std::size_t kMaxNameLength = 31;

  const std::string& Name() const { return name_; }
  // Keeps at most the first 31 characters, as the font mapper does.
  void SetName(std::string_view name);

  // Size in points through PixelsPerInch: Height = -round(points * ppi / 72).
  int Size() const;
  void SetSize(int points);
  // The same at a given pixel density (a build's, not the screen's).
  void SetSize(int points, int pixelsPerInch);

  // Pixels: negative is the em height without internal leading, positive the
  // cell height (ascent + descent). 0 asks for the engine's default height.
  int Height = -11;
  TFontPitch Pitch = TFontPitch::fpDefault;
  TFontStyles Style = 0;
  TFontCharset Charset = DEFAULT_CHARSET;
  TColor Color = clWindowText;

  // Same face, height, pitch, style and charset: the same glyphs (colour aside).
  bool SameGlyphs(const TFont& other) const;
  bool operator==(const TFont&) const = default;

 private:
  std::string name_ = "MS Sans Serif";
};

// The size a font was asked for and the size of the strike a fixed-size
// (bitmap) face was drawn at instead, in pixels: the em height (the
// strike's pixels per em) for a negative TFont::Height, the cell height
// for a positive one. Both 0 for a scalable face, which is drawn at the
// size asked.
struct TStrike {
  int Asked = 0;
  int Used = 0;
  // A strike of another size than asked.
  bool Differs() const { return Used != Asked; }
  bool operator==(const TStrike&) const = default;
};
