/*
 * Decides whether an atlas has to be built again, by comparing the files it read and wrote with
 * their states recorded in a text log. StateOf takes such a state, BuildLogText and ParseLog carry
 * it to the log and back, and WhyBuild compares it with the disk. Size, times and inode are
 * compared first, and contents are hashed only when those leave doubt. Whatever cannot be read or
 * recorded counts as not built, so doubt leads to a build and not to a stale atlas.
 */
#include "cli/UpToDate.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>

#include "export/AtlasFiles.h"
#include "platform/FileSystem.h"
#include "platform/RunTime.h"

namespace {

// The form of the log; a log of another form holds no records.
constexpr char kLogHeader[] = "# glyphloom build log 2";

// Size, times and inode, without reading the contents.
TFileState Stat(const TDisk& disk, const std::string& path) {
  TFileState state;
  state.Path = path;
  const TFileStatus status = disk.Status(path);
  // A folder or device counts as absent, just like a missing file. Hash is not set here; StateOf
  // fills it in.
  if (!status.Exists || !status.Regular) return state;
  state.Exists = true;
  state.Size = status.Size;
  state.Modified = status.Modified;
  state.Changed = status.Changed;
  state.Device = status.Device;
  state.Inode = status.Inode;
  return state;
}

// Whether the file is as recorded: the same size, times and inode; or, where
// any but the size moved (an edit that kept the size, a file swapped for
// another, a touch), the same contents.
bool Unchanged(const TDisk& disk, const TFileState& recorded) {
  const TFileState now = Stat(disk, recorded.Path);
  // Another size proves other contents, so nothing needs to be read.
  if (!now.Exists || now.Size != recorded.Size) return false;
  if (now.Modified == recorded.Modified && now.Changed == recorded.Changed &&
      now.Device == recorded.Device && now.Inode == recorded.Inode) {
    return true;
  }
  // A file that cannot be read gives no hash, and an empty optional never equals a number, so it
  // counts as changed.
  return disk.ContentHash(recorded.Path) == recorded.Hash;
}

std::string Hex(std::uint64_t value) {
  // 64 bits make 16 hexadecimal digits at most. std::to_chars writes no terminator, hence the
  // string is built from `end`.
  char text[17];
  const auto end = std::to_chars(text, text + sizeof text, value, 16).ptr;
  return std::string(text, end);
}

// The number must fill the whole text: "12x" and "" fail. A failed call may still have changed
// `value`.
template <class T>
bool Parse(std::string_view text, T& value, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// "SIZE MODIFIED CHANGED DEVICE INODE HASH PATH" of a file line.
bool ParseFile(std::string_view text, TFileState& file) {
  // Six fields are cut off at single spaces and the rest is the path, which may therefore hold
  // spaces itself: "10 5 5 1 2 ff my font.ttf" ends in "my font.ttf".
  std::string_view fields[6];
  for (std::string_view& field : fields) {
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) return false;
    field = text.substr(0, space);
    text.remove_prefix(space + 1);
  }
  file.Path = std::string(text);
  file.Exists = true;
  return !file.Path.empty() && Parse(fields[0], file.Size) && Parse(fields[1], file.Modified) &&
         Parse(fields[2], file.Changed) && Parse(fields[3], file.Device) &&
         Parse(fields[4], file.Inode) && Parse(fields[5], file.Hash, 16);
}

// The largest unsigned 64-bit number has 20 digits, so 21 bytes are enough.
std::string Decimal(std::uint64_t value) {
  char text[21];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// The order of the fields is the one ParseFile reads, with the path last because it may contain
// spaces. Change both together, and kLogHeader with them.
std::string FileLine(const char* word, const TFileState& f) {
  return std::string(word) + " " + Decimal(f.Size) + " " + IntToStr(f.Modified) + " " +
         IntToStr(f.Changed) + " " + Decimal(f.Device) + " " + Decimal(f.Inode) + " " +
         Hex(f.Hash) + " " + f.Path + "\n";
}

std::string BaseName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// It is all or nothing: one line that cannot be understood discards the records already read too.
std::map<std::string, TAtlasRecord> ParseLog(std::string_view text) {
  std::map<std::string, TAtlasRecord> records;
  const auto nextLine = [&text](std::string_view& line) {
    if (text.empty()) return false;
    const std::size_t end = text.find('\n');
    line = text.substr(0, end);
    // A last line without a line break is still handed out, and then the text is empty.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return true;
  };
  std::string_view line;
  if (!nextLine(line) || line != kLogHeader) return records;
  TAtlasRecord record;
  bool open = false;
  while (nextLine(line)) {
    const std::size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    const std::string_view rest =
        space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    TFileState file;
    if (word == "atlas") {
      record = TAtlasRecord{std::string(rest), 0, "", {}, {}};
      open = !rest.empty();
    } else if (!open) {
      return {};  // a log that was cut short or of another form holds nothing
    } else if (word == "settings") {
      if (!Parse(rest, record.Settings, 16)) return {};
    } else if (word == "program") {
      record.Program = std::string(rest);
    } else if (word == "in" || word == "out") {
      if (!ParseFile(rest, file)) return {};
      (word == "in" ? record.Inputs : record.Outputs).push_back(std::move(file));
    } else if (word == "end") {
      // A record counts only once its "end" is reached. If a key comes twice, the later record
      // replaces the earlier.
      records[record.Key] = record;
      open = false;
    } else {
      return {};
    }
  }
  // Text that stops inside a record was cut short, so none of it is used.
  return open ? std::map<std::string, TAtlasRecord>() : records;
}

}  // namespace

TFileState StateOf(const TDisk& disk, const std::string& path) {
  TFileState state = Stat(disk, path);
  if (state.Exists) {
    const std::optional<std::uint64_t> hash = disk.ContentHash(path);
    state.Hash = hash.value_or(0);
    // The file may vanish or be unreadable between the two calls. It then counts as absent, and
    // the 0 in Hash means nothing.
    state.Exists = hash.has_value();
  }
  return state;
}

std::string BuildLogOf(const std::string& manifest) {
  // The log lies beside the manifest under a name with a leading dot: "art/set.txt" gives
  // "art/.set.txt.log".
  const std::filesystem::path path(manifest);
  const std::string name = "." + path.filename().string() + ".log";
  return path.has_parent_path() ? (path.parent_path() / name).string() : name;
}

TBuildLog ReadBuildLog(const TDisk& disk, const std::string& path) {
  TBuildLog log;
  const TFileRead read = disk.ReadRegularFile(path, kMaxBuildLogBytes, false);
  switch (read.Outcome) {
    case TReadOutcome::Read:
      log.Records = ParseLog(read.Bytes);
      break;
    // No log is the normal state before a first build, so Unread stays empty. The other failures
    // explain themselves there, and Records is empty in all of them.
    case TReadOutcome::Missing:
      break;
    case TReadOutcome::NotRegular:
      log.Unread = "the build log " + path + " is not a plain file";
      break;
    case TReadOutcome::TooLarge:
      log.Unread = "the build log " + path + " holds more than " +
                   IntToStr(static_cast<std::int64_t>(kMaxBuildLogBytes >> 20)) + " MB";
      break;
    case TReadOutcome::Unreadable:
      log.Unread = "the build log " + path + " cannot be read (" + std::strerror(read.Error) + ")";
      break;
  }
  return log;
}

std::string BuildLogText(const std::map<std::string, TAtlasRecord>& records) {
  std::string text = std::string(kLogHeader) + "\n";
  for (const auto& [key, record] : records) {
    // A name the log's lines cannot carry is not recorded: that atlas is built again.
    auto plain = [](const std::string& s) { return s.find_first_of("\n\r") == std::string::npos; };
    bool recordable = plain(key) && plain(record.Program);
    for (const auto* files : {&record.Inputs, &record.Outputs}) {
      // An absent file has no state to compare later, so it keeps its whole atlas out of the log.
      for (const TFileState& f : *files) recordable = recordable && plain(f.Path) && f.Exists;
    }
    if (!recordable) continue;
    // "atlas" must come first and "end" last, because ParseLog accepts the other lines only
    // between them.
    text += "atlas " + key + "\nsettings " + Hex(record.Settings) + "\nprogram " + record.Program +
            "\n";
    for (const TFileState& f : record.Inputs) text += FileLine("in", f);
    for (const TFileState& f : record.Outputs) text += FileLine("out", f);
    text += "end\n";
  }
  return text;
}

void WriteBuildLog(const std::string& path, const std::map<std::string, TAtlasRecord>& records) {
  const std::string text = BuildLogText(records);
  // A link, FIFO or device where the log belongs was not read (ReadBuildLog);
  // the log takes its name rather than being written through it.
  const TFileStatus status = SystemDisk().LinkStatus(path);
  // Removing a link takes away the link and not its target. A folder is left alone, since an empty
  // one would be deleted here.
  if (status.Exists && !status.Regular && !status.Folder) {
    // A failed removal is not reported here; the write that follows has its own I/O check.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  WriteWholeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string WhyBuild(const TDisk& disk, const TAtlasRecord* record, std::uint64_t settings,
                     const std::string& program, const std::vector<std::string>& inputs) {
  // The tests run from cheap to costly, so files are looked at only when program, settings and
  // input names agree. The first difference found is the reason given.
  if (record == nullptr) return "not built before";
  if (record->Program != program) return "the program changed";
  if (record->Settings != settings) return "its settings changed";
  // As sets, the same inputs in another order or named twice make no difference.
  std::set<std::string> now(inputs.begin(), inputs.end()), then;
  for (const TFileState& f : record->Inputs) then.insert(f.Path);
  for (const std::string& input : now) {
    if (!then.contains(input)) return "it reads " + BaseName(input) + " now";
  }
  for (const TFileState& f : record->Inputs) {
    if (!Unchanged(disk, f)) return BaseName(f.Path) + " changed";
  }
  for (const TFileState& f : record->Outputs) {
    // Unchanged is false for a missing file too; asking first gives that case its own reason.
    if (!Stat(disk, f.Path).Exists) return BaseName(f.Path) + " is missing";
    if (!Unchanged(disk, f)) return BaseName(f.Path) + " changed since it was written";
  }
  // An empty reason means that the atlas is up to date.
  return "";
}
