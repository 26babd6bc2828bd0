/*
 * Keeps a fault's text apart from its message, so that a place can be put before it later.
 */
#include "settings/SettingsError.h"

ESettingsError::ESettingsError(std::string text) : Exception(text), Text(std::move(text)) {}

ESettingsError::ESettingsError(TSettingId setting, std::string text)
    : Exception(text), Setting(setting), Text(std::move(text)) {}

ESettingsError& ESettingsError::At(TSettingsPlace place, bool showColumn) {
  Message = place.File;
  if (place.Line > 0) Message += ":" + std::to_string(place.Line);
  if (place.Line > 0 && showColumn) Message += ":" + std::to_string(place.Column);
  // Text, not the old Message, so a second call replaces the place.
  Message += ": " + Text;
  Place = std::move(place);
  return *this;
}
