#pragma once
// Making the folders an output file is to go into, as build tools do: every
// missing folder of the path, from the top down.

#include <string>

struct TFolderFailure {
  std::string Folder;  // the folder that could not be made, or the file in its way
  int Error = 0;       // its errno: ENOTDIR when a file is in the way
};

// Makes `folder` and every missing folder above it. 0 errors when they all
// exist (a link to a folder counts as one); else the first that could not be
// made.
TFolderFailure MakeFolders(const std::string& folder);

// The failure in words: "the folder assets cannot be made: a file of that
// name is in the way".
std::string FolderFailureText(const TFolderFailure& failure);
