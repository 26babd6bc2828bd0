#pragma once
// What a build of a manifest remembers of each atlas it built, in one small
// file beside the manifest, and the rule that skips an atlas: the same
// settings, the same program, the same input files and its outputs present
// and as it wrote them. A file counts as unchanged when its size, both its
// times and its inode are as recorded; where only the size is, by its
// contents. Every question goes to a TDisk, so the rule is tested on one in
// memory.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/Disk.h"

struct TFileState {
  std::string Path;
  bool Exists = false;
  std::uint64_t Size = 0;
  std::int64_t Modified = 0, Changed = 0;  // in nanoseconds
  std::uint64_t Device = 0, Inode = 0;
  std::uint64_t Hash = 0;  // of the contents
};

struct TAtlasRecord {
  std::string Key;  // the atlas's output key
  std::uint64_t Settings = 0;
  std::string Program;
  std::vector<TFileState> Inputs, Outputs;
};

struct TBuildLog {
  std::map<std::string, TAtlasRecord> Records;  // by key
  // Why a log that is there was not read ("" when it was, or is missing).
  std::string Unread;
};

// The most a build log may hold: far beyond the records of any manifest's
// atlases, which is capped in turn.
inline constexpr std::size_t kMaxBuildLogBytes = 64u << 20;

// The file's state now, its contents hashed.
TFileState StateOf(const TDisk& disk, const std::string& path);

// The records of a build log. Only a regular file, reached without a
// symbolic link and within kMaxBuildLogBytes, is read; anything else, a log
// of another form or one cut short holds no records (everything is built).
TBuildLog ReadBuildLog(const TDisk& disk, const std::string& path);

// The log's text, as WriteBuildLog writes it.
std::string BuildLogText(const std::map<std::string, TAtlasRecord>& records);

// The log whole, as a new file renamed over the old one; Exception with the
// reason when it cannot be written.
void WriteBuildLog(const std::string& path, const std::map<std::string, TAtlasRecord>& records);

// Why the atlas must be built ("its settings changed", "DejaVuSans.ttf
// changed", ...), or "" when it is up to date. `inputs` are the files a build
// would read now.
std::string WhyBuild(const TDisk& disk, const TAtlasRecord* record, std::uint64_t settings,
                     const std::string& program, const std::vector<std::string>& inputs);

// The log of a manifest: ".NAME.log" in its folder.
std::string BuildLogOf(const std::string& manifest);
