#include "platform/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr std::array<TCharsetFacts, 14> kCharsets{{
    {ANSI_CHARSET, "ANSI", 1252, TFromLocale::No, 850, "en", "Western"},
    {DEFAULT_CHARSET, "DEFAULT", 1252, TFromLocale::Ansi, 0, "en", nullptr},
    {SYMBOL_CHARSET, "SYMBOL", kSymbolCodePage, TFromLocale::No, 0, "en", nullptr},
    {MAC_CHARSET, "MAC", 10000, TFromLocale::No, 0, "en", nullptr},
    {EASTEUROPE_CHARSET, "EASTEUROPE", 1250, TFromLocale::No, 852, "pl", "Central European"},
    {RUSSIAN_CHARSET, "RUSSIAN", 1251, TFromLocale::No, 866, "ru", "Cyrillic"},
    {GREEK_CHARSET, "GREEK", 1253, TFromLocale::No, 737, "el", "Greek"},
    {TURKISH_CHARSET, "TURKISH", 1254, TFromLocale::No, 857, "tr", "Turkish"},
    {HEBREW_CHARSET, "HEBREW", 1255, TFromLocale::No, 862, "he", "Hebrew"},
    {ARABIC_CHARSET, "ARABIC", 1256, TFromLocale::No, 720, "ar", "Arabic"},
    {BALTIC_CHARSET, "BALTIC", 1257, TFromLocale::No, 775, "lt", "Baltic"},
    {VIETNAMESE_CHARSET, "VIETNAMESE", 1258, TFromLocale::No, 1258, "vi", "Vietnamese"},
    {THAI_CHARSET, "THAI", 874, TFromLocale::No, 874, "th", "Thai"},
    {OEM_CHARSET, "OEM", 437, TFromLocale::Oem, 0, "en", nullptr},
}};

}  // namespace

std::span<const TCharsetFacts> CharsetFacts() {
  return kCharsets;
}

const TCharsetFacts* FactsOfCharset(TFontCharset charset) {
  for (const TCharsetFacts& facts : kCharsets) {
    if (facts.Charset == charset) return &facts;
  }
  return nullptr;
}

const char* CharsetName(TFontCharset charset) {
  const TCharsetFacts* facts = FactsOfCharset(charset);
  return facts != nullptr ? facts->Name : "";
}

int CodePageOfCharset(TFontCharset charset) {
  const TCharsetFacts* facts = FactsOfCharset(charset);
  if (facts == nullptr || facts->FromLocale == TFromLocale::Ansi) return SystemCodePage();
  if (facts->FromLocale == TFromLocale::Oem) return SystemOemCodePage();
  return facts->CodePage;
}

