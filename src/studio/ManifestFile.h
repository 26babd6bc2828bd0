#pragma once
// The studio's view of a manifest (glyphloom.toml): each [[atlas]] as the
// panel's values with [defaults] under them, its name and its output. The
// file itself is kept as text, so that saving changes only what was edited
// (ManifestEdit.h).

#include <optional>
#include <string>
#include <vector>

#include "studio/AtlasValues.h"

// One atlas of a manifest as the studio edits it.
struct TStudioAtlas {
  std::string Name;    // its `name`; "" for none
  std::string Output;  // its output, as an absolute path; "" until it is given one
  // Its settings, the atlas's own over those of [defaults]; paths absolute.
  TAtlasValues Values;
  // Its [[atlas]] table in the manifest's text, counted from 0; -1 for an
  // atlas the text does not hold yet.
  int Index = -1;

  // What the atlas list shows: its name, else its output's file name.
  std::string Title() const;
};

// The atlases of the manifest `text`, its relative paths starting at the
// folder of `path`. Only TOML is checked (ESettingsError "PATH:LINE:COLUMN:
// ..."); ReadManifestText checks the rest.
std::vector<TStudioAtlas> AtlasesOfText(const std::string& text, const std::string& path);

// Reads the manifest at `path` into `text` and gives its atlases, after
// checking it whole: ESettingsError "FILE:LINE: ..." as `glyphloom-cli build`
// says it.
std::vector<TStudioAtlas> ReadStudioManifest(const std::string& path, std::string& text);

// Whether two of the panel's values of `row` mean the same: paths the same
// file, numbers the same number.
bool SameValue(const TOptionRow* row, const std::optional<std::string>& a,
               const std::optional<std::string>& b);

// An absolute path, lexically normal, for `path` given from the current folder.
std::string AbsolutePath(const std::string& path);
