#include "settings/Manifest.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "export/AtlasFiles.h"
#include "platform/Disk.h"
#include "platform/RunTime.h"
#include "settings/PeerOptions.h"

// The TOML reader is compiled into this one file, so the program loads no
// library for it.
#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

namespace {

namespace fs = std::filesystem;

// The faults of one manifest, each placed where it stands: "FILE:LINE: ...".
class TFaults {
 public:
  explicit TFaults(std::string path) : path_(std::move(path)) {}

  // A fault at a key, a value or a table; about `setting` when it is one
  // setting's.
  [[noreturn]] void At(const toml::source_region& where, const std::string& what,
                       std::optional<TSettingId> setting = std::nullopt) const {
    Again(where, setting ? ESettingsError(*setting, what) : ESettingsError(what));
  }
  // A setting's own refusal (its value, a rule between settings), as read at
  // `where`: it keeps the setting and the value it names.
  [[noreturn]] void Again(const toml::source_region& where, ESettingsError e) const {
    throw e.At(Place(where));
  }
  // A fault of the file as a whole: "FILE: ...".
  [[noreturn]] void File(const std::string& what) const {
    throw ESettingsError(what).At({.File = path_});
  }
  TSettingsPlace Place(const toml::source_region& where) const {
    return {.File = path_,
            .Line = static_cast<int>(where.begin.line),
            .Column = static_cast<int>(where.begin.column)};
  }

