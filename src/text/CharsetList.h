#pragma once
// Character set files in the syntax msdf-atlas-gen documents for its
// -charset option, so that a project's files of that kind are read as they
// mean:
//
//   [0x20, 0x7e]          a range, ends included: numbers or 'c'
//   'A' 65 0x41           one character: quoted, decimal or hexadecimal
//   "ABC\"\\"             every character of the string
//   @include "base.txt"   another such file, on a line of its own, relative
//                         to the file that includes it
//
// Entries are separated by commas or blanks; in quotes a backslash makes the
// next character itself.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/CharacterSet.h"

struct TCharsetList {
  TCharacterSet Characters;
  std::vector<std::string> Files;  // every file read: the one named, then those it included
};

// Gives a file's text, nothing when it cannot be read.
using TReadText = std::function<std::optional<std::string>(const std::string& path)>;

// The characters of the file `path` and of those it includes. ECharacterSet
// naming the file and line of what it cannot read.
TCharsetList ReadCharsetList(const std::string& path, const TReadText& read);

// Whether a text is written in that syntax rather than being the characters
// themselves: it parses as such and has a bracket, a quote or an @include.
bool LooksLikeCharsetList(std::string_view text);
