#include "platform/Folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

bool IsFolderAt(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

TFolderFailure MakeFolders(const std::string& folder) {
  if (folder.empty() || IsFolderAt(folder)) return {};
  // Each prefix that ends before a "/", then the whole path.
  for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
    const std::string prefix = folder.substr(0, at);
    if (!prefix.empty() && !prefix.ends_with("/") && !IsFolderAt(prefix)) {
      if (::mkdir(prefix.c_str(), 0777) != 0 && !(errno == EEXIST && IsFolderAt(prefix))) {
        return {prefix, errno == EEXIST ? ENOTDIR : errno};
      }
    }
    if (at == std::string::npos) break;
  }
  return {};
}

std::string FolderFailureText(const TFolderFailure& failure) {
  if (failure.Error == 0) return "";
  const std::string folder = "the folder " + failure.Folder + " cannot be made: ";
  const auto slash = failure.Folder.rfind('/');
  const std::string above = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : failure.Folder.substr(0, slash);
  switch (failure.Error) {
    case ENOTDIR:
    case EEXIST:
      return folder + "a file of that name is in the way";
    case EACCES:
    case EPERM:
      return folder + above + " takes no new folder (no write access)";
    case EROFS:
      return folder + above + " is on a read-only file system";
    case ENOSPC:
    case EDQUOT:
      return folder + "the device has no room for it";
    case ENAMETOOLONG:
      return folder + "the name is longer than the system takes";
    case ELOOP:
      return folder + "its path goes round a loop of symbolic links";
    default:
      return folder + std::strerror(failure.Error);
  }
}
