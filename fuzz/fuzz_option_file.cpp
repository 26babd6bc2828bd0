// The @FILE splitter on any text: words or ESettingsError with a message.
// And the words it gives, each written back quoted, split into the same
// words: whatever a word holds (blanks, quotes, backslashes, #, line
// breaks), an option file can carry it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "settings/OptionFiles.h"
#include "settings/SettingsError.h"

namespace {

// A word in single quotes; a ' inside closes the quotes, gives \' and opens
// them again.
std::string Quoted(const std::string& word) {
  std::string text = "'";
  for (const char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  try {
    words = OptionFileWords("fuzz.opts", text);
  } catch (const ESettingsError& e) {
    if (e.Message.empty()) std::abort();
    return 0;
  }
  std::string written;
  for (const std::string& word : words) written += Quoted(word) + (written.size() % 3 ? "\n" : " ");
  if (OptionFileWords("fuzz.opts", written) != words) std::abort();
  return 0;
}