 private:
  std::string path_;
};

// The faults of a manifest in the order of its lines (a fault of the file as
// a whole first): the first as the error, its Message followed by the
// others', a line each.
[[noreturn]] void ThrowInLineOrder(std::vector<ESettingsError> found) {
  const auto line = [](const ESettingsError& e) {
    return e.Place ? std::pair{e.Place->Line, e.Place->Column} : std::pair{0, 0};
  };
  std::stable_sort(
      found.begin(), found.end(),
      [&](const ESettingsError& a, const ESettingsError& b) { return line(a) < line(b); });
  // A fault of [defaults] is found in every atlas that shares it: told once.
  found.erase(std::unique(found.begin(), found.end(),
                          [](const ESettingsError& a, const ESettingsError& b) {
                            return a.Message == b.Message;
                          }),
              found.end());
  ESettingsError first = found.front();
  for (std::size_t i = 1; i < found.size(); ++i) first.Message += "\n" + found[i].Message;
  throw first;
}

std::vector<std::string> AllKeys() {
  std::vector<std::string> keys{"name"};
  for (const TOptionRow& row : OptionTable()) keys.emplace_back(row.Name + 2);
  return keys;
}

const char* KindWords(TOptionKind kind) {
  switch (kind) {
    case TOptionKind::Switch:
      return "a boolean (true or false)";
    case TOptionKind::Number:
      return "an integer";
    case TOptionKind::Text:
      return "a string";
    case TOptionKind::Path:
      return "a string, the path of a file";
  }
  return "a value";
}

// A path of the manifest as the program takes it: relative ones from the
// manifest's folder.
std::string Resolved(const std::string& folder, const std::string& path) {
  if (path.empty() || folder.empty() || path.front() == '/') return path;
  return folder + "/" + path;
}

// One value of a key as the option's text; nothing for a switch set false.
std::optional<std::string> ValueText(const toml::node& node, const TOptionRow& row,
                                     const std::string& key, const std::string& folder,
                                     const TFaults& faults) {
  const TOptionKind kind = row.KindOfValue();
  const std::string wrong = key + " takes " + KindWords(kind) + ", such as " + key + " = " +
                            (kind == TOptionKind::Switch   ? "true"
                             : kind == TOptionKind::Number ? "12"
                                                           : "\"...\"");
  switch (kind) {
    case TOptionKind::Switch:
      if (!node.is_boolean()) faults.At(node.source(), wrong, row.Id);
      return node.value<bool>().value_or(false) ? std::optional<std::string>("") : std::nullopt;
    case TOptionKind::Number:
      if (!node.is_integer()) faults.At(node.source(), wrong, row.Id);
      return IntToStr(*node.value<std::int64_t>());
    case TOptionKind::Text:
      // A text such as a size is also taken as the integer it reads as.
      if (node.is_integer()) return IntToStr(*node.value<std::int64_t>());
      // An option of KEY=VALUE pairs (axis = { wght = 700, wdth = 90 }) also
      // takes a table of numbers.
      if (const toml::table* table = node.as_table();
          table != nullptr && std::string_view(row.Value).find('=') != std::string_view::npos) {
        std::string pairs;
        for (const auto& [name, value] : *table) {
          std::optional<double> number = value.value<double>();
          if (!number) {
            faults.At(value.source(),
                      key + "." + std::string(name.str()) + " takes a number, such as " + key +
                          " = { " + std::string(name.str()) + " = 700 }",
                      row.Id);
          }
          char digits[32];
          const auto [end, error] = std::to_chars(digits, digits + sizeof digits, *number);
          pairs += (pairs.empty() ? "" : ",") + std::string(name.str()) + "=" +
                   std::string(digits, error == std::errc{} ? end : digits);
        }
        return pairs;
      }
      if (!node.is_string()) faults.At(node.source(), wrong, row.Id);
      return *node.value<std::string>();
    case TOptionKind::Path:
      if (!node.is_string()) faults.At(node.source(), wrong, row.Id);
      return Resolved(folder, *node.value<std::string>());
  }
  return std::nullopt;
}

// The stem of the files an atlas writes, as one key for every way of
// writing its output: absolute, as its layout names its files.
std::string OutputKeyOf(const TAtlasSettings& options) {
  const std::string base = AtlasFilesStem(options.Output, options.Layout);
  std::error_code error;
  fs::path absolute = fs::absolute(base, error);
  if (error) absolute = base;
  return absolute.lexically_normal().string();
}

std::string ReadText(const std::string& path, const TFaults& faults) {
  const TDisk& disk = SystemDisk();
  const TFileStatus status = disk.Status(path);
  if (!status.Exists) {
    throw ESettingsError("build: cannot read the manifest " + path +
                         "; give the path of a glyphloom.toml, or run in its folder");
  }
  const char* notPlain = "not a plain file; give the path of a TOML file";
  if (!status.Regular) faults.File(notPlain);
  if (status.Size > kMaxManifestBytes) {
    faults.File(IntToStr(static_cast<std::int64_t>(status.Size)) + " bytes, beyond the " +
                IntToStr(static_cast<std::int64_t>(kMaxManifestBytes)) +
                " bytes a manifest may have; split it into smaller ones");
  }
  TFileRead read = disk.ReadRegularFile(path, kMaxManifestBytes, true);
  if (read.Outcome == TReadOutcome::TooLarge) {
    faults.File("grew beyond the bytes a manifest may have");
  }
  if (read.Outcome == TReadOutcome::NotRegular) faults.File(notPlain);
  if (read.Outcome != TReadOutcome::Read) faults.File("cannot be read");
  return std::move(read.Bytes);
}

// The line of the first dotted key or table header with more than
// kMaxKeyLevels levels, or 0. The parser descends once a level and would
// run out of stack on a key of a few hundred thousand; the manifest's own
// keys have one or two. Dots inside strings and comments are not counted,
// nor those of a value's number (one a run).
constexpr int kMaxKeyLevels = 32;

int LineOfDeepKey(std::string_view text) {
  int line = 1, runLine = 1, dots = 0;
  const auto bare = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == ' ' || c == '\t';
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      if (dots++ == 0) runLine = line;
      if (dots >= kMaxKeyLevels) return runLine;
    } else if (c == '"' || c == '\'') {
      // A string, quoted key or not: skipped whole, its line ends counted.
      const bool multi = text.substr(i, 3) == std::string(3, c);
      const std::string_view close = multi ? std::string_view(c == '"' ? "\"\"\"" : "\'\'\'")
                                           : std::string_view(c == '"' ? "\"" : "\'");
      std::size_t j = i + close.size();
      for (; j < text.size(); ++j) {
        if (text[j] == '\n') {
          ++line;
          if (!multi) break;  // an unclosed string; the parser says so
        }
        if (c == '"' && text[j] == '\\') {
          if (j + 1 < text.size() && text[j + 1] == '\n') ++line;
          ++j;
          continue;
        }
        if (text.substr(j, close.size()) == close) break;
      }
      i = std::min(text.size(), j + close.size()) - 1;
      if (j < text.size() && text[j] == '\n') dots = 0;
    } else if (c == '#') {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
    } else if (!bare(c)) {
      if (c == '\n') ++line;
      dots = 0;
    }
  }
  return 0;
}

}  // namespace

