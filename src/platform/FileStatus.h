#pragma once
// What the build records need of a file's status beyond stat()'s common
// fields, in the system's own terms.

#include <sys/stat.h>

#include <cstdint>
#include <string>

// When the file `path`, whose status is `info`, was last written: in
// nanoseconds since 1970, as precisely as the system keeps it.
std::int64_t ModifiedNanoseconds(const std::string& path, const struct stat& info);

// The file of the running program.
std::string ProgramFile();
