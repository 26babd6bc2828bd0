/*
 * Turns the studio's atlases into a list of byte replacements on the manifest's text, then applies
 * them. EditedManifest makes a TManifestEditor for one call: it parses the text, compares atlases
 * with their tables in Edit, writes new ones with NewTable and gathers the differences in edits_.
 * Offsets refer to the text as parsed, so nothing is replaced until that list is complete. TLines
 * turns the parser's lines and columns into those offsets. SavedManifest runs the edit, reads the
 * result back and throws ESettingsError if a value came out different; it relies on KeysOf listing
 * the keys in one fixed order.
 */
#include "studio/ManifestEdit.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>

#include "platform/RunTime.h"
#include "settings/Manifest.h"
#include "studio/ManifestValues.h"

namespace {

namespace fs = std::filesystem;

// The text's lines, counted from 1 as the TOML reader counts them, and its
// columns, which count characters, turned into byte offsets.
class TLines {
 public:
  // Holds a reference, not a copy: the string must outlive this object and stay unchanged, or the
  // offsets go stale.
  explicit TLines(const std::string& text) : text_(text) {
    // A text that ends in '\n' has an empty last line: "a\nb\n" gives the starts 0, 2 and 4, three
    // lines.
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') starts_.push_back(i + 1);
    }
  }
  std::size_t Count() const { return starts_.size(); }
  std::size_t Start(std::size_t line) const {
    // A line outside the text starts at its end, which makes Line give an empty view instead of
    // reading out of bounds.
    return line >= 1 && line <= starts_.size() ? starts_[line - 1] : text_.size();
  }
  // Just after the line's end of line.
  std::size_t End(std::size_t line) const {
    // Lines count from 1 and starts_ from 0, so starts_[line] is where the next line begins.
    return line < starts_.size() ? starts_[line] : text_.size();
  }
  std::size_t Offset(const toml::source_position& at) const {
    std::size_t offset = Start(at.line);
    // The reader counts no column for a byte order mark.
    if (at.line == 1 && text_.starts_with("\xEF\xBB\xBF")) offset += 3;
    // Each column steps over one whole UTF-8 character: bytes of the form 10xxxxxx continue the
    // one before. In "é = 1" column 2 is at offset 2, since é takes two bytes.
    for (std::size_t column = 1; column < at.column && offset < text_.size(); ++column) {
      ++offset;
      while (offset < text_.size() && (static_cast<unsigned char>(text_[offset]) & 0xC0) == 0x80) {
        ++offset;
      }
    }
    return offset;
  }
  std::string_view Line(std::size_t line) const {
    return std::string_view(text_).substr(Start(line), End(line) - Start(line));
  }
  // The line without its leading blanks.
  std::string_view Content(std::size_t line) const {
    std::string_view content = Line(line);
    // On a last line of blanks alone the search returns npos, which min turns into the full
    // length.
    content.remove_prefix(std::min(content.find_first_not_of(" \t"), content.size()));
    return content;
  }
  bool Blank(std::size_t line) const {
    const std::string_view content = Content(line);
    // Line keeps the end of line, so a blank line shows as '\r' or '\n' here; an empty view is a
    // last line with no end.
    return content.empty() || content.front() == '\r' || content.front() == '\n';
  }
  bool Comment(std::size_t line) const { return Content(line).starts_with('#'); }
  std::string Indent(std::size_t line) const {
    const std::string_view whole = Line(line);
    return std::string(whole.substr(0, whole.size() - Content(line).size()));
  }

 private:
  const std::string& text_;
  std::vector<std::size_t> starts_;
};

