#include "platform/OutputSet.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "platform/Disk.h"
#include "platform/OutputFile.h"
#include "platform/Parallel.h"
#include "platform/Temporaries.h"

namespace {

// Where a descriptor names its pages: near its start in every form. A file
// of that name larger than this is read only this far.
constexpr std::size_t kDescriptorHead = 16u << 20;

// The folder's own refusal of a new file.
bool TakesNoNewFile(int err) {
  return err == EACCES || err == EPERM || err == EROFS;
}

std::vector<std::uint8_t> ReadHead(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return bytes;
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    bytes.resize(std::min<std::size_t>(static_cast<std::size_t>(info.st_size), kDescriptorHead));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
  }
  ::close(fd);
  return bytes;
}

std::string BaseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name of a file in the descriptor's own folder, nothing that leads out.
bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

struct TEntry {
  TOutputTarget Target;
  TTemporaryFile Temporary;

  TEntry() = default;
  TEntry(const TEntry&) = delete;
  TEntry& operator=(const TEntry&) = delete;
  ~TEntry() {
    if (Target.Direct >= 0) ::close(Target.Direct);
  }
};

// The record of the files a commit is about to remove, beside its
// descriptor: written before the descriptor takes its name and removed
// once they are gone, so that a run killed in between leaves the record,
// and the next commit of that descriptor finishes the removal.
std::string RemovalRecordOf(const std::string& folder, const std::string& descriptor) {
  return folder + "/." + descriptor + ".glyphloom-removing";
}

