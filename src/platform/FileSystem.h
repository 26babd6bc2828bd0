#pragma once
// What differs between the file systems of Linux and Windows beyond
// stat()'s common fields: write times, the program's own file, and the
// characters that separate the parts of a path.

#include <sys/stat.h>

#include <cstdint>
#include <string>

// When the file `path`, whose status is `info`, was last written: in
// nanoseconds since 1970, as precisely as the system keeps it.
std::int64_t ModifiedNanoseconds(const std::string& path, const struct stat& info);

// The file of the running program.
std::string ProgramFile();

// The characters that end a folder's name in a path: "/" on Linux, "/\\"
// on Windows.
extern const char* const kPathSeparators;
