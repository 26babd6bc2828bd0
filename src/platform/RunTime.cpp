#include "platform/RunTime.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/Exceptions.h"

char DecimalSeparator = '.';

char DecimalSeparatorFrom(const char* localeSeparator) {
  if (localeSeparator != nullptr && localeSeparator[0] != '\0' && localeSeparator[1] == '\0') {
    return localeSeparator[0];
  }
  return '.';
}

void ReadDecimalSeparator() {
  DecimalSeparator = LocaleDecimalSeparator();
}

namespace {

[[noreturn]] void NotAnInteger(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

int StrToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const std::string_view rest = text.substr(i);
  if (rest.empty()) NotAnInteger(text);

  std::size_t hexStart = 0;
  if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X') {
    hexStart = 1;
  } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    hexStart = 2;
  }
  if (hexStart != 0) {
    // A 32-bit pattern: leading zeros are free, a ninth significant digit is
    // an overflow, the top bit makes the value negative.
    const std::string_view digits = rest.substr(hexStart);
    if (digits.empty()) NotAnInteger(text);
    std::uint32_t pattern = 0;
    for (char c : digits) {
      const int d = HexDigitValue(c);
      if (d < 0 || (pattern >> 28) != 0) NotAnInteger(text);
      pattern = (pattern << 4) | static_cast<std::uint32_t>(d);
    }
    return static_cast<int>(pattern);
  }

  std::size_t j = 0;
  const bool negative = rest[0] == '-';
  if (rest[0] == '-' || rest[0] == '+') j = 1;
  if (j == rest.size()) NotAnInteger(text);
  // The magnitude is gathered in 64 bits and stops as soon as it leaves the
  // range, so any number of leading zeros is fine and no digit count overflows.
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  std::int64_t magnitude = 0;
  for (; j < rest.size(); ++j) {
    const char c = rest[j];
    if (c < '0' || c > '9') NotAnInteger(text);
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > limit) NotAnInteger(text);
  }
  return static_cast<int>(negative ? -magnitude : magnitude);
}

std::string IntToStr(std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string GroupedDigits(std::int64_t value) {
  const std::string digits = IntToStr(value);
  const std::size_t sign = value < 0 ? 1 : 0;
  std::string grouped = digits.substr(0, sign);
  for (std::size_t i = sign; i < digits.size(); ++i) {
    if (i > sign && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string FloatToStr(float value) {
  return FloatToStr(value, DecimalSeparator);
}

std::string FloatToStr(float value, char separator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";  // either sign

  // Every float is exactly a double, and to_chars with a precision rounds the
  // exact binary value to nearest, ties to even: these are the 18 significant
  // digits of the value, "d.ddddddddddddddddde±x".
  char sci[40];
  const double magnitude = std::fabs(static_cast<double>(value));
  const auto written =
      std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific, 17);
  char digits[18];
  digits[0] = sci[0];
  std::memcpy(digits + 1, sci + 2, 17);
  int exponent = 0;                // of the form 0.d1d2... x 10^exponent
  const char* expText = sci + 20;  // past "d.<17 digits>e"
  if (*expText == '+') ++expText;
  std::from_chars(expText, written.ptr, exponent);
  exponent += 1;

  // Down to 15 digits: a 16th digit of 5 or more raises the 15th, carrying
  // leftwards; a carry out of the first digit leaves "1" one decade higher.
  int count = 15;
  if (digits[15] >= '5') {
    int k = 14;
    while (k >= 0 && digits[k] == '9') {
      digits[k] = '0';
      --k;
    }
    if (k >= 0) {
      ++digits[k];
    } else {
      digits[0] = '1';
      count = 1;
      exponent += 1;
    }
  }
  while (count > 1 && digits[count - 1] == '0') --count;

  std::string text;
  text.reserve(32);
  if (value < 0) text += '-';
  if (exponent >= -3 && exponent <= 15) {
    if (exponent <= 0) {
      text += '0';
      text += separator;
      text.append(static_cast<std::size_t>(-exponent), '0');
      text.append(digits, static_cast<std::size_t>(count));
    } else if (count <= exponent) {
      text.append(digits, static_cast<std::size_t>(count));
      text.append(static_cast<std::size_t>(exponent - count), '0');
    } else {
      text.append(digits, static_cast<std::size_t>(exponent));
      text += separator;
      text.append(digits + exponent, static_cast<std::size_t>(count - exponent));
    }
  } else {
    text += digits[0];
    if (count > 1) {
      text += separator;
      text.append(digits + 1, static_cast<std::size_t>(count - 1));
    }
    text += 'E';
    text += IntToStr(exponent - 1);
  }
  return text;
}
