#pragma once
// What a build of a manifest remembers of each atlas it built, in one small
// file beside the manifest, and the rule that skips an atlas: the same
// settings, the same program, the same input files and its outputs present
// and as it wrote them. A file counts as unchanged by its size and time, and
// where the time alone differs, by its contents.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TFileState {
  std::string Path;
  bool Exists = false;
  std::uint64_t Size = 0;
  std::int64_t Time = 0;   // of the last change, in nanoseconds
  std::uint64_t Hash = 0;  // of the contents
};

struct TAtlasRecord {
  std::string Key;  // the atlas's output key
  std::uint64_t Settings = 0;
  std::string Program;
  std::vector<TFileState> Inputs, Outputs;
};

// The file's state now, its contents hashed.
TFileState StateOf(const std::string& path);

// The records of a build log by key; a log that cannot be read, or of
// another form, holds none (everything is built).
std::map<std::string, TAtlasRecord> ReadBuildLog(const std::string& path);

// The log whole, as a new file renamed over the old one; Exception with the
// reason when it cannot be written.
void WriteBuildLog(const std::string& path, const std::map<std::string, TAtlasRecord>& records);

// Why the atlas must be built ("its settings changed", "DejaVuSans.ttf
// changed", ...), or "" when it is up to date. `inputs` are the files a build
// would read now.
std::string WhyBuild(const TAtlasRecord* record, std::uint64_t settings, const std::string& program,
                     const std::vector<std::string>& inputs);

// The log of a manifest: ".NAME.log" in its folder.
std::string BuildLogOf(const std::string& manifest);
