#include <dlfcn.h>

#include <mutex>
#include <string>

#include "pack/HarfBuzz.h"
#include "platform/Exceptions.h"

// HarfBuzz is opened when pairs are first asked for rather than by the
// loader at start-up: a run without kerning never loads it, nor the GLib,
// Graphite and PCRE2 libraries that Debian's build of it brings with it.

namespace {

constexpr char kHarfBuzzLibrary[] = "libharfbuzz.so.0";

}  // namespace

const THarfBuzz& HarfBuzz() {
  static THarfBuzz functions;
  static std::once_flag loaded;
  static std::string failure;
  std::call_once(loaded, [] {
    void* library = ::dlopen(kHarfBuzzLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = ::dlerror();
      failure = why != nullptr ? why : kHarfBuzzLibrary;
      return;
    }
#define GLYPHLOOM_HB_RESOLVE(name)                                               \
  functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)); \
  if (functions.name == nullptr) failure = std::string(kHarfBuzzLibrary) + " has no " #name;
    GLYPHLOOM_HB_FUNCTIONS(GLYPHLOOM_HB_RESOLVE)
#undef GLYPHLOOM_HB_RESOLVE
  });
  if (!failure.empty()) {
    throw Exception("Kerning and shaping need HarfBuzz, which could not be loaded (" + failure +
                    "); install libharfbuzz0b");
  }
  return functions;
}
