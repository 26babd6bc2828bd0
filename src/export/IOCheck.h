#pragma once
// The I/O check of the side-file writers: turns a failed open, write or close
// into EInOutError with the code of the message table.

#include <string>

// The I/O error code for a system errno: ENOENT, ENOTDIR, ENAMETOOLONG -> 3;
// EMFILE, ENFILE -> 4; EACCES, EPERM, EISDIR, EROFS, ETXTBSY -> 5; any other
// errno as it is.
int InOutCodeFromErrno(int err);

// Raises EInOutError for `errnoValue` when it is not 0.
void InOutCheck(int errnoValue);

// Code of a block write that wrote fewer bytes than asked without an error.
inline constexpr int kShortWriteCode = 101;

// A side file open for writing: created, or truncated to length 0 when it
// exists, with the I/O check after the open. The destructor closes a file
// that is still open without a check (a step after the open failed); Close()
// closes it with the check.
class TSideFile {
 public:
  explicit TSideFile(const std::string& path);
  ~TSideFile();
  TSideFile(const TSideFile&) = delete;
  TSideFile& operator=(const TSideFile&) = delete;

  int Handle() const { return fd_; }
  void Close();

 private:
  int fd_ = -1;
};
