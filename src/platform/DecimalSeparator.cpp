// The decimal separator of the user's locale, as glibc's locales define it.
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

#include "platform/RunTime.h"

namespace {

// The name of the locale whose numeric conventions the user's environment
// chooses: the first of LC_ALL, LC_NUMERIC and LANG that is set and not
// empty; "C" when none is.
const char* NumericLocaleName() {
  for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(var);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

// Whether a locale's separator is "." by its definition: the C locale, and
// glibc's C.UTF-8 (the C locale with UTF-8 characters) unless LOCPATH points
// at locales of another origin.
bool DefinedAsDot(const char* name) {
  if (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) return true;
  const char* path = std::getenv("LOCPATH");
  return (path == nullptr || *path == '\0') &&
         (std::strcmp(name, "C.UTF-8") == 0 || std::strcmp(name, "C.utf8") == 0);
}

}  // namespace

char LocaleDecimalSeparator() {
  // Reading a locale's files takes about a tenth of a millisecond, a few per
  // cent of a short command line run: not done for a locale that has "."
  // by definition.
  if (DefinedAsDot(NumericLocaleName())) return '.';
  // Only the numeric category of the user's locale (LC_ALL, LC_NUMERIC, LANG)
  // is read, into a locale object of its own: the process's C locale, which
  // printf and the streams use, is left alone.
  locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return '.';
  const char separator = DecimalSeparatorFrom(nl_langinfo_l(RADIXCHAR, user));
  freelocale(user);
  return separator;
}
