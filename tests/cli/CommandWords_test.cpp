// A program's words split against a table of its own, as a main other than
// the command line's reads them: each word is an option of the table with its
// value, an operand, or one the program must refuse, told apart by kind.

#include "settings/CommandWords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TRow {
  const char* Name;
  char Short;
  const char* Value;
};
constexpr TRow kRows[] = {{"--grab", 0, "FILE"}, {"--help", 'h', nullptr}, {"--out", 'o', "PATH"}};

struct TCase {
  std::vector<std::string> Args;
  // Each word as KIND:NAME=VALUE, KIND one of O (option), A (operand),
  // E (end), U (unknown), N (needs a value), T (takes no value).
  std::vector<std::string> Words;
};
void PrintTo(const TCase& c, std::ostream* out) {
  for (const std::string& arg : c.Args) *out << '[' << arg << ']';
}

std::string Shown(const TCommandWord<TRow>& w) {
  const char* kinds = "OAEUNT";
  std::string text(1, kinds[static_cast<int>(w.Kind)]);
  text += ":" + (w.Option != nullptr ? std::string(w.Option->Name) : w.Name);
  if (w.Kind == TWordKind::Option && w.Option->Value != nullptr) text += "=" + w.Value;
  return text;
}

class CommandWords : public testing::TestWithParam<TCase> {};

TEST_P(CommandWords, AreTheTablesOptionsOperandsOrRefusals) {
  std::vector<std::string> shown;
  for (const auto& word : SplitCommandWords<TRow>(kRows, GetParam().Args)) {
    shown.push_back(Shown(word));
  }
  EXPECT_EQ(shown, GetParam().Words);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandWords,
    testing::Values(TCase{{"--grab", "a.png", "m.toml"}, {"O:--grab=a.png", "A:m.toml"}},
                    TCase{{"--grab=a=b.png", "-h"}, {"O:--grab=a=b.png", "O:--help"}},
                    TCase{{"-oout", "-o", "-x"}, {"O:--out=out", "O:--out=-x"}},
                    // The value is the next word whatever it looks like.
                    TCase{{"--out", "--"}, {"O:--out=--"}}, TCase{{"--grab"}, {"N:--grab"}},
                    TCase{{"--help=1", "-hx"}, {"T:--help", "T:--help"}},
                    TCase{{"--gra", "--grab-it=1", "-q"}, {"U:--gra", "U:--grab-it", "U:-q"}},
                    TCase{{"-", "--", "--help", "--"}, {"A:-", "E:--", "A:--help", "A:--"}},
                    TCase{{}, {}}));

}  // namespace