std::string NearestKey(const std::string& key, const std::vector<std::string>& keys) {
  std::string best;
  std::size_t bestDistance = 3;
  for (const std::string& candidate : keys) {
    // Edit distance, one row at a time.
    std::vector<std::size_t> row(candidate.size() + 1);
    for (std::size_t j = 0; j < row.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= key.size(); ++i) {
      std::size_t diagonal = row[0];
      row[0] = i;
      for (std::size_t j = 1; j <= candidate.size(); ++j) {
        const std::size_t up = row[j];
        row[j] = std::min(
            {row[j] + 1, row[j - 1] + 1, diagonal + (key[i - 1] == candidate[j - 1] ? 0 : 1)});
        diagonal = up;
      }
    }
    if (row.back() < bestDistance) bestDistance = row.back(), best = candidate;
  }
  return best;
}

std::string ReadManifestSource(const std::string& path) {
  return ReadText(path, TFaults(path));
}

TManifest ReadManifest(const std::string& path) {
  return ReadManifestText(ReadManifestSource(path), path);
}

TManifest ReadManifestText(const std::string& text, const std::string& path) {
  const TFaults faults(path);
  TManifest manifest;
  manifest.Path = path;
  manifest.Folder = fs::path(path).parent_path().string();
  if (text.size() > kMaxManifestBytes) {
    faults.File(IntToStr(static_cast<std::int64_t>(text.size())) + " bytes, beyond the " +
                IntToStr(static_cast<std::int64_t>(kMaxManifestBytes)) +
                " bytes a manifest may have; split it into smaller ones");
  }

  if (const int line = LineOfDeepKey(text)) {
    throw ESettingsError(path + ":" + IntToStr(line) + ": a key or table header of more than " +
                         IntToStr(kMaxKeyLevels) +
                         " levels; give the keys of the option table, one or two levels deep");
  }

  toml::table document;
  try {
    document = toml::parse(text, path);
  } catch (const toml::parse_error& e) {
    throw ESettingsError(std::string(e.description()) + "; give the manifest as TOML in UTF-8")
        .At(faults.Place(e.source()), true);
  }

  // Every fault is told, in the order of the manifest's lines: a fault ends
  // the key or atlas it is found in, and the reading goes on with the next.
  std::vector<ESettingsError> found;
  const auto collect = [&](const auto& read) {
    try {
      read();
      return true;
    } catch (const ESettingsError& e) {
      found.push_back(e);
      return false;
    }
  };

  const toml::table* defaults = nullptr;
  const toml::array* atlases = nullptr;
  for (const auto& entry : document) {
    // Named apart: Debian's clang (14), which builds the fuzz targets, lets no
    // lambda capture a structured binding.
    const toml::key& key = entry.first;
    const toml::node& node = entry.second;
    const std::string name(key.str());
    collect([&] {
      if (name == "defaults" && node.is_table()) {
        defaults = node.as_table();
      } else if (name == "atlas" && node.is_array_of_tables()) {
        atlases = node.as_array();
      } else if (name == "defaults" || name == "atlas") {
        faults.At(key.source(), name == "defaults" ? "defaults is a table: write it as [defaults]"
                                                   : "atlas is a list of tables: write each atlas "
                                                     "as [[atlas]]");
      } else {
        const std::string near = NearestKey(name, {"defaults", "atlas"});
        faults.At(key.source(), "unknown table or key '" + name + "'" +
                                    (near.empty() ? "" : "; did you mean '" + near + "'?") +
                                    " A manifest holds a [defaults] table and [[atlas]] tables");
      }
    });
  }
  if (atlases == nullptr || atlases->empty()) {
    // A misspelt table is the fault then, and is told alone.
    if (found.empty()) {
      collect([&] { faults.File("no [[atlas]] table; give one for each atlas to build"); });
    }
    ThrowInLineOrder(std::move(found));
  }

  const std::vector<std::string> keys = AllKeys();
  std::map<std::string, std::pair<std::string, int>> outputs;  // key -> name, line
  for (const toml::node& entry : *atlases) {
    const toml::table& table = *entry.as_table();
    TManifestAtlas atlas;
    atlas.Line = static_cast<int>(table.source().begin.line);

    // The atlas's own keys replace those of [defaults].
    struct TEntry {
      const toml::key* Key;
      const toml::node* Node;
      bool Shared;  // from [defaults]
    };
    std::vector<TEntry> merged;
    if (defaults != nullptr) {
      for (const auto& [key, node] : *defaults) {
        if (!table.contains(key.str())) merged.push_back({&key, &node, true});
      }
    }
    for (const auto& [key, node] : table) merged.push_back({&key, &node, false});
    std::stable_sort(merged.begin(), merged.end(), [](const TEntry& a, const TEntry& b) {
      return a.Key->source().begin.line < b.Key->source().begin.line;
    });

    TOptionReader reader;
    bool atlasRead = true;
    for (const auto& [key, node, shared] : merged) {
      atlasRead &= collect([&, key = key, node = node, shared = shared] {
        const std::string name(key->str());
        if (name == "name") {
          if (shared)
            faults.At(key->source(), "name is each atlas's own; give it in its [[atlas]]");
          if (!node->is_string()) {
            faults.At(node->source(), "name takes a string, such as name = \"ui\"");
          }
          atlas.Name = *node->value<std::string>();
          return;
        }
        const TOptionRow* row = name.starts_with("-") ? nullptr : FindOption(name);
        if (row == nullptr) {
          const std::string plain = name.substr(
              name.find_first_not_of('-') == std::string::npos ? 0 : name.find_first_not_of('-'));
          const std::string near = NearestKey(plain, keys);
          // Another program's option, as its key: ours for it.
          const TPeerOption* peer = PeerOption("--" + plain);
          faults.At(
              key->source(),
              "unknown key '" + name + "'" +
                  (peer != nullptr ? std::string("; it is ") + peer->Peer + "'s option --" + plain +
                                         "; here: " + peer->Instead
                   : near.empty() ? "; keys are the long options without --, as --help lists them"
                                  : "; did you mean '" + near + "'?"));
        }
        // What the command line tells instead of building is no setting.
        if (row->Group == TOptionGroup::Information) {
          faults.At(key->source(),
                    name + " is what the command line does, not a setting of an atlas", row->Id);
        }
        std::vector<const toml::node*> values;
        if (const toml::array* array = node->as_array()) {
          if (!row->Repeats) {
            faults.At(
                node->source(),
                name + " takes one value, " + KindWords(row->KindOfValue()) + ", not an array",
                row->Id);
          }
          for (const toml::node& item : *array) values.push_back(&item);
        } else {
          values.push_back(node);
        }
        for (const toml::node* value : values) {
          const std::optional<std::string> text =
              ValueText(*value, *row, name, manifest.Folder, faults);
          if (!text) continue;
          try {
            reader.Set(*row, *text);
          } catch (const ESettingsError& e) {
            faults.Again(value->source(), e);
          }
        }
      });
    }
    // An atlas with a fault of its own is not checked as a whole: what
    // follows from the fault would only be told again.
    if (!atlasRead) continue;
    collect([&] {
      try {
        atlas.Options = std::move(reader).Finish();
      } catch (const ESettingsError& e) {
        faults.Again(table.source(), e);
      }
      if (atlas.Options.Output.empty()) {
        faults.At(table.source(),
                  "the atlas has no output; give output = \"NAME\", the name of its files",
                  TSettingId::Output);
      }
      // A build replaces what it built before; the manifest is a file the
      // atlas's settings were read from, which its depfile names.
      atlas.Options.Force = true;
      atlas.Options.SettingsFiles.push_back(path);
      if (atlas.Name.empty()) atlas.Name = atlas.Options.Output;
      atlas.OutputKey = OutputKeyOf(atlas.Options);
      const auto [other, added] = outputs.try_emplace(atlas.OutputKey, atlas.Name, atlas.Line);
      if (!added) {
        faults.At(table.source(),
                  "output " + atlas.Options.Output + " is the output of the atlas '" +
                      other->second.first + "' at line " + IntToStr(other->second.second) +
                      " too; give each atlas an output of its own",
                  TSettingId::Output);
      }
      manifest.Atlases.push_back(std::move(atlas));
    });
  }
  if (!found.empty()) ThrowInLineOrder(std::move(found));
  return manifest;
}