namespace {

// language[_TERRITORY][.codeset][@modifier]
struct TLocaleName {
  std::string Language, Territory, Modifier;
};

TLocaleName PartsOf(const char* localeName) {
  const std::string name(localeName);
  TLocaleName parts;
  const std::size_t at = name.find('@');
  if (at != std::string::npos) parts.Modifier = name.substr(at + 1);
  const std::string head = name.substr(0, std::min(at, name.find('.')));
  const std::size_t underscore = head.find('_');
  parts.Language = head.substr(0, underscore);
  if (underscore != std::string::npos) parts.Territory = head.substr(underscore + 1);
  return parts;
}

// The ANSI code page of a language in its usual script; 0 for a language
// without one of its own.
int AnsiOfLanguage(const std::string& language) {
  static const std::map<std::string, int> kByLanguage = {
      {"ru", 1251},
      {"uk", 1251},
      {"be", 1251},
      {"bg", 1251},
      {"sr", 1251},
      {"mk", 1251},
      {"kk", 1251},
      {"ky", 1251},
      {"tt", 1251},
      {"mn", 1251},
      {"pl", 1250},
      {"cs", 1250},
      {"sk", 1250},
      {"hu", 1250},
      {"hr", 1250},
      {"sl", 1250},
      {"ro", 1250},
      {"sq", 1250},
      {"bs", 1250},
      {"el", 1253},
      {"tr", 1254},
      {"az", 1254},
      {"uz", 1254},
      {"he", 1255},
      {"yi", 1255},
      {"ar", 1256},
      {"fa", 1256},
      {"ur", 1256},
      {"sd", 1256},
      {"ks", 1256},
      {"lt", 1257},
      {"lv", 1257},
      {"et", 1257},
      {"vi", 1258},
      {"th", 874},
      // Western European languages, whose OEM code page is 850 rather than 437.
      {"af", 1252},
      {"br", 1252},
      {"ca", 1252},
      {"cy", 1252},
      {"da", 1252},
      {"de", 1252},
      {"es", 1252},
      {"eu", 1252},
      {"fi", 1252},
      {"fo", 1252},
      {"fr", 1252},
      {"fy", 1252},
      {"ga", 1252},
      {"gd", 1252},
      {"gl", 1252},
      {"id", 1252},
      {"is", 1252},
      {"it", 1252},
      {"lb", 1252},
      {"ms", 1252},
      {"nb", 1252},
      {"nl", 1252},
      {"nn", 1252},
      {"no", 1252},
      {"oc", 1252},
      {"pt", 1252},
      {"rm", 1252},
      {"sv", 1252},
      {"wa", 1252},
  };
  const auto it = kByLanguage.find(language);
  return it == kByLanguage.end() ? 0 : it->second;
}

// The ANSI code page of a locale, 0 when none fits. A script modifier names
// the script the language is written in.
int AnsiOfLocale(const TLocaleName& locale) {
  if (locale.Modifier == "cyrillic") return 1251;
  if (locale.Modifier == "latin" || locale.Modifier == "iqtelif") {
    // Latin-script Serbian and Belarusian write Central European letters,
    // Latin-script Tatar the Turkish ones.
    const int usual = AnsiOfLanguage(locale.Language);
    if (usual == 1251) return locale.Language == "tt" ? 1254 : 1250;
    return usual;
  }
  // No ANSI code page holds Devanagari.
  if (locale.Modifier == "devanagari") return 0;
  return AnsiOfLanguage(locale.Language);
}

}  // namespace

int CodePageOfLocale(const char* localeName) {
  if (localeName == nullptr) return 1252;
  const int ansi = AnsiOfLocale(PartsOf(localeName));
  return ansi != 0 ? ansi : 1252;
}

int OemCodePageOfLocale(const char* localeName) {
  if (localeName == nullptr) return 437;
  const TLocaleName locale = PartsOf(localeName);
  if (locale.Language == "en") {
    static const std::array<const char*, 5> kWestern = {"GB", "IE", "AU", "NZ", "CA"};
    for (const char* territory : kWestern) {
      if (locale.Territory == territory) return 850;
    }
    return 437;
  }
  const int ansi = AnsiOfLocale(locale);
  // Cyrillic Serbian has a DOS code page of its own.
  if (locale.Language == "sr" && ansi == 1251) return 855;
  for (const TCharsetFacts& facts : kCharsets) {
    if (ansi != 0 && facts.FromLocale == TFromLocale::No && facts.CodePage == ansi) {
      return facts.OemCodePage;
    }
  }
  return 437;
}

namespace {

// The first of LC_ALL, LC_CTYPE and LANG that is set, nullptr for none.
const char* UserLocale() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

}  // namespace

int SystemCodePage() {
  return CodePageOfLocale(UserLocale());
}

int SystemOemCodePage() {
  return OemCodePageOfLocale(UserLocale());
}