// Replaces the bytes [Begin, End) of the text held.
struct TEdit {
  // Offsets into the unedited text. Begin equal to End inserts; an empty Text deletes.
  std::size_t Begin = 0;
  std::size_t End = 0;
  std::string Text;
};

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (c == '\r') {
      quoted += "\\r";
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

// The integer `text` reads as when it is written as TOML writes one.
std::optional<std::int64_t> Integer(const std::string& text) {
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Comparing with the number written again refuses forms that parse but would change: "007" gives
  // 7, "-0" gives 0, and neither matches its text.
  if (error != std::errc() || end != text.data() + text.size() || IntToStr(number) != text) {
    return std::nullopt;
  }
  return number;
}

// "wght=700,wdth=90.5" as the inline table { wght = 700, wdth = 90.5 }, when
// every value is a plain decimal number.
std::optional<std::string> PairsTable(std::string_view pairs) {
  std::string table;
  while (!pairs.empty()) {
    const std::string_view pair = pairs.substr(0, pairs.find(','));
    // Drops the pair and its comma; the last pair has no comma, hence the min.
    pairs.remove_prefix(std::min(pairs.size(), pair.size() + 1));
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos || equals == 0) return std::nullopt;
    const std::string_view name = pair.substr(0, equals), number = pair.substr(equals + 1);
    const auto bare = [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    };
    // Names are written unquoted, so only the characters of a TOML bare key are accepted.
    if (!std::all_of(name.begin(), name.end(), bare)) return std::nullopt;
    std::size_t digits = number.starts_with('-') ? 1 : 0, dots = 0;
    for (std::size_t i = digits; i < number.size(); ++i) {
      // A point needs a character on each side, so "90.5" passes while ".5" and "5." fail; the
      // limit on dots below refuses "1.2.3".
      if (number[i] == '.' && i > digits && i + 1 < number.size()) {
        ++dots;
      } else if (!std::isdigit(static_cast<unsigned char>(number[i]))) {
        return std::nullopt;
      }
    }
    // TOML writes no leading zeros: 007 is no number of its.
    const bool zeros =
        number.size() > digits + 1 && number[digits] == '0' && number[digits + 1] != '.';
    if (number.size() == digits || dots > 1 || zeros) return std::nullopt;
    table += (table.empty() ? "{ " : ", ") + std::string(name) + " = " + std::string(number);
  }
  if (table.empty()) return std::nullopt;
  return table + " }";
}

// The path as the manifest should hold it. For the folder /w, /w/fonts/a.ttf becomes fonts/a.ttf,
// while /x/a.ttf would need "..", so it stays absolute. Only the text of the paths is compared.
std::string RelativePath(const fs::path& folder, const std::string& path) {
  const std::string absolute = AbsolutePath(path);
  const std::string base = AbsolutePath(folder.empty() ? "." : folder.string());
  const fs::path relative = fs::path(absolute).lexically_relative(base);
  if (relative.empty() || *relative.begin() == "..") return absolute;
  return relative.generic_string();
}

// A key of an atlas's table: "name", "output", or an option's.
struct TKey {
  std::string Name;               // as the manifest writes it
  const TOptionRow* Row;          // nullptr for name
  std::optional<std::string> Of;  // the atlas's value; nothing: not given
};

// Lists the same rows in the same order whatever the atlas holds, so two lists can be compared by
// position. An empty name or output counts as not given, but an option present with "" is given:
// that is how a switch that is on is held.
std::vector<TKey> KeysOf(const TStudioAtlas& atlas) {
  const auto given = [](const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
  };
  std::vector<TKey> keys = {{"name", nullptr, given(atlas.Name)},
                            {"output", &OptionRow(TSettingId::Output), given(atlas.Output)}};
  for (const TOptionRow& row : OptionTable()) {
    if (!StudioSetting(row)) continue;
    const auto found = atlas.Values.find(row.Name);
    // Steps over the two leading dashes: "--size" is the key size.
    keys.push_back({row.Name + 2, &row,
                    found != atlas.Values.end() ? std::optional(found->second) : std::nullopt});
  }
  return keys;
}

// The file's value of `key` in `table`, as the panel holds it.
std::optional<std::string> FileValue(const toml::table* table, const TKey& key,
                                     const fs::path& folder) {
  const toml::node* node = table != nullptr ? table->get(key.Name) : nullptr;
  if (node == nullptr) return std::nullopt;
  if (key.Row != nullptr) return PanelValueOf(*node, *key.Row, folder);
  return node->value_exact<std::string>();
}

// Serves a single call of Edited: edits_ is not cleared between calls, and defaults_ and tables_
// point into document_, so it must not be copied or moved.
class TManifestEditor {
 public:
  TManifestEditor(const std::string& text, const std::string& path)
      : text_(text), path_(path), folder_(fs::path(path).parent_path()), lines_(text) {
    // One CRLF anywhere in the text makes added lines end in CRLF too.
    eol_ = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    if (!text.empty()) document_ = ParseManifestText(text, path);
    defaults_ = document_["defaults"].as_table();
    if (const toml::array* tables = document_["atlas"].as_array()) {
      for (const toml::node& entry : *tables) tables_.push_back(entry.as_table());
    }
  }

