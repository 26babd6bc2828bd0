// The manifest reader on any text: it returns the atlases or refuses with
// ESettingsError and a message, whatever the nesting, the keys or the
// values; nothing else escapes, nothing overflows the stack.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/Manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // A chars file is read whole, and one naming /dev/zero never ends: the
  // reader of such files has its own cap and its own tests.
  if (text.find("chars-file") != std::string::npos) return 0;
  try {
    const TManifest manifest = ReadManifestText(text, "/nonexistent/glyphloom.toml");
    for (const TManifestAtlas& atlas : manifest.Atlases) {
      if (atlas.OutputKey.empty()) std::abort();
    }
  } catch (const ESettingsError& e) {
    if (e.Message.empty()) std::abort();
  }
  return 0;
}
