/*
 * Turns options, given as a name and a value, into atlas settings, and refuses what does not fit.
 * The table kOptions drives it: a row holds an option's names, help and limits and, where there is
 * something to store, a Set function. Callers find a row with OptionTable, OptionRow or FindOption
 * and hand it to TOptionReader::Set, which runs the row's Set on the shared settings and records
 * the option as given. Finish comes last, once all options are in: it judges them together and
 * moves the settings out. The small parsers yield nothing for bad text, and their callers turn
 * that into an ESettingsError.
 */
#include "settings/Options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "export/PngFile.h"
#include "field/BitmapField.h"
#include "platform/CodePage.h"
#include "platform/Disk.h"
#include "platform/RunTime.h"
#include "text/CharsetList.h"

namespace {

// Compares without regard to case for ASCII letters only, whatever the locale: 'a' to 'z' lose 32,
// the distance to 'A' to 'Z', and other bytes, those of UTF-8 among them, must match exactly.
// Texts of different length are unequal before a letter is looked at, so the loop may index both
// with i.
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

// Decimal digits only, nothing else: a value in [low, high] or nothing.
std::optional<int> DecimalIn(std::string_view text, int low, int high) {
  if (text.empty()) return std::nullopt;
  // Tested by hand because from_chars alone would take a leading minus. Leading zeros pass: "007"
  // gives 7.
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A run of digits too long for long long sets ec and is refused like a value outside the range.
  // The limits are compared before the cast, so the int cannot wrap: with 0 to 255, both "256" and
  // thirty nines in a row give nothing.
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

// DecimalIn for options that must have a number: the value, or an ESettingsError. `what` completes
// the sentence "'x' is not ...", so it brings its own article. The message prints the same low and
// high that are tested: --dpi 0 gives "--dpi: '0' is not a number of pixels per inch; give a whole
// number from 1 to 2400".
int Count(const std::string& option, std::string_view text, int low, int high, const char* what) {
  if (auto value = DecimalIn(text, low, high)) return *value;
  throw ESettingsError(option + ": '" + std::string(text) + "' is not " + what +
                       "; give a whole number from " + IntToStr(low) + " to " + IntToStr(high));
}

}  // namespace

// Tries three readings in turn: a name from CharsetFacts with or without _CHARSET, then a
// character set number, then "cp" and a code page. Letters match in either case. When no reading
// fits, nothing comes back and the caller words the refusal. Number and code page are read from
// the whole `text`, not from the shortened name, so "204_CHARSET" is no number.
std::optional<TFontCharset> CharsetFromText(std::string_view text) {
  std::string_view name = text;
  constexpr std::string_view kSuffix = "_CHARSET";
  // Strictly longer, so that the bare word "_CHARSET" is not cut down to an empty name.
  // "russian_charset" loses its last 8 characters and is looked up as "russian".
  if (name.size() > kSuffix.size() &&
      SameLetters(name.substr(name.size() - kSuffix.size()), kSuffix)) {
    name.remove_suffix(kSuffix.size());
  }
  for (const TCharsetFacts& entry : CharsetFacts()) {
    if (SameLetters(name, entry.Name)) return entry.Charset;
  }
  // A number from 0 to 255 without a row in the table ends the search at once: text made of digits
  // cannot begin with "cp", so the last reading could not take it either.
  if (auto number = DecimalIn(text, 0, 255)) {
    const auto charset = static_cast<TFontCharset>(*number);
    if (FactsOfCharset(charset) != nullptr) return charset;
    return std::nullopt;
  }
  // A length above 2 leaves at least one character for the page number: "cp1251" is split into
  // "cp" and 1251. Where several rows share a code page, the first in the order of the table wins.
  if (text.size() > 2 && SameLetters(text.substr(0, 2), "cp")) {
    if (auto page = DecimalIn(text.substr(2), 1, 65535)) {
      for (const TCharsetFacts& entry : CharsetFacts()) {
        // DEFAULT and SYMBOL stand for no fixed code page of their own.
        if (entry.Charset == DEFAULT_CHARSET || entry.Charset == SYMBOL_CHARSET) continue;
        if (entry.CodePage == *page) return entry.Charset;
      }
    }
  }
  return std::nullopt;
}

// Takes exactly six hexadecimal digits, in either case, after one optional '#'; a short form such
// as "FC0" or a second '#' gives nothing. It returns nothing rather than throwing, so that
// SetColor and --shadow-color can each word their own refusal.
std::optional<TColor> ColorFromText(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return std::nullopt;
  std::uint32_t rgb = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // Each digit moves the earlier ones up four bits, so the first pair ends up in bits 16 to 23
    // as red: "FFCC00" becomes 0xFFCC00, red FF, green CC, blue 00. Six digits fill 24 bits, so
    // nothing is shifted out at the top. PixelToColor takes the number in this order.
    rgb = rgb << 4 | static_cast<std::uint32_t>(digit);
  }
  return PixelToColor(rgb);
}

namespace {

// `target` is written only after the text has been read in full, so a refused colour leaves the
// setting as it was.
void SetColor(const char* option, const std::string& text, TColor& target) {
  const auto color = ColorFromText(text);
  if (!color) {
    throw ESettingsError(std::string(option) + ": '" + text +
                         "' is not a colour; give six hexadecimal digits RRGGBB, such as FFCC00");
  }
  target = *color;
}

// A whole number from `low` to `high`, with a sign if it is below 0.
std::optional<int> SignedIn(std::string_view text, int low, int high) {
  // Takes off one minus and reads the rest as plain digits, so the lower limit turns into an upper
  // limit for the magnitude: from -64 to 64, "-5" is tested as 5 within 0 to 64 and comes back as
  // -5, while "-65" is refused. "--5" fails because the second minus is no digit. `low` has to be
  // 0 or less for -low to serve as that limit.
  const bool negative = !text.empty() && text.front() == '-';
  const auto value = DecimalIn(negative ? text.substr(1) : text, 0, negative ? -low : high);
  if (!value) return std::nullopt;
  return negative ? -*value : *value;
}

// A character set option's value; its refusal names the option.
// The whole of a plain file of at most `limit` bytes; nothing for anything
// else (a folder, a pipe, a device, a larger file) or what cannot be read.
std::optional<std::string> ReadSmallFile(const std::string& path, std::uintmax_t limit) {
  std::error_code error;
  // The kind of file is asked before anything is opened, because opening a pipe would wait for a
  // writer. status follows links, so a link to a plain file counts as a plain file; a missing path
  // does not and ends at the next line.
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::is_regular_file(status)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // The size is compared before any text is built, so a file over the limit costs no memory.
  if (error || size > limit) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), {});
  if (file.bad()) return std::nullopt;
  return text;
}

// A character set file and all it includes: at most this large each.
constexpr std::uintmax_t kMaxCharsetFile = 16u << 20;

// Serves --chars and --ranges, which differ only in `read`, the function that makes a set of the
// value. `read` runs before Merge, so a value it refuses adds nothing, and CharactersGiven is set
// only when both have succeeded. The ECharacterSet is caught here because this is where the
// option's name is known and can be put in front of the message.
void AddCharacters(TAtlasSettings& o, const char* option, const std::string& value,
                   TCharacterSet (*read)(std::string_view)) {
  try {
    o.Characters.Merge(read(value));
    o.CharactersGiven = true;
  } catch (const ECharacterSet& e) {
    throw ESettingsError(std::string(option) + ": " + e.Message);
  }
}

// A string to shape: its characters join the set, the string is kept for
// the shaping. ECharacterSet becomes the option's refusal, naming the line.
void AddText(TAtlasSettings& o, const std::string& option, const std::string& text,
             const std::string& file, int line) {
  // The characters are taken first: a string that OfText refuses is neither merged nor kept, so
  // each entry this function adds to Texts has passed OfText.
  try {
    o.Characters.Merge(TCharacterSet::OfText(text));
  } catch (const ECharacterSet& e) {
    // An empty `file` marks a string that came straight from an option, and the refusal then names
    // no place. For a string from a file the place goes in between, as in "--text-file:
    // words.txt:3: ...".
    throw ESettingsError(option + ": " + (file.empty() ? "" : file + ":" + IntToStr(line) + ": ") +
                         e.Message);
  }
  o.CharactersGiven = true;
  o.Texts.push_back({text, file, line});
}

