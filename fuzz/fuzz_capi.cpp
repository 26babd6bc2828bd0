// libglyphloom's C API from outside: settings with keys and values taken
// from the input (most keys from the option table, some raw bytes), a font
// file from the rest of it, then a build in memory and every accessor over
// what it gives. Whatever the bytes, each call returns a status and an
// error or an atlas, never crashes, hangs or leaks.
//
// Input: a count byte, then for each setting a key byte (an index into the
// table, or 0xFF for a raw key of the next length byte's bytes) and a
// value of a length byte's bytes; the rest is the font file.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "glyphloom/glyphloom.h"
#include "settings/Options.h"

namespace {

const std::string& FontPath() {
  static const std::string path = [] {
    char pattern[] = "/tmp/glyphloom-fuzz-capi-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd < 0) std::abort();
    ::close(fd);
    return std::string(pattern);
  }();
  return path;
}

// Settings that would only make a run long, not different: the size stays
// small, the set stays small, nothing is read from other files.
bool Bounded(const std::string& key) {
  return key != "ranges" && key != "charset" && key != "chars-file" && key != "fallback-file" &&
         key != "pixels" && key != "size" && key != "dpi" && key != "max-size" && key != "jobs";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  auto take = [&](std::size_t n) {
    std::string s(reinterpret_cast<const char*>(data + at), std::min(n, size - at));
    at += s.size();
    return s;
  };
  if (size == 0) return 0;
  glyphloom_settings* settings = glyphloom_settings_new();
  glyphloom_settings_set(settings, "pack", "true", nullptr);
  glyphloom_settings_set(settings, "pixels", "14", nullptr);
  glyphloom_settings_set(settings, "font-file", FontPath().c_str(), nullptr);
  const auto table = OptionTable();
  const int count = data[at++] % 8;
  for (int i = 0; i < count && at + 2 <= size; ++i) {
    const std::uint8_t pick = data[at++];
    std::string key = pick == 0xFF ? take(data[at++] % 24)
                                   : std::string(table[pick % table.size()].Name + 2);
    if (at >= size) break;
    const std::string value = take(data[at++] % 24);
    if (!Bounded(key)) continue;
    glyphloom_error* error = nullptr;
    glyphloom_settings_set(settings, key.c_str(), value.c_str(), &error);
    glyphloom_error_free(error);
  }
  std::FILE* file = std::fopen(FontPath().c_str(), "wb");
  if (file == nullptr) std::abort();
  if (at < size) std::fwrite(data + at, 1, size - at, file);
  std::fclose(file);
  // Only the font and settings decide; what was there is replaced in memory.
  glyphloom_settings_set(settings, "output", "/nonexistent/fuzz", nullptr);

  glyphloom_context* context = glyphloom_context_new();
  glyphloom_atlas* atlas = nullptr;
  glyphloom_error* error = nullptr;
  if (glyphloom_build(context, settings, &atlas, &error) == GLYPHLOOM_OK) {
    glyphloom_info info;
    glyphloom_atlas_info(atlas, &info);
    for (int p = 0; p < info.pages; ++p) {
      glyphloom_page page;
      glyphloom_atlas_page(atlas, p, &page);
    }
    for (std::size_t c = 0; c < info.chars; ++c) {
      glyphloom_char ch;
      glyphloom_atlas_char(atlas, c, &ch);
    }
    for (const char* form : {"text", "xml", "binary", "json"}) {
      const std::uint8_t* bytes = nullptr;
      std::size_t length = 0;
      glyphloom_error* refused = nullptr;
      glyphloom_atlas_descriptor(atlas, form, nullptr, &bytes, &length, &refused);
      glyphloom_error_free(refused);
    }
  }
  glyphloom_error_free(error);
  glyphloom_atlas_free(atlas);
  glyphloom_context_free(context);
  glyphloom_settings_free(settings);
  return 0;
}
