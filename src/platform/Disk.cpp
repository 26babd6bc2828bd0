/*
 * Implements the disk interface twice: over the system's calls, and over a map in memory with its
 * own clock and inode counter. Bounded reads on both test for a regular file first, then the size
 * against the cap, and only then hand over bytes. The system side opens a file before examining it
 * through the descriptor, so the file judged is the file read even if the name is changed in
 * between. In memory, each new or altered entry takes a tick of the clock as its change time, so
 * successive changes can be told apart.
 */
#include "platform/Disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Hash.h"

// What Windows has not: its files are never links, FIFOs or terminals here.
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef ELOOP
// No errno is negative, so the ELOOP test in ReadRegularFile stays false where the system lacks
// the code.
#define ELOOP (-1)
#endif

namespace {

// The path comes along because ModifiedNanoseconds may have to ask the system by name for a finer
// time than `info` holds.
TFileStatus StatusOf(const std::string& path, const struct stat& info) {
  TFileStatus status;
  status.Exists = true;
  status.Regular = S_ISREG(info.st_mode);
  status.Folder = S_ISDIR(info.st_mode);
  status.Size = static_cast<std::uint64_t>(info.st_size);
  status.Modified = ModifiedNanoseconds(path, info);
#ifdef _WIN32
  status.Changed = status.Modified;  // Windows keeps no change time of the inode
#else
  // True only for what lstat reports, as stat has already followed the link.
  status.Link = S_ISLNK(info.st_mode);
  status.Changed =
      static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
#endif
  status.Device = static_cast<std::uint64_t>(info.st_dev);
  status.Inode = static_cast<std::uint64_t>(info.st_ino);
  return status;
}

// A file opened for reading that never blocks on a FIFO or takes a terminal.
int OpenForReading(const std::string& path, bool followLinks) {
  int fd;
  // An open interrupted by a signal is made again; any other failure stays in errno for the caller
  // to read. O_NOFOLLOW refuses a link only as the last part of the path, not among the folders
  // above it.
  do {
    fd = ::open(path.c_str(),
                O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

class TSystemDisk : public TDisk {
 public:
  TFileStatus Status(const std::string& path) const override {
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) return StatusOf(path, info);
    return TFileStatus{.Error = errno};
  }

  TFileStatus LinkStatus(const std::string& path) const override {
    struct stat info;
#ifdef _WIN32
    if (::stat(path.c_str(), &info) == 0) return StatusOf(path, info);
#else
    if (::lstat(path.c_str(), &info) == 0) return StatusOf(path, info);
#endif
    return TFileStatus{.Error = errno};
  }

  std::optional<std::uint64_t> ContentHash(const std::string& path) const override {
    const int fd = OpenForReading(path, true);
    if (fd < 0) return std::nullopt;
    struct stat info;
    std::optional<std::uint64_t> hash;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
      // An empty file keeps this start value, which sets it apart from an unreadable one, which
      // has no hash.
      hash = kFnvStart;
      std::vector<std::uint8_t> buffer(1 << 16);
      for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
          // The hash of the part already read is dropped, as it would pass for that of a shorter
          // file.
          hash.reset();
          break;
        }
        if (got == 0) break;
        // Each block continues from the hash so far, so the block boundaries do not affect the
        // result.
        hash = Fnv1a(std::span(buffer.data(), static_cast<std::size_t>(got)), *hash);
      }
    }
    ::close(fd);
    return hash;
  }

  TFileRead ReadRegularFile(const std::string& path, std::size_t cap,
                            bool followLinks) const override {
    TFileRead result;
    const int fd = OpenForReading(path, followLinks);
    if (fd < 0) {
      result.Error = errno;
      // ELOOP comes from a link refused by O_NOFOLLOW or from too many links in a row, ENXIO from
      // a socket or a device node with no device behind it.
      result.Outcome = errno == ENOENT  ? TReadOutcome::Missing
                       : errno == ELOOP ? TReadOutcome::NotRegular
                       : errno == ENXIO ? TReadOutcome::NotRegular
                                        : TReadOutcome::Unreadable;
      return result;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
      result.Error = errno;
      result.Outcome = TReadOutcome::Unreadable;
    } else if (!S_ISREG(info.st_mode)) {
      result.Outcome = TReadOutcome::NotRegular;
    } else if (static_cast<std::uint64_t>(info.st_size) > cap) {
      result.Outcome = TReadOutcome::TooLarge;
    } else {
      // One byte beyond the cap tells a file that grew while it was read.
      result.Outcome = TReadOutcome::Read;
      std::string& bytes = result.Bytes;
      // The spare byte lets an unchanged file end without growing the buffer: 10 bytes get a
      // buffer of 11, one read fills 10 and the next returns 0.
      bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
      std::size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
          result.Error = errno;
          result.Outcome = TReadOutcome::Unreadable;
          break;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
        if (done > cap) {
          result.Outcome = TReadOutcome::TooLarge;
          break;
        }
        // Reached when the file holds more than its status said, as files under /proc do with
        // their size of 0. With a cap of 100 the buffer then grows 1, 2, 4 and on to 64, then 101,
        // enough to see one byte too many.
        if (done == bytes.size()) bytes.resize(std::min(cap + 1, bytes.size() * 2));
      }
      bytes.resize(done);
      // A failed or oversized read hands back no partial contents.
      if (result.Outcome != TReadOutcome::Read) bytes.clear();
    }
    ::close(fd);
    return result;
  }
};

}  // namespace

