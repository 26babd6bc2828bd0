#include "platform/OutputFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>

int WriteBlocks(int fd, iovec* blocks, int count, int shortCode, TPartialWrite partial) {
  while (count > 0 && blocks->iov_len == 0) ++blocks, --count;
  while (count > 0) {
    std::size_t asked = 0;
    for (int i = 0; i < count; ++i) asked += blocks[i].iov_len;
    const ssize_t n = ::writev(fd, blocks, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    auto done = static_cast<std::size_t>(n);
    if (done == 0 || (partial == TPartialWrite::Fail && done < asked)) return shortCode;
    while (count > 0 && done >= blocks->iov_len) {
      done -= blocks->iov_len;
      ++blocks;
      --count;
    }
    if (count > 0) {
      blocks->iov_base = static_cast<unsigned char*>(blocks->iov_base) + done;
      blocks->iov_len -= done;
    }
  }
  return 0;
}

int WriteBytes(int fd, const void* data, std::size_t size, int shortCode, TPartialWrite partial) {
  iovec block{const_cast<void*>(data), size};
  return WriteBlocks(fd, &block, 1, shortCode, partial);
}

namespace {

// Stages the new bytes of a file that is rewritten in place, in memory.
int StagingFile() {
  const int fd = ::memfd_create("glyphloom-staged", MFD_CLOEXEC);
  return fd >= 0 ? fd : -errno;
}

// Reserves room for `size` bytes in the file `fd` (of `oldSize` bytes)
// without changing its contents: where the system cannot reserve without
// growing it, it grows with its old bytes kept and is cut back on failure.
int Reserve(int fd, off_t size, off_t oldSize) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(size) > limit.rlim_cur) {
    return EFBIG;
  }
  if (size == 0) return 0;
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return 0;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  const int err = ::posix_fallocate(fd, 0, size);
  if (err != 0 && size > oldSize) [[maybe_unused]]
    const int cut = ::ftruncate(fd, oldSize);
  return err;
}

// Rewrites the file `target` in place with the staged bytes, once room for
// them is reserved: where there is none, the file is as it was.
int RewriteInPlace(const std::string& target, int staged) {
  struct stat info;
  if (::fstat(staged, &info) != 0) return errno;
  const off_t size = info.st_size;
  int fd;
  do {
    fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat old;
  int err = ::fstat(fd, &old) != 0 ? errno : Reserve(fd, size, old.st_size);
  if (err == 0) {
    char buffer[64 * 1024];
    for (off_t at = 0; err == 0 && at < size;) {
      const ssize_t n = ::pread(staged, buffer, sizeof buffer, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        err = n < 0 ? errno : EIO;
        break;
      }
      err = WriteBytes(fd, buffer, static_cast<std::size_t>(n), ENOSPC);
      at += n;
    }
    if (err == 0 && ::ftruncate(fd, size) != 0) err = errno;
    if (err == 0 && ::fsync(fd) != 0) err = errno;
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

}  // namespace

TOutputFile::~TOutputFile() {
  Discard();
}

void TOutputFile::Discard() {
  if (fd_ >= 0 && fd_ != temp_.Handle()) ::close(fd_);
  fd_ = -1;
  temp_.Discard();
  inPlace_ = false;
}

int TOutputFile::Open(const std::string& path) {
  Discard();

  TOutputTarget target;
  if (const int err = OpenTarget(path, target)) return err;
  target_ = target.Path;
  if (target.Direct >= 0) {
    fd_ = target.Direct;
    return 0;
  }
  if (const int err = temp_.Create(target.Folder, true)) {
    // A folder that takes no new file around a file that may be written: the
    // file is rewritten in place, but only once its new bytes are sure to
    // fit, so the new bytes wait in memory until then.
    if (!target.Exists || (err != EACCES && err != EPERM)) return err;
    const int staged = StagingFile();
    if (staged < 0) return -staged;
    fd_ = staged;
    inPlace_ = true;
    return 0;
  }
  fd_ = temp_.Handle();
  if (target.Exists) {
    if (const int err = temp_.TakeModeOf(target.Old)) {
      Discard();
      return err;
    }
  }
  return 0;
}

int TOutputFile::Close() {
  int err = 0;
  if (inPlace_) {
    err = RewriteInPlace(target_, fd_);
    ::close(fd_);
    fd_ = -1;
    inPlace_ = false;
  } else if (fd_ == temp_.Handle()) {
    if (::fsync(fd_) != 0) err = errno;
    fd_ = -1;  // kept open by the new file until it takes its name
  } else {
    // close() is not retried on EINTR: on Linux the descriptor is gone either way.
    if (::close(fd_) != 0) err = errno;
    fd_ = -1;
  }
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
