#pragma once
// A program's words read against a table of its options, as both programs'
// mains read them: "--NAME VALUE", "--NAME=VALUE", "-o VALUE" and "-oVALUE"
// give a value, "--" ends the options. Which options there are is the
// table's; what a program does with each word, and how it words a word it
// cannot use, is the program's own.

#include <span>
#include <string>
#include <vector>

enum class TWordKind {
  Option,        // a row of the table, with its value ("" for a switch)
  Operand,       // a word that is no option: "-", anything after "--", "x"
  End,           // the "--" that ends the options
  Unknown,       // "--NAME" or "-X" that no row has
  NeedsValue,    // a row's value is missing: it was the last word
  TakesNoValue,  // "--switch=VALUE", "-sVALUE" of a switch
};

// `Row` is any table's row with the long form Name ("--font"), the letter
// Short of its one-letter form (0 for none) and Value, the name of its
// value (nullptr for a switch).
template <class Row>
struct TCommandWord {
  TWordKind Kind = TWordKind::Operand;
  const Row* Option = nullptr;  // for Option, NeedsValue, TakesNoValue
  std::string Value;            // for Option
  std::string Word;             // as given
  std::string Name;             // Unknown: "--NAME" without its "=VALUE", else Word
};

template <class Row>
std::vector<TCommandWord<Row>> SplitCommandWords(std::span<const Row> rows,
                                                 const std::vector<std::string>& args) {
  std::vector<TCommandWord<Row>> words;
  bool ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    TCommandWord<Row> word;
    word.Word = word.Name = args[i];
    const std::string& arg = args[i];
    if (ended || arg.size() < 2 || arg[0] != '-') {
      words.push_back(std::move(word));
      continue;
    }
    if (arg == "--") {
      ended = true;
      word.Kind = TWordKind::End;
      words.push_back(std::move(word));
      continue;
    }
    bool attached = false;
    std::string value;
    if (arg[1] == '-') {
      const std::size_t eq = arg.find('=');
      word.Name = arg.substr(0, eq);
      if (eq != std::string::npos) attached = true, value = arg.substr(eq + 1);
      for (const Row& row : rows) {
        if (word.Name == row.Name) word.Option = &row;
      }
    } else {
      for (const Row& row : rows) {
        if (row.Short != 0 && row.Short == arg[1]) word.Option = &row;
      }
      if (arg.size() > 2) attached = true, value = arg.substr(2);
    }
    if (word.Option == nullptr) {
      word.Kind = TWordKind::Unknown;
    } else if (word.Option->Value == nullptr) {
      word.Kind = attached ? TWordKind::TakesNoValue : TWordKind::Option;
    } else if (attached) {
      word.Kind = TWordKind::Option, word.Value = std::move(value);
    } else if (i + 1 < args.size()) {
      word.Kind = TWordKind::Option, word.Value = args[++i];
    } else {
      word.Kind = TWordKind::NeedsValue;
    }
    words.push_back(std::move(word));
  }
  return words;
}