// "ID,ID-ID": glyph ids of the main face, alone or as inclusive ranges.
std::vector<std::pair<unsigned, unsigned>> GlyphRangeList(const std::string& text) {
  std::vector<std::pair<unsigned, unsigned>> ranges;
  const auto bad = [&](const std::string& item) {
    return ESettingsError("--glyphs: '" + item +
                          "' is not a glyph id or range; give all, or ids and ranges from 0 to "
                          "65535 such as 3,17-42");
  };
  // `start <= size`, not `<`, lets the loop see an empty last item, so that "3," and an empty text
  // are refused. When no comma is left, `comma` is the size of the text, `start` becomes one more
  // than that and the loop ends. "3,17-42" yields the pairs 3 to 3 and 17 to 42.
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string item = text.substr(start, comma - start);
    const std::size_t dash = item.find('-');
    // from_chars takes no sign for an unsigned. As the item is split at its first dash, "-5" has
    // an empty first half and "1-2-3" the second half "2-3"; both are refused. The message quotes
    // the whole item, not just the half that failed, because the lambda throws with `item`.
    const auto value = [&](const std::string& digits) {
      unsigned v = 0;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
      if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
          v > kMaxGlyphCodeIndex) {
        throw bad(item);
      }
      return v;
    };
    const unsigned first = value(item.substr(0, dash));
    const unsigned last = dash == std::string::npos ? first : value(item.substr(dash + 1));
    // A range that runs backwards is an error rather than an empty range; equal ends stand for one
    // glyph. Ranges that overlap or repeat are kept as they were given.
    if (last < first) throw bad(item);
    ranges.emplace_back(first, last);
    start = comma + 1;
  }
  return ranges;
}

// "N" or "A,B" or "A,B,C,D": whole numbers from 0 to `high`.
std::vector<int> NumberList(const char* option, const std::string& text, std::size_t count1,
                            std::size_t count2, int high, const char* form) {
  // Two counts are accepted and nothing between them: --padding passes 1 and 4, so "1,2,3" is
  // refused although each of its numbers is good. The items go to DecimalIn as they stand, so a
  // blank after a comma is refused too.
  std::vector<int> values;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const auto value = DecimalIn(std::string_view(text).substr(start, comma - start), 0, high);
    // One bad item empties the list, and a size of 0 matches neither count, so a bad number and a
    // wrong number of numbers end in the same refusal. This works as long as no caller passes 0 as
    // a count.
    if (!value) values.clear();
    if (!value) break;
    values.push_back(*value);
    // Asked only after the item is stored. "1," has its comma before the end, so the loop goes
    // round once more, meets an empty item and refuses the text.
    if (comma == text.size()) break;
    start = comma + 1;
  }
  if (values.size() != count1 && values.size() != count2) {
    throw ESettingsError(std::string(option) + ": '" + text + "' is not " + form +
                         "; give whole numbers from 0 to " + IntToStr(high));
  }
  return values;
}

// The words of a choice, split at spaces.
std::vector<std::string> ChoiceWords(std::string_view words) {
  std::vector<std::string> split;
  // Blanks of any length part the words, and a text without words gives an empty list. The rows
  // use this for .Choices, which only offers words; what is accepted is decided by the row's .Set,
  // so the two have to be kept in step by hand.
  std::istringstream in{std::string(words)};
  for (std::string word; in >> word;) split.push_back(word);
  return split;
}

// Built anew on each call from the table that CharsetFromText searches, so a character set added
// to that table reaches both without a change here.
std::vector<std::string> CharsetChoices() {
  std::vector<std::string> names;
  for (const TCharsetFacts& entry : CharsetFacts()) names.push_back(entry.Name);
  return names;
}

// The middle of a sentence that CheckLayout puts together: "--fallback belongs to the packed
// atlas; give --pack too, or leave it out". A .Why therefore has to read on from the option's name
// and end without a full stop.
constexpr const char* kPackOnly = "belongs to the packed atlas";

