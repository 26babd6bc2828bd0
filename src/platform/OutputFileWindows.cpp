// Output files on Windows: the new file is written beside its target and
// moved over it once complete (TemporariesWindows.cpp). There are no FIFOs
// to write through, and a folder that takes no new file fails the write.
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/OutputFile.h"

int WriteBlocks(int fd, iovec* blocks, int count, int shortCode, TPartialWrite partial) {
  for (; count > 0; ++blocks, --count) {
    auto* at = static_cast<const unsigned char*>(blocks->iov_base);
    std::size_t left = blocks->iov_len;
    while (left > 0) {
      const unsigned asked = static_cast<unsigned>(std::min<std::size_t>(left, INT_MAX / 2));
      const int n = ::_write(fd, at, asked);
      if (n < 0) return errno;
      if (n == 0 || (partial == TPartialWrite::Fail && static_cast<unsigned>(n) < asked)) {
        return shortCode;
      }
      at += n;
      left -= static_cast<std::size_t>(n);
    }
    blocks->iov_len = 0;
  }
  return 0;
}

int WriteBytes(int fd, const void* data, std::size_t size, int shortCode, TPartialWrite partial) {
  iovec block{const_cast<void*>(data), size};
  return WriteBlocks(fd, &block, 1, shortCode, partial);
}

TOutputFile::~TOutputFile() {
  Discard();
}

void TOutputFile::Discard() {
  fd_ = -1;
  temp_.Discard();
  inPlace_ = false;
}

int TOutputFile::Open(const std::string& path) {
  Discard();
  TOutputTarget target;
  if (const int err = OpenTarget(path, target)) return err;
  target_ = target.Path;
  if (const int err = temp_.Create(target.Folder, true)) return err;
  fd_ = temp_.Handle();
  return 0;
}

int TOutputFile::Close() {
  // Written through to the device, and kept open until it takes its name.
  const int err = ::_commit(fd_) != 0 ? errno : 0;
  fd_ = -1;
  if (err != 0) Discard();
  return err;
}

int TOutputFile::Replace() {
  if (temp_.Handle() < 0) return 0;
  if (const int err = temp_.RenameOver(target_)) {
    Discard();
    return err;
  }
  return 0;
}
