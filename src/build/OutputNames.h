#pragma once
// The names of the files an atlas writes, by its layout: the one rule the
// runs write by, and that a manifest build checks its atlases by, so that no
// two atlases of one build write one file.

#include <string>
#include <vector>

#include "settings/AtlasSettings.h"
#include "settings/Manifest.h"

// The files of a packed atlas: N_0.png ... for the pages, N.fnt or N.json for
// the descriptor, N_preview.png for the preview.
struct TPackNames {
  std::string Base;  // N
  std::vector<std::string> Pages;
  std::string Descriptor;
  std::string Preview;
};

TPackNames PackNamesOf(const std::string& base, int pages, TFntForm form);

// N: --output without a descriptor's extension, else FACE_PIXELSpx as a
// plain file name (the face's own name never leads elsewhere).
// ESettingsError for an output that names a folder.
std::string PackBaseOf(const TAtlasSettings& options, const std::string& family, int pixels);

// A file an atlas may write, in a folder as the system finds it (its links
// followed): one name, or the family Prefix DIGITS Suffix of the pages.
struct TWrittenName {
  std::string Folder;
  std::string Name;  // the name, or the prefix of a numbered family
  std::string Suffix;
  bool Numbered = false;
  std::string Shown;  // as the messages give it: the name, or N_*.png
};

// Every file an atlas with a given --output writes.
std::vector<TWrittenName> FilesAnAtlasWrites(const TAtlasSettings& options);

// Whether two written names can be one file.
bool CanBeOneFile(const TWrittenName& a, const TWrittenName& b);

// ESettingsError "MANIFEST:LINE: the atlas 'B' writes NAME, which the atlas
// 'A' at line N writes too; ..." for the first atlas of a manifest that
// would write a file an atlas before it writes, its folders resolved.
void RefuseSharedFiles(const TManifest& manifest);
