// FloatToStr against a model of the float form built from the value's exact
// decimal expansion (big-integer arithmetic on decimal digits), so it shares
// no digit generation with the run-time layer.
//
// Input: 4 bytes, the float's bit pattern (little-endian); a fifth byte, when
// present, chooses the separator "," instead of ".". NaN and infinities are
// not values of the form and are skipped.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/RunTime.h"

namespace {

// A non-negative integer as decimal digits, least significant first.
using TDigits = std::vector<int>;

void MultiplyBy(TDigits& n, int factor) {
  int carry = 0;
  for (int& d : n) {
    const int v = d * factor + carry;
    d = v % 10;
    carry = v / 10;
  }
  while (carry > 0) {
    n.push_back(carry % 10);
    carry /= 10;
  }
}

// The float form of the rule, from the exact value |v| = digits x 10^scale.
std::string Model(float v, char separator) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  const bool negative = (bits >> 31) != 0;
  const int field = static_cast<int>((bits >> 23) & 0xFF);
  std::uint32_t mantissa = bits & 0x7FFFFF;
  if (field == 0 && mantissa == 0) return "0";
  int power2 = field == 0 ? -149 : field - 150;
  if (field != 0) mantissa |= 0x800000;

  // m x 2^p: for p >= 0 an integer; for p < 0 it is m x 5^-p / 10^-p.
  TDigits n;
  for (std::uint32_t m = mantissa; m > 0; m /= 10) n.push_back(static_cast<int>(m % 10));
  int scale = 0;
  if (power2 >= 0) {
    for (int i = 0; i < power2; ++i) MultiplyBy(n, 2);
  } else {
    for (int i = 0; i < -power2; ++i) MultiplyBy(n, 5);
    scale = power2;
  }
  std::string exact;  // most significant first
  for (auto it = n.rbegin(); it != n.rend(); ++it) exact += static_cast<char>('0' + *it);
  int e = static_cast<int>(exact.size()) + scale;  // |v| = 0.exact x 10^e

  // 18 significant digits, to nearest, ties to even.
  std::string d18 = exact.substr(0, 18);
  if (exact.size() > 18) {
    const bool above = exact[18] > '5' ||
                       (exact[18] == '5' && exact.find_first_not_of('0', 19) != std::string::npos);
    const bool tie = exact[18] == '5' && exact.find_first_not_of('0', 19) == std::string::npos;
    if (above || (tie && (d18[17] - '0') % 2 == 1)) {
      int k = 17;
      while (k >= 0 && d18[k] == '9') d18[k--] = '0';
      if (k < 0) {
        d18 = "1" + std::string(17, '0');
        ++e;
      } else {
        ++d18[k];
      }
    }
  }
  d18.resize(18, '0');

  // 15 digits: a 16th digit of 5 or more carries into the 15th.
  std::string d = d18.substr(0, 15);
  if (d18[15] >= '5') {
    int k = 14;
    while (k >= 0 && d[k] == '9') d[k--] = '0';
    if (k < 0) {
      d = "1" + std::string(14, '0');
      ++e;
    } else {
      ++d[k];
    }
  }
  while (d.size() > 1 && d.back() == '0') d.pop_back();
  const int k = static_cast<int>(d.size());

  std::string text = negative ? "-" : "";
  if (e >= -3 && e <= 15) {
    if (e <= 0) {
      text += "0" + std::string(1, separator) + std::string(-e, '0') + d;
    } else if (k <= e) {
      text += d + std::string(e - k, '0');
    } else {
      text += d.substr(0, e) + separator + d.substr(e);
    }
  } else {
    text += d.substr(0, 1);
    if (k > 1) text += separator + d.substr(1);
    text += "E" + std::to_string(e - 1);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint32_t bits = static_cast<std::uint32_t>(data[0]) | data[1] << 8 | data[2] << 16 |
                             static_cast<std::uint32_t>(data[3]) << 24;
  float v;
  std::memcpy(&v, &bits, 4);
  if (!std::isfinite(v)) return 0;
  const char separator = size > 4 && (data[4] & 1) ? ',' : '.';

  DecimalSeparator = separator;
  const std::string got = FloatToStr(v);
  const std::string want = Model(v, separator);
  if (got != want) {
    std::fprintf(stderr, "FloatToStr(bits 0x%08x) = \"%s\", the rule gives \"%s\"\n",
                 static_cast<unsigned>(bits), got.c_str(), want.c_str());
    std::abort();
  }
  return 0;
}
