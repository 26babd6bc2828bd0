// The decimal separator of the user's locale, as Windows' regional settings
// give it.
#include <windows.h>

#include "platform/RunTime.h"

char LocaleDecimalSeparator() {
  wchar_t separator[8] = {};
  const int n = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
  // One character of ASCII, as the separator is one byte everywhere.
  return n == 2 && separator[0] > 0 && separator[0] < 0x80 ? static_cast<char>(separator[0]) : '.';
}
