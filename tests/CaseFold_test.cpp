// Names compared without regard to case: the same answer in every locale.
// The program runs under the user's locale (the window's toolkit sets it at
// start-up), so this test does too; CTest runs it again in tr_TR.UTF-8,
// de_DE.UTF-8 and ru_RU.UTF-8, where the C library's own case rules differ.

#include "platform/CaseFold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

#include "platform/FontCatalogue.h"

namespace {

struct NamePair {
  const char* a;
  const char* b;
  bool same;
};

class SameName : public ::testing::TestWithParam<NamePair> {};

TEST_P(SameName, IgnoringCase) {
  const NamePair& p = GetParam();
  EXPECT_EQ(SameIgnoringCase(p.a, p.b), p.same) << p.a << " / " << p.b;
  EXPECT_EQ(SameIgnoringCase(p.b, p.a), p.same) << p.b << " / " << p.a;
  EXPECT_EQ(CompareIgnoringCase(p.a, p.b) == 0, p.same);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SameName,
    ::testing::Values(
        // ASCII: "I" and "i" are one letter in every locale, Turkish included.
        NamePair{"Liberation Serif", "LIBERATION SERIF", true},
        NamePair{"DejaVu Sans Mono", "dejavu sans mono", true}, NamePair{"i", "I", true},
        NamePair{"Fixed", "FIXED", true}, NamePair{"DejaVu", "DejaVu Sans", false},
        NamePair{"a", "b", false}, NamePair{"", "", true}, NamePair{"", "a", false},
        // Dotted capital I and dotless small i fold to themselves only.
        NamePair{"\u0130", "i", false}, NamePair{"\u0131", "I", false},
        NamePair{"\u0131", "i", false}, NamePair{"\u0130", "\u0130", true},
        // Beyond ASCII: Latin, Greek (both final sigmas), Cyrillic, Armenian.
        NamePair{"\u00C9l\u00E9gant", "\u00E9L\u00C9GANT", true},
        NamePair{"\u03A3\u03AF\u03C3\u03C5\u03C6\u03BF\u03C2",
                 "\u03A3\u038A\u03A3\u03A5\u03A6\u039F\u03A3", true},
        NamePair{"\u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430",
                 "\u041A\u0418\u0420\u0418\u041B\u041B\u0418\u0426\u0410", true},
        NamePair{"\u0401\u0436", "\u0451\u0416", true}, NamePair{"\u0531", "\u0561", true},
        // Simple folding maps one character to one: capital sharp s is
        // small sharp s, never "ss"; the long s is "s"; the Kelvin sign "k".
        NamePair{"\u1E9E", "\u00DF", true}, NamePair{"Stra\u00DFe", "STRASSE", false},
        NamePair{"\u017F", "S", true}, NamePair{"\u212A", "k", true},
        // Bytes that start no character match only themselves.
        NamePair{"\xFF", "\xFF", true}, NamePair{"\xFF", "\xFE", false},
        NamePair{"\xC3", "\xC3\xA9", false}));

TEST(CompareIgnoringCase, OrdersByFoldedCharacters) {
  EXPECT_LT(CompareIgnoringCase("apple", "Banana"), 0);
  EXPECT_GT(CompareIgnoringCase("Zapf", "arial"), 0);
  EXPECT_LT(CompareIgnoringCase("Noto", "noto sans"), 0);
  EXPECT_LT(CompareIgnoringCase("Inter", "ivy"), 0);  // "I" sorts as "i" in every locale
  EXPECT_LT(CompareIgnoringCase("Zeta", "\u00C9cole"), 0);
  EXPECT_LT(CompareIgnoringCase("\u044F", "\xFF"), 0);  // a stray byte after characters
}

// The families are listed in one order whatever the locale.
TEST(InstalledFamilies, SortedIgnoringCaseInEveryLocale) {
  const std::vector<std::string>& families = InstalledFamilies();
  ASSERT_FALSE(families.empty());
  EXPECT_TRUE(std::is_sorted(
      families.begin(), families.end(),
      [](const std::string& a, const std::string& b) { return CompareIgnoringCase(a, b) < 0; }));
}

// A face name typed in another case names the installed family: the face
// is not reported as substituted.
class MatchedInAnyCase : public ::testing::TestWithParam<const char*> {};

TEST_P(MatchedInAnyCase, NotSubstituted) {
  TFont font;
  font.SetName(GetParam());
  font.Height = -16;
  const TFaceMatch match = MatchFont(font).Face;
  EXPECT_FALSE(match.Substituted) << GetParam() << " matched " << match.Family;
  EXPECT_TRUE(SameIgnoringCase(match.Family, GetParam())) << match.Family;
}

INSTANTIATE_TEST_SUITE_P(Faces, MatchedInAnyCase,
                         ::testing::Values("LIBERATION SERIF", "liberation serif",
                                           "DEJAVU SANS MONO", "dejavu serif", "LIBERATION MONO"));

}  // namespace

int main(int argc, char** argv) {
  // As the window's toolkit does at start-up: the C library follows the
  // user's locale from here on.
  std::setlocale(LC_ALL, "");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
