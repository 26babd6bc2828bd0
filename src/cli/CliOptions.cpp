/*
 * Turns the words of a command line into settings plus what to do and how much to say, and writes
 * the help text from the same option table. Option files are expanded first, the result is split
 * into words against the table, and each option goes to the settings reader. Options without a
 * setter are also noted apart, as action or verbosity, and joined to the settings at the end. A
 * word that does not fit ends the parse with a settings error that says what to do instead.
 */
#include "cli/CliOptions.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include "settings/CommandWords.h"
#include "settings/Manifest.h"
#include "settings/OptionFiles.h"
#include "settings/Options.h"
#include "settings/PeerOptions.h"

namespace {

ESettingsError Unexpected(const std::string& arg) {
  return ESettingsError("unexpected argument '" + arg +
                        "'; give the output file with --output (see --help)");
}

// An option no row has: another program's spelling with ours for it, or the
// nearest of ours for a typo ("--fild").
ESettingsError UnknownOption(const std::string& name) {
  // Asked before the test for "--", so that another program's option with a single dash gets its
  // advice too, not the plain "unexpected argument".
  if (const std::string advice = PeerOptionAdvice(name); !advice.empty()) {
    return ESettingsError("unknown option: " + advice + " (see --help)");
  }
  if (!name.starts_with("--")) return Unexpected(name);
  std::vector<std::string> names;
  for (const TOptionRow& row : OptionTable()) names.emplace_back(row.Name);
  const std::string near = NearestKey(name, names);
  return ESettingsError("unknown option " + name +
                        (near.empty() ? "" : "; did you mean " + near + "?") + " (see --help)");
}

// The command line's own words, which the settings do not hold.
void TakeOwnWord(TSettingId id, TCliOptions& options) {
  switch (id) {
    case TSettingId::Quiet:
      options.Verbosity = TVerbosity::Quiet;
      break;
    case TSettingId::Verbose:
      options.Verbosity = TVerbosity::Verbose;
      break;
    case TSettingId::ListFonts:
      options.Action = TCliAction::ListFonts;
      break;
    case TSettingId::ListCharsets:
      options.Action = TCliAction::ListCharsets;
      break;
    case TSettingId::Help:
      options.Action = TCliAction::Help;
      break;
    case TSettingId::Version:
      options.Action = TCliAction::Version;
      break;
    // Called for each option without a setter; one that is neither an action nor a verbosity
    // changes nothing here.
    default:
      break;
  }
}

// "-o, --output PATH" as --help names it.
std::string Usage(const TOptionRow& row) {
  std::string usage;
  if (row.Short != 0) usage = std::string("-") + row.Short + ", ";
  usage += row.Name;
  if (row.Value) usage += std::string(" ") + row.Value;
  return usage;
}

constexpr char kHelpIntro[] = R"(Usage: glyphloom-cli [options]
       glyphloom-cli build [MANIFEST] [-j N] [-B] [-n] [-q] [-v] [--stamp PATH]
                           [--depfile PATH] [--into FOLDER] (see build --help)
Renders the codes 1-255 of a font into a texture atlas and saves, as the
window's "Save as ..." does, the image N (a BMP file), the cell table N.crd
and the coordinates listing N.txt, byte for byte the same. With --pack it
makes an atlas for engines instead: any Unicode set, each glyph in its tight
box, packed onto PNG pages with a BMFont or JSON descriptor. "build" makes
every atlas of a manifest (default glyphloom.toml) that is not up to date.
@FILE reads options from FILE, one or more a line, quoted as compilers read
theirs ('...', "...", \); a line that starts with # is a comment.
An option marked (--pack) belongs to the packed atlas, (grid) to the grid.
)";

constexpr char kHelpExitCodes[] = R"(
Exit codes:
  0  done
  1  render error: the font cannot be used or the atlas not painted
  2  usage error: unknown option, bad value, missing font file, folder as output,
     a size no output file can hold
  3  I/O error: an output file could not be created or written; the grid's
     files before it stay complete, --pack leaves the old set as it was
  4  the image file exists, Glyphloom did not write it and --force was not
     given; nothing written
  5  --strict: substituted face, printable bytes without glyph or with cells
     outside the atlas, a pixel face without a strike of the size asked;
     nothing written
)";

// Run as they stand by the tests, and shown in docs/packed-atlas.md (the
// first also in the README).
constexpr char kHelpPackExamples[] = R"(
Examples of --pack:
  A UI font for Latin, Greek and Cyrillic with a JSON descriptor (ui.json,
  ui_0.png) for a web engine's BMFont loader:
    glyphloom-cli --pack --font "DejaVu Sans" --pixels 24 --fnt json \
      --ranges 32-126,0xA0-0x17F,0x384-0x3CE,0x400-0x45F -o ui
  The first 3,000 CJK ideographs in Droid Sans Fallback at 32 pixels, onto
  several pages of at most 1024 x 1024 (cjk_0.png, ...) with cjk.fnt:
    glyphloom-cli --pack --font "Droid Sans Fallback" --pixels 32 \
      --ranges 0x4E00-0x59B7 --max-size 1024x1024 -o cjk
)";

