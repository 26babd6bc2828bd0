#include "settings/OptionFiles.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>

#include "platform/RunTime.h"
#include "settings/SettingsError.h"

namespace {

// The most an option file may hold, and how deep files may name others.
constexpr std::size_t kMaxOptionFile = 1 << 20;
constexpr int kMaxOptionFileDepth = 16;

std::string ReadOptionFile(const std::string& name) {
  const std::string shown = "@" + name;
  std::error_code error;
  if (std::filesystem::is_directory(name, error)) {
    throw ESettingsError(shown + ": " + name + " is a folder; give a file of options");
  }
  std::ifstream file(name, std::ios::binary);
  if (!file) {
    throw ESettingsError(shown + ": cannot read " + name + "; give a readable file of options");
  }
  std::string text;
  char buffer[65536];
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(file.gcount()));
    if (text.size() > kMaxOptionFile) {
      throw ESettingsError(shown + ": more than 1 MB of options; give a smaller file");
    }
  }
  if (file.bad()) {
    throw ESettingsError(shown + ": cannot read " + name + "; give a readable file of options");
  }
  return text;
}

// The words of an option file's text.
std::vector<std::string> OptionWords(const std::string& name, const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, lineStart = true;
  int line = 1;
  const auto unclosed = [&](int from, char quote) {
    return ESettingsError(
        "@" + name + ":" + IntToStr(from) + ": the " + (quote == '"' ? "double" : "single") +
        " quote is not closed; close it, " + "or put \\ before it to keep it as it is");
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      if (c == '\n') ++line, lineStart = true;
      continue;
    }
    if (lineStart && !inWord && c == '#') {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
      continue;
    }
    lineStart = false;
    inWord = true;
    if (c == '\\') {
      if (i + 1 < text.size()) {
        word += text[++i];
        if (text[i] == '\n') ++line;
      }
    } else if (c == '\'' || c == '"') {
      const int from = line;
      std::size_t j = i + 1;
      for (; j < text.size() && text[j] != c; ++j) {
        if (c == '"' && text[j] == '\\' && j + 1 < text.size() &&
            (text[j + 1] == '"' || text[j + 1] == '\\')) {
          ++j;
        }
        if (text[j] == '\n') ++line;
        word += text[j];
      }
      if (j == text.size()) throw unclosed(from, c);
      i = j;
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

void Expand(const std::vector<std::string>& args, std::vector<std::string>& out,
            std::vector<std::string>& read, std::vector<std::string>& open, bool& ended) {
  for (const std::string& arg : args) {
    if (ended || arg.size() < 2 || arg[0] != '@') {
      ended = ended || arg == "--";
      out.push_back(arg);
      continue;
    }
    const std::string name = arg.substr(1);
    if (std::find(open.begin(), open.end(), name) != open.end() ||
        open.size() >= kMaxOptionFileDepth) {
      throw ESettingsError(arg + ": the option files name each other round (" + open.front() +
                           " ... " + name + "); name each file once");
    }
    const std::vector<std::string> words = OptionWords(name, ReadOptionFile(name));
    read.push_back(name);
    open.push_back(name);
    Expand(words, out, read, open, ended);
    open.pop_back();
  }
}

}  // namespace

std::vector<std::string> ExpandOptionFiles(const std::vector<std::string>& args,
                                           std::vector<std::string>& read) {
  std::vector<std::string> out, open;
  bool ended = false;
  Expand(args, out, read, open, ended);
  return out;
}
