#include "export/IOCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Exceptions.h"

int InOutCodeFromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
      return 5;
    case EIO:
      // errno 5 would read as "File access denied"; a device that fails a
      // write is the system's write fault, 29.
      return 29;
    default:
      return err;
  }
}

void InOutCheck(int errnoValue) {
  if (errnoValue != 0) throw EInOutError(InOutCodeFromErrno(errnoValue));
}

TSideFile::TSideFile(const std::string& path) {
  // The system cannot name a file with a NUL in it; opening the text before
  // the NUL would write some other file.
  if (path.find('\0') != std::string::npos) InOutCheck(ENOENT);
  do {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) InOutCheck(errno);
}

TSideFile::~TSideFile() {
  if (fd_ >= 0) ::close(fd_);
}

void TSideFile::Close() {
  const int fd = fd_;
  fd_ = -1;
  // close() is not retried on EINTR: on Linux the descriptor is gone either way.
  if (::close(fd) != 0) InOutCheck(errno);
}
