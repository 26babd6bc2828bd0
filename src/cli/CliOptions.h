#pragma once
// The command line of glyphloom-cli: the settings of an atlas read from its
// words through the option table, and what the command line does with them
// (build, or tell instead: --help, --version, the lists) and how much it
// says.

#include <string>
#include <vector>

#include "settings/AtlasSettings.h"

enum class TCliAction { Render, Help, Version, ListFonts, ListCharsets };

// How much a run says on standard error besides its errors.
enum class TVerbosity { Quiet, Normal, Verbose };

// The atlas's settings and what the command line does with them.
struct TCliOptions : TAtlasSettings {
  TCliAction Action = TCliAction::Render;
  TVerbosity Verbosity = TVerbosity::Normal;

  bool operator==(const TCliOptions&) const = default;
};

// `args` without the program name, "@FILE"s read first. ESettingsError on
// anything it cannot use. "--NAME VALUE", "--NAME=VALUE", "-o VALUE" and
// "-oVALUE" give a value; "--" ends the options. Only a run is checked:
// --help and the lists take any other options.
TCliOptions ParseOptions(const std::vector<std::string>& args);

// What --help prints.
std::string HelpText();