  std::string Edited(const std::vector<TStudioAtlas>& atlases) {
    // A table still unmarked after the loop belongs to no atlas and is taken out below.
    std::vector<bool> kept(tables_.size(), false);
    std::string added;
    for (const TStudioAtlas& atlas : atlases) {
      if (atlas.Index >= 0 && static_cast<std::size_t>(atlas.Index) < tables_.size() &&
          tables_[atlas.Index] != nullptr) {
        kept[atlas.Index] = true;
        Edit(*tables_[atlas.Index], atlas);
      } else {
        added += NewTable(atlas);
      }
    }
    std::vector<std::pair<std::size_t, std::size_t>> removed;
    for (std::size_t i = 0; i < tables_.size(); ++i) {
      if (kept[i] || tables_[i] == nullptr) continue;
      if (tables_[i]->is_inline()) {
        throw ESettingsError(path_ + ":" + IntToStr(tables_[i]->source().begin.line) +
                             ": an atlas written inline cannot be taken out; write each atlas as "
                             "an [[atlas]] table");
      }
      removed.push_back(Block(*tables_[i]));
    }
    // Blocks of neighbouring tables may share the comments between them.
    std::sort(removed.begin(), removed.end());
    for (std::size_t i = 0; i < removed.size(); ++i) {
      const std::size_t first = removed[i].first;
      std::size_t last = removed[i].second;
      while (i + 1 < removed.size() && removed[i + 1].first <= last + 1) {
        last = std::max(last, removed[++i].second);
      }
      edits_.push_back({Start(first), lines_.End(last), ""});
    }
    if (!added.empty()) {
      std::string before;
      if (text_.empty()) {
        before = "# Saved by Glyphloom Studio; glyphloom-cli build builds it." + eol_;
      } else {
        // Ends an unfinished last line first, then leaves a blank line before the new table unless
        // there is one already.
        if (!text_.ends_with('\n')) before += eol_;
        if (!text_.ends_with("\n\n") && !text_.ends_with("\n\r\n")) before += eol_;
      }
      edits_.push_back({text_.size(), text_.size(), before + added});
    }
    // From the end, so that each edit's offsets still hold; at one offset
    // the removal before the insertion.
    std::sort(edits_.begin(), edits_.end(), [](const TEdit& a, const TEdit& b) {
      // With a removal of [40, 60) and an insertion at 40, the insertion going first would have
      // its new text eaten by the removal.
      return a.Begin != b.Begin ? a.Begin > b.Begin : a.End > b.End;
    });
    std::string edited = text_;
    for (const TEdit& edit : edits_) edited.replace(edit.Begin, edit.End - edit.Begin, edit.Text);
    return edited;
  }

 private:
  std::size_t Start(std::size_t line) const { return lines_.Start(line); }

  // The first and last lines of a key and its value; a table of dotted
  // keys or of a [header] spans its keys.
  std::pair<std::size_t, std::size_t> LinesOf(const toml::key& key, const toml::node& node) const {
    // Recursive for tables that are not inline, whose keys can lie on lines of their own: the span
    // grows from the table's first line to the last line of its deepest key.
    std::size_t first = key.source().begin.line;
    std::size_t last = std::max(first, static_cast<std::size_t>(node.source().end.line));
    if (const toml::table* table = node.as_table(); table != nullptr && !table->is_inline()) {
      first = std::min(first, static_cast<std::size_t>(table->source().begin.line));
      last = first;
      for (const auto& [k, n] : *table) {
        const auto [f, l] = LinesOf(k, n);
        first = std::min(first, f);
        last = std::max(last, l);
      }
    }
    return {first, last};
  }

  // Tells a sub-table opened by its own [header] line from one made of dotted keys, by the first
  // character of the line it starts on.
  bool UnderHeader(const toml::node& node) const {
    const toml::table* table = node.as_table();
    return table != nullptr && !table->is_inline() &&
           lines_.Content(table->source().begin.line).starts_with('[');
  }

  // The last line of a table's own keys, where new keys go; its header's
  // line when it has none.
  std::size_t LastKeyLine(const toml::table& table) const {
    std::size_t last = table.source().begin.line;
    for (const auto& [key, node] : table) {
      if (!UnderHeader(node)) last = std::max(last, LinesOf(key, node).second);
    }
    return last;
  }

