#pragma once
// An atlas's settings as the studio holds them: each option given, by its
// long name, with its value as text. The panel shows them, the document
// keeps them per atlas, the files save them; this is what they share and
// none of it needs a widget.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "settings/Options.h"

// The options given, by long name ("--size"): "" for a switch that is on.
using TAtlasValues = std::map<std::string, std::string>;

// Whether the studio holds the option: not the command line's own business
// (where the set goes, overwriting, how a run talks, what it lists).
bool StudioSetting(const TOptionRow& row);

// A repeated option's values are held as one: the characters of --chars one
// after another, --ranges and --axis joined by commas as each also takes
// them, the others (fallbacks, chars files) one a line. ValuesOf gives them
// back as the option is given them.
const char* ValueJoiner(const TOptionRow& row);
std::vector<std::string> ValuesOf(const TOptionRow& row, const std::string& value);

// The settings `values` give, checked as the command line checks them, each
// option in the table's order. Nothing when a value will not do: `refused`
// hears each (with its row) and then, when every value did, the rule between
// settings that is broken (with a null row).
using TRefusal = std::function<void(const TOptionRow* row, const ESettingsError& error)>;
std::optional<TAtlasSettings> ReadAtlasValues(const TAtlasValues& values, const TRefusal& refused);

// The words of an options file ("--size 12" a line) for `values`, and the
// values back from the words of one: what the studio opens and saves.
std::string OptionFileText(const TAtlasValues& values);
// ESettingsError for a word that is no option of the studio or a value missing.
TAtlasValues ValuesFromWords(const std::vector<std::string>& words);
