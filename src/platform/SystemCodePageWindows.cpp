#include <windows.h>

#include "platform/SystemCodePage.h"

bool SystemCodePageTable(int codePage, TCodePageTable& table) {
  CPINFO info;
  if (!::GetCPInfo(static_cast<UINT>(codePage), &info) || info.MaxCharSize != 1) return false;
  for (int b = 0; b < 256; ++b) {
    const char in = static_cast<char>(b);
    wchar_t out[2] = {};
    // A byte the code page leaves undefined is refused rather than given the
    // system's default character.
    const int n =
        ::MultiByteToWideChar(static_cast<UINT>(codePage), MB_ERR_INVALID_CHARS, &in, 1, out, 2);
    if (n == 1) table[b] = out[0];
  }
  return true;
}
