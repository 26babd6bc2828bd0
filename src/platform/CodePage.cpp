#include "platform/CodePage.h"

#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr std::array<TCharsetFacts, 14> kCharsets{{
    {ANSI_CHARSET, "ANSI", 1252, "en", "Western"},
    {DEFAULT_CHARSET, "DEFAULT", 0, "en", nullptr},
    {SYMBOL_CHARSET, "SYMBOL", kSymbolCodePage, "en", nullptr},
    {MAC_CHARSET, "MAC", 10000, "en", nullptr},
    {EASTEUROPE_CHARSET, "EASTEUROPE", 1250, "pl", "Central European"},
    {RUSSIAN_CHARSET, "RUSSIAN", 1251, "ru", "Cyrillic"},
    {GREEK_CHARSET, "GREEK", 1253, "el", "Greek"},
    {TURKISH_CHARSET, "TURKISH", 1254, "tr", "Turkish"},
    {HEBREW_CHARSET, "HEBREW", 1255, "he", "Hebrew"},
    {ARABIC_CHARSET, "ARABIC", 1256, "ar", "Arabic"},
    {BALTIC_CHARSET, "BALTIC", 1257, "lt", "Baltic"},
    {VIETNAMESE_CHARSET, "VIETNAMESE", 1258, "vi", "Vietnamese"},
    {THAI_CHARSET, "THAI", 874, "th", "Thai"},
    {OEM_CHARSET, "OEM", 437, "en", nullptr},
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
  return facts != nullptr && facts->CodePage != 0 ? facts->CodePage : SystemCodePage();
}

int CodePageOfLocale(const char* localeName) {
  if (localeName == nullptr) return 1252;
  const std::string name(localeName);
  const std::string lang = name.substr(0, name.find_first_of("_.@"));
  static const std::map<std::string, int> kByLanguage = {
      {"ru", 1251}, {"uk", 1251}, {"be", 1251}, {"bg", 1251}, {"sr", 1251}, {"mk", 1251},
      {"kk", 1251}, {"ky", 1251}, {"tt", 1251}, {"mn", 1251}, {"pl", 1250}, {"cs", 1250},
      {"sk", 1250}, {"hu", 1250}, {"hr", 1250}, {"sl", 1250}, {"ro", 1250}, {"sq", 1250},
      {"bs", 1250}, {"el", 1253}, {"tr", 1254}, {"az", 1254}, {"he", 1255}, {"yi", 1255},
      {"ar", 1256}, {"fa", 1256}, {"ur", 1256}, {"lt", 1257}, {"lv", 1257}, {"et", 1257},
      {"vi", 1258}, {"th", 874},
  };
  const auto it = kByLanguage.find(lang);
  return it == kByLanguage.end() ? 1252 : it->second;
}

int SystemCodePage() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    if (value != nullptr && *value != '\0') return CodePageOfLocale(value);
  }
  return 1252;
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

TCodePageTable BuildTable(int codePage) {
  TCodePageTable table;
  table.fill(kNoCharacter);
  if (codePage == kSymbolCodePage) {
    for (int b = 0; b < 256; ++b) table[b] = static_cast<char32_t>(b);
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
    if (facts.CodePage == codePage) return facts.Language;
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
