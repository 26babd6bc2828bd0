/*
 * Takes a path's last component and asks the disk whether a path is a folder.
 */
#include "export/OutputFiles.h"

#include "platform/Disk.h"

#include "platform/FileSystem.h"

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of(kPathSeparators);
  // A path ending in a separator gives an empty name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsFolder(const std::string& path) {
  return SystemDisk().Status(path).Folder;
}
