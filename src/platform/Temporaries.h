#pragma once
// New files made in an output's folder before they take their names.
//
// Where the file system has them, a new file is unnamed (O_TMPFILE) until it
// is given a name just before it is renamed over its target, so a process
// that dies while writing leaves nothing behind. Elsewhere it is named
// ".glyphloom-PID-XXXXXXXX.tmp" after the process that made it; SIGINT,
// SIGTERM and SIGHUP remove such files before the signal takes its course
// once the program has installed the handlers (InstallProcessHandlers), and
// a later commit in the folder removes those whose owner is gone.

#include <sys/stat.h>

#include <string>

// The file that an output name stands for, opened as the old writers opened
// it but without waiting and without emptying it: what they could not open
// (a folder of that name, no access, a missing folder, a running program, a
// NUL in the name) fails the same way. A symbolic link is followed to the
// file it leads to, which is the one replaced.
struct TOutputTarget {
  std::string Path;    // the name with its links followed
  std::string Folder;  // the folder of Path
  bool Exists = false;
  struct stat Old {};  // of the existing regular file
  // Not a regular file (a FIFO with a reader, a device): written itself,
  // through this descriptor, blocking as it must.
  int Direct = -1;
};

// 0, or the errno of the open that fails.
int OpenTarget(const std::string& name, TOutputTarget& target);

// The folder of `path`: "." for a plain name, "/" for a file at the root.
std::string FolderOf(const std::string& path);

// A new file in a folder, removed when it is destroyed before it took a name.
class TTemporaryFile {
 public:
  TTemporaryFile() = default;
  ~TTemporaryFile() { Discard(); }
  TTemporaryFile(TTemporaryFile&& other) noexcept;
  TTemporaryFile& operator=(TTemporaryFile&& other) noexcept;
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  // Makes the file in `folder`, unnamed when `unnamed` and the file system
  // allows it. 0 or the errno.
  int Create(const std::string& folder, bool unnamed);
  // Gives it the bits and, where the system lets us, the owner of the file it
  // is to replace (a change of owner clears the set-id bits).
  int TakeModeOf(const struct stat& old);
  int Handle() const { return fd_; }
  bool Unnamed() const { return fd_ >= 0 && path_.empty(); }
  // Gives an unnamed file a name of its own in its folder; a named one keeps
  // its name. Its descriptor is closed once it is named.
  int Name();
  // Renames it over `target` (in the same folder); from then on it is no
  // longer this object's to remove.
  int RenameOver(const std::string& target);
  void Discard();

 private:
  int fd_ = -1;
  std::string folder_;
  std::string path_;  // empty while unnamed
  int slot_ = -1;     // its place among the files a signal removes
};

// False when `folder` refuses a new file (no write access, an immutable
// folder, a read-only file system); whatever is made to find out is gone.
bool FolderTakesNewFiles(const std::string& folder);

// Removes the named new files in `folder` whose owners are gone.
void RemoveStaleTemporaries(const std::string& folder);

// The handlers of SIGINT, SIGTERM and SIGHUP that remove the named new files
// and wait for a TSignalsDeferred; once a process, by InstallProcessHandlers.
void InstallTemporaryCleanup();

// While one lives, SIGINT, SIGTERM and SIGHUP wait (under the handlers of
// InstallTemporaryCleanup): a signal that arrives meanwhile is taken when
// the last one ends, so that a set being renamed into place is renamed whole.
class TSignalsDeferred {
 public:
  TSignalsDeferred();
  ~TSignalsDeferred();
  TSignalsDeferred(const TSignalsDeferred&) = delete;
  TSignalsDeferred& operator=(const TSignalsDeferred&) = delete;
};