// Every option of the command line, in the order --help shows them.
//
// To add an option, add its row where --help should list it:
//   .Name     the long form; .Short a letter for a one-letter form as well.
//   .Value    the value's name in --help, or leave it out for a switch.
//   .Only     the layout it belongs to, if it means nothing in the other one,
//             with .Why, what it does, for the line that refuses it there
//             ("--frames draws ..., which --pack does not lay out; ...").
//   .Set      stores the value in the settings; throws ESettingsError naming the
//             option and what to give instead when the value will not do;
//             none for a word the command line reads itself (--quiet, --help).
//   .Group    the group --help, the man page and the studio list it in; the
//             rows of a group stand together, in the order of the groups.
//   .Help     its --help lines, split by '\n'; leave it out to name the
//             option on the line of the row before (as --italic is).
// A rule between options (one needs or excludes another) goes into
// TOptionReader::Finish (or CheckSettings, for a rule of the settings
// themselves), after every option is read.
constexpr TOptionRow kOptions[] = {
    {.Id = TSettingId::Font,
     .Name = "--font",
     .Value = "NAME",
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           // Only an empty name is refused at this point; the face itself is not looked for while
           // the options are being read.
           if (v.empty()) throw ESettingsError("--font needs a face name, such as \"DejaVu Sans\"");
           o.FontName = v;
         },
     .Group = TOptionGroup::Font,
     .Help = "installed face, matched by fontconfig (default \"MS Sans Serif\")",
     .Label = "Font"},
    {.Id = TSettingId::FontFile,
     .Name = "--font-file",
     .Value = "PATH",
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           if (v.empty()) throw ESettingsError("--font-file needs the path of a font file");
           o.FontFile = v;
         },
     .Group = TOptionGroup::Font,
     .Help = "a font file instead: TrueType, OpenType, Type 1, PCF, BDF, ...",
     .Kind = TOptionKind::Path},
    {.Id = TSettingId::FaceIndex,
     .Name = "--face-index",
     .Value = "N",
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           // The limits stand twice, here for the test and in .Low and .High for whoever reads the
           // table, so both have to change together. The same goes for the other rows of Kind
           // Number.
           o.FaceIndex = Count("--face-index", v, 0, 65535, "a face index");
         },
     .Group = TOptionGroup::Font,
     .Help = "the face within a font file holding several (default 0)",
     .Kind = TOptionKind::Number,
     .Low = 0,
     .High = 65535},
    {.Id = TSettingId::Fallback,
     .Name = "--fallback",
     .Value = "NAME",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           if (v.empty()) {
             throw ESettingsError(
                 "--fallback needs an installed face's name, such as \"Droid Sans Fallback\", "
                 "or auto");
           }
           TFallbackChoice choice;
           // Only the exact word auto in small letters asks for the automatic fallbacks; "Auto"
           // would be taken as the name of a face. Each --fallback adds an entry instead of
           // replacing one, and --fallback-file adds to the same list, so o.Fallbacks keeps the
           // order in which the two options were given, mixed or not.
           choice.Automatic = v == "auto";
           if (!choice.Automatic) choice.Name = v;
           o.Fallbacks.push_back(choice);
         },
     .Group = TOptionGroup::Font,
     .Help = "an installed face for the characters the faces before it\n"
             "lack, tried in the order given; auto: fontconfig's own\n"
             "fallbacks for the main face. Every face is drawn at the main\n"
             "face's em, on its baseline, in its line height",
     .Repeats = true,
     .Label = "Fallback faces"},
    {.Id = TSettingId::FallbackFile,
     .Name = "--fallback-file",
     .Value = "PATH",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           if (v.empty()) throw ESettingsError("--fallback-file needs the path of a font file");
           TFallbackChoice choice;
           choice.File = v;
           // PATH:INDEX when what follows the last colon is a face index.
           const std::size_t colon = v.rfind(':');
           // "font.ttc:2" gives the file font.ttc and its face 2. A colon at the very start or end
           // belongs to the path, and so does one followed by anything but a number from 0 to
           // 65535: "dir:x/a.ttf" stays whole. A file whose own name ends in such a number needs
           // an index as well: "a:2:0" is face 0 of the file "a:2".
           if (colon != std::string::npos && colon > 0 && colon + 1 < v.size()) {
             if (auto index = DecimalIn(std::string_view(v).substr(colon + 1), 0, 65535)) {
               choice.File = v.substr(0, colon);
               choice.Index = *index;
             }
           }
           o.Fallbacks.push_back(choice);
         },
     .Group = TOptionGroup::Font,
     .Help = "a font file as a fallback, tried in order with --fallback;\n"
             "PATH:N for its face N (default 0)",
     .Kind = TOptionKind::Path,
     .Repeats = true,
     .Label = "Fallback files"},
    {.Id = TSettingId::Axis,
     .Name = "--axis",
     .Value = "TAG=VALUE",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           try {
             for (TAxisValue& axis : AxisValuesFromText(v)) {
               // Keeps a tag from standing in o.Axes twice, and the last value wins: --axis
               // wght=400 and later --axis wght=700 leave only 700. The old entry has to be erased
               // before the push, because the push moves `axis` away and its Tag could no longer
               // be compared.
               std::erase_if(o.Axes, [&](const TAxisValue& a) { return a.Tag == axis.Tag; });
               o.Axes.push_back(std::move(axis));
             }
           } catch (const EVariationError& e) {
             throw ESettingsError("--axis: " + e.Message);
           }
         },
     .Group = TOptionGroup::Font,
     .Help = "a design axis of a variable main face, in its own units:\n"
             "wght=700,wdth=90 (also one --axis each); over --instance",
     .Repeats = true,
     .Label = "Design axes"},
    {.Id = TSettingId::Instance,
     .Name = "--instance",
     .Value = "NAME",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           // Whether the font has such an instance cannot be told yet, since --font or --font-file
           // may still follow; only an empty name is refused.
           if (v.empty()) {
             throw ESettingsError(
                 "--instance needs the name of a named instance, such as Bold; "
                 "--report lists them");
           }
           o.Instance = v;
         },
     .Group = TOptionGroup::Font,
     .Help = "a named instance of a variable main face (--report lists them)"},
    {.Id = TSettingId::Bold,
     .Name = "--bold",
     .Set = [](TAtlasSettings& o, const std::string&) { o.Style |= fsBold; },
     .Group = TOptionGroup::Font,
     .Help = ""},
    {.Id = TSettingId::Italic,
     .Name = "--italic",
     .Set = [](TAtlasSettings& o, const std::string&) { o.Style |= fsItalic; },
     .Group = TOptionGroup::Font},
    {.Id = TSettingId::Underline,
     .Name = "--underline",
     .Only = TAtlasLayout::Grid,
     .Why = "draws a line through every cell of the code page grid, which --pack does not lay "
            "out",
     .Set = [](TAtlasSettings& o, const std::string&) { o.Style |= fsUnderline; },
     .Group = TOptionGroup::Font},
    {.Id = TSettingId::Strikeout,
     .Name = "--strikeout",
     .Only = TAtlasLayout::Grid,
     .Why = "draws a line through every cell of the code page grid, which --pack does not lay "
            "out",
     .Set = [](TAtlasSettings& o, const std::string&) { o.Style |= fsStrikeOut; },
     .Group = TOptionGroup::Font},
    {.Id = TSettingId::AllowSubstitute,
     .Name = "--allow-substitute",
     .Set = [](TAtlasSettings& o, const std::string&) { o.AllowSubstitute = true; },
     .Group = TOptionGroup::Font,
     .Help = "draw in the face fontconfig chooses when no installed face has\n"
             "the --font name, with a warning (otherwise refused, exit code\n"
             "2); its metric-compatible faces and aliases need no leave"},
    {.Id = TSettingId::Charset,
     .Name = "--charset",
     .Value = "SET",
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           // CharactersGiven is left alone here. It is set by the options that bring characters or
           // glyphs of their own, and a character set by itself does not count as one of them. A
           // later --charset replaces an earlier one.
           const auto charset = CharsetFromText(v);
           if (!charset) {
             throw ESettingsError(
                 "--charset: unknown character set '" + v +
                 "'; give a name, number or code page from --list-charsets, such as RUSSIAN");
           }
           o.Charset = *charset;
         },
     .Group = TOptionGroup::Characters,
     .Help = "name, number or code page: ANSI, RUSSIAN, 204, cp1251, ...\n"
             "(default DEFAULT, the locale's code page; see --list-charsets)",
     .Choices = CharsetChoices,
     .Label = "Character set"},
    {.Id = TSettingId::Chars,
     .Name = "--chars",
     .Value = "TEXT",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           // The value is taken as text first, whatever it looks like. The rest of this function
           // can only add a note; it neither changes the set nor refuses the value.
           AddCharacters(o, "--chars", v, TCharacterSet::OfText);
           // fontbm's range syntax, read as the characters it is made of.
           static const std::regex ranges(R"(\s*\d+(\s*-\s*\d+)?(\s*,\s*\d+(\s*-\s*\d+)?)*\s*)");
           // The search for a dash or comma is needed because the pattern also matches a lone
           // number, and "65" is to pass as text without a note. regex_match has to cover the
           // whole value, so "a-b" or "1, 2 and 3" gets no note either. "32-126" does match: as
           // text it holds the characters 3, 2, -, 1 and 6, not the code points 32 to 126, and the
           // note says so.
           if (v.find_first_of("-,") != std::string::npos && std::regex_match(v, ranges)) {
             const TCharacterSet read = TCharacterSet::OfText(v);
             std::string chars;
             for (char32_t c : read.Characters()) {
               chars += (chars.empty() ? "'" : ", '") + Utf8Of(c) + "'";
             }
             o.Notes.push_back("--chars " + v + " gives the " + IntToStr(read.Size()) +
                               " characters " + chars + "; for the code points " + v +
                               " give --ranges " + v);
           }
         },
     .Group = TOptionGroup::Characters,
     .Help = "every character of a UTF-8 text",
     .Repeats = true,
     .Label = "Characters"},
    {.Id = TSettingId::CharsFile,
     .Name = "--chars-file",
     .Value = "PATH",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           if (v.empty()) throw ESettingsError("--chars-file needs the path of a UTF-8 text file");
           std::error_code error;
           // The error_code keeps status from throwing. A path that does not exist passes both
           // tests below, as it is neither a folder nor an existing file of another kind, and is
           // refused when the stream fails to open.
           const auto status = std::filesystem::status(v, error);
           if (std::filesystem::is_directory(status)) {
             throw ESettingsError("--chars-file: " + v + " is a folder; give a UTF-8 text file");
           }
           // A pipe would wait for a writer for ever and a device may never
           // end: only a plain file is read.
           if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
             throw ESettingsError(
                 "--chars-file: " + v +
                 " is not a plain file (a device or a pipe); give a UTF-8 text file");
           }
           std::ifstream file(v, std::ios::binary);
           const auto unreadable = [&] {
             return ESettingsError("--chars-file: cannot read " + v +
                                   "; give a readable UTF-8 text file");
           };
           if (!file) throw unreadable();
           try {
             // Read piece by piece: a long file costs no more memory than
             // the characters it holds.
             o.Characters.Merge(TCharacterSet::OfFile(file));
             o.CharactersGiven = true;
           } catch (const ECharacterSet& e) {
             throw ESettingsError("--chars-file: " + e.Message);
           }
           // A read error stops the reading much as the end of the file does, so it has to be
           // asked for afterwards; without this the characters found up to then would pass for the
           // whole file. The path is recorded only after that.
           if (file.bad()) throw unreadable();
           o.CharsFiles.push_back(v);
           // msdf-atlas-gen's syntax, read as the characters it is made of.
           if (const std::optional<std::string> text = ReadSmallFile(v, 1u << 20);
               text && LooksLikeCharsetList(*text)) {
             // The characters are already merged at this point, so this is advice and no refusal.
             // The file is read a second time just for this test, and one larger than 1 MB (1u <<
             // 20 bytes) gets no note, since ReadSmallFile returns nothing for it.
             o.Notes.push_back("--chars-file " + v +
                               " is written in msdf-atlas-gen's charset syntax ([0x20, 0x7e], "
                               "'A', \"...\") and was read as the characters it is made of; "
                               "give --charset-file " +
                               v + " to read it in that syntax");
           }
         },
     .Group = TOptionGroup::Characters,
     .Help = "every character of a UTF-8 file (BOM and line ends left out)",
     .Kind = TOptionKind::Path,
     .Repeats = true,
     .Label = "Characters file"},
    {.Id = TSettingId::CharsetFile,
     .Name = "--charset-file",
     .Value = "PATH",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           if (v.empty()) {
             throw ESettingsError("--charset-file needs the path of a character set file");
           }
           try {
             // The reader handed over here sends each path it is given through ReadSmallFile, so a
             // folder, a pipe or a file above the limit comes back as nothing, which differs from
             // the empty text of an empty file.
             const TCharsetList list = ReadCharsetList(
                 v, [](const std::string& path) { return ReadSmallFile(path, kMaxCharsetFile); });
             // The list is complete before anything is stored, so a file that is refused adds
             // neither characters nor paths. All the paths in list.Files are recorded, not just
             // the one the option named.
             o.Characters.Merge(list.Characters);
             o.CharactersGiven = true;
             o.CharsFiles.insert(o.CharsFiles.end(), list.Files.begin(), list.Files.end());
           } catch (const ECharacterSet& e) {
             throw ESettingsError("--charset-file: " + e.Message +
                                  "; give a file of [0x20, 0x7e], 'A', 65, \"ABC\" and "
                                  "@include \"FILE\" entries");
           }
         },
     .Group = TOptionGroup::Characters,
     .Help = "the characters of a file in msdf-atlas-gen's charset syntax:\n"
             "[0x20, 0x7e] ranges, 'A' 65 0x41, \"ABC\", @include \"FILE\"",
     .Kind = TOptionKind::Path,
     .Repeats = true},
    {.Id = TSettingId::Ranges,
     .Name = "--ranges",
     .Value = "LIST",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set = [](TAtlasSettings& o,
               const std::string& v) { AddCharacters(o, "--ranges", v, TCharacterSet::OfRanges); },
     .Group = TOptionGroup::Characters,
     .Help = "code points and ranges: 32-126,0x400-0x4FF,U+3040-U+30FF\n"
             "the set is the union of --chars, --chars-file, --ranges and\n"
             "--charset's printable characters; the last alone by default",
     .Repeats = true,
     .Label = "Code point ranges"},
    {.Id = TSettingId::Text,
     .Name = "--text",
     .Value = "STRING",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set = [](TAtlasSettings& o, const std::string& v) { AddText(o, "--text", v, "", 0); },
     .Group = TOptionGroup::Characters,
     .Help = "a UTF-8 string to draw: its characters, and every glyph\n"
             "HarfBuzz shapes it to (ligatures, joined forms), go in",
     .Repeats = true},
    {.Id = TSettingId::TextFile,
     .Name = "--text-file",
     .Value = "PATH",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           if (v.empty()) throw ESettingsError("--text-file needs the path of a UTF-8 text file");
           std::error_code error;
           const auto status = std::filesystem::status(v, error);
           // A missing path, a folder and a pipe share one refusal here, made before the file is
           // opened, so that a pipe cannot hold up the run.
           if (!std::filesystem::is_regular_file(status)) {
             throw ESettingsError("--text-file: " + v +
                                  " is not a readable plain file; give a UTF-8 text file, one "
                                  "string a line");
           }
           std::ifstream file(v, std::ios::binary);
           std::string line;
           int number = 0;
           while (std::getline(file, line)) {
             // Counts the empty lines too, so that the number AddText puts into a refusal is that
             // of the line in the file.
             ++number;
             if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
             // getline splits at '\n' alone, so a file with CR LF line ends leaves a '\r' on its
             // lines. Taking it off first makes a blank line of such a file truly empty, and the
             // next line then skips it.
             if (!line.empty() && line.back() == '\r') line.pop_back();
             if (!line.empty()) AddText(o, "--text-file", line, v, number);
           }
           if (file.bad()) {
             throw ESettingsError("--text-file: cannot read " + v +
                                  "; give a readable UTF-8 text file");
           }
           // AddText sets this too, but is not called for a file of empty lines; set here, the
           // option counts as a choice of characters even then.
           o.CharactersGiven = true;
           o.TextFiles.push_back(v);
         },
     .Group = TOptionGroup::Characters,
     .Help = "every string of a UTF-8 file, one a line, as --text",
     .Kind = TOptionKind::Path,
     .Repeats = true},
    {.Id = TSettingId::Language,
     .Name = "--language",
     .Value = "TAG",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           // Only the form is tested, not whether such a language exists: "sr-Latn" passes, "sr
           // Latn" does not. The test for an empty value is needed because all_of is true for an
           // empty range. The cast is needed because isalnum is undefined for a negative char,
           // which a byte of UTF-8 can be.
           const bool tag = !v.empty() && std::all_of(v.begin(), v.end(), [](char c) {
             return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
           });
           if (!tag) {
             throw ESettingsError("--language: '" + v +
                                  "' is not a language tag; give one such as ar, hi or sr-Latn");
           }
           o.Shaping.Language = v;
         },
     .Group = TOptionGroup::Characters,
     .Help = "the language the texts are shaped in (BCP 47: ar, hi, ...)"},
    {.Id = TSettingId::Features,
     .Name = "--features",
     .Value = "LIST",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           std::size_t start = 0;
           // As in GlyphRangeList, `<=` brings an empty last item to light, so "smcp," and an
           // empty value are refused. The features are split here but not parsed: "smcp,liga=0"
           // gives the strings "smcp" and "liga=0". Those of a later --features are added behind
           // the earlier ones.
           while (start <= v.size()) {
             const std::size_t comma = std::min(v.find(',', start), v.size());
             const std::string feature = v.substr(start, comma - start);
             if (feature.empty()) {
               throw ESettingsError("--features: '" + v +
                                    "' has an empty feature; give HarfBuzz's feature strings "
                                    "separated by commas, such as smcp,liga=0");
             }
             o.Shaping.Features.push_back(feature);
             start = comma + 1;
           }
         },
     .Group = TOptionGroup::Characters,
     .Help = "OpenType features the texts are shaped with, as HarfBuzz\n"
             "writes them, separated by commas: smcp, liga=0, kern=0",
     .Repeats = true},
    {.Id = TSettingId::Glyphs,
     .Name = "--glyphs",
     .Value = "LIST",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           // Only the exact word all is special. It sets a flag of its own and leaves GlyphRanges
           // as it is, so it can be given beside lists of ids.
           if (v == "all") {
             o.AllGlyphs = true;
           } else {
             // GlyphRangeList reads the whole list before the first range is stored, so a bad item
             // at the end does not leave the good ones before it in the settings.
             for (const auto& range : GlyphRangeList(v)) o.GlyphRanges.push_back(range);
           }
           o.CharactersGiven = true;
         },
     .Group = TOptionGroup::Characters,
     .Help = "glyphs of the main face by id: all, or 3,17-42",
     .Repeats = true},
    {.Id = TSettingId::KeepMissing,
     .Name = "--keep-missing",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set = [](TAtlasSettings& o, const std::string&) { o.KeepMissing = true; },
     .Group = TOptionGroup::Characters,
     .Help = "write the face's .notdef glyph for characters it lacks"},
    {.Id = TSettingId::Size,
     .Name = "--size",
     .Value = "POINTS",
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           // Only the number itself is judged here. The em height also depends on --dpi, which may
           // come later: 1000 points at 2400 pixels per inch, with 72 points to the inch, would be
           // about 33,333 pixels, though both numbers are within their own limits.
           o.Points = Count("--size", v, 1, 1000, "a size in points");
         },
     .Group = TOptionGroup::Rendering,
     .Help = "size in points at --dpi (default 14); the em height it\n"
             "makes must lie from 1 to 2000 pixels",
     .Kind = TOptionKind::Number,
     .Low = 1,
     .High = 1000,
     .Label = "Size in points"},
    {.Id = TSettingId::Pixels,
     .Name = "--pixels",
     .Value = "N",
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           o.Pixels = Count("--pixels", v, 1, kMaxPixels, "an em height in pixels");
         },
     .Group = TOptionGroup::Rendering,
     .Help = "em height in pixels (1 to 2000), instead of --size",
     .Kind = TOptionKind::Number,
     .Low = 1,
     .High = kMaxPixels,
     .Label = "Pixels per em"},
    {.Id = TSettingId::Dpi,
     .Name = "--dpi",
     .Value = "N",
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           o.Dpi = Count("--dpi", v, 1, 2400, "a number of pixels per inch");
         },
     .Group = TOptionGroup::Rendering,
     .Help = "pixels per inch for --size (default 96)",
     .Kind = TOptionKind::Number,
     .Low = 1,
     .High = 2400,
     .Label = "Pixels per inch"},
    {.Id = TSettingId::Hinting,
     .Name = "--hinting",
     .Value = "MODE",
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           // HintingFromText decides which words are modes. The refusal and .Choices repeat the
           // list by hand and have to follow it.
           if (auto hinting = HintingFromText(v)) {
             o.Rendering.Hinting = *hinting;
           } else {
             throw ESettingsError("--hinting: unknown mode '" + v +
                                  "'; give none, light, normal or mono");
           }
         },
     .Group = TOptionGroup::Rendering,
     .Help = "none, light, normal or mono (default: the font\n"
             "configuration's choice for the face)",
     .Choices = [] { return ChoiceWords("none light normal mono"); }},
    {.Id = TSettingId::Mono,
     .Name = "--mono",
     .Set = [](TAtlasSettings& o, const std::string&) { o.Rendering.Mono = true; },
     .Group = TOptionGroup::Rendering,
     .Help = "one bit a pixel: coverage 0 or 255, no anti-aliasing",
     .Label = "One bit a pixel"},
    {.Id = TSettingId::Gamma,
     .Name = "--gamma",
     .Value = "G",
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           double gamma = 0;
           const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), gamma);
           // from_chars reads the number the same in every locale, with a point. The comparison
           // with the end of the text refuses trailing characters, as in "1.8x". The range is
           // written as "not inside" because from_chars also takes "nan": every ordered comparison
           // with it is false, so a test for below 0.1 or above 10 would let it through.
           if (ec != std::errc() || end != v.data() + v.size() || !(gamma >= 0.1 && gamma <= 10)) {
             throw ESettingsError("--gamma: '" + v +
                                  "' is not a gamma; give a number from 0.1 to 10, such as 1.8");
           }
           o.Rendering.Gamma = gamma;
         },
     .Group = TOptionGroup::Rendering,
     .Help = "coverage curve: coverage^(1/G), so G above 1 raises the\n"
             "partial coverage of edges (default 1: as rendered)"},
    {.Id = TSettingId::Kerning,
     .Name = "--kerning",
     .Set = [](TAtlasSettings& o, const std::string&) { o.Kerning = true; },
     .Group = TOptionGroup::Rendering,
     .Help = "kerning pairs in the descriptor: what HarfBuzz applies\n"
             "between two characters (GPOS kern feature or kern table);\n"
             "refused beyond 1,000,000 pairs"},
    {.Id = TSettingId::Color,
     .Name = "--color",
     .Value = "RRGGBB",
     .Set = [](TAtlasSettings& o, const std::string& v) { SetColor("--color", v, o.Color); },
     .Group = TOptionGroup::Rendering,
     .Help = "font colour (default FFFFFF)",
     .Colour = true,
     .Label = "Font colour"},
    {.Id = TSettingId::Background,
     .Name = "--background",
     .Value = "RRGGBB",
     .Set = [](TAtlasSettings& o,
               const std::string& v) { SetColor("--background", v, o.Background); },
     .Group = TOptionGroup::Rendering,
     .Help = "background colour (default 000000)",
     .Colour = true},
    {.Id = TSettingId::Field,
     .Name = "--field",
     .Value = "TYPE",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           // `type` starts without a value and is filled by ParseFieldType; it is copied to the
           // settings only when that call reports success, so an unset value is not read.
           TFieldType type;
           if (!ParseFieldType(v, type)) {
             throw ESettingsError("--field: unknown field type '" + v +
                                  "'; give sdf, psdf, msdf or mtsdf");
           }
           o.Field = type;
         },
     .Group = TOptionGroup::Field,
     .Help = "distance fields instead of coverage: sdf (true distance),\n"
             "psdf (pseudo-distance), msdf (three channels, sharp\n"
             "corners) or mtsdf (msdf and the true distance in alpha)",
     .Choices = [] { return ChoiceWords("sdf psdf msdf mtsdf"); },
     .Label = "Distance field"},
    {.Id = TSettingId::Range,
     .Name = "--range",
     .Value = "R",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           o.Range = Count("--range", v, kMinRange, kMaxRange, "a range in pixels");
         },
     .Group = TOptionGroup::Field,
     .Help = "the field's whole width in atlas pixels, the outline at\n"
             "its middle value (1 to 64, default 4); boxes grow by R/2",
     .Kind = TOptionKind::Number,
     .Low = kMinRange,
     .High = kMaxRange,
     .Label = "Field range"},
    {.Id = TSettingId::Sdf,
     .Name = "--sdf",
     .Value = "SPREAD",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           // A short form that writes the same two settings as --field and --range, so of these
           // options the one read last decides: --sdf 4 makes Range 8, and a --range 6 after it
           // leaves type sdf with a range of 6. The spread counts one side of the outline and
           // Range both, hence the factor 2.
           o.Field = TFieldType::Sdf;
           o.Range = 2 * Count("--sdf", v, kMinSpread, kMaxSpread, "a spread in pixels");
         },
     .Group = TOptionGroup::Field,
     .Help = "the same as --field sdf --range 2xSPREAD (2 to 32)",
     .Kind = TOptionKind::Number,
     .Low = kMinSpread,
     .High = kMaxSpread,
     .Label = "SDF spread"},
    {.Id = TSettingId::Outline,
     .Name = "--outline",
     .Value = "N",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           o.Effects.Outline = Count("--outline", v, 1, kMaxOutline, "an outline width in pixels");
         },
     .Group = TOptionGroup::Effects,
     .Help = "an outline N pixels wide (1 to 32) around every glyph, the\n"
             "glyph drawn over it; boxes grow by N on every side, offsets\n"
             "move by N up and left, advances stay",
     .Kind = TOptionKind::Number,
     .Low = 1,
     .High = kMaxOutline},
    {.Id = TSettingId::OutlineColor,
     .Name = "--outline-color",
     .Value = "RRGGBB",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set = [](TAtlasSettings& o,
               const std::string& v) { SetColor("--outline-color", v, o.Effects.OutlineColor); },
     .Group = TOptionGroup::Effects,
     .Help = "the outline's colour (default 000000)",
     .Colour = true,
     .Label = "Outline colour"},
    {.Id = TSettingId::Shadow,
     .Name = "--shadow",
     .Value = "DX,DY[,BLUR]",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           std::vector<std::optional<int>> n;
           for (std::size_t start = 0;;) {
             const std::size_t comma = std::min(v.find(',', start), v.size());
             const std::string_view item = std::string_view(v).substr(start, comma - start);
             // The place in the list chooses the test: the first two items are offsets and may be
             // negative, any further one is read as a blur and may not. n.size() is still the
             // number of items before this one, as the argument is worked out before push_back
             // adds it. A bad item is stored as an empty optional, so the count of items stays
             // right: "2,x" has two, the second without a value.
             n.push_back(n.size() < 2 ? SignedIn(item, -kMaxShadowOffset, kMaxShadowOffset)
                                      : DecimalIn(item, 0, kMaxShadowBlur));
             // Asked after the item is stored, so the empty item behind a last comma is seen as
             // well: "2,2," has three items, the third without a value, and is refused.
             if (comma == v.size()) break;
             start = comma + 1;
           }
           // The values are taken out of the optionals only after this test has found two or three
           // items, each with a value. "2,2,3" passes with a blur of 3, and "-1,4" passes with a
           // blur of 0.
           if (n.size() < 2 || n.size() > 3 ||
               std::any_of(n.begin(), n.end(), [](const auto& x) { return !x.has_value(); })) {
             // The message writes the limits out as 64 and 32, while the tests above use
             // kMaxShadowOffset and kMaxShadowBlur; a change to those has to be made here and in
             // .Help too.
             throw ESettingsError("--shadow: '" + v +
                                  "' is not a shadow; give DX,DY or DX,DY,BLUR, such as 2,2,3: "
                                  "offsets from -64 to 64 pixels, a blur radius from 0 to 32");
           }
           o.Effects.Shadow = TShadow{*n[0], *n[1], n.size() == 3 ? *n[2] : 0};
         },
     .Group = TOptionGroup::Effects,
     .Help = "a shadow of the glyph and its outline, DX right and DY down\n"
             "(-64 to 64), blurred by a Gaussian of radius BLUR (0 to 32);\n"
             "boxes grow to hold it"},
    {.Id = TSettingId::ShadowColor,
     .Name = "--shadow-color",
     .Value = "RRGGBB[AA]",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           std::string_view text = v;
           // Taken off here although ColorFromText would do it too, because the length test and
           // the place of the two alpha digits count from the first digit of the colour.
           if (!text.empty() && text.front() == '#') text.remove_prefix(1);
           int alpha = 255;
           bool good = text.size() == 6 || text.size() == 8;
           // Two further digits give the opacity, and without them alpha stays 255: "00000080" is
           // black with an alpha of 0x80, or 128.
           if (good && text.size() == 8) {
             const char* first = text.data() + 6;
             const auto [end, ec] = std::from_chars(first, first + 2, alpha, 16);
             // from_chars takes a minus in base 16 as well, so "-8" would be read in full as -8;
             // isxdigit on the first character refuses it. It comes last, after from_chars has
             // succeeded, so the character it is given is a minus or a hexadecimal digit and not a
             // negative char.
             good = ec == std::errc() && end == first + 2 && std::isxdigit(first[0]) != 0;
           }
           // ColorFromText insists on six digits, so the alpha digits are cut off before the call.
           // A text of the wrong length is refused by `good`, even if its first six characters
           // make a colour.
           const auto color = ColorFromText(text.substr(0, std::min<std::size_t>(6, text.size())));
           if (!good || !color) {
             throw ESettingsError("--shadow-color: '" + v +
                                  "' is not a colour; give RRGGBB or RRGGBBAA in hexadecimal, "
                                  "such as 00000080");
           }
           o.Effects.ShadowColor = *color;
           o.Effects.ShadowAlpha = alpha;
         },
     .Group = TOptionGroup::Effects,
     .Help = "the shadow's colour and opacity (default 000000FF)",
     .Colour = true,
     .Label = "Shadow colour"},
    {.Id = TSettingId::Channels,
     .Name = "--channels",
     .Value = "LAYOUT",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           try {
             o.Channels = ChannelLayoutFromText(v);
           } catch (const EChannelLayout& e) {
             throw ESettingsError("--channels: " + e.Message);
           }
         },
     .Group = TOptionGroup::Effects,
     .Help = "what each channel of the pages holds: a=WHAT,r=WHAT,g=WHAT,\n"
             "b=WHAT, WHAT glyph, outline, glyph+outline, zero, one or\n"
             "shadow; a channel left out holds zero (default: the glyph\n"
             "in the font colour over its effects, alpha the coverage)"},
    {.Id = TSettingId::Pack,
     .Name = "--pack",
     .Set = [](TAtlasSettings& o, const std::string&) { o.Layout = TAtlasLayout::Packed; },
     .Group = TOptionGroup::Layout,
     .Help = "an atlas for engines instead of the code page grid: each\n"
             "glyph once in its tight ink box, packed onto PNG pages\n"
             "N_0.png, N_1.png, ... with the descriptor N.fnt (or N.json)\n"
             "giving its offsets from the pen and the line top; no BMP,\n"
             "no .crd or .txt. N is --output without .fnt or .json\n"
             "(default FACE_PIXELSpx); --width and --height fix the page\n"
             "size; --fnt defaults to text",
     .Label = "Packed atlas"},
    {.Id = TSettingId::Width,
     .Name = "--width",
     .Value = "TEXT",
     .Set = [](TAtlasSettings& o, const std::string& v) { o.WidthText = v; },
     .Group = TOptionGroup::Layout,
     .Help = "atlas width in pixels (default 512)"},
    {.Id = TSettingId::Height,
     .Name = "--height",
     .Value = "TEXT",
     .Set = [](TAtlasSettings& o, const std::string& v) { o.HeightText = v; },
     .Group = TOptionGroup::Layout,
     .Help = "atlas height in pixels (default 256)\n"
             "both read as the window reads its size boxes: decimal,\n"
             "or hexadecimal after $, x or 0x"},
    {.Id = TSettingId::Frames,
     .Name = "--frames",
     .Only = TAtlasLayout::Grid,
     .Why = "draws a dotted frame around every cell of the code page grid, which --pack does "
            "not lay out",
     .Set = [](TAtlasSettings& o, const std::string&) { o.Frames = true; },
     .Group = TOptionGroup::Layout,
     .Help = "a dotted frame around every cell"},
    {.Id = TSettingId::Padding,
     .Name = "--padding",
     .Value = "N|U,R,D,L",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           // One number stands for all four sides; four are passed on in the order given, which
           // .Help states as up, right, down, left: "1,2,3,4" puts 1 above the glyph and 2 to its
           // right. NumberList returns one or four numbers here, so n[3] exists whenever the size
           // is not 1.
           const auto n = NumberList("--padding", v, 1, 4, 255, "a padding");
           o.Padding =
               n.size() == 1 ? TPadding{n[0], n[0], n[0], n[0]} : TPadding{n[0], n[1], n[2], n[3]};
         },
     .Group = TOptionGroup::Layout,
     .Help = "empty pixels around each glyph inside its box: up, right,\n"
             "down, left (default 0)"},
    {.Id = TSettingId::Spacing,
     .Name = "--spacing",
     .Value = "N|H,V",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           // One number serves both directions: "2" is the same as "2,2". NumberList returns one
           // or two numbers here, so n[1] exists in the second case.
           const auto n = NumberList("--spacing", v, 1, 2, 255, "a spacing");
           o.Spacing = n.size() == 1 ? TSpacing{n[0], n[0]} : TSpacing{n[0], n[1]};
         },
     .Group = TOptionGroup::Layout,
     .Help = "empty pixels between boxes, across and down (default 1)"},
    {.Id = TSettingId::Pot,
     .Name = "--pot",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set = [](TAtlasSettings& o, const std::string&) { o.PowerOfTwo = true; },
     .Group = TOptionGroup::Layout,
     .Help = "page sides powers of two: square, or twice as wide as high\n"
             "(not with --width or --height)",
     .Label = "Powers of two"},
    {.Id = TSettingId::MaxSize,
     .Name = "--max-size",
     .Value = "WxH",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           // Without an x, both halves would be the whole text, since npos + 1 wraps round to 0,
           // and "2048" would pass as 2048x2048; hence the test for npos on both sides below. The
           // split is at the first x, so in "0x100x64" the width is "0", below 1, and the text is
           // refused.
           const std::size_t x = v.find_first_of("xX");
           const auto w =
               x == std::string::npos ? std::nullopt : DecimalIn(v.substr(0, x), 1, kMaxPageSide);
           const auto h =
               x == std::string::npos ? std::nullopt : DecimalIn(v.substr(x + 1), 1, kMaxPageSide);
           if (!w || !h) {
             throw ESettingsError("--max-size: '" + v +
                                  "' is not a page size; give WIDTHxHEIGHT, such as 2048x2048, "
                                  "each from 1 to 65535");
           }
           o.MaxPageWidth = *w, o.MaxPageHeight = *h;
         },
     .Group = TOptionGroup::Layout,
     .Help = "the largest page (default 4096x4096); a set that does not\n"
             "fit goes onto more pages",
     .Label = "Largest page"},
    {.Id = TSettingId::PackChannels,
     .Name = "--pack-channels",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set = [](TAtlasSettings& o, const std::string&) { o.PackChannels = true; },
     .Group = TOptionGroup::Layout,
     .Help = "a different glyph in each channel of the pages (chnl 1 blue,\n"
             "2 green, 4 red, 8 alpha): about a quarter of the page area"},
    {.Id = TSettingId::Output,
     .Name = "--output",
     .Short = 'o',
     .Value = "PATH",
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           if (v.empty()) throw ESettingsError("--output needs a file name, such as atlas.bmp");
           o.Output = v;
         },
     .Group = TOptionGroup::Output,
     .Help = "the image file N: PATH if it contains \".bmp\", else PATH.bmp\n"
             "(default: the window's proposal FACE_WIDTHxHEIGHT)",
     .Kind = TOptionKind::Path},
    {.Id = TSettingId::Force,
     .Name = "--force",
     .Set = [](TAtlasSettings& o, const std::string&) { o.Force = true; },
     .Group = TOptionGroup::Output,
     .Help = "replace an existing image file (otherwise exit code 4)"},
    {.Id = TSettingId::Fnt,
     .Name = "--fnt",
     .Value = "FORM",
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           // The five words stand here, in the refusal and in .Choices, so a new form has to be
           // added in all three places. They are compared exactly, with no other case accepted.
           if (v == "text") {
             o.Fnt = TFntForm::Text;
           } else if (v == "xml") {
             o.Fnt = TFntForm::Xml;
           } else if (v == "binary") {
             o.Fnt = TFntForm::Binary;
           } else if (v == "json") {
             o.Fnt = TFntForm::Json;
           } else if (v == "msdf-json") {
             o.Fnt = TFntForm::MsdfJson;
           } else {
             throw ESettingsError("--fnt: unknown form '" + v +
                                  "'; give text, xml, binary, json or msdf-json");
           }
         },
     .Group = TOptionGroup::Output,
     .Help = "also a BMFont descriptor (N with .bmp replaced by .fnt):\n"
             "text, xml or binary (version 3), or json (N.json: the\n"
             "layout of web engines' BMFont loaders), or msdf-json\n"
             "(N.json: the layout msdf-atlas-gen's loaders read, one\n"
             "page); its page is the PNG when --png is given, else the BMP",
     .Choices = [] { return ChoiceWords("text xml binary json msdf-json"); },
     .Label = "BMFont descriptor"},
    {.Id = TSettingId::FntIds,
     .Name = "--fnt-ids",
     .Value = "KIND",
     .Only = TAtlasLayout::Grid,
     .Why = "chooses byte ids for the code page grid's cells; --pack always gives Unicode ids",
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           if (v == "unicode") {
             o.FntIds = TFntIds::Unicode;
           } else if (v == "bytes") {
             o.FntIds = TFntIds::Bytes;
           } else {
             throw ESettingsError("--fnt-ids: unknown kind '" + v + "'; give unicode or bytes");
           }
         },
     .Group = TOptionGroup::Output,
     .Help = "char ids: unicode code points (default) or bytes",
     .Choices = [] { return ChoiceWords("unicode bytes"); },
     .Label = "Descriptor ids"},
    {.Id = TSettingId::Png,
     .Name = "--png",
     .Only = TAtlasLayout::Grid,
     .Why = "adds a PNG beside the grid's BMP; the pages of --pack are PNG files already",
     .Set = [](TAtlasSettings& o, const std::string&) { o.Png = true; },
     .Group = TOptionGroup::Output,
     .Help = "also an RGBA PNG beside it (N with .bmp replaced by .png):\n"
             "colour the font colour, alpha the glyph coverage, no frames;\n"
             "at most 1000000 pixels a side",
     .Label = "PNG beside it"},
    {.Id = TSettingId::Format,
     .Name = "--format",
     .Value = "FORM",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           // The word is checked before it becomes a flag, since the flag can only tell alpha from
           // the rest: a misspelt word would otherwise be stored as false and pass for rgba.
           if (v != "rgba" && v != "alpha") {
             throw ESettingsError("--format: unknown form '" + v + "'; give rgba or alpha");
           }
           o.AlphaPages = v == "alpha";
         },
     .Group = TOptionGroup::Output,
     .Help = "pages in rgba (default: the font colour, alpha the coverage)\n"
             "or alpha (8-bit grey, the coverage)",
     .Choices = [] { return ChoiceWords("rgba alpha"); },
     .Label = "Page format"},
    {.Id = TSettingId::PngType,
     .Name = "--png-type",
     .Value = "TYPE",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           // Checked first for the same reason as in --format. Here rgba is the word that sets the
           // flag, and the flag is a separate one: TrueColorPages, not AlphaPages.
           if (v != "indexed" && v != "rgba") {
             throw ESettingsError("--png-type: unknown type '" + v + "'; give indexed or rgba");
           }
           o.TrueColorPages = v == "rgba";
         },
     .Group = TOptionGroup::Output,
     .Help = "how rgba pages are written: indexed (default: a palette of\n"
             "the font colour at every alpha, the same pixels) or rgba\n"
             "(true colour, for readers that want it)",
     .Choices = [] { return ChoiceWords("indexed rgba"); },
     .Label = "PNG type"},
    {.Id = TSettingId::Preview,
     .Name = "--preview",
     .Value = "TEXT",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           try {
             // Decoded only to learn whether the text is good; the result is dropped and the bytes
             // are stored as given. A bad text is thus refused while its option is being read,
             // under the option's name.
             DecodeUtf8(v);
           } catch (const ECharacterSet& e) {
             throw ESettingsError("--preview: " + e.Message);
           }
           o.Preview = v;
         },
     .Group = TOptionGroup::Output,
     .Help = "also N_preview.png: TEXT laid out from the descriptor and\n"
             "pages alone, on the --background colour"},
    {.Id = TSettingId::PreviewScale,
     .Name = "--preview-scale",
     .Value = "K",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           double scale = 0;
           const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), scale);
           // As with --gamma, the negated range also refuses "nan", and the comparison with the
           // end refuses "4x". The 0.25 and 16 of the message are plain text and have to follow
           // kMinPreviewScale and kMaxPreviewScale.
           if (ec != std::errc() || end != v.data() + v.size() ||
               !(scale >= kMinPreviewScale && scale <= kMaxPreviewScale)) {
             throw ESettingsError("--preview-scale: '" + v +
                                  "' is not a scale; give a number from 0.25 to 16, such as 4");
           }
           o.PreviewScale = scale;
         },
     .Group = TOptionGroup::Output,
     .Help = "draw the preview as an engine draws the atlas K times\n"
             "larger (0.25 to 16, default 1)"},
    {.Id = TSettingId::Depfile,
     .Name = "--depfile",
     .Value = "PATH",
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           if (v.empty()) throw ESettingsError("--depfile needs a file name, such as atlas.d");
           o.Depfile = v;
         },
     .Group = TOptionGroup::Output,
     .Help = "also a depfile for make, ninja or CMake: a rule naming\n"
             "the files written and every file read (fonts, also those\n"
             "fontconfig chose, chars files, @FILEs); written with the\n"
             "atlas's files and replaced whole, whatever --force says",
     .Kind = TOptionKind::Path},
    {.Id = TSettingId::Report,
     .Name = "--report",
     .Set = [](TAtlasSettings& o, const std::string&) { o.Report = true; },
     .Group = TOptionGroup::Output,
     .Help = "print the font file and face used, whether the face was\n"
             "substituted, the strike a pixel face was drawn at and the\n"
             "size asked, and the bytes without character or glyph\n"
             "(--pack: the characters without a glyph, and those of\n"
             "--preview that the atlas leaves out)"},
    {.Id = TSettingId::Strict,
     .Name = "--strict",
     .Set = [](TAtlasSettings& o, const std::string&) { o.Strict = true; },
     .Group = TOptionGroup::Output,
     .Help = "exit with code 5, writing nothing, when the face was\n"
             "substituted, a printable byte has no glyph, its cell is\n"
             "not wholly inside the atlas, or a pixel face has no strike\n"
             "of the size asked"},
    {.Id = TSettingId::Jobs,
     .Name = "--jobs",
     .Value = "N",
     .Only = TAtlasLayout::Packed,
     .Why = kPackOnly,
     .Set =
         [](TAtlasSettings& o, const std::string& v) {
           o.Jobs = Count("--jobs", v, 1, 1024, "a number of threads");
         },
     .Group = TOptionGroup::Output,
     .Help = "rasterising threads (default: one per processor); the\n"
             "files do not depend on it",
     .Kind = TOptionKind::Number,
     .Low = 1,
     .High = 1024,
     .Label = "Threads"},
    {.Id = TSettingId::Quiet,
     .Name = "--quiet",
     .Short = 'q',
     .Group = TOptionGroup::Output,
     .Help = "errors only: no warnings, no progress line"},
    {.Id = TSettingId::Verbose,
     .Name = "--verbose",
     .Short = 'v',
     .Group = TOptionGroup::Output,
     .Help = "also the time each stage of the run took; on a terminal a\n"
             "run longer than half a second shows its progress in any case"},
    {.Id = TSettingId::ListFonts,
     .Name = "--list-fonts",
     .Group = TOptionGroup::Information,
     .Help = "the installed font families"},
    {.Id = TSettingId::ListCharsets,
     .Name = "--list-charsets",
     .Group = TOptionGroup::Information,
     .Help = "the character sets with their numbers and code pages"},
    {.Id = TSettingId::Help,
     .Name = "--help",
     .Short = 'h',
     .Group = TOptionGroup::Information,
     .Help = "this text"},
    {.Id = TSettingId::Version,
     .Name = "--version",
     .Group = TOptionGroup::Information,
     .Help = "the program's version"},
};

