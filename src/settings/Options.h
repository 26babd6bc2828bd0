#pragma once
// The option table: every setting of an atlas as an option, with the
// window's start-up values as defaults, and the words only the command line
// reads (--quiet, --help, the lists). The command line, a manifest and the
// studio fill settings through it, one row and value at a time.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/AtlasSettings.h"

// What an option's value is, for a reader of settings other than the
// command line (a manifest's key takes a boolean for a Switch, an integer for
// a Number, a string for Text and Path; a Path is relative to where the
// settings were read from).
enum class TOptionKind { Switch, Number, Text, Path };

// The groups of options, in the order --help, the man page and the studio's
// settings panel show them: the seven of an atlas's settings, then what the
// command line tells instead of building (--help, the lists).
enum class TOptionGroup {
  Font,        // the face, its fallbacks, instance and styles
  Characters,  // the character set
  Rendering,   // the size, how glyphs are rendered and kerned, the colours
  Field,       // distance fields
  Effects,     // outline, shadow and what each channel holds
  Layout,      // the grid or the packed pages: sizes, gaps, padding
  Output,      // the files written and what a run says
  Information,
};
inline constexpr TOptionGroup kOptionGroups[] = {
    TOptionGroup::Font,   TOptionGroup::Characters,  TOptionGroup::Rendering,
    TOptionGroup::Field,  TOptionGroup::Effects,     TOptionGroup::Layout,
    TOptionGroup::Output, TOptionGroup::Information,
};

// Its heading, as --help and the man page write it: "Font and fallbacks".
const char* GroupName(TOptionGroup group);

// One option, as the command line reads it and --help shows it.
struct TOptionRow {
  TSettingId Id{};
  const char* Name = nullptr;   // the long form, "--font"
  char Short = 0;               // the one-letter form: 'o' for -o; 0 for none
  const char* Value = nullptr;  // the value's name in --help ("NAME"); nullptr: a switch
  // The layout it belongs to, refused in the other one with the reason Why
  // ("draws ..."); none: it means something in every layout.
  std::optional<TAtlasLayout> Only = std::nullopt;
  const char* Why = nullptr;
  // Stores the value (empty for a switch); ESettingsError when it cannot.
  // nullptr for a word that is the front end's own (--quiet, --help): the
  // reader records it as given and stores nothing; the front end reads it.
  void (*Set)(TAtlasSettings& settings, const std::string& value) = nullptr;
  TOptionGroup Group = TOptionGroup::Information;
  // Its lines in --help, split by '\n'; "" for none; nullptr: the option is
  // named on the line of the row before it.
  const char* Help = nullptr;
  // The value's kind: a row without a Value is a Switch whatever this says.
  TOptionKind Kind = TOptionKind::Text;
  // Given more than once, every value counts (--chars, --ranges); otherwise
  // the last one does.
  bool Repeats = false;
  // How a form asks for the value, beyond its Kind: the whole numbers a
  // Number takes (High 0: no range given), the words it is chosen from, and
  // whether it is a colour ("RRGGBB", with "AA" where Value says so).
  int Low = 0;
  int High = 0;
  std::vector<std::string> (*Choices)() = nullptr;
  bool Colour = false;
  // Its name in words ("Pixels per em"); nullptr: the long name's words.
  const char* Label = nullptr;

  TOptionKind KindOfValue() const { return Value ? Kind : TOptionKind::Switch; }
};

// Every option, in the order --help shows them: group by group.
std::span<const TOptionRow> OptionTable();

// The row of a setting.
const TOptionRow& OptionRow(TSettingId id);

// The row of a long name, with or without its "--" ("--pixels", "pixels");
// nullptr for none.
const TOptionRow* FindOption(std::string_view name);

// Settings filled one option at a time, by row and value, as the command line,
// a manifest or the studio's controls give them; then checked together.
class TOptionReader {
 public:
  TOptionReader() = default;
  // Starts from settings already given (the files they were read from).
  explicit TOptionReader(TAtlasSettings start) : options_(std::move(start)) {}

  // Stores the value (empty for a switch) and records the option as given.
  // ESettingsError naming the option when the value will not do.
  void Set(const TOptionRow& row, const std::string& value);

  // The options as read so far, unchecked.
  const TAtlasSettings& Options() const { return options_; }

  // The rules between options (an option of the other layout, two that
  // exclude each other) and CheckSettings; ESettingsError for the first broken.
  TAtlasSettings Finish() &&;

 private:
  TAtlasSettings options_;
};

// A name ("RUSSIAN", "russian_charset"), a number of a known set ("204") or a
// code page of one ("cp1251"); nothing for anything else.
std::optional<TFontCharset> CharsetFromText(std::string_view text);

// "RRGGBB" or "#RRGGBB" as a colour value 0x00BBGGRR.
std::optional<TColor> ColorFromText(std::string_view text);
