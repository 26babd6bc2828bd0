#pragma once
// Names the command line checks or derives beside the atlas files.

#include <string>

// The last component of a path, as a descriptor beside it names its page.
std::string BaseName(const std::string& path);

// True when a folder is named `path`.
bool IsFolder(const std::string& path);
