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

// `path` as make and ninja read a name: a space or # after a backslash, each
// backslash before them doubled, a colon after a backslash, $ as $$. Nothing
// for a path that one of them cannot read whatever its escapes, or reads as
// something else: a line break or another control character (a tab, which
// ninja ends a name at), ; | = (a recipe, order-only prerequisites, a
// variable to make), * ? " ' & < > ^ ` (a wildcard to make; ninja ends a name
// at each), a backslash at its end, and in a `target`'s name % (a pattern
// rule to make). `refused` says which, as "a line break" or "';'".
std::optional<std::string> MakeName(std::string_view path, bool target = false,
                                    std::string* refused = nullptr);

// The whole file. Names that appear twice are given once; the first path that
// cannot be named is in `unnamed`, what it holds in `refused`, and nothing is
// returned.
std::optional<std::string> DepfileText(const std::vector<std::string>& outputs,
                                       const std::vector<std::string>& inputs,
                                       std::string* unnamed = nullptr,
                                       std::string* refused = nullptr);

// What a path that MakeName refused holds, as a message says it after the
// path: " holds a line break, which no rule of a depfile can name".
std::string DepfileRefusal(const std::string& refused);
