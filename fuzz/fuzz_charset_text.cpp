// CharsetFromText against a model written from the rule: a charset's name in
// any case, with or without "_CHARSET"; its number in decimal digits; or
// "cp" and the number of its code page. --charset takes any text a user
// types.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

#include "settings/Options.h"
#include "platform/CodePage.h"

namespace {

struct TKnown {
  const char* name;
  int number;
};

// The sets of --list-charsets.
constexpr TKnown kKnown[] = {
    {"ANSI", 0},      {"DEFAULT", 1}, {"SYMBOL", 2},       {"MAC", 77},     {"EASTEUROPE", 238},
    {"RUSSIAN", 204}, {"GREEK", 161}, {"TURKISH", 162},    {"HEBREW", 177}, {"ARABIC", 178},
    {"BALTIC", 186},  {"THAI", 222},  {"VIETNAMESE", 163}, {"OEM", 255},
};

// Decimal digits as a number, nothing beyond `most`.
std::optional<long> Number(const std::string& digits, long most) {
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  if (digits.size() - first > 6) return std::nullopt;
  const long value = std::stol(digits.substr(first));
  if (value > most) return std::nullopt;
  return value;
}

std::optional<int> Model(const std::string& text) {
  std::string upper;
  for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string suffix = "_CHARSET";
  if (upper.size() > suffix.size() && upper.ends_with(suffix)) {
    upper.resize(upper.size() - suffix.size());
  }
  for (const TKnown& known : kKnown) {
    if (upper == known.name) return known.number;
  }
  static const std::regex decimal("^[0-9]+$");
  static const std::regex codePage("^[cC][pP]([0-9]+)$");
  std::smatch m;
  if (std::regex_match(text, decimal)) {
    const auto value = Number(text, 255);
    for (const TKnown& known : kKnown) {
      if (value && *value == known.number) return known.number;
    }
    return std::nullopt;
  }
  if (std::regex_match(text, m, codePage)) {
    const auto page = Number(m[1].str(), 65535);
    if (!page || *page == 0) return std::nullopt;
    for (const TKnown& known : kKnown) {
      // DEFAULT and SYMBOL have no code page of their own.
      if (known.number == DEFAULT_CHARSET || known.number == SYMBOL_CHARSET) continue;
      if (CodePageOfCharset(static_cast<TFontCharset>(known.number)) == *page) {
        return known.number;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 32) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<int> expected = Model(text);
  const std::optional<TFontCharset> parsed = CharsetFromText(text);
  if (parsed.has_value() != expected.has_value()) std::abort();
  if (parsed && static_cast<int>(*parsed) != *expected) std::abort();
  return 0;
}
