#pragma once
// The I/O check of the side-file writers: turns a failed open, write or close
// into EInOutError with the code of the message table.

#include <cstddef>
#include <string>

#include "platform/OutputFile.h"

// The I/O error code for a system errno: ENOENT, ENOTDIR, ENAMETOOLONG -> 3;
// EMFILE, ENFILE -> 4; EACCES, EPERM, EISDIR, EROFS, ETXTBSY -> 5; EIO -> 29
// (a device's write fault); every other errno as it is.
int InOutCodeFromErrno(int err);

// Raises EInOutError for `errnoValue` when it is not 0.
void InOutCheck(int errnoValue);

class EInOutError;
// The words for a failed write of a file the window does not write: the
// message table's where it names the code, otherwise the system's
// ("No space left on device", not "I/O error 28").
std::string SystemWords(const EInOutError& e);

// Code of a block write that wrote fewer bytes than asked without an error.
inline constexpr int kShortWriteCode = 101;

// A side file open for writing, with the I/O check after the open: a new
// file that replaces the one of that name at Close(), which completes it
// with the check. Destroyed before Close() (a step after the open failed),
// the new file is removed and the old one is as it was.
class TSideFile {
 public:
  explicit TSideFile(const std::string& path);

  int Handle() const { return file_.Handle(); }
  // A block write with the check; `shortCode` for a write that makes no
  // progress (see WriteBytes).
  void Write(const void* data, std::size_t size, int shortCode,
             TPartialWrite partial = TPartialWrite::Resume);
  void Close();

 private:
  TOutputFile file_;
};