// Looks for the exact name, in its exact case and without shortened forms: "--fon" finds nothing,
// and "--font" does not stop at "--font-file". The pointer leads into the constexpr table, so it
// stays good for the whole run; null means that there is no such option.
const TOptionRow* LongOption(std::string_view name) {
  for (const TOptionRow& row : kOptions) {
    if (name == row.Name) return &row;
  }
  return nullptr;
}

// Takes the layout the option belongs to, not the one in force. A grid option is refused because
// --pack was given, so the option has to go; an option of the packed atlas may be refused only
// because --pack was forgotten, so both ways out are named.
const char* OtherLayoutHint(TAtlasLayout only) {
  return only == TAtlasLayout::Grid ? "; leave it out with --pack"
                                    : "; give --pack too, or leave it out";
}

// An option given for the other layout.
void CheckLayout(const TAtlasSettings& options) {
  // Has to run after the last option is read, because --pack may come after the option it rules
  // out, as in "--frames --pack". It goes by whether the option was given, not by the value
  // stored, so an option given with its default value is refused too. Rows without .Only fit both
  // layouts. Of several misplaced options, the first in the order of the table is named.
  for (const TOptionRow& row : kOptions) {
    if (row.Only && *row.Only != options.Layout && options.WasGiven(row.Id)) {
      throw ESettingsError(row.Id,
                           std::string(row.Name) + " " + row.Why + OtherLayoutHint(*row.Only));
    }
  }
}

