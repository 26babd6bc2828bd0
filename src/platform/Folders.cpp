/*
 * Creates a folder path one level at a time, stops at the first level that fails and returns its
 * name with an errno; a second function puts that pair into words. System errors are reduced to a
 * few errno values first, so the wording does not depend on the system's own codes.
 */
#include "platform/Folders.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// This overload returns false instead of throwing when the path is missing or cannot be examined.
bool IsFolderAt(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// The errno a file system error stands for, on every system.
int ErrnoOf(const std::error_code& error) {
  for (const std::errc known :
       {std::errc::not_a_directory, std::errc::file_exists, std::errc::permission_denied,
        std::errc::operation_not_permitted, std::errc::read_only_file_system,
        std::errc::no_space_on_device, std::errc::filename_too_long,
        std::errc::too_many_symbolic_link_levels}) {
    // Comparing with the condition matches a system's own code, such as a Windows one; the
    // enumerators themselves have the errno values.
    if (error == known) return static_cast<int>(known);
  }
  return error.value() != 0 ? EIO : 0;
}

}  // namespace

TFolderFailure MakeFolders(const std::string& folder) {
  if (folder.empty() || IsFolderAt(folder)) return {};
  // Each folder of the path from the top down, the whole path last.
  fs::path made;
  for (const fs::path& part : fs::path(folder)) {
    made /= part;
    // A trailing slash yields an empty last part: "a/b/" is walked as a, b and "".
    if (part.empty() || IsFolderAt(made)) continue;
    std::error_code error;
    // Looked at again after a failure, as another process may have made the folder in the
    // meantime.
    if (!fs::create_directory(made, error) && !IsFolderAt(made)) {
      // A name taken by a file: the call succeeds or fails without saying so.
      const int code = error ? ErrnoOf(error) : ENOTDIR;
      return {made.string(), code == EEXIST ? ENOTDIR : code};
    }
  }
  return {};
}

std::string FolderFailureText(const TFolderFailure& failure) {
  if (failure.Error == 0) return "";
  const std::string folder = "the folder " + failure.Folder + " cannot be made: ";
  const fs::path parent = fs::path(failure.Folder).parent_path();
  // A bare name such as "assets" has no parent path; it lies in the current folder.
  const std::string above = parent.empty() ? "." : parent.string();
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
      return folder + "the device has no room for it";
    case ENAMETOOLONG:
      return folder + "the name is longer than the system takes";
    case ELOOP:
      return folder + "its path goes round a loop of symbolic links";
    default:
      return folder + std::strerror(failure.Error);
  }
}
