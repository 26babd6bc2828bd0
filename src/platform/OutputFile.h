#pragma once
// Writing an output file so that a fault never costs the file that was there:
// the new contents go to a new file in the same folder, which takes the name
// only once it is complete. Every call answers with 0 or the errno of the
// failure, so that each writer raises its own error for it.

#include <sys/uio.h>

#include <cstddef>
#include <string>

#include "platform/Temporaries.h"

// What a write that the system takes only in part means.
enum class TPartialWrite {
  Resume,  // go on with the rest; a write that takes nothing fails
  Fail,    // the block was to be written in one call: it fails
};

// Writes `count` blocks in order, going on where the system stopped. 0 when
// all is written; the errno of a write the system refuses; `shortCode` for a
// write that makes no progress (with TPartialWrite::Fail, for any write that
// takes less than asked). `blocks` is used up as it goes; at most IOV_MAX.
int WriteBlocks(int fd, iovec* blocks, int count, int shortCode,
                TPartialWrite partial = TPartialWrite::Resume);
int WriteBytes(int fd, const void* data, std::size_t size, int shortCode,
               TPartialWrite partial = TPartialWrite::Resume);

// An output file being written. Open() makes a new file beside the one named
// (a symbolic link is followed to the file it leads to, which is the one
// replaced), with the existing file's permission bits, unnamed where the
// file system allows (see Temporaries.h); Close() completes it on the device
// and Replace() gives it the name. Left before Replace(), the new file is
// removed and the named file is as it was.
//
// A name that is not a regular file (a FIFO, a device) is written itself. It
// is opened without waiting: a FIFO that nobody reads fails at once (ENXIO).
//
// An existing file in a folder that takes no new file (no write access to
// the folder, an immutable folder) is rewritten in place, as it always could
// be, but never emptied first: the new bytes wait in memory, and Close()
// reserves room for all of them in the file (and checks the file-size limit)
// before it writes any; where there is no room the file is as it was and
// Close() fails with the system's errno (ENOSPC, EFBIG).
//
// A write beyond the process's file-size limit fails with EFBIG rather than
// ending the process where the program ignores SIGXFSZ
// (InstallProcessHandlers).
class TOutputFile {
 public:
  TOutputFile() = default;
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // Whatever the old open() of the name would have refused (a folder, no
  // access, a missing folder, a NUL in the name) fails the same way here.
  int Open(const std::string& path);
  int Handle() const { return fd_; }
  // Writes the new file out to the device and closes it.
  int Close();
  // Renames the completed new file over the name.
  int Replace();

 private:
  void Discard();

  int fd_ = -1;           // where the writes go
  std::string target_;    // the file that is replaced: the name, links followed
  TTemporaryFile temp_;   // the new file; none when the target is written itself
  bool inPlace_ = false;  // fd_ stages the bytes that rewrite the target in place
};
