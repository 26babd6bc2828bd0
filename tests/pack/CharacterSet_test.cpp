/*
 * Tests how sets of characters are read, from plain sources through TCharacterSet and from charset
 * files through ReadCharsetList. In the first part a table row names a source and an input, Of
 * turns the pair into a call of the matching factory, and the result is compared as a string of
 * code point runs or the refusal as a piece of the ECharacterSet message. The second part hands
 * ReadCharsetList a reader over a map, so its includes resolve without a disk. The last test
 * checks LooksLikeCharsetList, which tells the two kinds of file apart.
 */
#include "text/CharacterSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "text/CharsetList.h"

namespace {

// A long run of 'a' that puts what follows past the first piece a stream is
// read in (64 KiB).
std::string Long(std::size_t count, const std::string& tail) {
  // The tail starts at byte offset `count`, so Long(65535, ...) leaves just its first byte in the
  // 64 KiB piece and the rest in the next one.
  return std::string(count, 'a') + tail;
}

// File: the text read from a stream in pieces.
enum class TFrom { Text, FileText, File, Ranges };

TCharacterSet Of(TFrom from, std::string_view text) {
  switch (from) {
    case TFrom::Text:
      return TCharacterSet::OfText(text);
    case TFrom::FileText:
      return TCharacterSet::OfFileText(text);
    case TFrom::File: {
      // Braces rather than parentheses: with parentheses this would declare a function named `in`.
      // The conversion to std::string has to be written out because it is explicit from a
      // string_view.
      std::istringstream in{std::string(text)};
      return TCharacterSet::OfFile(in);
    }
    // Ranges leaves the switch for the return below it, so no path runs off the end of the
    // function without a value.
    case TFrom::Ranges:
      break;
  }
  return TCharacterSet::OfRanges(text);
}

struct TAccepted {
  TFrom From;
  std::string Input;
  std::string Runs;  // the set as CodePointRuns writes it
};

class CharacterSetAccepts : public testing::TestWithParam<TAccepted> {};

TEST_P(CharacterSetAccepts, GivesTheCharactersAscendingOnce) {
  // Comparing run strings checks content, order and repeats at once: "baab" must come out as
  // U+0061-U+0062, with neighbours joined by a hyphen and separate runs by a space.
  EXPECT_EQ(CodePointRuns(Of(GetParam().From, GetParam().Input).Characters()), GetParam().Runs);
}

// Text keeps a leading byte order mark as U+FEFF, while the file forms drop the first one and keep
// a later one. In the two long File rows the multi-byte character starts at offset 65535, the
// second time because 3 mark bytes come before 65532 letters. "b" is a literal of its own since it
// would otherwise be read as another digit of the \x80 escape.
INSTANTIATE_TEST_SUITE_P(
    Sources, CharacterSetAccepts,
    testing::Values(
        TAccepted{TFrom::Text, "baab", "U+0061-U+0062"},
        // Two, three and four bytes; the text's line break is a character.
        TAccepted{TFrom::Text, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n",
                  "U+000A U+00E9 U+20AC U+1F600"},
        TAccepted{TFrom::Text, "\xEF\xBB\xBFx", "U+0078 U+FEFF"},
        // A file's byte order mark and line ends are no characters of it.
        TAccepted{TFrom::FileText, "\xEF\xBB\xBFx\r\ny\n\xEF\xBB\xBF", "U+0078-U+0079 U+FEFF"},
        TAccepted{TFrom::File, "\xEF\xBB\xBFx\r\ny\n\xEF\xBB\xBF", "U+0078-U+0079 U+FEFF"},
        TAccepted{TFrom::File, "", ""},
        // Characters across the end of the first piece.
        TAccepted{TFrom::File,
                  Long(65535,
                       "\xF0\x9F\x98\x80"
                       "b"),
                  "U+0061-U+0062 U+1F600"},
        TAccepted{TFrom::File, "\xEF\xBB\xBF" + Long(65532, "\xE2\x82\xAC\n"), "U+0061 U+20AC"},
        TAccepted{TFrom::Ranges, "32-34,0x400-0x401,U+3040-u+3041,65",
                  "U+0020-U+0022 U+0041 U+0400-U+0401 U+3040-U+3041"},
        TAccepted{TFrom::Ranges, "0x10FFFF,0-0,0xD7FF,0xE000", "U+0000 U+D7FF U+E000 U+10FFFF"}));

struct TRefused {
  TFrom From;
  std::string Input;
  std::string Named;  // what the message must name
};

class CharacterSetRefuses : public testing::TestWithParam<TRefused> {};

// FAIL is reached only when nothing was thrown. An exception of another type is not caught here
// and fails the test through the framework.
TEST_P(CharacterSetRefuses, NamingTheValue) {
  try {
    Of(GetParam().From, GetParam().Input);
    FAIL() << "accepted " << GetParam().Input;
  } catch (const ECharacterSet& e) {
    EXPECT_THAT(e.Message, testing::HasSubstr(GetParam().Named));
  }
}

// Offsets count bytes after a dropped byte order mark: in the File row with mark, x and 0xFF, the
// bad byte is at 1, not 4. They run on across pieces, as the rows at 65534 and 70000 show. A range
// that touches the surrogates is refused by the overlap alone, so 0xD000-0xE000 names
// U+D800-U+DFFF.
INSTANTIATE_TEST_SUITE_P(
    Values, CharacterSetRefuses,
    testing::Values(TRefused{TFrom::Text, "ab\xED\xA0\x80",
                             "U+D800 at offset 2"},  // an encoded surrogate
                    TRefused{TFrom::Text, "\xF4\x90\x80\x80", "beyond U+10FFFF"},
                    TRefused{TFrom::Text, "a\xC0\xAF", "0xC0 at offset 1"},  // overlong '/'
                    TRefused{TFrom::Text, "\xE0\x80\xAF", "overlong"},
                    TRefused{TFrom::FileText, "x\xFF", "0xFF at offset 1"},
                    TRefused{TFrom::FileText, "x\xE2\x82", "cuts off"},
                    TRefused{TFrom::File, "\xEF\xBB\xBFx\xFF", "0xFF at offset 1"},
                    TRefused{TFrom::File, Long(70000, "\xFF"), "0xFF at offset 70000"},
                    TRefused{TFrom::File, Long(65534, "\xED\xA0\x80"), "U+D800 at offset 65534"},
                    TRefused{TFrom::File, Long(65535, "\xE2\x82"), "cuts off"},
                    TRefused{TFrom::Ranges, "0xD800", "U+D800-U+D800"},
                    TRefused{TFrom::Ranges, "0xD000-0xE000", "U+D800-U+DFFF"},
                    TRefused{TFrom::Ranges, "0x110000", "0x110000 is beyond U+10FFFF"},
                    TRefused{TFrom::Ranges, "99999999999999999999", "beyond U+10FFFF"},
                    TRefused{TFrom::Ranges, "126-32", "126-32 ends before it starts"},
                    TRefused{TFrom::Ranges, "32-126,,48", "''"},
                    TRefused{TFrom::Ranges, "A-Z", "'A-Z'"}, TRefused{TFrom::Ranges, "0x", "'0x'"},
                    TRefused{TFrom::Ranges, "", "empty"}));

TEST(CharacterSet, CodePageGivesItsPrintableCharacters) {
  const TCharacterSet cp1252 = TCharacterSet::OfCodePage(1252);
  EXPECT_TRUE(cp1252.Contains(U' '));
  EXPECT_TRUE(cp1252.Contains(U'\u20AC'));  // byte 0x80
  EXPECT_TRUE(cp1252.Contains(U'\u00FF'));
  EXPECT_FALSE(cp1252.Contains(U'\t'));
  EXPECT_FALSE(cp1252.Contains(U'\u007F'));
  EXPECT_FALSE(cp1252.Contains(U'\u0081'));  // no character in cp1252
  // 95 characters from the first range and 128 - 5 = 123 from the second make 218.
  EXPECT_EQ(cp1252.Size(), 218u);            // 0x20-0x7E, 0x80-0xFF less 0x81 0x8D 0x8F 0x90 0x9D
  EXPECT_TRUE(TCharacterSet::OfCodePage(1251).Contains(U'\u0416'));
}

// The overlaps are deliberate: F is in 65-70 and in the merged text, and A is added again, yet
// each appears once in the result.
TEST(CharacterSet, MergeIsTheUnion) {
  TCharacterSet set = TCharacterSet::OfRanges("65-70");
  set.Merge(TCharacterSet::OfText("Fz"));
  set.Add(U'a');
  set.Add(U'A');
  EXPECT_EQ(CodePointRuns(set.Characters()), "U+0041-U+0046 U+0061 U+007A");
}

}  // namespace

