#pragma once
// A font of colour layers made once a process by
// tests/fixtures/make_colour_font.py (fontTools): U+E000 is an opaque red
// square below a blue one at half alpha, 'A' a plain outline.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// The font's path; empty when it could not be made. `fixtures`: the
// tests/fixtures folder.
inline std::string ColorLayersFont(const std::string& fixtures) {
  static const std::string file = [&] {
    const std::string path =
        ::testing::TempDir() + "colour-layers-" + std::to_string(::getpid()) + ".ttf";
    const std::string command =
        "/usr/bin/python3 '" + fixtures + "/make_colour_font.py' '" + path + "'";
    return std::system(command.c_str()) == 0 ? path : std::string();
  }();
  return file;
}
