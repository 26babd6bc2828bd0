/*
 * Turns UTF-8 texts, streams, range lists and code pages into ascending vectors of code points
 * without repeats. UTF-8 goes through DecodeSome, which hands each character to a sink and throws
 * ECharacterSet at the first fault, so no half-built set reaches a caller. The factories append in
 * input order and then sort and drop repeats, while OfFile does so along the way to bound its
 * memory. Add, Merge and Contains rely on that order and keep it.
 */
#include "text/CharacterSet.h"

#include <algorithm>
#include <charconv>
#include <istream>

#include "platform/CodePage.h"
#include "platform/RunTime.h"
#include "platform/Utf8.h"

namespace {

// Upper-case hexadecimal, padded with zeros to at least `digits` and never cut: 0xE9 with 4 gives
// "00E9", 0x1F600 gives "1F600". A 32-bit value has at most 8 digits, so the buffer suffices.
std::string Hex(std::uint32_t value, int digits) {
  char buffer[16];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, 16).ptr;
  std::string text(buffer, end);
  for (char& c : text) {
    // to_chars writes lower-case letters; in ASCII the capitals lie 32 below them.
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 32);
  }
  if (static_cast<int>(text.size()) < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

// Decodes the UTF-8 of `text` into `sink`, up to the end or, unless `last`,
// up to a character the text cuts off (the next piece of a stream goes on
// with it); returns the bytes decoded. Surrogates, overlong forms and bytes
// that start or continue no character are refused with their offset, the
// offset of text[0] being `base`.
template <class TSink>
std::size_t DecodeSome(std::string_view text, std::uint64_t base, bool last, TSink sink) {
  for (std::size_t i = 0; i < text.size();) {
    const TUtf8Char c = DecodeUtf8At(text, i);
    // Returns the offset where the unfinished character starts, not the end of the text, so that
    // the caller keeps its first bytes and puts the next piece behind them.
    if (c.Fault == TUtf8Fault::CutOff && !last) return i;
    const std::string at = IntToStr(static_cast<std::int64_t>(base + i));
    // Always throws, so the `break` after each call is not reached and no faulty value gets to the
    // sink.
    auto bad = [&](const std::string& why) {
      throw ECharacterSet("the byte 0x" + Hex(static_cast<unsigned char>(text[i]), 2) +
                          " at offset " + at + " " + why + "; give the characters as UTF-8");
    };
    switch (c.Fault) {
      case TUtf8Fault::None:
        break;
      case TUtf8Fault::BadLead:
        bad("starts no UTF-8 character");
        break;
      case TUtf8Fault::CutOff:
        bad("starts a character that the text cuts off");
        break;
      case TUtf8Fault::BadContinuation:
        bad("starts a character that the next bytes do not continue");
        break;
      case TUtf8Fault::Overlong:
        bad("starts an overlong form of " + CodePointName(c.Value));
        break;
      case TUtf8Fault::Surrogate:
        throw ECharacterSet(CodePointName(c.Value) + " at offset " + at +
                            " is a surrogate, not a character; give the character it pairs into");
      case TUtf8Fault::BeyondUnicode:
        bad("starts a value beyond U+10FFFF");
        break;
    }
    sink(c.Value);
    i += c.Length;
  }
  return text.size();
}

template <class TOut>
void DecodeInto(std::string_view text, TOut& out) {
  // The text is whole, so `last` is true and a character cut off at its end is an error.
  DecodeSome(text, 0, true, [&](char32_t c) { out.push_back(c); });
}

// One value of a range list: decimal, 0x... or U+... hexadecimal.
char32_t RangeValue(std::string_view text, std::string_view item) {
  int base = 10;
  std::string_view digits = text;
  // from_chars takes no prefix, so it comes off here. A bare "0x" is too short for that, stays
  // decimal and is refused below because the parse stops at the x.
  if (digits.size() > 2 && (digits.starts_with("0x") || digits.starts_with("0X") ||
                            digits.starts_with("U+") || digits.starts_with("u+"))) {
    base = 16;
    digits.remove_prefix(2);
  }
  unsigned long long value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // The whole text must be used up: from_chars skips no blanks, so "65, 66" fails at its second
  // item.
  if (digits.empty() || ec == std::errc::invalid_argument || end != digits.data() + digits.size()) {
    throw ECharacterSet("'" + std::string(item) + "' is not a code point or range; give values " +
                        "such as 65, 0x41 or U+0041, ranges such as 32-126");
  }
  // On overflow from_chars leaves `value` at 0, so the error code has to be tested too, or a huge
  // number would pass as U+0000.
  if (ec == std::errc::result_out_of_range || value > kMaxCodePoint) {
    throw ECharacterSet(std::string(text) + " is beyond U+10FFFF, the last code point");
  }
  return static_cast<char32_t>(value);
}

}  // namespace

