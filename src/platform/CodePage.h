#pragma once
// Single-byte code pages: which Unicode character each byte 0..255 stands for.

#include <array>
#include <cstdint>

#include "platform/Font.h"

inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;
// The code page of SYMBOL_CHARSET: bytes index the font's symbol map.
inline constexpr int kSymbolCodePage = 42;

using TCodePageTable = std::array<char32_t, 256>;

// ANSI 1252, EASTEUROPE 1250, RUSSIAN 1251, GREEK 1253, TURKISH 1254,
// HEBREW 1255, ARABIC 1256, BALTIC 1257, VIETNAMESE 1258, THAI 874, OEM 437,
// MAC 10000, SYMBOL kSymbolCodePage; DEFAULT and any other charset the
// system's single-byte code page.
int CodePageOfCharset(TFontCharset charset);

// The Windows ANSI code page of the user's locale language (LC_ALL, LC_CTYPE,
// LANG), 1252 when none fits.
int SystemCodePage();
// The same rule for one locale name such as "ru_RU.UTF-8".
int CodePageOfLocale(const char* localeName);

// Byte -> character of a code page, kNoCharacter where the byte has none.
// Built once per code page through iconv; kSymbolCodePage maps b to b.
const TCodePageTable& CodePageTable(int codePage);

// A BCP 47-ish language that a font must cover to show the code page well
// ("en", "ru", ...), used as a hint when the font is matched.
const char* LanguageOfCodePage(int codePage);
