#include "studio/ManifestFile.h"

#include <toml++/toml.h>

#include <charconv>
#include <filesystem>

#include "cli/Manifest.h"

namespace {

void ReadTable(const toml::table& table, const std::filesystem::path& folder,
               TSettingsPanel::TValues& values, std::string& output) {
  for (const auto& [key, node] : table) {
    const std::string name(key.str());
    if (name == "output") {
      if (const auto text = node.value<std::string>()) output = (folder / *text).lexically_normal();
      continue;
    }
    const TOptionRow* row = FindOption(name);
    if (row == nullptr || !TSettingsPanel::Shown(*row)) continue;
    // A repeated option's array gives its last value: the panel holds one.
    const toml::node* value = &node;
    if (const toml::array* array = node.as_array(); array != nullptr) {
      if (array->empty()) continue;
      value = &array->back();
    }
    if (const auto on = value->value_exact<bool>()) {
      if (*on)
        values[row->Name] = "";
      else
        values.erase(row->Name);
    } else if (const auto number = value->value_exact<std::int64_t>()) {
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, *number).ptr;
      values[row->Name] = std::string(digits, end);
    } else if (const auto text = value->value_exact<std::string>()) {
      values[row->Name] = row->Kind == TOptionKind::Path && !text->empty()
                              ? (folder / *text).lexically_normal().string()
                              : *text;
    }
  }
}

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      static const char hex[] = "0123456789ABCDEF";
      quoted += "\\u00";
      quoted += hex[(c >> 4) & 0xF];
      quoted += hex[c & 0xF];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

bool IsInteger(const std::string& text) {
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

TSettingsPanel::TValues ValuesFromManifest(const std::string& path, std::string& output) {
  ReadManifest(path);
  const toml::table document = toml::parse_file(path);
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  TSettingsPanel::TValues values;
  if (const toml::table* defaults = document["defaults"].as_table()) {
    ReadTable(*defaults, folder, values, output);
  }
  if (const toml::array* atlases = document["atlas"].as_array();
      atlases != nullptr && !atlases->empty() && atlases->front().is_table()) {
    ReadTable(*atlases->front().as_table(), folder, values, output);
  }
  return values;
}

std::string ManifestText(const TSettingsPanel::TValues& values, const std::string& output) {
  std::string text = "# Saved by Glyphloom Studio; glyphloom-cli build builds it.\n[[atlas]]\n";
  text += "output = " + Quoted(output) + "\n";
  for (const auto& [name, value] : values) {
    const TOptionRow* row = FindOption(name);
    if (row == nullptr) continue;
    text += std::string(row->Name + 2) + " = ";
    if (row->KindOfValue() == TOptionKind::Switch) {
      text += "true";
    } else if (row->Kind == TOptionKind::Number && IsInteger(value)) {
      text += value;
    } else {
      text += Quoted(value);
    }
    text += "\n";
  }
  return text;
}
