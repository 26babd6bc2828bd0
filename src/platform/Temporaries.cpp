#include "platform/Temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

constexpr char kPrefix[] = ".glyphloom-";
constexpr char kSuffix[] = ".tmp";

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

// ---- The named new files a signal removes -----------------------------------
//
// A signal handler may only read memory and call async-signal-safe functions,
// so the names live in fixed slots that are never freed: a slot is taken
// (state 1), filled, published (state 2), and given back (state 0).

struct TSlot {
  std::atomic<int> State{0};
  char Path[PATH_MAX];
};

struct TSlotChunk {
  TSlot Slots[64];
  std::atomic<TSlotChunk*> Next{nullptr};
};

TSlotChunk gFirstChunk;
std::atomic<int> gDeferring{0};
std::atomic<int> gPending{0};
constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gOldActions[3];

TSlot* SlotAt(int index) {
  TSlotChunk* chunk = &gFirstChunk;
  for (; index >= 64; index -= 64) chunk = chunk->Next.load();
  return &chunk->Slots[index];
}

void RemoveRegistered() {
  for (TSlotChunk* chunk = &gFirstChunk; chunk != nullptr; chunk = chunk->Next.load()) {
    for (TSlot& slot : chunk->Slots) {
      if (slot.State.load() == 2) ::unlink(slot.Path);
    }
  }
}

// Puts back what the signal did before, and lets it take its course once the
// handler returns (it is blocked while the handler runs).
void TakeSignal(int sig) {
  for (int i = 0; i < 3; ++i) {
    if (kCleanedSignals[i] == sig) ::sigaction(sig, &gOldActions[i], nullptr);
  }
  ::raise(sig);
}

void OnSignal(int sig) {
  const int saved = errno;
  if (gDeferring.load() > 0) {
    gPending.store(sig);
  } else {
    RemoveRegistered();
    TakeSignal(sig);
  }
  errno = saved;
}

}  // namespace

// The handlers go in once, for the signals that are not ignored (a run under
// nohup keeps ignoring SIGHUP).
void InstallTemporaryCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int i = 0; i < 3; ++i) {
      struct sigaction old {};
      if (::sigaction(kCleanedSignals[i], nullptr, &old) != 0 || old.sa_handler == SIG_IGN) {
        gOldActions[i] = old;
        continue;
      }
      gOldActions[i] = old;
      struct sigaction action {};
      action.sa_handler = OnSignal;
      action.sa_flags = SA_RESTART;
      sigemptyset(&action.sa_mask);
      ::sigaction(kCleanedSignals[i], &action, nullptr);
    }
  });
}