// The ids count the rows in order, so that a row is found by its id at once.
constexpr bool RowsInOrderOfTheirIds() {
  // Run by the compiler for the static_assert below. OptionRow uses the id as an index, so a row
  // out of place would hand out another option's name and Set without any sign of it.
  for (std::size_t i = 0; i < std::size(kOptions); ++i) {
    if (kOptions[i].Id != static_cast<TSettingId>(i)) return false;
  }
  // The loop alone would accept a table that ends too early; the comparison of the sizes finds an
  // id at the end that has no row.
  return std::size(kOptions) == kSettingCount;
}
// A row added to kOptions needs its TSettingId at the same place among the ids, or the build stops
// here.
static_assert(RowsInOrderOfTheirIds(), "the option table's rows stand in the order of TSettingId");

}  // namespace

// The span shows the table itself, not a copy. The table lives as long as the program, so the span
// and pointers to its rows may be kept.
std::span<const TOptionRow> OptionTable() {
  return kOptions;
}

// Neither searches nor checks: the caller must pass an id that has a row. The static_assert
// vouches for the ids below kSettingCount; a number cast to TSettingId from elsewhere could reach
// past the end of the table.
const TOptionRow& OptionRow(TSettingId id) {
  return kOptions[static_cast<std::size_t>(id)];
}

