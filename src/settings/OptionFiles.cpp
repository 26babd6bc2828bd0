/*
 * Turns the @NAME words of a command line into the words those files hold, in place and in order.
 * Each file is read under a size limit, split by quoting rules much like a shell's, and its words
 * go through the same expansion again, so files may name files. One state record travels through
 * the recursion: it holds the output, the list of files read, the chain of open files and running
 * totals that bound the whole. A breach of a limit, a loop or an unclosed quote throws
 * ESettingsError and ends the expansion.
 */
#include "settings/OptionFiles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/Disk.h"
#include "platform/RunTime.h"
#include "settings/SettingsError.h"

namespace {

// The most an option file may hold, how deep files may name others, and the
// most all of them may give together: a file that names a large file many
// times would otherwise give without end.
constexpr std::size_t kMaxOptionFile = 1 << 20;
constexpr int kMaxOptionFileDepth = 16;
constexpr std::size_t kMaxExpandedBytes = 4u << 20;
constexpr std::size_t kMaxExpandedWords = 100'000;

std::string ReadOptionFile(const std::string& name) {
  const std::string shown = "@" + name;
  TFileRead read = SystemDisk().ReadRegularFile(name, kMaxOptionFile, true);
  switch (read.Outcome) {
    case TReadOutcome::Read:
      break;
    case TReadOutcome::NotRegular:
      if (SystemDisk().Status(name).Folder) {
        throw ESettingsError(shown + ": " + name + " is a folder; give a file of options");
      }
      // A FIFO would wait for a writer for ever, a device may never end.
      throw ESettingsError(shown + ": " + name +
                           " is not a plain file (a device or a pipe); give a file of options");
    case TReadOutcome::TooLarge:
      throw ESettingsError(shown + ": more than 1 MB of options; give a smaller file");
    case TReadOutcome::Missing:
    case TReadOutcome::Unreadable:
      throw ESettingsError(shown + ": cannot read " + name + "; give a readable file of options");
  }
  return std::move(read.Bytes);
}

// Bytes and Words only grow, also when a file is closed, so a file named twice is charged twice.
// Out and Read refer to the caller's vectors, which must outlive this.
struct TExpansion {
  std::vector<std::string>& Out;
  std::vector<std::string>& Read;
  std::vector<std::string> Open;  // the files being expanded, outermost first
  bool Ended = false;
  std::string Outermost;  // the file named on the command line being expanded
  std::size_t Bytes = 0;  // of the files read and the words they give
  std::size_t Words = 0;
};

[[noreturn]] void TooMuch(const TExpansion& e) {
  throw ESettingsError("@" + e.Outermost + ": the option files give more than " +
                       GroupedDigits(static_cast<std::int64_t>(kMaxExpandedWords)) +
                       " words or 4 MB of options together; name each file once, or give "
                       "fewer options");
}

void Expand(const std::vector<std::string>& args, TExpansion& e) {
  for (const std::string& arg : args) {
    // Ended is shared by all levels: a "--" inside a file also stops the expansion of what follows
    // on the command line. A lone "@" passes as an ordinary word.
    if (e.Ended || arg.size() < 2 || arg[0] != '@') {
      e.Ended = e.Ended || arg == "--";
      if (!e.Open.empty()) {
        // The extra byte makes even empty words count. Words given directly on the command line
        // are not charged.
        e.Bytes += arg.size() + 1;
        if (++e.Words > kMaxExpandedWords || e.Bytes > kMaxExpandedBytes) TooMuch(e);
      }
      e.Out.push_back(arg);
      continue;
    }
    const std::string name = arg.substr(1);
    // Only the open chain is searched, so naming a file twice side by side is no loop.
    if (std::find(e.Open.begin(), e.Open.end(), name) != e.Open.end()) {
      throw ESettingsError(arg + ": the option files name each other round (" + e.Open.front() +
                           " ... " + name + "); name each file once");
    }
    // Sixteen files may be open at once; a seventeenth is refused before it is read.
    if (e.Open.size() >= kMaxOptionFileDepth) {
      throw ESettingsError(arg + ": option files name others more than " +
                           IntToStr(kMaxOptionFileDepth) + " deep (" + e.Open.front() + " ... " +
                           name + "); name fewer files from within files");
    }
    if (e.Open.empty()) e.Outermost = name;
    const std::string text = ReadOptionFile(name);
    e.Bytes += text.size();
    if (e.Bytes > kMaxExpandedBytes) TooMuch(e);
    const std::vector<std::string> words = OptionFileWords(name, text);
    e.Read.push_back(name);
    e.Open.push_back(name);
    Expand(words, e);
    e.Open.pop_back();
  }
}

}  // namespace

// Quotes join with the text around them: --a="b c" gives the one word --a=b c.
std::vector<std::string> OptionFileWords(const std::string& name, const std::string& text) {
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
      // A moved-from string has no specified content, so it is cleared before reuse.
      word.clear();
      inWord = false;
      if (c == '\n') ++line, lineStart = true;
      continue;
    }
    // Only a # that starts a line, after blanks at most, opens a comment: "a #b" gives a and #b.
    if (lineStart && !inWord && c == '#') {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
      continue;
    }
    lineStart = false;
    // Set before the quotes are read, so that '' gives an empty word.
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
        // Within double quotes a backslash escapes only " and itself; before other characters it
        // stays. Single quotes keep every backslash.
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

std::vector<std::string> ExpandOptionFiles(const std::vector<std::string>& args,
                                           std::vector<std::string>& read) {
  std::vector<std::string> out;
  TExpansion expansion{out, read, {}, false, "", 0, 0};
  Expand(args, expansion);
  return out;
}
