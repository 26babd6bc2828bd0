#pragma once
// Single-byte code pages: which Unicode character each byte 0..255 stands for.

#include <array>
#include <cstdint>
#include <span>

#include "platform/Font.h"

inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;
// The code page of SYMBOL_CHARSET: bytes index the font's symbol map.
inline constexpr int kSymbolCodePage = 42;

using TCodePageTable = std::array<char32_t, 256>;

// Whether a character set's code page is fixed or the user locale's.
enum class TFromLocale { No, Ansi, Oem };

// What the program knows of one character set.
struct TCharsetFacts {
  TFontCharset Charset;
  const char* Name;  // the command line's name: "RUSSIAN"
  // Its code page; for a set whose code page the locale decides, the one it
  // has in the C locale.
  int CodePage;
  TFromLocale FromLocale;
  // The OEM (DOS) code page of a locale whose ANSI code page is CodePage;
  // 0 where no locale has CodePage as its ANSI code page.
  int OemCodePage;
  // A BCP 47-ish language that a font must cover to show the code page well,
  // a hint when the font is matched.
  const char* Language;
  const char* Script;  // the font chooser's name for it; nullptr: not in its list
};

// Every character set by name, in the order --list-charsets shows them.
std::span<const TCharsetFacts> CharsetFacts();
// The facts of `charset`, nullptr for a set the table does not know.
const TCharsetFacts* FactsOfCharset(TFontCharset charset);
// The command line's name of `charset`, "" for a set the table does not know.
const char* CharsetName(TFontCharset charset);

// The code page of a set in the table (SYMBOL kSymbolCodePage); DEFAULT and
// any charset the table does not know the user locale's ANSI code page, OEM
// its OEM code page.
int CodePageOfCharset(TFontCharset charset);

// The Windows ANSI code page of the user's locale (LC_ALL, LC_CTYPE, LANG):
// of its language, or of the script a modifier names ("sr_RS@latin" 1250);
// 1252 when none fits.
int SystemCodePage();
// The same rule for one locale name such as "ru_RU.UTF-8".
int CodePageOfLocale(const char* localeName);

// The OEM (DOS) code page of the user's locale: 866 for Russian, 850 for
// most Western European locales, 852 Central European, 437 for US English,
// the C locale and any locale none fits.
int SystemOemCodePage();
int OemCodePageOfLocale(const char* localeName);

// The code page of a pixel font's charset registry and encoding ("ISO8859"
// and "2": 28592, the ISO 8859 parts 28591..28606, "KOI8" and "R": 20866,
// "KOI8" and "U": 21866); 0 for any other.
int CodePageOfEncoding(const char* registry, const char* encoding);

// Byte -> character of a code page, kNoCharacter where the byte has none.
// Built once per code page: the Windows ANSI code pages and 720 from tables
// of the program's own, the others through iconv; kSymbolCodePage maps b to
// b.
const TCodePageTable& CodePageTable(int codePage);

// A BCP 47-ish language that a font must cover to show the code page well
// ("en", "ru", ...), used as a hint when the font is matched.
const char* LanguageOfCodePage(int codePage);
