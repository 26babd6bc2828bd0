#pragma once
// A depfile: the rule in make's syntax that says which files a build made
// and every file it read, for make, ninja and CMake to rerun the build when
// one of them changes.
//
//   out_0.png out.fnt: /usr/share/fonts/a.ttf chars.txt
//   /usr/share/fonts/a.ttf:
//   chars.txt:
//
// Each file read also has a rule of its own without prerequisites, so that
// make does not stop when one of them is removed; it builds anew instead.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// `path` as make reads a name: a space, a tab or # after a backslash, each
// backslash before them doubled, $ as $$. Nothing for a path that no rule can
// name (a line break in it).
std::optional<std::string> MakeName(std::string_view path);

// The whole file. Names that appear twice are given once; the first path that
// cannot be named is in `unnamed` and nothing is returned.
std::optional<std::string> DepfileText(const std::vector<std::string>& outputs,
                                       const std::vector<std::string>& inputs,
                                       std::string* unnamed = nullptr);