namespace {

int Register(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  static std::mutex growing;
  TSlotChunk* chunk = &gFirstChunk;
  for (int base = 0;; base += 64) {
    for (int i = 0; i < 64; ++i) {
      int expected = 0;
      TSlot& slot = chunk->Slots[i];
      if (slot.State.compare_exchange_strong(expected, 1)) {
        std::memcpy(slot.Path, path.c_str(), path.size() + 1);
        slot.State.store(2);
        return base + i;
      }
    }
    std::lock_guard<std::mutex> lock(growing);
    if (chunk->Next.load() == nullptr) chunk->Next.store(new TSlotChunk);
    chunk = chunk->Next.load();
  }
}

void Unregister(int& slot) {
  if (slot >= 0) SlotAt(slot)->State.store(0);
  slot = -1;
}

// A name that no file in `folder` has yet, with the process's number in it.
int CreateNamed(const std::string& folder, std::string& path, int& fd) {
  static std::atomic<unsigned> counter{0};
  constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  const std::string pid = std::to_string(::getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned long long seed = static_cast<unsigned long long>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                              (counter.fetch_add(1) + 1) * 0xBF58476D1CE4E5B9ull ^
                              reinterpret_cast<std::uintptr_t>(&path) ^
                              static_cast<unsigned long long>(attempt) << 40;
    std::string suffix;
    for (int i = 0; i < 8; ++i, seed /= 36) suffix += kDigits[seed % 36];
    path = folder + "/" + kPrefix + pid + "-" + suffix + kSuffix;
    do {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      // Held while the file is ours: a later run that can take it knows the
      // owner is gone, whatever process numbers mean there.
      ::flock(fd, LOCK_EX | LOCK_NB);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// True when /proc/self/fd can name an open file, which is how an unnamed
// file is given a name without any capability.
bool CanLinkDescriptors() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int OpenTarget(const std::string& name, TOutputTarget& target) {
  target = TOutputTarget{};
  // The system cannot name a file with a NUL in it; the text before the NUL
  // would be some other file.
  if (name.find('\0') != std::string::npos) return ENOENT;
  target.Path = name;
  if (const int err = FollowLinks(target.Path)) return err;
  target.Folder = FolderOf(target.Path);

  int probe;
  do {
    probe = ::open(target.Path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (probe < 0 && errno == EINTR);
  if (probe < 0) return errno == ENOENT ? 0 : errno;
  if (::fstat(probe, &target.Old) != 0) {
    const int err = errno;
    ::close(probe);
    return err;
  }
  if (!S_ISREG(target.Old.st_mode)) {
    // A FIFO with a reader, a device: written as it is, waiting as it must.
    ::fcntl(probe, F_SETFL, ::fcntl(probe, F_GETFL) & ~O_NONBLOCK);
    target.Direct = probe;
    return 0;
  }
  ::close(probe);
  target.Exists = true;
  return 0;
}

TTemporaryFile::TTemporaryFile(TTemporaryFile&& other) noexcept
    : fd_(other.fd_),
      folder_(std::move(other.folder_)),
      path_(std::move(other.path_)),
      slot_(other.slot_) {
  other.fd_ = -1;
  other.path_.clear();
  other.slot_ = -1;
}

TTemporaryFile& TTemporaryFile::operator=(TTemporaryFile&& other) noexcept {
  if (this != &other) {
    Discard();
    fd_ = other.fd_;
    folder_ = std::move(other.folder_);
    path_ = std::move(other.path_);
    slot_ = other.slot_;
    other.fd_ = -1;
    other.path_.clear();
    other.slot_ = -1;
  }
  return *this;
}

int TTemporaryFile::Create(const std::string& folder, bool unnamed) {
  Discard();
  folder_ = folder;
  if (unnamed && CanLinkDescriptors()) {
    int fd;
    do {
      fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      // Held while the file is ours, and so by the name it is given later.
      ::flock(fd, LOCK_EX | LOCK_NB);
      fd_ = fd;
      return 0;
    }
    // A file system without unnamed files answers one of these; everything
    // else is the folder's own refusal, which a named file meets as well.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  }
  int fd;
  if (const int err = CreateNamed(folder, path_, fd)) {
    path_.clear();
    return err;
  }
  fd_ = fd;
  slot_ = Register(path_);
  return 0;
}

int TTemporaryFile::TakeModeOf(const struct stat& old) {
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    [[maybe_unused]] const int owned = ::fchown(fd_, old.st_uid, old.st_gid);
  }
  return ::fchmod(fd_, old.st_mode & 07777) != 0 ? errno : 0;
}

int TTemporaryFile::Name() {
  if (!Unnamed()) return 0;
  const std::string pid = std::to_string(::getpid());
  const std::string source = "/proc/self/fd/" + std::to_string(fd_);
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = folder_ + "/" + kPrefix + pid + "-n" +
                             std::to_string(counter.fetch_add(1)) + "-" + std::to_string(attempt) +
                             kSuffix;
    // Taken before the link exists, so that no moment has a name no signal
    // would remove.
    slot_ = Register(path);
    int linked = ::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    // Without /proc of this process's own, the descriptor itself, which
    // takes a capability.
    if (linked != 0 && errno == ENOENT)
      linked = ::linkat(fd_, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
    if (linked == 0) {
      path_ = path;
      return 0;
    }
    const int err = errno;
    Unregister(slot_);
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

int TTemporaryFile::RenameOver(const std::string& target) {
  if (const int err = Name()) return err;
  if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
  Unregister(slot_);
  path_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return 0;
}

void TTemporaryFile::Discard() {
  if (!path_.empty()) ::unlink(path_.c_str());
  Unregister(slot_);
  path_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool FolderTakesNewFiles(const std::string& folder) {
  TTemporaryFile probe;
  const int err = probe.Create(folder, true);
  return err != EACCES && err != EPERM && err != EROFS;
}

void RemoveStaleTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dirFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) continue;
    // .glyphloom-PID-...: the owner is gone when no process has that number
    // (or one does but cannot be this folder's writer: it holds no lock on
    // the file).
    const std::string_view rest = name.substr(sizeof kPrefix - 1);
    const auto dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos) continue;
    long long pid = 0;
    bool digits = dash <= 9;
    for (char c : rest.substr(0, dash)) {
      digits = digits && c >= '0' && c <= '9';
      pid = pid * 10 + (c - '0');
    }
    if (!digits || pid <= 0) continue;
    if (pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;
    const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info;
    const bool free =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (free) ::unlinkat(dirFd, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(dir);
}

TSignalsDeferred::TSignalsDeferred() {
  gDeferring.fetch_add(1);
}

TSignalsDeferred::~TSignalsDeferred() {
  if (gDeferring.fetch_sub(1) != 1) return;
  if (const int sig = gPending.exchange(0)) {
    RemoveRegistered();
    TakeSignal(sig);
  }
}