std::string OptionName(TSettingId id) {
  return OptionRow(id).Name;
}

// Takes a long name with or without its dashes: "--size" and "size" lead to the same row.
// One-letter forms are not looked up here, so "o" and "-o" both give null. Cutting two characters
// off relies on each .Name beginning with "--", which a new row has to keep to.
const TOptionRow* FindOption(std::string_view name) {
  if (!name.starts_with("--")) {
    for (const TOptionRow& row : kOptions) {
      if (name == std::string_view(row.Name).substr(2)) return &row;
    }
    return nullptr;
  }
  return LongOption(name);
}

// Stores one option's value through its row and then notes the option as given. A row without Set,
// such as --quiet or --help, is only noted, and whoever asks WasGiven acts on it. The value of a
// switch is handed over too, but the Set of a switch ignores it. May be called again for the same
// row: the row's own Set decides whether the new value replaces the old or is added to it.
void TOptionReader::Set(const TOptionRow& row, const std::string& value) {
  try {
    if (row.Set) row.Set(options_, value);
  } catch (ESettingsError& e) {
    // A row refuses its own value: the error is about this setting.
    if (!e.Setting) e.Setting = row.Id;
    // A switch has no .Value, so there is nothing to report for it. For the others the refused
    // text travels with the error, apart from its message.
    if (row.Value) e.Value = value;
    // Passes on the same error object with the fields filled in above, which is why it is caught
    // by a reference that is not const.
    throw;
  }
  // Reached only when the row has accepted the value, so a refused one is not noted by this call.
  // The rules in Finish and CheckLayout go by this record: a setting changed without it would
  // escape them.
  options_.Given.emplace(row.Id);
}