  // The lines of an atlas's table with the comments just above and below
  // it and the blank lines after it.
  std::pair<std::size_t, std::size_t> Block(const toml::table& table) const {
    std::size_t first = table.source().begin.line;
    std::size_t last = first;
    // Sub-tables count here, unlike in LastKeyLine: they go when the atlas goes.
    for (const auto& [key, node] : table) last = std::max(last, LinesOf(key, node).second);
    while (first > 1 && lines_.Comment(first - 1)) --first;
    while (last < lines_.Count() && lines_.Comment(last + 1)) ++last;
    while (last < lines_.Count() && lines_.Blank(last + 1) && lines_.End(last) < text_.size()) {
      ++last;
    }
    return {first, last};
  }

  [[noreturn]] void Refuse(const TStudioAtlas& atlas, const std::string& what) const {
    throw ESettingsError(path_ + ": atlas '" + atlas.Title() + "': " + what);
  }

  // The TOML for the atlas's value of `key`; `was` the value it replaces.
  std::string ValueText(const TStudioAtlas& atlas, const TKey& key, const toml::node* was) const {
    if (key.Row == nullptr) return Quoted(key.Of.value_or(""));
    const TOptionKind kind = key.Row->KindOfValue();
    // "false" is written out because leaving the key away would let a true in [defaults] apply.
    if (kind == TOptionKind::Switch) return key.Of ? "true" : "false";
    if (!key.Of) {
      // An empty array reads back as no value, which overrides the list in [defaults]; a single
      // value has no such form, so it is refused.
      if (key.Row->Repeats) return "[]";
      Refuse(atlas, key.Name +
                        " is given in [defaults], and the atlas cannot be without it; "
                        "give it a value, or take it out of [defaults]");
    }
    // A text that is an integer (a padding, a size) is written as one,
    // unless it was a string before.
    const bool whole = kind == TOptionKind::Number ||
                       (kind == TOptionKind::Text && was != nullptr && was->is_integer()) ||
                       (kind == TOptionKind::Text && was == nullptr && !key.Row->Repeats);
    // A padding of "4" is written as 4 when it is new or was an integer, but as "4" when the
    // manifest had a string.
    if (whole && Integer(*key.Of)) return *key.Of;
    // A number with leading zeros (007), as TOML writes it.
    if (kind == TOptionKind::Number) {
      std::int64_t number = 0;
      const char* end = key.Of->data() + key.Of->size();
      if (const auto read = std::from_chars(key.Of->data(), end, number);
          read.ec == std::errc() && read.ptr == end) {
        return IntToStr(number);
      }
    }
    // Pairs of numbers stay a table when they were one.
    if (was != nullptr && was->is_table()) {
      // When the text is not plain pairs, PairsTable gives nothing and the value is written as a
      // string below.
      if (const std::optional<std::string> table = PairsTable(*key.Of)) return *table;
    }
    // Several values held one a line are an array.
    std::vector<std::string> items = ValuesOf(*key.Row, *key.Of);
    for (std::string& item : items) {
      // Each path is made relative on its own, so one array can mix relative and absolute paths.
      item = Quoted(kind == TOptionKind::Path ? RelativePath(folder_, item) : item);
    }
    if (items.size() == 1) return items.front();
    std::string array = "[";
    for (const std::string& item : items) array += (array.size() > 1 ? ", " : "") + item;
    return array + "]";
  }

