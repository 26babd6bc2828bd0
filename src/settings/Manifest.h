#pragma once
// A manifest: the atlases of a project in one TOML file, each as the
// settings its command line would give. A [defaults] table holds what every
// atlas shares; each [[atlas]] table one atlas. Keys are the long option
// names without "--" (the option table's, so every option is a key), with
// TOML's types: a boolean for a switch, an integer for a number, a string for
// a text or a path, an array of them where an option repeats. A relative path
// is relative to the manifest's folder.

#include <cstddef>
#include <string>
#include <vector>

#include "settings/Options.h"

// The largest manifest read: far beyond any project's, far below what would
// hold up a build.
inline constexpr std::size_t kMaxManifestBytes = 4 * 1024 * 1024;

struct TManifestAtlas {
  std::string Name;        // its `name`, else its output as written
  int Line = 0;            // of its [[atlas]] header
  TAtlasSettings Options;  // checked, as the command line checks its options
  std::string OutputKey;   // the name of its files, made absolute: one atlas's own
};

struct TManifest {
  std::string Path;    // as given
  std::string Folder;  // where its relative paths start: "" for the current folder
  std::vector<TManifestAtlas> Atlases;
};

// Reads and checks the whole manifest before anything is built. ESettingsError
// as "FILE:LINE: what is wrong; what to give instead" for the first fault:
// not TOML (with its column), not UTF-8, too large, an unknown table or key
// (with the nearest key when one is close), a value of the wrong type or one
// its option refuses, settings that do not go together, an atlas without an
// output or with another atlas's output.
TManifest ReadManifest(const std::string& path);
// The text of the manifest at `path`, refused as ReadManifest refuses a file
// that is missing, not plain or too large.
std::string ReadManifestSource(const std::string& path);
// The manifest `text` as though read from `path` (its name in the messages,
// its folder where relative paths start), checked as ReadManifest checks it.
TManifest ReadManifestText(const std::string& text, const std::string& path);

// The key among `keys` nearest to `key` (at most two letters apart), or "".
std::string NearestKey(const std::string& key, const std::vector<std::string>& keys);