// The names in a record; none when there is none or it is not a plain file.
std::vector<std::string> ReadRemovalRecord(const std::string& path) {
  std::vector<std::string> names;
  const TFileRead read = SystemDisk().ReadRegularFile(path, 1 << 20, false);
  if (read.Outcome != TReadOutcome::Read) return names;
  std::size_t at = 0;
  while (at < read.Bytes.size()) {
    const std::size_t end = std::min(read.Bytes.find('\n', at), read.Bytes.size());
    names.push_back(read.Bytes.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

// 0, or the errno of a record that cannot be written whole and synced.
int WriteRemovalRecord(const std::string& path, const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  int err = WriteBytes(fd, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), ENOSPC);
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  ::close(fd);
  return err;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

TFolderLock::TFolderLock(const std::string& folder) {
  do {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) return;
  struct stat info;
  if (::fstat(fd_, &info) == 0) {
    device_ = info.st_dev;
    inode_ = info.st_ino;
  }
  while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

TFolderLock::~TFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<TSetFailure> CommitOutputSet(const TSetCommit& commit) {
  const std::vector<TSetFile>& files = commit.Files;
  if (files.empty()) return std::nullopt;

  // Every file complete and on the device beside its target, nothing
  // renamed. The files are written and synced side by side, since each sync
  // waits for the device; the failure reported is that of the first file
  // that failed, as when they are written one after another.
  std::vector<TEntry> entries(files.size());
  std::vector<std::optional<TSetFailure>> failures(files.size());
  InParallel(files.size(), static_cast<int>(std::min<std::size_t>(files.size(), 8)), [&] {
    return [&](std::size_t i) {
      TEntry& e = entries[i];
      failures[i] = [&]() -> std::optional<TSetFailure> {
        if (const int err = OpenTarget(files[i].Path, e.Target)) return TSetFailure{i, err};
        if (e.Target.Direct >= 0) return std::nullopt;
        if (const int err = e.Temporary.Create(e.Target.Folder, !commit.NamedTemporaries)) {
          return TSetFailure{i, err, false, TakesNoNewFile(err)};
        }
        if (e.Target.Exists) {
          if (const int err = e.Temporary.TakeModeOf(e.Target.Old)) return TSetFailure{i, err};
        }
        const std::span<const std::uint8_t> bytes = files[i].Bytes;
        if (const int err =
                WriteBytes(e.Temporary.Handle(), bytes.data(), bytes.size(), commit.ShortCode)) {
          return TSetFailure{i, err};
        }
        if (::fsync(e.Temporary.Handle()) != 0) return TSetFailure{i, errno};
        return std::nullopt;
      }();
    };
  });
  for (const std::optional<TSetFailure>& failure : failures) {
    if (failure) return failure;
  }
  // A FIFO or a device has no old contents to keep; it is written now.
  for (std::size_t i = 0; i < files.size(); ++i) {
    const int direct = entries[i].Target.Direct;
    if (direct < 0) continue;
    const std::span<const std::uint8_t> bytes = files[i].Bytes;
    if (const int err = WriteBytes(direct, bytes.data(), bytes.size(), commit.ShortCode)) {
      return TSetFailure{i, err};
    }
  }

  // The folders of the names, each locked once, in one order for every run.
  std::vector<std::tuple<dev_t, ino_t, std::string>> folders;
  for (const TSetFile& file : files) {
    const std::string folder = FolderOf(file.Path);
    struct stat info;
    if (::stat(folder.c_str(), &info) == 0) folders.emplace_back(info.st_dev, info.st_ino, folder);
  }
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end(),
                            [](const auto& a, const auto& b) {
                              return std::get<0>(a) == std::get<0>(b) &&
                                     std::get<1>(a) == std::get<1>(b);
                            }),
                folders.end());
  std::vector<std::unique_ptr<TFolderLock>> locks;
  for (const auto& folder : folders) {
    locks.push_back(std::make_unique<TFolderLock>(std::get<2>(folder)));
  }
  const TSignalsDeferred deferred;

  std::set<std::string> targetFolders;
  for (const TEntry& e : entries) {
    if (e.Target.Direct < 0) targetFolders.insert(e.Target.Folder);
  }
  for (const std::string& folder : targetFolders) RemoveStaleTemporaries(folder);

  // What the descriptor being replaced names, read before it is replaced.
  std::vector<std::string> named;
  if (commit.NamedByDescriptor && entries.back().Target.Exists) {
    try {
      named = commit.NamedByDescriptor(ReadHead(entries.back().Target.Path));
    } catch (...) {
      named.clear();  // a descriptor that cannot be read names nothing to remove
    }
  }

  // What a commit of this descriptor killed before it removed its old files
  // left to remove: those the descriptor now in place does not name.
  const std::string folder = FolderOf(files.back().Path);
  const std::string record =
      commit.NamedByDescriptor ? RemovalRecordOf(folder, BaseOf(files.back().Path)) : "";
  std::set<std::string> kept;
  for (const TSetFile& file : files) {
    if (FolderOf(file.Path) == folder) kept.insert(BaseOf(file.Path));
  }
  std::set<std::string> removed;
  for (const std::string& name : named) {
    if (PlainName(name) && !kept.contains(name) && name.find('\n') == std::string::npos) {
      removed.insert(name);
    }
  }
  const std::set<std::string> stillNamed(named.begin(), named.end());
  const bool recorded = !record.empty() && SystemDisk().LinkStatus(record).Exists;
  if (recorded) {
    for (const std::string& name : ReadRemovalRecord(record)) {
      if (PlainName(name) && !kept.contains(name) && !stillNamed.contains(name)) {
        removed.insert(name);
      }
    }
  }

  // Every file named before the first takes its name: a folder that takes
  // no more names fails here, with the old set whole. A SIGKILL from here
  // to the renames leaves the named files, which the next commit in the
  // folder removes (RemoveStaleTemporaries).
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].Target.Direct >= 0) continue;
    if (const int err = entries[i].Temporary.Name()) return TSetFailure{i, err};
  }
  bool replaced = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    TEntry& e = entries[i];
    if (e.Target.Direct >= 0) continue;
    if (i + 1 == entries.size() && !removed.empty() && !record.empty()) {
      if (const int err = WriteRemovalRecord(record, removed)) {
        return TSetFailure{i, err, replaced};
      }
    }
    if (const int err = e.Temporary.RenameOver(e.Target.Path)) {
      return TSetFailure{i, err, replaced};
    }
    replaced = true;
  }
  for (const std::string& folder : targetFolders) SyncFolder(folder);

  // The files the old descriptor named (or a killed commit left) that the
  // new set has not, in the descriptor's folder; never one that is now a
  // file of the set.
  std::set<std::pair<dev_t, ino_t>> written;
  for (std::size_t i = 0; i < files.size(); ++i) {
    struct stat info;
    if (::stat(entries[i].Target.Path.c_str(), &info) == 0) {
      written.emplace(info.st_dev, info.st_ino);
    }
  }
  for (const std::string& name : removed) {
    const std::string path = folder + "/" + name;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (written.contains({info.st_dev, info.st_ino})) continue;
    ::unlink(path.c_str());
  }
  if (!removed.empty() || recorded) ::unlink(record.c_str());
  return std::nullopt;
}
