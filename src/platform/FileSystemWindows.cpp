/*
 * Gives the Windows answers, passing names between UTF-8 and the system's wide characters.
 */
#include <windows.h>

#include "platform/FileSystem.h"
#include "platform/WideNames.h"

std::int64_t ModifiedNanoseconds(const std::string& path, const struct stat& info) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(WideOf(path).c_str(), GetFileExInfoStandard, &data)) {
    // Without the attributes, stat's whole seconds have to do.
    return static_cast<std::int64_t>(info.st_mtime) * 1'000'000'000;
  }
  // Hundreds of nanoseconds since 1601.
  const std::int64_t ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime);
  constexpr std::int64_t k1601To1970 = 116'444'736'000'000'000;
  // One second past 1970 is 10,000,000 ticks beyond the offset and gives 1,000,000,000.
  return (ticks - k1601To1970) * 100;
}

std::string ProgramFile() {
  wchar_t path[32768];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, 32768);
  // A length that fills the buffer means the path was cut short.
  return n == 0 || n >= 32768 ? std::string() : Utf8Of(std::wstring_view(path, n));
}

const char* const kPathSeparators = "/\\";
