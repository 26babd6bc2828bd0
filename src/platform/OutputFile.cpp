#include "platform/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <mutex>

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

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// `path` with every symbolic link on its last component followed; a link
// that leads nowhere gives the name it leads to, which is then created.
int FollowLinks(std::string& path) {
  for (int hops = 0;; ++hops) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return 0;
    if (hops == 40) return ELOOP;
    char link[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) == sizeof link) return ENAMETOOLONG;
    const std::string to(link, static_cast<std::size_t>(n));
    path = to.starts_with('/') ? to : FolderOf(path) + "/" + to;
  }
}

// A name in `folder` that no file has yet, created for writing.
int CreateNew(const std::string& folder, std::string& name, int& fd) {
  static std::atomic<unsigned> counter{0};
  constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned long long seed = static_cast<unsigned long long>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                              (counter.fetch_add(1) + 1) * 0xBF58476D1CE4E5B9ull ^
                              reinterpret_cast<std::uintptr_t>(&name);
    std::string suffix;
    for (int i = 0; i < 8; ++i, seed /= 36) suffix += kDigits[seed % 36];
    name = folder + "/.glyphloom-" + suffix;
    do {
      fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return 0;
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

}  // namespace

TOutputFile::~TOutputFile() {
  Discard();
}

void TOutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

int TOutputFile::Open(const std::string& path) {
  static std::once_flag ignored;
  std::call_once(ignored, [] { std::signal(SIGXFSZ, SIG_IGN); });
  Discard();

  // The system cannot name a file with a NUL in it; the text before the NUL
  // would be some other file.
  if (path.find('\0') != std::string::npos) return ENOENT;
  target_ = path;
  if (const int err = FollowLinks(target_)) return err;

  // The name opened as the old writers opened it, but without waiting and
  // without emptying it: what they could not open fails the same way.
  int probe;
  do {
    probe = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (probe < 0 && errno == EINTR);
  struct stat old {};
  bool exists = false;
  if (probe < 0) {
    if (errno != ENOENT) return errno;
  } else {
    if (::fstat(probe, &old) != 0) {
      const int err = errno;
      ::close(probe);
      return err;
    }
    if (!S_ISREG(old.st_mode)) {
      // A FIFO with a reader, a device: written as it is, waiting as it must.
      ::fcntl(probe, F_SETFL, ::fcntl(probe, F_GETFL) & ~O_NONBLOCK);
      fd_ = probe;
      return 0;
    }
    ::close(probe);
    exists = true;
  }

  int fd;
  if (const int err = CreateNew(FolderOf(target_), temp_, fd)) {
    temp_.clear();
    // A folder that takes no new file around a file that may be written: the
    // file is rewritten in place, as it always could be.
    if (!exists || (err != EACCES && err != EPERM)) return err;
    do {
      fd = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    fd_ = fd;
    return 0;
  }
  fd_ = fd;
  if (exists) {
    // The replaced file's owner where the system lets us, then its bits
    // (a change of owner clears the set-id bits).
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      [[maybe_unused]] const int owned = ::fchown(fd_, old.st_uid, old.st_gid);
    }
    if (::fchmod(fd_, old.st_mode & 07777) != 0) {
      const int err = errno;
      Discard();
      return err;
    }
  }
  return 0;
}

int TOutputFile::Close() {
  const int fd = fd_;
  fd_ = -1;
  int err = 0;
  if (!temp_.empty() && ::fsync(fd) != 0) err = errno;
  // close() is not retried on EINTR: on Linux the descriptor is gone either way.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) Discard();
  return err;
}

int TOutputFile::Replace() {
  if (temp_.empty()) return 0;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    Discard();
    return err;
  }
  temp_.clear();
  return 0;
}
