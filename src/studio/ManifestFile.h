#pragma once
// The studio's settings in a manifest (glyphloom.toml): the first atlas of
// one read into the panel's values, [defaults] under it; and the values
// written as a manifest of one atlas, which `glyphloom-cli build` builds.

#include <string>

#include "studio/SettingsPanel.h"

// The first atlas's values, relative paths made relative to the current
// folder; its output in `output`. The manifest is checked whole first:
// EUsageError "FILE:LINE: ..." as `glyphloom-cli build` says it.
TSettingsPanel::TValues ValuesFromManifest(const std::string& path, std::string& output);

// A manifest of one atlas with `values` and `output`: a switch as true, a
// number as an integer, everything else as a string.
std::string ManifestText(const TSettingsPanel::TValues& values, const std::string& output);
