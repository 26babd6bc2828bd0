#pragma once
// What the build asks of the file systems apart from writing its outputs: a
// file's status, a hash of its contents, and bounded reads of small files
// (logs, option files). Behind an interface so that the rules built on it,
// such as when an atlas is up to date, can be tested on a disk held in
// memory, where times, sizes and inodes are set at will.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

struct TFileStatus {
  bool Exists = false;
  bool Regular = false;  // a plain file, not a folder, FIFO or device
  bool Folder = false;
  bool Link = false;  // the name itself is a symbolic link (LinkStatus only)
  std::uint64_t Size = 0;
  std::int64_t Modified = 0;  // of the contents, in nanoseconds
  std::int64_t Changed = 0;   // of the contents or the inode, in nanoseconds
  std::uint64_t Device = 0, Inode = 0;
  int Error = 0;  // the errno of a name whose status could not be had
};

enum class TReadOutcome { Read, Missing, NotRegular, TooLarge, Unreadable };

struct TFileRead {
  TReadOutcome Outcome = TReadOutcome::Missing;
  std::string Bytes;  // of a file read
  int Error = 0;      // the errno of one that could not be read
};

class TDisk {
 public:
  virtual ~TDisk() = default;
  // The file a name leads to, its symbolic links followed.
  virtual TFileStatus Status(const std::string& path) const = 0;
  // The name itself: a symbolic link is reported as one.
  virtual TFileStatus LinkStatus(const std::string& path) const = 0;
  // The hash of a regular file's contents (Fnv1a); none when it cannot be read.
  virtual std::optional<std::uint64_t> ContentHash(const std::string& path) const = 0;
  // A regular file whole, when it holds at most `cap` bytes. Never waits on a
  // FIFO or a device: what is not a regular file is not read. With
  // `followLinks` false, a name that is a symbolic link is NotRegular.
  virtual TFileRead ReadRegularFile(const std::string& path, std::size_t cap,
                                    bool followLinks) const = 0;
};

// The system's own file systems. Holds no state.
const TDisk& SystemDisk();

// A disk held in memory, for tests: regular files with their bytes, symbolic
// links and special files, and a clock that moves by a microsecond at each
// change, as the kernel's change time does.
class TMemoryDisk : public TDisk {
 public:
  // Writes the file in place: a new file gets a new inode, an old one keeps
  // its inode; both times move.
  void Write(const std::string& path, std::string bytes);
  // Another file renamed over the name: a new inode; the change time moves,
  // the modification time is the one given.
  void Replace(const std::string& path, std::string bytes, std::int64_t modified);
  // Sets the modification time, as touch -d does; the change time moves.
  void SetModified(const std::string& path, std::int64_t modified);
  void Symlink(const std::string& path, const std::string& target);
  void MakeFifo(const std::string& path);
  void Remove(const std::string& path);

  TFileStatus Status(const std::string& path) const override;
  TFileStatus LinkStatus(const std::string& path) const override;
  std::optional<std::uint64_t> ContentHash(const std::string& path) const override;
  TFileRead ReadRegularFile(const std::string& path, std::size_t cap,
                            bool followLinks) const override;

 private:
  struct TEntry {
    TFileStatus Status;
    std::string Bytes;
    std::string Target;  // of a symbolic link
  };
  const TEntry* Follow(const std::string& path) const;
  std::int64_t Tick() { return clock_ += 1000; }

  std::map<std::string, TEntry> entries_;
  std::int64_t clock_ = 1'000'000'000;
  std::uint64_t inodes_ = 1;
};
