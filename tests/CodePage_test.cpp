#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(CodePage, BytesMapToTheirCharacters) {
  struct {
    int codePage;
    int byte;
    char32_t character;
  } cases[] = {
      {1252, 0x41, U'A'},       {1252, 0x80, U'\u20AC'}, {1252, 0x81, kNoCharacter},
      {1252, 0x01, U'\u0001'},  {1252, 0xFF, U'\u00FF'}, {1250, 0xA3, U'\u0141'},
      {1251, 0xC0, U'\u0410'},  {1251, 0xFF, U'\u044F'}, {1253, 0xD3, U'\u03A3'},
      {1254, 0xF0, U'\u011F'},  {1255, 0xE0, U'\u05D0'}, {1256, 0xC7, U'\u0627'},
      {1257, 0xC0, U'\u0104'},  {1258, 0x41, U'A'},      {1258, 0xC3, U'\u0102'},
      {874, 0xA1, U'\u0E01'},   {437, 0xB0, U'\u2591'},  {437, 0x01, U'\u0001'},
      {10000, 0xA5, U'\u2022'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodePageTable(c.codePage)[c.byte], c.character)
        << "code page " << c.codePage << ", byte " << c.byte;
  }
}

TEST(CodePage, CharsetsNameTheirCodePages) {
  struct {
    TFontCharset charset;
    int codePage;
  } cases[] = {{ANSI_CHARSET, 1252},
               {EASTEUROPE_CHARSET, 1250},
               {RUSSIAN_CHARSET, 1251},
               {GREEK_CHARSET, 1253},
               {TURKISH_CHARSET, 1254},
               {HEBREW_CHARSET, 1255},
               {ARABIC_CHARSET, 1256},
               {BALTIC_CHARSET, 1257},
               {VIETNAMESE_CHARSET, 1258},
               {THAI_CHARSET, 874},
               {OEM_CHARSET, 437},
               {MAC_CHARSET, 10000},
               {SYMBOL_CHARSET, kSymbolCodePage}};
  for (const auto& c : cases) EXPECT_EQ(CodePageOfCharset(c.charset), c.codePage);
}

TEST(CodePage, DefaultCharsetFollowsTheUsersLanguage) {
  struct {
    const char* locale;
    int codePage;
  } cases[] = {{"ru_RU.UTF-8", 1251}, {"uk_UA", 1251},     {"pl_PL.UTF-8", 1250}, {"el_GR", 1253},
               {"tr_TR.UTF-8", 1254}, {"he_IL", 1255},     {"ar_EG", 1256},       {"lt_LT", 1257},
               {"vi_VN", 1258},       {"th_TH", 874},      {"en_US.UTF-8", 1252}, {"C", 1252},
               {"POSIX", 1252},       {"de_DE@euro", 1252}};
  for (const auto& c : cases) EXPECT_EQ(CodePageOfLocale(c.locale), c.codePage) << c.locale;

  const char* saved = std::getenv("LC_ALL");
  setenv("LC_ALL", "ru_RU.UTF-8", 1);
  EXPECT_EQ(CodePageOfCharset(DEFAULT_CHARSET), 1251);
  if (saved)
    setenv("LC_ALL", saved, 1);
  else
    unsetenv("LC_ALL");
}

}  // namespace
