#pragma once
// What ManifestFile and ManifestEdit share of the TOML reader: a manifest's
// text parsed with the positions of its values, and a value as the panel
// holds it.

#include <filesystem>
#include <optional>
#include <string>

#include "settings/Options.h"

#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

// ESettingsError "PATH:LINE:COLUMN: ..." when `text` is not TOML.
toml::table ParseManifestText(const std::string& text, const std::string& path);

// A key's value as the panel's text for `row`: "" for a switch that is on,
// nothing for one that is off or an empty array; an array's values joined
// by ValueJoiner(row); a path made absolute from `folder`.
std::optional<std::string> PanelValueOf(const toml::node& node, const TOptionRow& row,
                                        const std::filesystem::path& folder);

// `path` of a manifest in `folder`, as an absolute path.
std::string ResolvedPath(const std::filesystem::path& folder, const std::string& path);
