#include "studio/AtlasValues.h"

#include <string_view>

#include "settings/CommandWords.h"

namespace {

// Options that are the command line's own business or that the studio
// decides itself: where the set goes (export asks), overwriting, the report
// (always made), how a run talks and what it lists.
constexpr TSettingId kNotShown[] = {
    TSettingId::Output,       TSettingId::Force, TSettingId::Depfile, TSettingId::Jobs,
    TSettingId::Report,       TSettingId::Quiet, TSettingId::Verbose, TSettingId::ListFonts,
    TSettingId::ListCharsets, TSettingId::Help,  TSettingId::Version,
};

}  // namespace

bool StudioSetting(const TOptionRow& row) {
  for (TSettingId id : kNotShown) {
    if (id == row.Id) return false;
  }
  return row.Set != nullptr;
}

const char* ValueJoiner(const TOptionRow& row) {
  switch (row.Id) {
    case TSettingId::Chars:
      return "";
    case TSettingId::Ranges:
    case TSettingId::Axis:
      return ",";
    default:
      return "\n";
  }
}

std::vector<std::string> ValuesOf(const TOptionRow& row, const std::string& value) {
  if (!row.Repeats || std::string_view(ValueJoiner(row)) != "\n") return {value};
  std::vector<std::string> values;
  std::size_t start = 0;
  for (std::size_t end; (end = value.find('\n', start)) != std::string::npos; start = end + 1) {
    values.push_back(value.substr(start, end - start));
  }
  values.push_back(value.substr(start));
  return values;
}

std::optional<TAtlasSettings> ReadAtlasValues(const TAtlasValues& values, const TRefusal& refused) {
  TOptionReader reader;
  bool fine = true;
  for (const TOptionRow& row : OptionTable()) {
    if (!StudioSetting(row)) continue;
    const auto found = values.find(row.Name);
    // A value of an option with one is given only when it is not empty, as
    // a line of the panel is.
    if (found == values.end() || (row.Value != nullptr && found->second.empty())) continue;
    try {
      // Each value as the manifest and the options file save it.
      if (row.Value == nullptr) {
        reader.Set(row, "");
      } else {
        for (const std::string& value : ValuesOf(row, found->second)) reader.Set(row, value);
      }
    } catch (const ESettingsError& e) {
      refused(&row, e);
      fine = false;
    }
  }
  if (!fine) return std::nullopt;
  try {
    return std::move(reader).Finish();
  } catch (const ESettingsError& e) {
    refused(nullptr, e);
    return std::nullopt;
  }
}

std::string OptionFileText(const TAtlasValues& values) {
  std::string text;
  for (const auto& [name, joined] : values) {
    const TOptionRow* row = FindOption(name);
    if (row == nullptr || row->Value == nullptr) {
      text += name + '\n';
      continue;
    }
    for (const std::string& value : ValuesOf(*row, joined)) {
      text += name + " \"";
      for (char c : value) {
        if (c == '"' || c == '\\') text += '\\';
        text += c;
      }
      text += "\"\n";
    }
  }
  return text;
}

TAtlasValues ValuesFromWords(const std::vector<std::string>& words) {
  TAtlasValues values;
  for (const auto& word : SplitCommandWords(OptionTable(), words)) {
    const TOptionRow* row = word.Option;
    const bool option = word.Kind == TWordKind::Option || word.Kind == TWordKind::NeedsValue ||
                        word.Kind == TWordKind::TakesNoValue;
    if (!option || !StudioSetting(*row)) {
      throw ESettingsError("'" + word.Word +
                           "' is no setting of an atlas; give options such as --size 12");
    }
    if (word.Kind == TWordKind::NeedsValue) {
      throw ESettingsError(row->Id, std::string(row->Name) + " needs a value (" + row->Value + ")");
    }
    // A switch is on, whatever follows an "=" after it.
    if (row->Value == nullptr) {
      values[row->Name] = "";
      continue;
    }
    // A repeated option's values, held as one.
    const auto given = values.find(row->Name);
    if (row->Repeats && given != values.end()) {
      given->second += ValueJoiner(*row) + word.Value;
    } else {
      values[row->Name] = word.Value;
    }
  }
  return values;
}
