#pragma once
// Writing the files of one run as one set, so that a reader of the folder
// finds either the set that was there or the new one whole.
//
// Every file is first written complete to a new file in its target's folder
// (unnamed where the file system has them, see Temporaries.h) and synced.
// Only then, holding an exclusive lock on the folder itself (flock on its own
// descriptor, so no lock file lies beside the set), are they renamed over
// their names in the order given: pages first, the descriptor last. Runs that
// write into one folder wait for each other only here; their work before it
// goes on in parallel. Once the descriptor is in place, the files that the
// descriptor it replaced named and the new set does not have are removed;
// nothing else is ever deleted. Their names are recorded beside the
// descriptor (".NAME.glyphloom-removing") before it takes its name, so that
// the next commit of that descriptor removes them after a run killed in
// between. A run killed while its files take their names leaves those
// already named (".glyphloom-PID-*.tmp"), which the next commit removes.
//
// A failure before the first rename leaves every old file byte for byte and
// no new file in the folder. SIGINT, SIGTERM and SIGHUP that arrive while the
// files are being renamed are taken once the set is in place.

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct TSetFile {
  std::string Path;
  std::span<const std::uint8_t> Bytes;
};

// The names, each relative to the descriptor's folder, of the files that a
// descriptor's bytes name; what it cannot read names nothing.
using TNamedFiles = std::function<std::vector<std::string>(std::span<const std::uint8_t>)>;

struct TSetCommit {
  std::vector<TSetFile> Files;    // in the order they take their names; the descriptor last
  TNamedFiles NamedByDescriptor;  // none: nothing is removed
  int ShortCode = ENOSPC;         // the error of a write that makes no progress
  bool NamedTemporaries = false;  // named new files even where unnamed ones can be made
};

struct TSetFailure {
  std::size_t File = 0;   // the index of the file it concerns
  int Error = 0;          // its errno, or the short code
  bool Replaced = false;  // files before it had already taken their names
  // The folder takes no new file (no write access, an immutable folder, a
  // read-only file system), so no file of it can be replaced whole.
  bool NoNewFile = false;
};

// Commits the set; nothing when all of it is in place.
std::optional<TSetFailure> CommitOutputSet(const TSetCommit& commit);

// An exclusive lock on a folder, held for the life of the object: the lock
// that the set commit takes, for writers that replace the files of one name
// one by one. A folder that cannot be locked (a file system without locks) is
// written unlocked.
class TFolderLock {
 public:
  explicit TFolderLock(const std::string& folder);
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

  // The folder as the system knows it, to tell two names of one folder apart.
  dev_t Device() const { return device_; }
  ino_t Inode() const { return inode_; }

 private:
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};
