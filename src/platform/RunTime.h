#pragma once
// Number conversions of the run-time layer. Nothing here depends on the C
// locale: the decimal separator is the program-wide DecimalSeparator.

#include <cstdint>
#include <string>
#include <string_view>

// The window's decimal separator: the first character of the user's
// locale's separator when that is a single byte, else '.'. A build takes
// its own (TBuildRequest).
extern char DecimalSeparator;

// The user's locale's separator as it is now, by that rule.
char LocaleDecimalSeparator();

// Reads DecimalSeparator again from the user's locale (start-up, and whenever
// the window learns that the locale changed).
void ReadDecimalSeparator();

// The separator rule for a locale's separator text: its one byte, else '.'.
char DecimalSeparatorFrom(const char* localeSeparator);

// Decimal, hexadecimal ("$", "x", "X", "0x", "0X") and signed integers with
// leading spaces; EConvertError "'%s' is not a valid integer value" otherwise.
int StrToInt(std::string_view text);

std::string IntToStr(std::int64_t value);
// The same with its digits in groups of three for a message: "1,000,000".
std::string GroupedDigits(std::int64_t value);

// The general float form: 15 significant digits, fixed notation for exponents
// -3..15, scientific otherwise, negative zero as "0".
std::string FloatToStr(float value);
// The same with `separator` for DecimalSeparator.
std::string FloatToStr(float value, char separator);