namespace {

// glibc names the Mac OS Roman table MACINTOSH and the KOI8 tables KOI8-R and
// KOI8-U; the ISO 8859 parts (28591..28606) are ISO-8859-n, every other code
// page is CPn.
std::string IconvName(int codePage) {
  if (codePage == 10000) return "MACINTOSH";
  if (codePage == 20866) return "KOI8-R";
  if (codePage == 21866) return "KOI8-U";
  if (codePage > 28590 && codePage <= 28606) return "ISO-8859-" + std::to_string(codePage - 28590);
  return "CP" + std::to_string(codePage);
}

// glibc has no table for the Arabic DOS code page: its upper half.
constexpr std::array<char32_t, 128> kCodePage720High = {
    0x0080, 0x0081, 0x00E9, 0x00E2, 0x0084, 0x00E0, 0x0086, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x008D, 0x008E, 0x008F, 0x0090, 0x0651, 0x0652, 0x00F4, 0x00A4, 0x0640, 0x00FB, 0x00F9,
    0x0621, 0x0622, 0x0623, 0x0624, 0x00A3, 0x0625, 0x0626, 0x0627, 0x0628, 0x0629, 0x062A, 0x062B,
    0x062C, 0x062D, 0x062E, 0x062F, 0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0636, 0x0637, 0x0638, 0x0639, 0x063A, 0x0641, 0x00B5, 0x0642, 0x0643, 0x0644, 0x0645, 0x0646,
    0x0647, 0x0648, 0x0649, 0x064A, 0x2261, 0x064B, 0x064C, 0x064D, 0x064E, 0x064F, 0x0650, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

TCodePageTable BuildTable(int codePage) {
  TCodePageTable table;
  table.fill(kNoCharacter);
  if (codePage == kSymbolCodePage) {
    for (int b = 0; b < 256; ++b) table[b] = static_cast<char32_t>(b);
    return table;
  }
  if (codePage == 720) {
    for (int b = 0; b < 128; ++b) table[b] = static_cast<char32_t>(b);
    for (int b = 128; b < 256; ++b) table[b] = kCodePage720High[b - 128];
    return table;
  }
  iconv_t cd = iconv_open("UTF-32LE", IconvName(codePage).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // An unknown code page still shows the ASCII half.
    for (int b = 0; b < 128; ++b) table[b] = static_cast<char32_t>(b);
    return table;
  }
  for (int b = 0; b < 256; ++b) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial state for every byte
    char in = static_cast<char>(b);
    char* inPtr = &in;
    std::size_t inLeft = 1;
    char32_t out[4] = {};
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t outLeft = sizeof out;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) continue;
    // Code pages with combining marks (1255, 1258) hold a base letter back
    // until they know no mark follows: flush it.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    if (outLeft <= sizeof out - 4) {
      char32_t c;
      std::memcpy(&c, out, 4);
      table[b] = c;
    }
  }
  iconv_close(cd);
  if (codePage == 10000) {
    // glibc's MACINTOSH predates two changes that Mac OS Roman made and that
    // the code page 10000 of the platform follows: the increment sign at 0xC6
    // (glibc: the Greek capital delta) and the Apple logo at 0xF0.
    table[0xC6] = U'\u2206';
    table[0xF0] = U'\uF8FF';
  }
  return table;
}

}  // namespace

const TCodePageTable& CodePageTable(int codePage) {
  static std::map<int, std::unique_ptr<TCodePageTable>> tables;
  auto& slot = tables[codePage];
  if (!slot) slot = std::make_unique<TCodePageTable>(BuildTable(codePage));
  return *slot;
}

const char* LanguageOfCodePage(int codePage) {
  for (const TCharsetFacts& facts : kCharsets) {
    if (facts.FromLocale != TFromLocale::No) continue;
    if (facts.CodePage == codePage || facts.OemCodePage == codePage) return facts.Language;
  }
  return "en";
}

int CodePageOfEncoding(const char* registry, const char* encoding) {
  if (strcasecmp(registry, "ISO8859") == 0) {
    const int part = std::atoi(encoding);
    return part >= 1 && part <= 16 ? 28590 + part : 0;
  }
  if (strcasecmp(registry, "KOI8") == 0) {
    if (strcasecmp(encoding, "R") == 0) return 20866;
    if (strcasecmp(encoding, "U") == 0) return 21866;
  }
  return 0;
}