// The column where the options' descriptions begin.
constexpr std::size_t kHelpColumn = 21;
// The widest line a mark of a layout is added to.
constexpr std::size_t kHelpWidth = 80;

}  // namespace

TCliOptions ParseOptions(const std::vector<std::string>& given) {
  TAtlasSettings start;
  // Expanded before `start` is moved into the reader, as the call works on its SettingsFiles.
  const std::vector<std::string> args = ExpandOptionFiles(given, start.SettingsFiles);
  TOptionReader reader(std::move(start));
  TCliOptions told;  // the command line's own words
  for (const TCommandWord<TOptionRow>& word : SplitCommandWords(OptionTable(), args)) {
    switch (word.Kind) {
      case TWordKind::Option:
        reader.Set(*word.Option, word.Value);
        // A later word replaces an earlier one of its kind: help followed by version prints the
        // version, and quiet followed by verbose is verbose.
        if (word.Option->Set == nullptr) TakeOwnWord(word.Option->Id, told);
        break;
      case TWordKind::End:
        break;
      case TWordKind::Operand:
        throw Unexpected(word.Word);
      case TWordKind::Unknown:
        throw UnknownOption(word.Name);
      case TWordKind::NeedsValue:
        throw ESettingsError(word.Option->Id,
                             std::string(word.Option->Name) + " needs a value (see --help)");
      case TWordKind::TakesNoValue:
        // "-varfont" reads as -v with a value; it is another program's option.
        if (const std::string advice = PeerOptionAdvice(word.Word); !advice.empty()) {
          throw ESettingsError(advice + " (see --help)");
        }
        throw ESettingsError(word.Option->Id, std::string(word.Option->Name) + " takes no value");
    }
  }
  // The settings are finished only for a run that draws; help, version and the lists take them as
  // read so far, so what Finish demands cannot stop them. Errors thrown in the loop above still
  // do, even after a help option.
  return {told.Action == TCliAction::Render ? std::move(reader).Finish() : reader.Options(),
          told.Action, told.Verbosity};
}

std::string HelpText() {
  const std::span<const TOptionRow> kOptions = OptionTable();
  std::string text = kHelpIntro;
  text += '\n';
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    const TOptionRow& row = kOptions[i];
    // A heading is written wherever the group changes from one row to the next, so the rows of a
    // group must stand together in the table or its heading appears twice.
    if (i == 0 || row.Group != kOptions[i - 1].Group) {
      text += std::string(GroupName(row.Group)) + ":\n";
    }
    if (!row.Help) continue;  // named on the line of the row before
    std::string line = "  " + Usage(row);
    // Takes in the run of rows right after this one whose Help is null. Null and empty differ:
    // null puts the option on the line of the row before, while an empty text gives it a line of
    // its own with no description.
    for (std::size_t j = i + 1; j < kOptions.size() && !kOptions[j].Help; ++j) {
      line += " " + Usage(kOptions[j]);
    }
    std::string_view help = row.Help;
    if (help.empty()) {
      text += line + "\n";
      continue;
    }
    // At least two spaces part the option from its description: a 12-character line is padded to
    // column 21, while one of 25 grows to 27 and its description starts further right.
    line.resize(std::max(line.size() + 2, kHelpColumn), ' ');
    while (!help.empty()) {
      const std::size_t end = std::min(help.find('\n'), help.size());
      line += help.substr(0, end);
      // The last line has no newline after it, so the cut is capped at what is left: "ab\ncd"
      // loses 3 characters, then 2, and the loop ends.
      help.remove_prefix(std::min(end + 1, help.size()));
      if (help.empty() && row.Only) {
        // A group holds options of both layouts: one of a layout says which,
        // on a line of its own where its last line has no room.
        const std::string mark = *row.Only == TAtlasLayout::Packed ? "(--pack)" : "(grid)";
        // "(--pack)" has 8 characters, so a line of 71 takes it after a space and is exactly 80
        // wide; a line of 72 would reach 81, and the mark goes below it.
        if (line.size() + 1 + mark.size() > kHelpWidth) {
          text += line + '\n';
          line.assign(kHelpColumn, ' ');
          line += mark;
        } else {
          line += " " + mark;
        }
      }
      text += line + '\n';
      // Starts the next line of the description under the first; after the last line this padding
      // is dropped.
      line.assign(kHelpColumn, ' ');
    }
  }
  text += kHelpExitCodes;
  text += kHelpPackExamples;
  return text;
}
