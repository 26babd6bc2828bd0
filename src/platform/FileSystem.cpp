/*
 * Gives the Linux answers, from stat's nanosecond field and the kernel's link to the running
 * program.
 */
#include "platform/FileSystem.h"

std::int64_t ModifiedNanoseconds(const std::string&, const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

std::string ProgramFile() {
  return "/proc/self/exe";
}

const char* const kPathSeparators = "/";
