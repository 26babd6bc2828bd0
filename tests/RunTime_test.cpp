// The number forms of the run-time layer: text to integer, the float form of
// the coordinates listing, and the decimal separator taken from the locale.

#include "platform/RunTime.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <sys/wait.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "ExportFixtures.h"
#include "platform/Exceptions.h"

// glibc's newlocale() does not free its copy of LOCPATH, which only these
// tests set (to reach the locales they compile): not a leak of ours. Read by
// LeakSanitizer in the sanitizer build, unused otherwise.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:__argz_add_sep\n";
}

namespace {

// Puts DecimalSeparator back after a test that changes it.
class TSeparatorGuard {
 public:
  TSeparatorGuard() : saved_(DecimalSeparator) {}
  ~TSeparatorGuard() { DecimalSeparator = saved_; }

 private:
  char saved_;
};

// ---- Text to integer -------------------------------------------------------

struct IntCase {
  const char* text;
  std::optional<int> value;  // nullopt: the text is refused
};

class StrToIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntTest, ConvertsOrRefusesWithTheWholeText) {
  const IntCase& c = GetParam();
  if (c.value) {
    EXPECT_EQ(StrToInt(c.text), *c.value);
  } else {
    try {
      StrToInt(c.text);
      FAIL() << "accepted '" << c.text << "'";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message, std::string("'") + c.text + "' is not a valid integer value");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrToIntTest,
    ::testing::Values(
        // decimal
        IntCase{"256", 256}, IntCase{" 256", 256}, IntCase{"   7", 7}, IntCase{"+256", 256},
        IntCase{"-256", -256}, IntCase{"0", 0}, IntCase{"-0", 0}, IntCase{"000512", 512},
        IntCase{"2147483647", 2147483647}, IntCase{"-2147483648", -2147483647 - 1},
        IntCase{"00000000000000000002147483647", 2147483647}, IntCase{"2147483648", {}},
        IntCase{"-2147483649", {}}, IntCase{"99999999999999999999", {}},
        // hexadecimal, every prefix
        IntCase{"$100", 256}, IntCase{"x100", 256}, IntCase{"X100", 256}, IntCase{"0x100", 256},
        IntCase{"0X100", 256}, IntCase{" $ff", 255}, IntCase{"$aBcD", 0xABCD},
        IntCase{"$FFFFFFFF", -1}, IntCase{"$80000000", -2147483647 - 1},
        IntCase{"$7FFFFFFF", 2147483647}, IntCase{"$0000000000FFFFFFFF", -1},
        IntCase{"$100000000", {}}, IntCase{"0x123456789", {}},
        // refused forms
        IntCase{"", {}}, IntCase{"   ", {}}, IntCase{"256 ", {}}, IntCase{"2 56", {}},
        IntCase{"-$10", {}}, IntCase{"+0x10", {}}, IntCase{"$", {}}, IntCase{"0x", {}},
        IntCase{"$FG", {}}, IntCase{"+", {}}, IntCase{"-", {}}, IntCase{"--1", {}},
        IntCase{"+-1", {}}, IntCase{"12a", {}}, IntCase{"abc", {}}, IntCase{"\t256", {}},
        IntCase{"1.5", {}}, IntCase{"00x10", {}}));

TEST(IntToStr, PlainDecimalDigitsForTheWholeRange) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-2147483648LL), "-2147483648");
  EXPECT_EQ(IntToStr(4294967295LL), "4294967295");
}

TEST(GroupedDigits, GroupsOfThreeFromTheRight) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {-1000, "-1,000"},
      {-999, "-999"},
      {123456, "123,456"},
      {1234567, "1,234,567"},
      {-9223372036854775807LL, "-9,223,372,036,854,775,807"}};
  for (auto [value, text] : cases) EXPECT_EQ(GroupedDigits(value), text) << value;
}

// ---- Float form ------------------------------------------------------------

struct FloatCase {
  const char* stored;  // the exact stored value, or "0x..." for its bit pattern
  const char* dot;     // text under the separator "."
  const char* comma;   // text under the separator ","
};

float StoredValue(const char* text) {
  std::string_view s(text);
  if (s.starts_with("0x")) {
    std::uint32_t bits = 0;
    std::from_chars(s.data() + 2, s.data() + s.size(), bits, 16);
    return std::bit_cast<float>(bits);
  }
  float value = 0;
  const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
  EXPECT_EQ(result.ptr, s.data() + s.size()) << text;
  return value;
}

class FloatToStrTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatToStrTest, UnderBothSeparators) {
  TSeparatorGuard guard;
  const FloatCase& c = GetParam();
  const float v = StoredValue(c.stored);
  DecimalSeparator = '.';
  EXPECT_EQ(FloatToStr(v), c.dot);
  DecimalSeparator = ',';
  EXPECT_EQ(FloatToStr(v), c.comma);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, FloatToStrTest,
    ::testing::Values(
        FloatCase{"0", "0", "0"}, FloatCase{"0.5", "0.5", "0,5"},
        FloatCase{"0.0234375", "0.0234375", "0,0234375"}, FloatCase{"1", "1", "1"},
        FloatCase{"2", "2", "2"}, FloatCase{"0.06640625", "0.06640625", "0,06640625"},
        FloatCase{"0.000244140625", "0.000244140625", "0,000244140625"},
        FloatCase{"0.3333333432674407958984375", "0.333333343267441", "0,333333343267441"},
        FloatCase{"0.77777779102325439453125", "0.777777791023254", "0,777777791023254"},
        FloatCase{"0.0033333334140479564666748046875", "0.00333333341404796",
                  "0,00333333341404796"},
        FloatCase{"0.0000999999974737875163555145263671875", "9.99999974737875E-5",
                  "9,99999974737875E-5"},
        FloatCase{"12.5", "12.5", "12,5"}));

INSTANTIATE_TEST_SUITE_P(
    Boundaries, FloatToStrTest,
    ::testing::Values(
        // sign: negative zero has none, other negatives keep theirs
        FloatCase{"-0", "0", "0"}, FloatCase{"-0.5", "-0.5", "-0,5"},
        FloatCase{"-1e-5", "-9.99999974737875E-6", "-9,99999974737875E-6"},
        // integral values: zeros filled in, no separator
        FloatCase{"100", "100", "100"}, FloatCase{"16777216", "16777216", "16777216"},
        // the last fixed exponents on both sides, and the first scientific ones
        FloatCase{"999999986991104", "999999986991104", "999999986991104"},
        FloatCase{"1000000054099968", "1.00000005409997E15", "1,00000005409997E15"},
        FloatCase{"0x38d1b718", "0.000100000004749745", "0,000100000004749745"},
        // digits after the point when the value has an integer part
        FloatCase{"123456.7890625", "123456.7890625", "123456,7890625"},
        FloatCase{"65536.5", "65536.5", "65536,5"},
        // extremes of the type
        FloatCase{"0x00000001", "1.40129846432482E-45", "1,40129846432482E-45"},
        FloatCase{"0x00800000", "1.17549435082229E-38", "1,17549435082229E-38"},
        FloatCase{"0x7f7fffff", "3.40282346638529E38", "3,40282346638529E38"},
        FloatCase{"0x3f7fffff", "0.999999940395355", "0,999999940395355"},
        // rounded twice: the exact digits 16 to 19 are 4995.., which round to
        // 500 at 18 digits and so raise the 15th digit
        FloatCase{"0x17aec595", "1.12943631687015E-24", "1,12943631687015E-24"},
        FloatCase{"0x66bb34aa", "4.42027006389722E23", "4,42027006389722E23"}));

// ---- Decimal separator -----------------------------------------------------

struct SeparatorCase {
  const char* localeText;
  char separator;
};

class DecimalSeparatorFromTest : public ::testing::TestWithParam<SeparatorCase> {};

TEST_P(DecimalSeparatorFromTest, OneByteOrElseDot) {
  EXPECT_EQ(DecimalSeparatorFrom(GetParam().localeText), GetParam().separator);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecimalSeparatorFromTest,
                         ::testing::Values(SeparatorCase{".", '.'}, SeparatorCase{",", ','},
                                           SeparatorCase{"'", '\''},
                                           SeparatorCase{"\xD9\xAB", '.'},  // U+066B in UTF-8
                                           SeparatorCase{",,", '.'}, SeparatorCase{"", '.'},
                                           SeparatorCase{nullptr, '.'}));

