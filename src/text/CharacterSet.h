#pragma once
// The characters of a packed atlas: Unicode scalar values (U+0000..U+10FFFF
// without the surrogates U+D800..U+DFFF), gathered from texts, range lists and
// code pages, and kept ascending without repeats.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exceptions.h"

// A text, range or value that names no character; the message names it.
class ECharacterSet : public Exception {
 public:
  using Exception::Exception;
};

class TCharacterSet {
 public:
  TCharacterSet() = default;

  // Every character of a UTF-8 text. ECharacterSet on bytes that are not
  // UTF-8 (naming their offset) and on encoded surrogates.
  static TCharacterSet OfText(std::string_view utf8);
  // The same for the contents of a text file: a leading byte order mark and
  // the line ends (CR, LF) are not characters of the set.
  static TCharacterSet OfFileText(std::string_view utf8);
  // The same read from a stream piece by piece: the memory it takes follows
  // the characters of the set, not the length of the text. Stops at the
  // stream's end or failure (the caller tells the two apart).
  static TCharacterSet OfFile(std::istream& in);
  // "32-126,0x400-0x4FF,U+3040-U+30FF,0x20AC": decimal, 0x-hexadecimal or
  // U+hexadecimal values, alone or as inclusive ranges, separated by commas.
  static TCharacterSet OfRanges(std::string_view list);
  // The printable characters of a code page (no control characters, no
  // bytes without a character).
  static TCharacterSet OfCodePage(int codePage);
  // Scalar values in any order, repeats allowed.
  static TCharacterSet OfCodePoints(std::vector<char32_t> chars);

  void Add(char32_t c);
  // Adds every character of `other`.
  void Merge(const TCharacterSet& other);

  const std::vector<char32_t>& Characters() const { return chars_; }
  std::size_t Size() const { return chars_.size(); }
  bool Empty() const { return chars_.empty(); }
  bool Contains(char32_t c) const;
  bool operator==(const TCharacterSet&) const = default;

 private:
  void Normalise();
  std::vector<char32_t> chars_;  // ascending, no repeats
};

// The characters of a UTF-8 text in their order, repeats kept; ECharacterSet
// as TCharacterSet::OfText refuses.
std::u32string DecodeUtf8(std::string_view utf8);

// "U+0041", "U+1F600": the usual name of a code point.
std::string CodePointName(char32_t c);
// Ascending characters as runs of names: "U+0041-U+005A U+00E9".
std::string CodePointRuns(const std::vector<char32_t>& chars);
// The character as UTF-8 (a scalar value is assumed).
std::string Utf8Of(char32_t c);
