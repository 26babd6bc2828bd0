#pragma once
// The fonts whose kerning a pair search over characters makes quadratic,
// made once a process by tests/fixtures/make_kerning_fonts.py (fontTools) in
// a folder removed at exit. See that script for what each font holds.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kerning_fonts {

// The first of the ideographs that the fonts map, and how many.
inline constexpr char32_t kFirstIdeograph = 0x4E00;
inline constexpr int kIdeographs = 20000;

// The folder holding legacy-kern.ttf, one-glyph.ttf and one-glyph-self.ttf;
// empty when they could not be made (the test then fails and says why).
inline const std::string& Folder(const std::string& fixtures) {
  static const std::string folder = [&] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "glyphloom-kerning-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::string();
    static std::string removed;
    removed = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removed, ignored);
    });
    const std::string command =
        "/usr/bin/python3 '" + fixtures + "/make_kerning_fonts.py' '" + pattern + "'";
    return std::system(command.c_str()) == 0 ? pattern : std::string();
  }();
  return folder;
}

inline std::string Font(const std::string& fixtures, const std::string& name) {
  return Folder(fixtures) + "/" + name;
}

}  // namespace kerning_fonts
