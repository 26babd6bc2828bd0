#pragma once
// Names between the program's UTF-8 and the wide (UTF-16) text of Windows'
// own functions, and Windows' errors in the errno terms the writers map to
// their messages. Windows builds only.

#include <string>
#include <string_view>

std::wstring WideOf(std::string_view utf8);
std::string Utf8Of(std::wstring_view wide);

// The errno that stands for a Windows error code (GetLastError()).
int ErrnoOfSystemError(unsigned long error);
// ErrnoOfSystemError(GetLastError()).
int LastErrno();
