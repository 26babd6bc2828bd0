// StrToInt against a model written from the rule with regular expressions:
// the size boxes of the window and the command line's --width and --height
// hand it any text a user types.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

#include "platform/Exceptions.h"
#include "platform/RunTime.h"

namespace {

std::optional<int> Model(const std::string& text) {
  static const std::regex hex("^ *(?:[$xX]|0[xX])0*([0-9A-Fa-f]{0,8})$");
  static const std::regex hexPrefix("^ *(?:[$xX]|0[xX])[0-9A-Fa-f]+$");
  static const std::regex decimal("^ *([+-]?)0*([0-9]{0,10})$");
  static const std::regex decimalForm("^ *[+-]?[0-9]+$");
  std::smatch m;
  if (std::regex_match(text, hexPrefix)) {
    if (!std::regex_match(text, m, hex)) return std::nullopt;  // more than 32 bits
    const std::string digits = m[1].str();
    const auto pattern =
        static_cast<std::uint32_t>(digits.empty() ? 0 : std::stoul(digits, nullptr, 16));
    return static_cast<int>(pattern);
  }
  // A text that starts like a hexadecimal number but is not one fails.
  static const std::regex startsHex("^ *(?:[$xX]|0[xX]).*$");
  if (std::regex_match(text, startsHex)) return std::nullopt;
  if (!std::regex_match(text, decimalForm) || !std::regex_match(text, m, decimal)) {
    return std::nullopt;
  }
  const std::string digits = m[2].str();
  const long long magnitude = digits.empty() ? 0 : std::stoll(digits);
  const long long value = m[1].str() == "-" ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 40) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<int> expected = Model(text);
  try {
    const int value = StrToInt(text);
    if (!expected || *expected != value) std::abort();
  } catch (const EConvertError& e) {
    if (expected || e.Message != "'" + text + "' is not a valid integer value") std::abort();
  }
  return 0;
}
