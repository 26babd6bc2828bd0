#pragma once
// Reading UTF-8 one character at a time. Only the shortest form of a Unicode
// scalar value is a character: overlong forms, encoded surrogates and values
// beyond U+10FFFF are faults, each named so that a caller can say which.

#include <cstddef>
#include <string_view>

inline constexpr char32_t kMaxCodePoint = 0x10FFFF;

inline bool IsSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

enum class TUtf8Fault {
  None,
  BadLead,          // the byte starts no character
  CutOff,           // the text ends inside the character
  BadContinuation,  // a following byte does not continue the character
  Overlong,         // a longer form than the value needs
  Surrogate,        // an encoded surrogate (U+D800 to U+DFFF)
  BeyondUnicode,    // a value above U+10FFFF
};

struct TUtf8Char {
  char32_t Value = 0;  // the value decoded so far (whole unless BadLead, CutOff, BadContinuation)
  std::size_t Length = 1;  // bytes the character takes
  TUtf8Fault Fault = TUtf8Fault::None;
};

// The character that starts at byte `at` of `text` (at < text.size()).
inline TUtf8Char DecodeUtf8At(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  TUtf8Char c;
  if (lead < 0x80) {
    c.Value = lead;
    return c;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    c.Length = 2, c.Value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    c.Length = 3, c.Value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    c.Length = 4, c.Value = lead & 0x07;
  } else {
    c.Fault = TUtf8Fault::BadLead;
    return c;
  }
  if (at + c.Length > text.size()) {
    c.Fault = TUtf8Fault::CutOff;
    return c;
  }
  for (std::size_t k = 1; k < c.Length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) {
      c.Fault = TUtf8Fault::BadContinuation;
      return c;
    }
    c.Value = c.Value << 6 | (next & 0x3F);
  }
  const char32_t least = c.Length == 2 ? 0x80 : c.Length == 3 ? 0x800 : 0x10000;
  if (c.Value < least) {
    c.Fault = TUtf8Fault::Overlong;
  } else if (IsSurrogate(c.Value)) {
    c.Fault = TUtf8Fault::Surrogate;
  } else if (c.Value > kMaxCodePoint) {
    c.Fault = TUtf8Fault::BeyondUnicode;
  }
  return c;
}

// True when the whole of `text` is well-formed UTF-8.
inline bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const TUtf8Char c = DecodeUtf8At(text, i);
    if (c.Fault != TUtf8Fault::None) return false;
    i += c.Length;
  }
  return true;
}
