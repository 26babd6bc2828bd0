// ParseOptions on any command line (the input's zero bytes separate the
// arguments): it returns settings or raises EUsageError, nothing else; and a
// value given as the next argument reads as the same value attached
// ("--width 64" as "--width=64", "-o a" as "-oa"), with the same settings or
// the same message.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/CliOptions.h"
#include "settings/Options.h"

namespace {

std::variant<TCliOptions, std::string> Outcome(const std::vector<std::string>& args) {
  try {
    return ParseOptions(args);
  } catch (const ESettingsError& e) {
    if (e.Message.empty()) std::abort();
    return e.Message;
  }
}

// `args` with every value that follows its option attached to it.
std::vector<std::string> Attached(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    std::optional<std::string> prefix;
    for (const TOptionRow& row : OptionTable()) {
      if (!row.Value) continue;
      if (arg == row.Name) prefix = arg + "=";
      // "-o" and an empty value have no attached form.
      if (row.Short != 0 && arg == std::string("-") + row.Short && i + 1 < args.size() &&
          !args[i + 1].empty()) {
        prefix = arg;
      }
    }
    if (prefix && i + 1 < args.size()) {
      out.push_back(*prefix + args[++i]);
    } else {
      out.push_back(arg);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 512) return 0;
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      if (args.size() == 32) return 0;
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  // --chars-file reads the file it names, and a device such as /dev/zero
  // never ends; a word "@FILE" is the words of FILE, as compilers read
  // theirs, also where it follows an option that takes a value, so it
  // cannot be attached to that option alike.
  for (const std::string& arg : args) {
    if (arg.starts_with("--chars-file") || arg.starts_with("@")) return 0;
  }
  if (Outcome(args) != Outcome(Attached(args))) std::abort();
  return 0;
}
