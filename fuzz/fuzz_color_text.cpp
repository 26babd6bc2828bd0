// ColorFromText against a model written from the rule with a regular
// expression: --color and --background take any text a user types.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

#include "settings/Options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  static const std::regex form("^#?([0-9A-Fa-f]{6})$");
  std::smatch m;
  std::optional<TColor> expected;
  if (std::regex_match(text, m, form)) {
    const auto rgb = static_cast<TColor>(std::stoul(m[1].str(), nullptr, 16));
    // RRGGBB as typed, 0x00BBGGRR as stored.
    expected = (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
  }
  if (ColorFromText(text) != expected) std::abort();
  return 0;
}
