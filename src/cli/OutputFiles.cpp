/*
 * Derives the names of an image and the files beside it from one path, tells files from folders,
 * and writes a byte buffer out whole.
 */
#include "cli/OutputFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "export/IOCheck.h"
#include "platform/Exceptions.h"

std::string ImageFileName(const std::string& path) {
  return path.find(".bmp") == std::string::npos ? path + ".bmp" : path;
}

std::string SiblingFileName(const std::string& imageName, const std::string& extension) {
  if (imageName.ends_with(".bmp")) {
    // With ".fnt", "out/a.bmp" gives "out/a.fnt".
    return imageName.substr(0, imageName.size() - 4) + extension;
  }
  return imageName + extension;
}

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// stat follows symbolic links, so a link counts as what it points to, and a dangling one as
// absent.
bool FileExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  TSideFile file(path);
  file.Write(bytes.data(), bytes.size(), kShortWriteCode);
  file.Close();
}
