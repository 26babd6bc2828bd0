#pragma once
// setenv and unsetenv for the unit tests built for Windows, which change the
// environment as they do on Linux (CodePage_test: the locale variables).

#include <stdlib.h>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name) != nullptr) return 0;
  return _putenv_s(name, value);
}

inline int unsetenv(const char* name) {
  return _putenv_s(name, "");
}
