#include "platform/SystemCodePage.h"

#include <iconv.h>

#include <cstring>
#include <string>

namespace {

// glibc names the KOI8 tables KOI8-R and KOI8-U; the ISO 8859 parts
// (28591..28606) are ISO-8859-n, every other code page is CPn.
std::string IconvName(int codePage) {
  if (codePage == 20866) return "KOI8-R";
  if (codePage == 21866) return "KOI8-U";
  if (codePage > 28590 && codePage <= 28606) return "ISO-8859-" + std::to_string(codePage - 28590);
  return "CP" + std::to_string(codePage);
}

}  // namespace

bool SystemCodePageTable(int codePage, TCodePageTable& table) {
  iconv_t cd = iconv_open("UTF-32LE", IconvName(codePage).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return false;
  }
  for (int b = 0; b < 256; ++b) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial state for every byte
    char in = static_cast<char>(b);
    char* inPtr = &in;
    std::size_t inLeft = 1;
    char32_t out[4] = {};
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t outLeft = sizeof out;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) continue;
    // Code pages with combining marks (1255, 1258) hold a base letter back
    // until they know no mark follows: flush it.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    if (outLeft <= sizeof out - 4) {
      char32_t c;
      std::memcpy(&c, out, 4);
      table[b] = c;
    }
  }
  iconv_close(cd);
  return true;
}
