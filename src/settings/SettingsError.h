#pragma once
// Settings that cannot make an atlas as they stand, as data: which setting,
// the value refused, where in a manifest, and what to do about it. Message is
// the whole text as the command line prints it; a front end that shows the
// error its own way reads the parts (the studio puts Text beside the control
// of Setting).

#include <optional>
#include <string>

#include "platform/Exceptions.h"
#include "settings/SettingId.h"

// Where in a manifest a setting was read: its file and, when the fault is at
// a key or value rather than the file as a whole, its line and column
// (counted from 1; 0 for none).
struct TSettingsPlace {
  std::string File;
  int Line = 0;
  int Column = 0;

  bool operator==(const TSettingsPlace&) const = default;
};

class ESettingsError : public Exception {
 public:
  // A fault of no one setting ("unexpected argument ...").
  explicit ESettingsError(std::string text);
  // A fault of `setting`: the text names it by its option and says what to
  // give instead ("--width: ...").
  ESettingsError(TSettingId setting, std::string text);

  // The same fault as read at `place` of a manifest: Message becomes
  // "FILE:LINE: TEXT", with ":COLUMN" after the line when `showColumn`.
  ESettingsError& At(TSettingsPlace place, bool showColumn = false);

  std::optional<TSettingId> Setting;  // the setting at fault, when there is one
  std::optional<std::string> Value;   // the value refused, as it was given
  std::optional<TSettingsPlace> Place;
  std::string Text;  // the fault and its remedy, without the place
};
