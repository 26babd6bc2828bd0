#pragma once
// Saving a manifest the studio holds as text. TOML readers keep no
// comments, so the edit works on the text itself with the positions of its
// values: a key whose value changed has its value rewritten in place, a key
// set back to what the atlas would have without it (its [defaults] value,
// else the option's default) loses its line, a new key goes at the end of
// its atlas's table, an atlas removed loses its table, a new atlas is added
// at the end. Every other byte stays as it was.

#include <string>
#include <vector>

#include "studio/ManifestFile.h"

// `text` (the manifest as held; "" for a new one) with its [[atlas]] tables
// made `atlases`: an atlas's Index names its table, -1 a new one; a table
// no atlas names is removed. The tables keep their order, so the atlases
// with an Index come in its order, new ones after them. Paths are written
// relative to the folder of `path` (where the text goes) when they are in
// it, else whole. ESettingsError, naming the atlas and the key, for a value
// the text cannot say: one cleared that [defaults] gives.
std::string EditedManifest(const std::string& text, const std::string& path,
                           const std::vector<TStudioAtlas>& atlases);

// EditedManifest, checked before anything is written: the text is a
// manifest as `glyphloom-cli build` reads it (its message otherwise, with
// the line), and it reads back as exactly `atlases`.
std::string SavedManifest(const std::string& text, const std::string& path,
                          const std::vector<TStudioAtlas>& atlases);
