#pragma once
// The files an atlas writes, by its layout's naming rule (AtlasFilesStem),
// in folders as the system finds them: what a manifest build checks its
// atlases by, so that no two atlases of one build write one file.

#include <string>
#include <vector>

#include "settings/AtlasSettings.h"
#include "settings/Manifest.h"

// A file an atlas may write, in a folder with its links followed: one name,
// or the family Name DIGITS Suffix of the pages.
struct TWrittenName {
  std::string Folder;
  std::string Name;  // the name, or the prefix of a numbered family
  std::string Suffix;
  bool Numbered = false;
  std::string Shown;  // as the messages give it: the name, or N_*.png
};

// Every file an atlas with a given output writes.
std::vector<TWrittenName> FilesAnAtlasWrites(const TAtlasSettings& options);

// Whether two written names can be one file.
bool CanBeOneFile(const TWrittenName& a, const TWrittenName& b);

// ESettingsError "MANIFEST:LINE: the atlas 'B' writes NAME, which the atlas
// 'A' at line N writes too; ..." for the first atlas of a manifest that
// would write a file an atlas before it writes.
void RefuseSharedFiles(const TManifest& manifest);