const TDisk& SystemDisk() {
  static const TSystemDisk disk;
  return disk;
}

void TMemoryDisk::Write(const std::string& path, std::string bytes) {
  TEntry& entry = entries_[path];
  // A link or FIFO of this name is itself replaced by a regular file; the write does not go
  // through to a link's target.
  if (!entry.Status.Exists || !entry.Status.Regular) {
    entry = TEntry{};
    entry.Status.Exists = entry.Status.Regular = true;
    entry.Status.Inode = ++inodes_;
  }
  // The size must be taken before the bytes are moved away.
  entry.Status.Size = bytes.size();
  entry.Bytes = std::move(bytes);
  entry.Status.Modified = entry.Status.Changed = Tick();
}

void TMemoryDisk::Replace(const std::string& path, std::string bytes, std::int64_t modified) {
  TEntry entry;
  entry.Status.Exists = entry.Status.Regular = true;
  entry.Status.Inode = ++inodes_;
  entry.Status.Size = bytes.size();
  entry.Bytes = std::move(bytes);
  entry.Status.Modified = modified;
  // The clock ticks even though the modification time is given, so a file put in place with an old
  // time still shows a new change time.
  entry.Status.Changed = Tick();
  entries_[path] = std::move(entry);
}

void TMemoryDisk::SetModified(const std::string& path, std::int64_t modified) {
  const auto found = entries_.find(path);
  if (found == entries_.end()) return;
  found->second.Status.Modified = modified;
  found->second.Status.Changed = Tick();
}

// The target need not exist. Follow looks it up as a whole key of the map, so a relative target is
// not resolved against the link's folder.
void TMemoryDisk::Symlink(const std::string& path, const std::string& target) {
  TEntry entry;
  entry.Status.Exists = entry.Status.Link = true;
  entry.Status.Inode = ++inodes_;
  entry.Status.Changed = entry.Status.Modified = Tick();
  entry.Target = target;
  entries_[path] = std::move(entry);
}

// An entry that exists but is neither regular, folder nor link stands for a special file.
void TMemoryDisk::MakeFifo(const std::string& path) {
  TEntry entry;
  entry.Status.Exists = true;
  entry.Status.Inode = ++inodes_;
  entry.Status.Changed = entry.Status.Modified = Tick();
  entries_[path] = std::move(entry);
}

void TMemoryDisk::Remove(const std::string& path) {
  entries_.erase(path);
}

// Looks up at most 40 names, so a loop of links ends in null, as a dangling link does. The pointer
// leads into the map and is valid only while its entry stays there.
const TMemoryDisk::TEntry* TMemoryDisk::Follow(const std::string& path) const {
  std::string name = path;
  for (int hops = 0; hops < 40; ++hops) {
    const auto found = entries_.find(name);
    if (found == entries_.end()) return nullptr;
    if (!found->second.Status.Link) return &found->second;
    name = found->second.Target;
  }
  return nullptr;
}

TFileStatus TMemoryDisk::Status(const std::string& path) const {
  const TEntry* entry = Follow(path);
  // A missing name gives the default status with Error 0, where the system disk gives an errno.
  return entry != nullptr ? entry->Status : TFileStatus{};
}

TFileStatus TMemoryDisk::LinkStatus(const std::string& path) const {
  const auto found = entries_.find(path);
  return found != entries_.end() ? found->second.Status : TFileStatus{};
}

std::optional<std::uint64_t> TMemoryDisk::ContentHash(const std::string& path) const {
  const TEntry* entry = Follow(path);
  if (entry == nullptr || !entry->Status.Regular) return std::nullopt;
  return Fnv1a(entry->Bytes);
}

TFileRead TMemoryDisk::ReadRegularFile(const std::string& path, std::size_t cap,
                                       bool followLinks) const {
  TFileRead result;
  const auto named = entries_.find(path);
  if (named == entries_.end()) return result;
  // Without followLinks a link is judged by its own entry, which is not regular, and so comes out
  // as NotRegular; a dangling link that is followed stays Missing.
  const TEntry* entry = followLinks ? Follow(path) : &named->second;
  if (entry == nullptr) return result;
  if (!entry->Status.Regular) {
    result.Outcome = TReadOutcome::NotRegular;
  } else if (entry->Bytes.size() > cap) {
    result.Outcome = TReadOutcome::TooLarge;
  } else {
    result.Outcome = TReadOutcome::Read;
    result.Bytes = entry->Bytes;
  }
  return result;
}