  // Compares each key's wanted value with the one in effect and records an edit only where they
  // differ, so an unchanged key keeps its spelling.
  void Edit(const toml::table& table, const TStudioAtlas& atlas) {
    std::string appended;
    const std::size_t last = LastKeyLine(table);
    for (const TKey& key : KeysOf(atlas)) {
      const std::optional<std::string> file = FileValue(&table, key, folder_);
      const toml::node* own = table.get(key.Name);
      const std::optional<std::string> shared =
          key.Name == "name" ? std::nullopt : FileValue(defaults_, key, folder_);
      // The atlas's own key wins even when it reads as nothing, such as a switch set to false over
      // a true in [defaults].
      const std::optional<std::string> is = own != nullptr ? file : shared;
      if (SameValue(key.Row, key.Of, is)) continue;
      if (SameValue(key.Row, key.Of, shared)) {
        // Back to what the atlas has without the key.
        if (table.is_inline()) Refuse(atlas, InlineWords(key));
        // own cannot be null here: without it, `is` equals `shared` and the loop would have gone
        // on already. With size 32 in [defaults] and 48 in the atlas, setting 32 removes the
        // atlas's line.
        const auto [first, end] = LinesOf(table.find(key.Name)->first, *own);
        edits_.push_back({Start(first), lines_.End(end), ""});
        continue;
      }
      const std::string value = ValueText(atlas, key, own);
      if (own == nullptr) {
        if (table.is_inline()) Refuse(atlas, InlineWords(key));
        // Takes the indent of the line it will follow, so an indented table stays even.
        appended += lines_.Indent(last) + key.Name + " = " + value + eol_;
      } else if (const toml::table* dotted = own->as_table(); dotted && !dotted->is_inline()) {
        // Dotted keys have no single value to overwrite, so their whole span gives way to one
        // line.
        const auto [first, end] = LinesOf(table.find(key.Name)->first, *own);
        edits_.push_back({Start(first), lines_.End(end),
                          lines_.Indent(first) + key.Name + " = " + value + eol_});
      } else {
        // Replaces the value's bytes alone, so a comment after it on the line stays.
        edits_.push_back(
            {lines_.Offset(own->source().begin), lines_.Offset(own->source().end), value});
      }
    }
    if (!appended.empty()) {
      const std::size_t at = lines_.End(last);
      // The last key's line may end the text without an end of line; the new key would otherwise
      // run on from its value.
      if (at == text_.size() && !text_.ends_with('\n')) appended = eol_ + appended;
      edits_.push_back({at, at, appended});
    }
  }

  std::string InlineWords(const TKey& key) const {
    return "its table is written inline, where a key such as " + key.Name +
           " cannot be added or taken out; write it as an [[atlas]] table";
  }

  // Writes only what differs from [defaults], so the new atlas follows later changes there for the
  // other keys.
  std::string NewTable(const TStudioAtlas& atlas) const {
    std::string table = "[[atlas]]" + eol_;
    for (const TKey& key : KeysOf(atlas)) {
      const std::optional<std::string> shared =
          key.Name == "name" ? std::nullopt : FileValue(defaults_, key, folder_);
      if (SameValue(key.Row, key.Of, shared)) continue;
      table += key.Name + " = " + ValueText(atlas, key, nullptr) + eol_;
    }
    return table;
  }

  const std::string& text_;
  std::string path_;
  fs::path folder_;
  TLines lines_;
  std::string eol_;
  toml::table document_;
  const toml::table* defaults_ = nullptr;
  std::vector<const toml::table*> tables_;
  std::vector<TEdit> edits_;
};

}  // namespace

std::string EditedManifest(const std::string& text, const std::string& path,
                           const std::vector<TStudioAtlas>& atlases) {
  // The editor lives only for this expression, while `text`, which it refers to, is still held by
  // the caller.
  return TManifestEditor(text, path).Edited(atlases);
}

std::string SavedManifest(const std::string& text, const std::string& path,
                          const std::vector<TStudioAtlas>& atlases) {
  std::string saved = EditedManifest(text, path, atlases);
  // Called for what it throws; the result is not needed.
  ReadManifestText(saved, path);
  const std::vector<TStudioAtlas> back = AtlasesOfText(saved, path);
  const auto differs = [&](const std::string& what) {
    throw ESettingsError(
        path + ": " + what +
        " would not read back as set; nothing was saved. Save it as a new manifest");
  };
  // Atlases are compared by position, so the caller must pass those with an Index in table order
  // and the new ones last.
  if (back.size() != atlases.size()) differs("the atlases");
  for (std::size_t i = 0; i < back.size(); ++i) {
    const std::vector<TKey> want = KeysOf(atlases[i]);
    const std::vector<TKey> got = KeysOf(back[i]);
    for (std::size_t k = 0; k < want.size(); ++k) {
      // SameValue, not plain equality: "007" is saved as 7, and a path may have been written
      // relative.
      if (!SameValue(want[k].Row, want[k].Of, got[k].Of)) {
        differs(want[k].Name + " of the atlas '" + atlases[i].Title() + "'");
      }
    }
  }
  return saved;
}
