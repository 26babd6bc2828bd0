/*
 * Ignores argv and splits the wide command line instead, converting each argument after the
 * program's name to UTF-8.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// shellapi.h needs windows.h before it.
#include <shellapi.h>

#include <cstdio>

#include "platform/CommandLine.h"
#include "platform/WideNames.h"

std::vector<std::string> CommandLineArguments(int, char**) {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  ::SetConsoleOutputCP(CP_UTF8);
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // A failed split leaves the program running as if it had been given no arguments.
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8Of(wide[i]));
  ::LocalFree(wide);
  return args;
}