// Works only on a reader that is given up, as in std::move(reader).Finish(), because the settings
// are moved out of it; call it once, after the last Set. The first rule broken throws, and no
// settings are returned. The layout is checked before CheckSettings, so an option that belongs to
// the other layout is reported as such before the settings are judged as a whole.
TAtlasSettings TOptionReader::Finish() && {
  // Neither row has a Set, so the record of what was given is the only trace of the two, and this
  // rule cannot be tested on a stored value. The error carries the id of --quiet, as it has room
  // for one setting.
  if (options_.WasGiven(TSettingId::Quiet) && options_.WasGiven(TSettingId::Verbose)) {
    throw ESettingsError(TSettingId::Quiet,
                         "--quiet and --verbose ask for less and more; keep one of them");
  }
  CheckLayout(options_);
  CheckSettings(options_);
  return std::move(options_);
}

// Gives the heading for a group of options. The switch has no default, so that a compiler can warn
// when a new TOptionGroup has no case here. The empty string at the end is for a value that is
// none of the enumerators, and keeps the function from ending without a result.
const char* GroupName(TOptionGroup group) {
  switch (group) {
    case TOptionGroup::Font:
      return "Font and fallbacks";
    case TOptionGroup::Characters:
      return "Characters";
    case TOptionGroup::Rendering:
      return "Size and rendering";
    case TOptionGroup::Field:
      return "Field";
    case TOptionGroup::Effects:
      return "Effects";
    case TOptionGroup::Layout:
      return "Layout";
    case TOptionGroup::Output:
      return "Output";
    case TOptionGroup::Information:
      return "Information";
  }
  return "";
}