// Character set files in msdf-atlas-gen's syntax, read from files in memory.
struct SpecCase {
  const char* name;
  std::map<std::string, std::string> files;  // "main.txt" is the one read
  std::u32string chars;                      // ascending; empty: refused
  const char* message;                       // in the refusal
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SpecCase.
void PrintTo(const SpecCase& c, std::ostream* os) {
  *os << c.name;
}

class CharsetListTest : public ::testing::TestWithParam<SpecCase> {};

TEST_P(CharsetListTest, ReadsWhatTheSyntaxMeans) {
  const auto& files = GetParam().files;
  // An empty optional is how the reader reports a file that cannot be read, which the
  // MissingInclude row relies on.
  const TReadText read = [&](const std::string& path) -> std::optional<std::string> {
    const auto file = files.find(path);
    if (file == files.end()) return std::nullopt;
    return file->second;
  };
  if (GetParam().chars.empty()) {
    try {
      ReadCharsetList("dir/main.txt", read);
      ADD_FAILURE() << "read";
    } catch (const ECharacterSet& e) {
      EXPECT_THAT(e.Message, ::testing::HasSubstr(GetParam().message));
    }
    // A refused case yields no list, so the checks below do not apply to it.
    return;
  }
  const TCharsetList list = ReadCharsetList("dir/main.txt", read);
  // Both iterators must belong to one container, so this needs Characters() to return a reference
  // and not a fresh copy at each call.
  EXPECT_EQ(
      std::u32string(list.Characters.Characters().begin(), list.Characters.Characters().end()),
      GetParam().chars);
  // The main file counts too, so the include row expects 2. A map entry that is not read would
  // fail this check.
  EXPECT_EQ(list.Files.size(), files.size());
  // The second operand exempts a file without brackets, quotes or @, such as bare numbers, which
  // the detector takes for plain text.
  EXPECT_TRUE(LooksLikeCharsetList(files.at("dir/main.txt")) ||
              files.at("dir/main.txt").find_first_of("['\"@") == std::string::npos);
}

// Unlike OfRanges, a range here may span the surrogates and just loses them: [0xD7FF, 0xE000]
// leaves its two ends.
INSTANTIATE_TEST_SUITE_P(
    Files, CharsetListTest,
    ::testing::Values(
        SpecCase{"RangeOfNumbers", {{"dir/main.txt", "[0x41, 0x43]\n"}}, U"ABC", ""},
        SpecCase{
            "RangeOfQuotedCharactersAndDecimal", {{"dir/main.txt", "['a', 99], 65"}}, U"Aabc", ""},
        SpecCase{
            "StringWithEscapes", {{"dir/main.txt", "\"!\\\"#\" '\\'' '\\\\'"}}, U"!\"#'\\", ""},
        SpecCase{"Utf8Characters",
                 {{"dir/main.txt", "'\xC3\xA9' \"\xE4\xB8\x80\""}},
                 U"\u00E9\u4E00",
                 ""},
        SpecCase{"IncludeRelativeToTheFile",
                 {{"dir/main.txt", "@include \"base.txt\"\n'Z'\n"}, {"dir/base.txt", "[65, 66]"}},
                 U"ABZ",
                 ""},
        SpecCase{"RangeOverTheSurrogatesSkipsThem",
                 {{"dir/main.txt", "[0xD7FF, 0xE000]"}},
                 U"\uD7FF\uE000",
                 ""},
        SpecCase{"IncludeLoop",
                 {{"dir/main.txt", "@include \"main.txt\""}},
                 U"",
                 "includes itself again"},
        SpecCase{"MissingInclude",
                 {{"dir/main.txt", "'A'\n@include \"none.txt\""}},
                 U"",
                 "dir/main.txt:2: @include: cannot read dir/none.txt"},
        SpecCase{"BackwardsRange", {{"dir/main.txt", "[90, 65]"}}, U"", "ends before it starts"},
        SpecCase{
            "TwoCharactersInSingleQuotes", {{"dir/main.txt", "'AB'"}}, U"", "holds one character"},
        SpecCase{"PlainWord", {{"dir/main.txt", "abc"}}, U"", "'abc' is no number"},
        SpecCase{"BeyondUnicode", {{"dir/main.txt", "0x110000"}}, U"", "is no Unicode character"}),
    [](const auto& info) { return std::string(info.param.name); });

// A chars file that is the characters themselves is not taken for one in
// that syntax; one that is, is.
TEST(CharsetList, IsToldFromAPlainText) {
  // Syntax characters alone do not decide it: quotes inside a sentence, empty brackets and a lone
  // quote are still text, and so is a bare number.
  for (const char* plain : {"Hello, world", "0123456789", "He said \"hi\"", "[]", "'", "42"}) {
    EXPECT_FALSE(LooksLikeCharsetList(plain)) << plain;
  }
  for (const char* list : {"[0x20, 0x7e]", "'A', 'B'", "\"ABC\"", "@include \"x.txt\"\n"}) {
    EXPECT_TRUE(LooksLikeCharsetList(list)) << list;
  }
}
