/*
 * Checks which code page a charset or locale leads to, and which character each byte of that code
 * page stands for. Locale names are either passed straight to the lookup functions or put in
 * LC_ALL, which DEFAULT_CHARSET and OEM_CHARSET depend on. The code page number then picks a table
 * of characters, compared with a fixture file byte by byte or with chosen entries. LC_ALL is state
 * shared by the whole process, so a change to it has to be undone before the next test.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace {

// LC_ALL set to a locale for the life of the object.
class LocaleScope {
 public:
  explicit LocaleScope(const char* locale) {
    // The text is copied because the pointer from getenv may not survive the setenv below.
    if (const char* saved = std::getenv("LC_ALL")) saved_ = saved;
    setenv("LC_ALL", locale, 1);
  }
  ~LocaleScope() {
    // A variable that was unset before is removed again instead of being left with the test's
    // locale.
    if (saved_)
      setenv("LC_ALL", saved_->c_str(), 1);
    else
      unsetenv("LC_ALL");
  }

 private:
  std::optional<std::string> saved_;
};

// Every byte of a code page against tests/fixtures/codepages/cpN.txt.
void ExpectEveryByteAsTheFixture(int codePage) {
  const std::string path =
      std::string(GLYPHLOOM_FIXTURES) + "/codepages/cp" + std::to_string(codePage) + ".txt";
  std::ifstream in(path);
  // A failed ASSERT leaves just this helper; the calling test goes on.
  ASSERT_TRUE(in) << "no fixture " << path;
  const TCodePageTable& table = CodePageTable(codePage);
  int byte = 0;
  for (std::string hexByte, hexCharacter; in >> hexByte >> hexCharacter; ++byte) {
    // Lines must come in byte order from 00, since the counter, not the text read, indexes the
    // table.
    ASSERT_EQ(std::stoi(hexByte, nullptr, 16), byte) << path;
    // A "-" in the fixture marks a byte with no character.
    const char32_t expected = hexCharacter == "-"
                                  ? kNoCharacter
                                  : static_cast<char32_t>(std::stoul(hexCharacter, nullptr, 16));
    EXPECT_EQ(table[byte], expected) << "code page " << codePage << ", byte " << byte;
  }
  // A fixture cut short would end the loop without a mismatch; the count catches it.
  EXPECT_EQ(byte, 256) << path;
}

TEST(CodePage, MacIsMacOsRomanInEveryByte) {
  ExpectEveryByteAsTheFixture(10000);
  // Byte C6 is the increment sign U+2206, not the Greek capital delta U+0394. This line also goes
  // through MAC_CHARSET, where the fixture check names 10000 directly.
  EXPECT_EQ(CodePageTable(CodePageOfCharset(MAC_CHARSET))[0xC6], U'\u2206');
}

struct LocaleCase {
  const char* locale;
  int ansi;
  int oem;
};

// GoogleTest finds this by argument type and prints the locale name for a failing case instead of
// the struct's raw bytes.
void PrintTo(const LocaleCase& c, std::ostream* os) {
  *os << c.locale;
}

class LocaleCodePages : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleCodePages, ResolveToTheCodePagesOfTheLocaleInEveryByte) {
  const LocaleCase& c = GetParam();
  EXPECT_EQ(CodePageOfLocale(c.locale), c.ansi);
  EXPECT_EQ(OemCodePageOfLocale(c.locale), c.oem);
  ExpectEveryByteAsTheFixture(c.ansi);
  ExpectEveryByteAsTheFixture(c.oem);
}

// The territory can matter as well as the language: en_US and en_GB share 1252 but differ in the
// OEM code page, 437 against 850.
INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleCodePages,
    ::testing::Values(LocaleCase{"C", 1252, 437}, LocaleCase{"POSIX", 1252, 437},
                      LocaleCase{"en_US.UTF-8", 1252, 437}, LocaleCase{"en_GB.UTF-8", 1252, 850},
                      LocaleCase{"de_DE@euro", 1252, 850}, LocaleCase{"fr_FR.UTF-8", 1252, 850},
                      LocaleCase{"ca_ES@valencia", 1252, 850}, LocaleCase{"ja_JP.UTF-8", 1252, 437},
                      LocaleCase{"ru_RU.UTF-8", 1251, 866}, LocaleCase{"uk_UA", 1251, 866},
                      LocaleCase{"pl_PL.UTF-8", 1250, 852}, LocaleCase{"cs_CZ", 1250, 852},
                      LocaleCase{"el_GR", 1253, 737}, LocaleCase{"tr_TR.UTF-8", 1254, 857},
                      LocaleCase{"he_IL", 1255, 862}, LocaleCase{"ar_EG", 1256, 720},
                      LocaleCase{"lt_LT", 1257, 775}, LocaleCase{"vi_VN", 1258, 1258},
                      LocaleCase{"th_TH", 874, 874},
                      // Script modifiers: the script decides, not the language.
                      LocaleCase{"sr_RS", 1251, 855}, LocaleCase{"sr_ME", 1251, 855},
                      LocaleCase{"sr_RS@latin", 1250, 852}, LocaleCase{"be_BY", 1251, 866},
                      LocaleCase{"be_BY@latin", 1250, 852}, LocaleCase{"uz_UZ.UTF-8", 1254, 857},
                      LocaleCase{"uz_UZ@cyrillic", 1251, 866}, LocaleCase{"tt_RU", 1251, 866},
                      LocaleCase{"tt_RU@iqtelif", 1254, 857}, LocaleCase{"ks_IN", 1256, 720},
                      LocaleCase{"ks_IN@devanagari", 1252, 437},
                      LocaleCase{"sd_IN@devanagari", 1252, 437},
                      LocaleCase{"nan_TW@latin", 1252, 437}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so de_DE@euro becomes
      // de_DE_euro. Two locales that differ only in punctuation would collide.
      std::string name;
      for (const char* c = info.param.locale; *c; ++c) name += std::isalnum(*c) ? *c : '_';
      return name;
    });

TEST(CodePage, DefaultAndOemFollowTheUserLocale) {
  struct {
    const char* locale;
    TFontCharset charset;
    int codePage;
  } cases[] = {{"ru_RU.UTF-8", DEFAULT_CHARSET, 1251},
               {"ru_RU.UTF-8", OEM_CHARSET, 866},
               {"sr_RS@latin", DEFAULT_CHARSET, 1250},
               {"de_DE.UTF-8", OEM_CHARSET, 850},
               {"C", OEM_CHARSET, 437},
               {"ru_RU.UTF-8", MAC_CHARSET, 10000}};
  for (const auto& c : cases) {
    // Built and destroyed in each pass, so every case starts from the original LC_ALL.
    LocaleScope scope(c.locale);
    EXPECT_EQ(CodePageOfCharset(c.charset), c.codePage) << c.locale << " " << int(c.charset);
  }
}

TEST(CodePage, BytesMapToTheirCharacters) {
  // Byte 81 has no character in 1252, and 01 in 437 is the control character U+0001 rather than a
  // picture symbol.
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
  LocaleScope scope("C");  // the OEM code page is the locale's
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
  // Here the locale comes from LC_ALL and not from an argument, and the charset must reach the
  // same 1251 as the first case above.
  EXPECT_EQ(CodePageOfCharset(DEFAULT_CHARSET), 1251);
  if (saved)
    setenv("LC_ALL", saved, 1);
  else
    unsetenv("LC_ALL");
}

}  // namespace