std::u32string DecodeUtf8(std::string_view utf8) {
  std::u32string text;
  DecodeInto(utf8, text);
  return text;
}

std::string CodePointName(char32_t c) {
  return "U+" + Hex(c, 4);
}

// Extends each run while the next value is exactly one higher: 0x41, 0x42, 0x43, 0xE9 give
// "U+0041-U+0043 U+00E9". An empty vector gives an empty text.
std::string CodePointRuns(const std::vector<char32_t>& chars) {
  std::string text;
  for (std::size_t i = 0; i < chars.size();) {
    std::size_t j = i;
    while (j + 1 < chars.size() && chars[j + 1] == chars[j] + 1) ++j;
    if (!text.empty()) text += ' ';
    text += CodePointName(chars[i]);
    if (j > i) text += "-" + CodePointName(chars[j]);
    i = j + 1;
  }
  return text;
}

// The lead byte carries the highest bits and each following byte six more: U+20AC gives E2 82 AC,
// U+1F600 gives F0 9F 98 80.
std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

TCharacterSet TCharacterSet::OfText(std::string_view utf8) {
  TCharacterSet set;
  DecodeInto(utf8, set.chars_);
  set.Normalise();
  return set;
}

TCharacterSet TCharacterSet::OfFileText(std::string_view utf8) {
  // Removed before decoding, so offsets in error messages count from the byte after the mark.
  if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
  TCharacterSet set;
  DecodeInto(utf8, set.chars_);
  std::erase_if(set.chars_, [](char32_t c) { return c == '\n' || c == '\r'; });
  set.Normalise();
  return set;
}

TCharacterSet TCharacterSet::OfFile(std::istream& in) {
  // The characters as read, sorted and made unique whenever they have
  // doubled since the last time: a few hundred characters cost a few
  // hundred, not a table of every code point, and a long file no more than
  // twice its distinct characters.
  std::vector<char32_t> seen;
  // The number of distinct characters at the last sort; what was appended to `seen` since then is
  // in reading order.
  std::size_t settled = 0;
  auto settle = [&] {
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    settled = seen.size();
  };
  std::string buffer;        // what is still to decode
  std::uint64_t offset = 0;  // of buffer[0], after the byte order mark
  bool started = false;
  std::vector<char> piece(std::size_t{1} << 16);
  for (;;) {
    // A short read at the end of the stream still delivers its bytes, which gcount tells; the read
    // after it delivers none.
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    buffer.append(piece.data(), got);
    // Set only by a read that gives nothing. Until then an unfinished character at the end of the
    // buffer just waits; in this last round it is refused.
    const bool last = got == 0;
    if (!started) {
      // A stream may deliver the byte order mark in parts, so wait for three bytes, or for the end
      // if the text is shorter.
      if (buffer.size() < 3 && !last) continue;
      if (std::string_view(buffer).starts_with("\xEF\xBB\xBF")) buffer.erase(0, 3);
      started = true;
    }
    const std::size_t used = DecodeSome(buffer, offset, last, [&](char32_t c) {
      if (c == '\n' || c == '\r') return;
      seen.push_back(c);
      // The constant keeps a small set from being sorted every few characters: the first sort
      // comes at 4096 entries, and after one that leaves 1000 the next comes at 6096.
      if (seen.size() >= 2 * settled + 4096) settle();
    });
    // What stays is the start of a character split between two pieces, say E2 82 with AC still to
    // come.
    buffer.erase(0, used);
    offset += used;
    if (last) break;
  }
  // Sorts in the characters since the last sort; without it the set would break its order, as
  // Normalise is not called here.
  settle();
  TCharacterSet set;
  set.chars_ = std::move(seen);
  return set;
}

