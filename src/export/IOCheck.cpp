/*
 * Maps errno values to I/O codes and throws EInOutError for a failure. TSideFile puts the open,
 * each write and the closing steps through that one check.
 */
#include "export/IOCheck.h"

#include <cerrno>
#include <cstring>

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
  // The raw errno goes along with the mapped code, since SystemWords needs it for strerror.
  if (errnoValue != 0) throw EInOutError(InOutCodeFromErrno(errnoValue), errnoValue);
}

std::string SystemWords(const EInOutError& e) {
  if (e.SystemError == 0 || !e.Message.starts_with("I/O error ")) return e.Message;
  return std::strerror(e.SystemError);
}

TSideFile::TSideFile(const std::string& path) {
  InOutCheck(file_.Open(path));
}

void TSideFile::Write(const void* data, std::size_t size, int shortCode, TPartialWrite partial) {
  InOutCheck(WriteBytes(file_.Handle(), data, size, shortCode, partial));
}

void TSideFile::Close() {
  // A failed close throws here, so Replace is not reached and an incomplete file does not take the
  // old one's name.
  InOutCheck(file_.Close());
  InOutCheck(file_.Replace());
}