// Real locales, compiled for the test into a folder of its own (LOCPATH), so
// nothing depends on the locales installed on the machine.
class UserLocaleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new exporttest::TTempDir();
    for (const char* name : {"de_DE", "ps_AF", "en_US"}) {
      const std::string cmd = std::string("localedef -i ") + name + " -f UTF-8 '" +
                              (*dir_ / (std::string(name) + ".UTF-8")) + "' >/dev/null 2>&1";
      // localedef reports warnings with exit code 1 and still writes the locale.
      const int status = std::system(cmd.c_str());
      if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) available_ = false;
    }
    // A locale named as glibc's C.UTF-8, with the German separator.
    const std::string cmd =
        "localedef -i de_DE -f UTF-8 '" + (*dir_ / "C.UTF-8") + "' >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) available_ = false;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  void SetUp() override {
    if (!available_) GTEST_SKIP() << "localedef cannot build the test locales here";
    for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG", "LOCPATH"}) {
      const char* v = std::getenv(var);
      saved_.push_back({var, v ? std::optional<std::string>(v) : std::nullopt});
      ::unsetenv(var);
    }
    ::setenv("LOCPATH", dir_->Path().c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [var, value] : saved_) {
      if (value) {
        ::setenv(var, value->c_str(), 1);
      } else {
        ::unsetenv(var);
      }
    }
  }

  static char SeparatorUnder(const char* var, const char* locale) {
    ::setenv(var, locale, 1);
    DecimalSeparator = '?';
    ReadDecimalSeparator();
    ::unsetenv(var);
    return DecimalSeparator;
  }

  TSeparatorGuard guard_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
  static inline exporttest::TTempDir* dir_ = nullptr;
  static inline bool available_ = true;
};

TEST_F(UserLocaleTest, CommaLocaleGivesComma) {
  EXPECT_EQ(SeparatorUnder("LANG", "de_DE.UTF-8"), ',');
  EXPECT_EQ(SeparatorUnder("LC_NUMERIC", "de_DE.UTF-8"), ',');
  EXPECT_EQ(SeparatorUnder("LC_ALL", "de_DE.UTF-8"), ',');
}

TEST_F(UserLocaleTest, SeparatorOfTwoBytesGivesDot) {
  EXPECT_EQ(SeparatorUnder("LANG", "ps_AF.UTF-8"), '.');
}

TEST_F(UserLocaleTest, DotLocalesAndUnknownLocalesGiveDot) {
  EXPECT_EQ(SeparatorUnder("LANG", "en_US.UTF-8"), '.');
  EXPECT_EQ(SeparatorUnder("LANG", "C"), '.');
  EXPECT_EQ(SeparatorUnder("LANG", "xx_NOWHERE.UTF-8"), '.');
}

// The C locales are not read from files; a locale of that name that LOCPATH
// finds is.
TEST_F(UserLocaleTest, CUtf8IsDotUnlessLocpathHasItsOwn) {
  EXPECT_EQ(SeparatorUnder("LANG", "C.UTF-8"), ',');
  EXPECT_EQ(SeparatorUnder("LC_ALL", "C.UTF-8"), ',');
  ::unsetenv("LOCPATH");
  EXPECT_EQ(SeparatorUnder("LANG", "C.UTF-8"), '.');
  EXPECT_EQ(SeparatorUnder("LANG", "POSIX"), '.');
  // The first of LC_ALL, LC_NUMERIC and LANG that is set decides.
  ::setenv("LOCPATH", dir_->Path().c_str(), 1);
  ::setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(SeparatorUnder("LC_NUMERIC", "C"), '.');
  EXPECT_EQ(SeparatorUnder("LC_ALL", "POSIX"), '.');
  ::setenv("LC_NUMERIC", "C", 1);
  EXPECT_EQ(SeparatorUnder("LC_ALL", "de_DE.UTF-8"), ',');
  EXPECT_EQ(SeparatorUnder("LC_ALL", ""), '.');
  ::unsetenv("LC_NUMERIC");
  EXPECT_EQ(SeparatorUnder("LC_NUMERIC", ""), ',');
}

TEST_F(UserLocaleTest, ReadAgainFollowsTheChange) {
  ::setenv("LANG", "de_DE.UTF-8", 1);
  ReadDecimalSeparator();
  EXPECT_EQ(DecimalSeparator, ',');
  ::setenv("LANG", "en_US.UTF-8", 1);
  ReadDecimalSeparator();
  EXPECT_EQ(DecimalSeparator, '.');
}

TEST_F(UserLocaleTest, LeavesTheProcessLocaleAlone) {
  const std::string before = ::setlocale(LC_NUMERIC, nullptr);
  SeparatorUnder("LANG", "de_DE.UTF-8");
  EXPECT_EQ(::setlocale(LC_NUMERIC, nullptr), before);
}

TEST_F(UserLocaleTest, FloatFormIgnoresTheCLocale) {
  // A separator taken from the process's C locale would show up here as ","
  // once that locale is German.
  const std::string before = ::setlocale(LC_ALL, nullptr);
  ASSERT_NE(::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  DecimalSeparator = '.';
  const std::string text = FloatToStr(0.5f) + " " + FloatToStr(1e-5f) + " " + IntToStr(1234567);
  ::setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(text, "0.5 9.99999974737875E-6 1234567");
}

}  // namespace
