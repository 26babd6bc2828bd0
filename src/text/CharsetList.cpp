/*
 * Reads character set files with a parser that walks the text once and appends code points to one
 * vector, in file order and with repeats. An @include runs a nested parser on the other file's
 * text, which appends to the same vector and shares the stack of open files. ReadCharsetList sorts
 * the result into a set once at the end; LooksLikeCharsetList runs the same parser without a file
 * reader and looks only at whether it succeeds.
 */
#include "text/CharsetList.h"

#include <algorithm>
#include <charconv>

namespace {

// A file includes others at most this deep: a loop of includes is named
// before this, a chain this long is a mistake.
constexpr int kMaxDepth = 16;

// Each entry method begins with at_ on the entry's first character and leaves it just past the
// last one. A nested parser has its own text, name and position, but shares `out`, `stack` and
// `files` with the one that made it.
class TCharsetListParser {
 public:
  TCharsetListParser(std::string_view text, std::string name, const TReadText* read,
                     std::vector<std::string>* stack, int depth, std::vector<char32_t>& out,
                     std::vector<std::string>* files)
      : text_(text),
        name_(std::move(name)),
        read_(read),
        stack_(stack),
        depth_(depth),
        out_(out),
        files_(files) {}

  void Parse() {
    for (;;) {
      SkipSeparators();
      if (at_ >= text_.size()) return;
      const char c = text_[at_];
      // An '@' further along a line goes on to Value, which refuses it.
      if (c == '@' && AtLineStart()) {
        Include();
      } else if (c == '"') {
        for (char32_t ch : Quoted('"')) out_.push_back(ch);
      } else if (c == '[') {
        Range();
      } else {
        out_.push_back(Value());
      }
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    // Counts the line ends before at_, so the line named is the one the parser has reached, the
    // first being 1.
    const int line = 1 + static_cast<int>(std::count(text_.begin(), text_.begin() + at_, '\n'));
    throw ECharacterSet(name_ + ":" + std::to_string(line) + ": " + what);
  }

  void SkipSeparators() {
    while (at_ < text_.size() && (text_[at_] == ',' || text_[at_] == ' ' || text_[at_] == '\t' ||
                                  text_[at_] == '\r' || text_[at_] == '\n')) {
      ++at_;
    }
  }
  // Stops at line ends, unlike SkipSeparators, so a range or an @include has to stand on one line.
  void SkipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  // Walks back over blanks, so an indented @include counts; a comma or an entry before it on the
  // line does not.
  bool AtLineStart() const {
    for (std::size_t i = at_; i > 0; --i) {
      const char c = text_[i - 1];
      if (c == '\n') return true;
      if (c != ' ' && c != '\t' && c != '\r') return false;
    }
    return true;
  }

  // The characters between `quote`s, backslashes taken off.
  std::u32string Quoted(char quote) {
    ++at_;
    std::string bytes;
    for (;;) {
      if (at_ >= text_.size() || text_[at_] == '\n') Fail("a quote that is never closed");
      char c = text_[at_++];
      if (c == quote) break;
      if (c == '\\') {
        if (at_ >= text_.size()) Fail("a backslash at the end of the file");
        // Taken as it is, even a quote or a line end; "\n" in a file therefore means the letter n.
        c = text_[at_++];
      }
      bytes += c;
    }
    try {
      // Decoded only once complete, because the loop above takes single bytes and a character may
      // have several.
      return DecodeUtf8(bytes);
    } catch (const ECharacterSet& e) {
      // Adds file and line; the offset in the message counts within the string, its backslashes
      // taken off.
      Fail(e.Message);
    }
  }

  // A number or a quoted character.
  char32_t Value() {
    if (text_[at_] == '\'') {
      const std::u32string chars = Quoted('\'');
      if (chars.size() != 1) Fail("'...' holds one character; give a string in \"...\" for more");
      return chars.front();
    }
    // Takes letters along with digits, so that "65x" is refused as one word and not read as 65
    // with something after it.
    std::size_t end = at_;
    while (end < text_.size() && std::isalnum(static_cast<unsigned char>(text_[end]))) ++end;
    const std::string_view word = text_.substr(at_, end - at_);
    if (word.empty()) Fail(std::string("'") + text_[at_] + "' begins no entry");
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    std::uint64_t value = 0;
    const std::string_view digits = hex ? word.substr(2) : word;
    const auto [ptr, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
    if (error != std::errc() || ptr != digits.data() + digits.size()) {
      Fail("'" + std::string(word) + "' is no number; give 65, 0x41 or 'A'");
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      Fail(std::string(word) + " is no Unicode character");
    }
    at_ = end;
    return static_cast<char32_t>(value);
  }

  void Range() {
    ++at_;
    SkipBlanks();
    const char32_t first = Value();
    SkipBlanks();
    if (at_ >= text_.size() || text_[at_] != ',') Fail("a range is [FIRST, LAST]");
    ++at_;
    SkipBlanks();
    const char32_t last = Value();
    SkipBlanks();
    if (at_ >= text_.size() || text_[at_] != ']') Fail("a range is [FIRST, LAST]");
    ++at_;
    if (last < first) Fail("the range ends before it starts; give the lower value first");
    for (char32_t c = first;; ++c) {
      // Surrogates inside a range are passed over, not refused as in TCharacterSet::OfRanges:
      // [0xD7FF, 0xE000] gives its two ends.
      if (c < 0xD800 || c > 0xDFFF) out_.push_back(c);
      if (c == last) break;
    }
  }

  void Include() {
    constexpr std::string_view kWord = "@include";
    if (text_.substr(at_, kWord.size()) != kWord) Fail("'@' begins no @include");
    at_ += kWord.size();
    SkipBlanks();
    if (at_ >= text_.size() || text_[at_] != '"') Fail("@include takes a file name in \"...\"");
    const std::u32string name = Quoted('"');
    std::string path;
    for (char32_t c : name) path += Utf8Of(c);
    if (read_ == nullptr) Fail("@include is read only in a file");
    // Relative to the folder of the file that includes it.
    const std::size_t slash = name_.rfind('/');
    // From "sets/a.txt" the name "b.txt" becomes "sets/b.txt"; a path from the root stays as
    // written.
    if (!path.starts_with("/") && slash != std::string::npos) {
      path = name_.substr(0, slash + 1) + path;
    }
    // The stack holds just the chain of files now open, so two files may both include a third.
    // Paths are compared as text; a loop that spells them differently each time ends at the depth
    // limit.
    if (std::find(stack_->begin(), stack_->end(), path) != stack_->end()) {
      Fail("@include \"" + path + "\" includes itself again");
    }
    if (depth_ >= kMaxDepth) Fail("@include deeper than " + std::to_string(kMaxDepth) + " files");
    const std::optional<std::string> text = (*read_)(path);
    if (!text) Fail("@include: cannot read " + path);
    stack_->push_back(path);
    files_->push_back(path);
    // `text` outlives the nested parser, which keeps only a view of it.
    TCharsetListParser(*text, path, read_, stack_, depth_ + 1, out_, files_).Parse();
    stack_->pop_back();
  }

  std::string_view text_;
  std::string name_;
  const TReadText* read_;
  std::vector<std::string>* stack_;
  int depth_;
  std::vector<char32_t>& out_;
  std::vector<std::string>* files_;
  std::size_t at_ = 0;
};

}  // namespace

TCharsetList ReadCharsetList(const std::string& path, const TReadText& read) {
  const std::optional<std::string> text = read(path);
  if (!text) throw ECharacterSet("cannot read " + path);
  TCharsetList list;
  list.Files.push_back(path);
  // Holds the first file from the start, so that an @include leading back to it is found.
  std::vector<std::string> stack{path};
  std::vector<char32_t> chars;
  TCharsetListParser(*text, path, &read, &stack, 0, chars, &list.Files).Parse();
  list.Characters = TCharacterSet::OfCodePoints(std::move(chars));
  return list;
}

bool LooksLikeCharsetList(std::string_view text) {
  // Without these marks a text counts as plain characters, even "65 66", which would parse.
  if (text.find_first_of("[\"'") == std::string_view::npos &&
      text.find("@include") == std::string_view::npos) {
    return false;
  }
  std::vector<char32_t> chars;
  std::vector<std::string> stack, files;
  try {
    // A plain text with an apostrophe such as "don't" fails here, as "don" is no number.
    TCharsetListParser(text, "", nullptr, &stack, 0, chars, &files).Parse();
  } catch (const ECharacterSet&) {
    // An @include that could only be read from a file still says what the text is.
    return text.find("@include") != std::string_view::npos;
  }
  return true;
}
