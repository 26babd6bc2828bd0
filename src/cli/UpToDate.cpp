#include "cli/UpToDate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <set>

#include "export/AtlasFiles.h"
#include "platform/FileSystem.h"
#include "platform/RunTime.h"

namespace {

constexpr char kLogHeader[] = "# glyphloom build log 1";

// FNV-1a over the bytes, 64 bits: a change of contents, not a secret.
std::uint64_t HashOfFile(const std::string& path, bool& read) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  read = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return hash;
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return hash;
    }
    if (got == 0) break;
    for (ssize_t i = 0; i < got; ++i)
      hash = (hash ^ buffer[static_cast<std::size_t>(i)]) * 0x100000001B3ull;
  }
  ::close(fd);
  read = true;
  return hash;
}

// Size and time alone, without reading the contents.
TFileState Stat(const std::string& path) {
  TFileState state;
  state.Path = path;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return state;
  state.Exists = true;
  state.Size = static_cast<std::uint64_t>(info.st_size);
  state.Time = ModifiedNanoseconds(path, info);
  return state;
}

// Whether the file is as recorded: the same size and time, or where the time
// alone moved, the same contents.
bool Unchanged(const TFileState& recorded) {
  const TFileState now = Stat(recorded.Path);
  if (!now.Exists || now.Size != recorded.Size) return false;
  if (now.Time == recorded.Time) return true;
  bool read = false;
  return HashOfFile(recorded.Path, read) == recorded.Hash && read;
}

std::string Hex(std::uint64_t value) {
  char text[17];
  const auto end = std::to_chars(text, text + sizeof text, value, 16).ptr;
  return std::string(text, end);
}

template <class T>
bool Parse(std::string_view text, T& value, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// "SIZE TIME HASH PATH" of a file line.
bool ParseFile(std::string_view text, TFileState& file) {
  std::string_view fields[3];
  for (std::string_view& field : fields) {
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) return false;
    field = text.substr(0, space);
    text.remove_prefix(space + 1);
  }
  file.Path = std::string(text);
  file.Exists = true;
  return !file.Path.empty() && Parse(fields[0], file.Size) && Parse(fields[1], file.Time) &&
         Parse(fields[2], file.Hash, 16);
}

std::string BaseName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

}  // namespace

TFileState StateOf(const std::string& path) {
  TFileState state = Stat(path);
  if (state.Exists) {
    bool read = false;
    state.Hash = HashOfFile(path, read);
    state.Exists = read;
  }
  return state;
}

std::string BuildLogOf(const std::string& manifest) {
  const std::filesystem::path path(manifest);
  const std::string name = "." + path.filename().string() + ".log";
  return path.has_parent_path() ? (path.parent_path() / name).string() : name;
}

std::map<std::string, TAtlasRecord> ReadBuildLog(const std::string& path) {
  std::map<std::string, TAtlasRecord> records;
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line) || line != kLogHeader) return records;
  TAtlasRecord record;
  bool open = false;
  while (std::getline(in, line)) {
    const std::size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string_view rest =
        space == std::string::npos ? std::string_view() : std::string_view(line).substr(space + 1);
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
      records[record.Key] = record;
      open = false;
    } else {
      return {};
    }
  }
  return open ? std::map<std::string, TAtlasRecord>() : records;
}

void WriteBuildLog(const std::string& path, const std::map<std::string, TAtlasRecord>& records) {
  std::string text = std::string(kLogHeader) + "\n";
  for (const auto& [key, record] : records) {
    // A name the log's lines cannot carry is not recorded: that atlas is built again.
    auto plain = [](const std::string& s) { return s.find_first_of("\n\r") == std::string::npos; };
    bool recordable = plain(key) && plain(record.Program);
    for (const auto* files : {&record.Inputs, &record.Outputs}) {
      for (const TFileState& f : *files) recordable = recordable && plain(f.Path) && f.Exists;
    }
    if (!recordable) continue;
    text += "atlas " + key + "\nsettings " + Hex(record.Settings) + "\nprogram " + record.Program +
            "\n";
    for (const TFileState& f : record.Inputs) {
      text += "in " + IntToStr(static_cast<std::int64_t>(f.Size)) + " " + IntToStr(f.Time) + " " +
              Hex(f.Hash) + " " + f.Path + "\n";
    }
    for (const TFileState& f : record.Outputs) {
      text += "out " + IntToStr(static_cast<std::int64_t>(f.Size)) + " " + IntToStr(f.Time) + " " +
              Hex(f.Hash) + " " + f.Path + "\n";
    }
    text += "end\n";
  }
  WriteWholeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string WhyBuild(const TAtlasRecord* record, std::uint64_t settings, const std::string& program,
                     const std::vector<std::string>& inputs) {
  if (record == nullptr) return "not built before";
  if (record->Program != program) return "the program changed";
  if (record->Settings != settings) return "its settings changed";
  std::set<std::string> now(inputs.begin(), inputs.end()), then;
  for (const TFileState& f : record->Inputs) then.insert(f.Path);
  for (const std::string& input : now) {
    if (!then.contains(input)) return "it reads " + BaseName(input) + " now";
  }
  for (const TFileState& f : record->Inputs) {
    if (!Unchanged(f)) return BaseName(f.Path) + " changed";
  }
  for (const TFileState& f : record->Outputs) {
    if (!Stat(f.Path).Exists) return BaseName(f.Path) + " is missing";
    if (!Unchanged(f)) return BaseName(f.Path) + " changed since it was written";
  }
  return "";
}
