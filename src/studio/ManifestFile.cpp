/*
 * Reads manifest text into the studio's atlases and settles how a TOML value maps to the text the
 * panel holds. ReadStudioManifest loads and checks a file, and AtlasesOfText then lays each
 * atlas's table over the values of [defaults]. PanelValueOf converts a single value, where no
 * value means not given, and SameValue compares two converted values. The manifest editor uses the
 * same functions, so reading and saving agree on what counts as a change.
 */
#include "studio/ManifestFile.h"

#include <charconv>
#include <filesystem>
#include <string_view>
#include <utility>

#include "platform/RunTime.h"
#include "settings/Manifest.h"
#include "studio/ManifestValues.h"

namespace {

namespace fs = std::filesystem;

// The keys of one table the studio shows, by the panel's names ("--size"),
// with "name" and "output" as themselves.
void ReadTable(const toml::table& table, const fs::path& folder, TStudioAtlas& atlas) {
  // Writes over what `atlas` already holds, so values put there beforehand act as defaults.
  for (const auto& [key, node] : table) {
    const std::string name(key.str());
    if (name == "name") {
      if (const auto text = node.value_exact<std::string>()) atlas.Name = *text;
      continue;
    }
    if (name == "output") {
      if (const auto text = node.value_exact<std::string>()) {
        atlas.Output = ResolvedPath(folder, *text);
      }
      continue;
    }
    const TOptionRow* row = FindOption(name);
    // Passes over unknown keys, options the studio does not show, and names spelled with their
    // dashes.
    if (row == nullptr || name.starts_with("-") || !StudioSetting(*row)) continue;
    if (const std::optional<std::string> value = PanelValueOf(node, *row, folder)) {
      atlas.Values[row->Name] = *value;
    } else {
      // A false or an empty array in the atlas takes away the value it got from [defaults], rather
      // than leaving it.
      atlas.Values.erase(row->Name);
    }
  }
}

}  // namespace

std::string TStudioAtlas::Title() const {
  if (!Name.empty()) return Name;
  if (!Output.empty()) return fs::path(Output).filename().string();
  return "Untitled";
}

std::string AbsolutePath(const std::string& path) {
  // Stays empty; otherwise an unset path would turn into the current folder.
  if (path.empty()) return path;
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) absolute = path;
  // Normalizes the text alone: the file need not exist, and links are not followed.
  return absolute.lexically_normal().string();
}

std::string ResolvedPath(const fs::path& folder, const std::string& path) {
  if (path.empty()) return path;
  // An absolute `path` replaces the folder when joined, so both kinds can be passed.
  return AbsolutePath((folder / path).string());
}

// Nothing and "" differ: a switch that is true gives "", one that is false gives nothing. Types
// the panel has no form for, such as a lone float, give nothing as well.
std::optional<std::string> PanelValueOf(const toml::node& node, const TOptionRow& row,
                                        const fs::path& folder) {
  if (const toml::array* array = node.as_array()) {
    // Unset until an item gives a value, so [] reads as not given rather than as an empty text.
    std::optional<std::string> joined;
    for (const toml::node& item : *array) {
      std::optional<std::string> one = PanelValueOf(item, row, folder);
      if (!one) continue;
      // Appended in place: a copy of the joined text for each item made a
      // long list's reading quadratic.
      if (joined) {
        joined->append(ValueJoiner(row)).append(*one);
      } else {
        joined = std::move(*one);
      }
    }
    return joined;
  }
  if (const auto on = node.value_exact<bool>()) {
    return *on ? std::optional<std::string>("") : std::nullopt;
  }
  if (const auto number = node.value_exact<std::int64_t>()) return IntToStr(*number);
  if (const auto text = node.value_exact<std::string>()) {
    return row.KindOfValue() == TOptionKind::Path ? ResolvedPath(folder, *text) : *text;
  }
  // A table of numbers for an option of KEY=VALUE pairs (axis = { wght = 700 }).
  if (const toml::table* table = node.as_table()) {
    std::string pairs;
    for (const auto& [name, value] : *table) {
      // Takes integers and floats; to_chars then writes the shortest form, so both 700 and 700.0
      // give "wght=700". One value that is no number drops the whole table.
      const std::optional<double> number = value.value<double>();
      if (!number) return std::nullopt;
      char digits[32];
      const auto [end, error] = std::to_chars(digits, digits + sizeof digits, *number);
      pairs += (pairs.empty() ? "" : ",") + std::string(name.str()) + "=" +
               std::string(digits, error == std::errc{} ? end : digits);
    }
    return pairs;
  }
  return std::nullopt;
}

bool SameValue(const TOptionRow* row, const std::optional<std::string>& a,
               const std::optional<std::string>& b) {
  // Two missing values are equal, but a missing one is not equal to "", or a switch that is off
  // would match one that is on.
  if (!a || !b) return a.has_value() == b.has_value();
  if (*a == *b || row == nullptr) return *a == *b;
  const TOptionKind kind = row->KindOfValue();
  if (kind == TOptionKind::Path) return AbsolutePath(*a) == AbsolutePath(*b);
  if (kind == TOptionKind::Number) {
    std::int64_t x = 0, y = 0;
    const auto [xEnd, xError] = std::from_chars(a->data(), a->data() + a->size(), x);
    const auto [yEnd, yError] = std::from_chars(b->data(), b->data() + b->size(), y);
    // Both texts must be numbers to their last character: "007" equals "7", while "7px" does not.
    return xError == std::errc() && yError == std::errc() && xEnd == a->data() + a->size() &&
           yEnd == b->data() + b->size() && x == y;
  }
  return false;
}

// With size 32 in [defaults] and 48 in the second of two atlases, the first gets 32 and the second
// 48. A name in [defaults] is not passed on.
std::vector<TStudioAtlas> AtlasesOfText(const std::string& text, const std::string& path) {
  std::vector<TStudioAtlas> atlases;
  const toml::table document = ParseManifestText(text, path);
  const fs::path folder = fs::path(path).parent_path();
  TStudioAtlas shared;
  if (const toml::table* defaults = document["defaults"].as_table()) {
    ReadTable(*defaults, folder, shared);
  }
  if (const toml::array* tables = document["atlas"].as_array()) {
    for (const toml::node& entry : *tables) {
      const toml::table* table = entry.as_table();
      if (table == nullptr) continue;
      TStudioAtlas atlas;
      atlas.Output = shared.Output;
      atlas.Values = shared.Values;
      ReadTable(*table, folder, atlas);
      // The table's position, by which EditedManifest finds it again when saving.
      atlas.Index = static_cast<int>(atlases.size());
      atlases.push_back(std::move(atlas));
    }
  }
  return atlases;
}

std::vector<TStudioAtlas> ReadStudioManifest(const std::string& path, std::string& text) {
  std::string read = ReadManifestSource(path);
  ReadManifestText(read, path);
  std::vector<TStudioAtlas> atlases = AtlasesOfText(read, path);
  // Set last, so if a step above throws, the caller's text is unchanged.
  text = std::move(read);
  return atlases;
}

toml::table ParseManifestText(const std::string& text, const std::string& path) {
  try {
    return toml::parse(text, path);
  } catch (const toml::parse_error& e) {
    // Turns the parser's exception into ESettingsError with path, line and column, so callers
    // handle one type of error.
    throw ESettingsError(path + ":" + IntToStr(static_cast<int>(e.source().begin.line)) + ":" +
                         IntToStr(static_cast<int>(e.source().begin.column)) + ": " +
                         std::string(e.description()) + "; give the manifest as TOML in UTF-8");
  }
}
