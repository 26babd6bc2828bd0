// The build log on any bytes, read from a disk in memory: records or none,
// never a crash; and the records it gives, written back, read back as the
// same records.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/UpToDate.h"
#include "platform/Disk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TMemoryDisk disk;
  disk.Write("/p/.glyphloom.toml.log", std::string(reinterpret_cast<const char*>(data), size));
  const TBuildLog log = ReadBuildLog(disk, "/p/.glyphloom.toml.log");
  if (!log.Unread.empty()) std::abort();  // a regular file within its cap is read
  const std::string text = BuildLogText(log.Records);
  disk.Write("/p/.glyphloom.toml.log", text);
  const TBuildLog again = ReadBuildLog(disk, "/p/.glyphloom.toml.log");
  if (BuildLogText(again.Records) != text) std::abort();
  return 0;
}