TCharacterSet TCharacterSet::OfRanges(std::string_view list) {
  TCharacterSet set;
  if (list.empty()) throw ECharacterSet("the range list is empty; give ranges such as 32-126");
  std::size_t start = 0;
  // Runs once more when `start` equals the size, so a comma at the end ("65,") yields an empty
  // item, which RangeValue refuses.
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string_view item = list.substr(start, comma - start);
    const std::size_t dash = item.find('-');
    const char32_t first = RangeValue(item.substr(0, dash), item);
    const char32_t last =
        dash == std::string_view::npos ? first : RangeValue(item.substr(dash + 1), item);
    if (last < first) {
      throw ECharacterSet("the range " + std::string(item) +
                          " ends before it starts; give the lower value first");
    }
    // True for any overlap with the surrogates, and the message names just the overlap:
    // 0xD000-0xDA00 reports U+D800-U+DA00.
    if (first <= 0xDFFF && last >= 0xD800) {
      throw ECharacterSet("the range " + std::string(item) + " holds the surrogates " +
                          CodePointName(std::max<char32_t>(first, 0xD800)) + "-" +
                          CodePointName(std::min<char32_t>(last, 0xDFFF)) +
                          ", which are not characters; leave out U+D800-U+DFFF");
    }
    for (char32_t c = first;; ++c) {
      set.chars_.push_back(c);
      if (c == last) break;
    }
    start = comma + 1;
  }
  set.Normalise();
  return set;
}

TCharacterSet TCharacterSet::OfCodePage(int codePage) {
  TCharacterSet set;
  const TCodePageTable& table = CodePageTable(codePage);
  for (int byte = 1; byte < 256; ++byte) {
    const char32_t c = table[byte];
    // Tests the character and not the byte, so a byte such as 0x80 is kept where the table maps it
    // to a printable character.
    if (c == kNoCharacter || c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
    set.chars_.push_back(c);
  }
  set.Normalise();
  return set;
}

// The values are not checked: the caller must have kept out surrogates and anything beyond
// U+10FFFF.
TCharacterSet TCharacterSet::OfCodePoints(std::vector<char32_t> chars) {
  TCharacterSet set;
  set.chars_ = std::move(chars);
  set.Normalise();
  return set;
}

// Inserts at the sorted place and ignores a character already there. Each insertion moves the
// tail, so many characters are better gathered first and given to OfCodePoints or Merge.
void TCharacterSet::Add(char32_t c) {
  const auto at = std::lower_bound(chars_.begin(), chars_.end(), c);
  if (at == chars_.end() || *at != c) chars_.insert(at, c);
}

void TCharacterSet::Merge(const TCharacterSet& other) {
  // Sets given in ascending order (a long list of ranges) are appended, so
  // that merging them one by one stays linear.
  if (other.chars_.empty()) return;
  // Strictly greater: if the two ends were equal, appending would store that character twice. Such
  // sets go to set_union, which writes a shared character once.
  if (chars_.empty() || other.chars_.front() > chars_.back()) {
    chars_.insert(chars_.end(), other.chars_.begin(), other.chars_.end());
    return;
  }
  std::vector<char32_t> merged;
  merged.reserve(chars_.size() + other.chars_.size());
  std::set_union(chars_.begin(), chars_.end(), other.chars_.begin(), other.chars_.end(),
                 std::back_inserter(merged));
  chars_ = std::move(merged);
}

bool TCharacterSet::Contains(char32_t c) const {
  return std::binary_search(chars_.begin(), chars_.end(), c);
}

// The sort must come first, since unique drops only equal neighbours.
void TCharacterSet::Normalise() {
  std::sort(chars_.begin(), chars_.end());
  chars_.erase(std::unique(chars_.begin(), chars_.end()), chars_.end());
}
