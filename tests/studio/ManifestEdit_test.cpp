// Saving a manifest the studio opened: the text as it was but for the keys
// and atlases that changed, and what the command line's reader reads back
// from it is what was set.

#include "studio/ManifestEdit.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "settings/Manifest.h"
#include "settings/Options.h"
#include "studio/ManifestFile.h"

namespace {

// Where the manifests of the cases are said to be; nothing is read there.
const std::string kPath = "/project/glyphloom.toml";

using TAtlases = std::vector<TStudioAtlas>;

// One case: Text is read into a list of atlases, Edit changes that list in place, and Expected is
// the whole text the save must give, compared byte for byte. Name also becomes the test's name, so
// it must be unique and made of letters and digits.
struct TRoundTrip {
  const char* Name;
  std::string Text;
  std::function<void(TAtlases&)> Edit;
  std::string Expected;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of its struct.
void PrintTo(const TRoundTrip& c, std::ostream* out) {
  *out << c.Name;
}

// The words of the command line for an atlas's values.
std::vector<std::string> WordsOf(const TStudioAtlas& atlas) {
  std::vector<std::string> words;
  for (const auto& [name, value] : atlas.Values) {
    // The row is used without a check, so each key of Values must be an option's name as the
    // option table has it, dashes included.
    const TOptionRow* row = FindOption(name);
    // A switch is on by being in the map at all; its empty value gives no word, only the name.
    if (row->Value == nullptr) {
      words.push_back(name);
      continue;
    }
    // One string can hold several values of a repeated option, so the name is put before each:
    // "--fallback-file" with two paths joined by a line end gives four words.
    for (const std::string& one : ValuesOf(*row, value)) words.insert(words.end(), {name, one});
  }
  // The output is a field of its own, not an entry of Values, so it has to be added for the
  // options to compare equal.
  words.insert(words.end(), {"-o", atlas.Output});
  return words;
}

// The plain TESTs below use the same suite name but don't derive from this class; the
// parameterised cases run under the prefix "Studio/", so the two don't clash as long as the test
// names differ.
class ManifestSaveTest : public ::testing::TestWithParam<TRoundTrip> {};

TEST_P(ManifestSaveTest, ChangesOnlyWhatWasEdited) {
  const TRoundTrip& c = GetParam();
  TAtlases atlases = AtlasesOfText(c.Text, kPath);
  c.Edit(atlases);
  ASSERT_FALSE(atlases.empty());
  std::string saved;
  // FAIL returns from the test, so a refused save shows its message here and the empty text is
  // never read back below.
  try {
    saved = SavedManifest(c.Text, kPath, atlases);
  } catch (const ESettingsError& e) {
    FAIL() << e.Message;
  }
  // A mismatch here doesn't end the test: the reading back below still tells whether the text is
  // merely laid out differently or means something else.
  EXPECT_EQ(saved, c.Expected);

  // The command line's reader gives each atlas the settings its values
  // give on a command line, in the order of the list.
  const TManifest manifest = ReadManifestText(saved, kPath);
  // This has to end the test on a mismatch, since the loop indexes both lists with the same i.
  ASSERT_EQ(manifest.Atlases.size(), atlases.size());
  for (std::size_t i = 0; i < atlases.size(); ++i) {
    SCOPED_TRACE(atlases[i].Title());
    TCliOptions expected = ParseOptions(WordsOf(atlases[i]));
    // The whole option sets are compared, and the manifest's reader fills in these two fields
    // where plain words leave them alone, so they are set by hand first.
    expected.Force = true;
    expected.SettingsFiles = {kPath};
    EXPECT_TRUE(manifest.Atlases[i].Options == expected);
    // An atlas without a name goes by its output, as the one in ANewManifest does.
    EXPECT_EQ(manifest.Atlases[i].Name,
              atlases[i].Name.empty() ? manifest.Atlases[i].Options.Output : atlases[i].Name);
  }
}

// The cases address these atlases by index: 0 is "ui", 1 is "title", 2 is the "mono" one. Each is
// written in another style (comments after values, an array over several lines, indented keys, a
// single-quoted string, an inline table) so that a save that reformats shows. The refusals further
// down count its lines, so a line added near the top moves the numbers they expect.
const std::string kGame =
    "# The game's atlases.\n"
    "[defaults]\n"
    "pack = true      # every atlas is packed\n"
    "fnt = \"json\"\n"
    "kerning = true\n"
    "\n"
    "# The interface, at 720p.\n"
    "[[atlas]]\n"
    "name = \"ui\"\n"
    "pixels = 24   # readable\n"
    "ranges = [\n"
    "  \"32-126\",      # ASCII\n"
    "  \"0x400-0x45F\", # Cyrillic\n"
    "]\n"
    "output = \"assets/ui\"\n"
    "\n"
    "# Titles.\n"
    "[[atlas]]\n"
    "  name = \"title\"\n"
    "  pixels = 64\n"
    "  chars = 'GAME OVER'\n"
    "  fnt = \"text\"\n"
    "  output = \"assets/title\"\n"
    "\n"
    "[[atlas]]\n"
    "name = \"Über \\\"mono\\\"\"\n"
    "chars = \"ÄÖÜ äöü\"   # the umlauts\n"
    "axis = { wght = 700, wdth = 90 }\n"
    "output = \"assets/mono\"\n";

// kGame with each `from` (found once in it) replaced by its `to`.
std::string Game(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::string text = kGame;
  // The changes apply one after another, so each `from` is looked for in the text the earlier ones
  // left.
  for (const auto& [from, to] : changes) {
    const std::size_t at = text.find(from);
    // ASSERT_* can't be used in a function that returns a value, hence the separate test for npos
    // before replacing. When `from` is missing, at + 1 wraps round to 0 and the second search
    // finds nothing either, so only this check fails.
    EXPECT_NE(at, std::string::npos) << from;
    EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Studio, ManifestSaveTest,
    ::testing::Values(
        TRoundTrip{"NothingChanged", kGame, [](TAtlases&) {}, kGame},
        TRoundTrip{"ChangedKeyKeepsItsComment", kGame,
                   [](TAtlases& a) { a[0].Values["--pixels"] = "28"; },
                   Game({{"pixels = 24   # readable", "pixels = 28   # readable"}})},
        TRoundTrip{
            "NewKeyAtTheEndOfItsTable", kGame,
            [](TAtlases& a) {
              // The new line follows the table's last key, before the blank line and the comment
              // that belong to the next atlas.
              a[0].Values["--max-size"] = "512x512";
              // This table's keys are indented by two spaces, and the added key takes the same
              // indent. A number is written bare, where 512x512 needs quotes.
              a[1].Values["--padding"] = "2";
            },
            Game({{"output = \"assets/ui\"\n", "output = \"assets/ui\"\nmax-size = \"512x512\"\n"},
                  {"  output = \"assets/title\"\n",
                   "  output = \"assets/title\"\n  padding = 2\n"}})},
        TRoundTrip{"KeyBackToItsDefault", kGame,
                   [](TAtlases& a) {
                     // The atlas's own "text" was there to override [defaults]; once both agree,
                     // the line goes instead of being rewritten.
                     a[1].Values["--fnt"] = "json";  // as [defaults] gives it
                     a[0].Values.erase("--pixels");  // the option's own default
                   },
                   Game({{"pixels = 24   # readable\n", ""}, {"  fnt = \"text\"\n", ""}})},
        TRoundTrip{"SwitchOffOverADefault", kGame,
                   [](TAtlases& a) { a[2].Values.erase("--kerning"); },
                   kGame + "kerning = false\n"},
        TRoundTrip{"ArrayRewrittenInPlace", kGame,
                   [](TAtlases& a) { a[0].Values["--ranges"] = "32-126,0x370-0x3FF"; },
                   Game({{"[\n  \"32-126\",      # ASCII\n  \"0x400-0x45F\", # Cyrillic\n]",
                          "\"32-126,0x370-0x3FF\""}})},
        TRoundTrip{"InlineTableStaysOne", kGame,
                   [](TAtlases& a) { a[2].Values["--axis"] = "wdth=75,wght=400.5"; },
                   Game({{"{ wght = 700, wdth = 90 }", "{ wdth = 75, wght = 400.5 }"}})},
        TRoundTrip{
            "QuotesEscapesAndNonAscii", kGame,
            [](TAtlases& a) {
              // The quotes, the backslash and the tab come out as escapes, while the umlauts and
              // the euro sign stay as plain UTF-8.
              a[2].Values["--chars"] = "ÄÖÜ \"q\" \\ \t€";
              a[2].Name = "Über \"mono\" 2";
              // The old value is in single quotes, which take no escapes; the new one is written
              // in double quotes with its own quotes escaped.
              a[1].Values["--chars"] = "GAME \"OVER\"";
            },
            Game({{"\"ÄÖÜ äöü\"   # the umlauts", "\"ÄÖÜ \\\"q\\\" \\\\ \\t€\"   # the umlauts"},
                  {"\"Über \\\"mono\\\"\"", "\"Über \\\"mono\\\" 2\""},
                  {"'GAME OVER'", "\"GAME \\\"OVER\\\"\""}})},
        TRoundTrip{
            "AtlasTakenOutWithItsComment", kGame, [](TAtlases& a) { a.erase(a.begin() + 1); },
            Game({{"# Titles.\n[[atlas]]\n  name = \"title\"\n  pixels = 64\n"
                   "  chars = 'GAME OVER'\n  fnt = \"text\"\n  output = \"assets/title\"\n\n",
                   ""}})},
        TRoundTrip{"NeighboursTakenOutTogether", kGame,
                   [](TAtlases& a) { a.erase(a.begin(), a.begin() + 2); },
                   Game({{kGame.substr(kGame.find("# The interface"),
                                       kGame.find("[[atlas]]\nname = \"Über") -
                                           kGame.find("# The interface")),
                          ""}})},
        TRoundTrip{"NewAtlasAtTheEnd", kGame,
                   [](TAtlases& a) {
                     TStudioAtlas atlas;
                     atlas.Name = "hud";
                     atlas.Output = "/project/assets/hud";
                     // The first three repeat what [defaults] gives, so only pixels is written.
                     // They still have to be listed: without --kerning the save would add kerning
                     // = false, and without --fnt it would be refused.
                     atlas.Values = {
                         {"--pack", ""}, {"--fnt", "json"}, {"--kerning", ""}, {"--pixels", "18"}};
                     a.push_back(atlas);
                   },
                   kGame + "\n[[atlas]]\nname = \"hud\"\noutput = \"assets/hud\"\npixels = 18\n"},
        TRoundTrip{"DottedKeysBecomeOneKey",
                   "[[atlas]]\noutput = \"a\"\npack = true\naxis.wght = 700\naxis.wdth = 90\n"
                   "chars = \"ab\"\n",
                   [](TAtlases& a) { a[0].Values["--axis"] = "wdth=80,wght=700"; },
                   "[[atlas]]\noutput = \"a\"\npack = true\naxis = { wdth = 80, wght = 700 }\n"
                   "chars = \"ab\"\n"},
        TRoundTrip{"LineEndsOfTheFile", "[[atlas]]\r\noutput = \"a\"\r\npixels = 20\r\n\r\n",
                   [](TAtlases& a) {
                     a[0].Values["--pixels"] = "22";
                     // The added line must end in \r\n like the rest of the file, and stand before
                     // the blank line that closes it.
                     a[0].Values["--pack"] = "";
                   },
                   "[[atlas]]\r\noutput = \"a\"\r\npixels = 22\r\npack = true\r\n\r\n"},
        TRoundTrip{"InlineAtlasValueInPlace",
                   "atlas = [{ output = \"a\", pack = true, pixels = 12 }, # one\n"
                   "         { output = \"b\", pack = true }]\n",
                   [](TAtlases& a) { a[0].Values["--pixels"] = "16"; },
                   "atlas = [{ output = \"a\", pack = true, pixels = 16 }, # one\n"
                   "         { output = \"b\", pack = true }]\n"},
        TRoundTrip{"ByteOrderMarkAndTabs",
                   "\xEF\xBB\xBF"
                   "atlas = [{ output = \"ä\", pack = true,\tpixels = 12 }]\n",
                   [](TAtlases& a) { a[0].Values["--pixels"] = "9"; },
                   "\xEF\xBB\xBF"
                   "atlas = [{ output = \"ä\", pack = true,\tpixels = 9 }]\n"},
        TRoundTrip{"NoLineEndAtTheEnd", "[[atlas]]\noutput = \"a\" # x",
                   [](TAtlases& a) { a[0].Values["--pack"] = ""; },
                   "[[atlas]]\noutput = \"a\" # x\npack = true\n"},
        TRoundTrip{"ANewManifest", "",
                   [](TAtlases& a) {
                     // Whatever list an empty text gives is dropped, so the new atlas is the only
                     // one saved.
                     a.clear();
                     TStudioAtlas atlas;
                     atlas.Output = "/project/glyphloom";
                     // Paths under the manifest's folder become relative and the one under /usr
                     // stays absolute; the two fallbacks become an array. The keys are written in
                     // an order of their own: pixels comes before pack, though it is given after
                     // it here.
                     atlas.Values = {{"--font-file", "/project/fonts/Mono.ttf"},
                                     {"--fallback-file", "/usr/share/fonts/a.ttf\n/project/b.otf"},
                                     {"--pack", ""},
                                     {"--pixels", "14"}};
                     a.push_back(atlas);
                   },
                   "# Saved by Glyphloom Studio; glyphloom-cli build builds it.\n[[atlas]]\n"
                   "output = \"glyphloom\"\nfont-file = \"fonts/Mono.ttf\"\n"
                   "fallback-file = [\"/usr/share/fonts/a.ttf\", \"b.otf\"]\npixels = 14\n"
                   "pack = true\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

// What the text cannot say is refused, naming the atlas and the key, and
// nothing is made of it.
TEST(ManifestSaveTest, RefusesWhatTheTextCannotSay) {
  const std::string inlineAtlas = "atlas = [{ output = \"a\", pack = true }]\n";
  struct TCase {
    const char* Name;
    const std::string& Text;
    std::function<void(TAtlases&)> Edit;
    const char* Says;
  };
  const TCase cases[] = {
      {"a value that [defaults] gives, cleared", kGame,
       [](TAtlases& a) { a[1].Values.erase("--fnt"); },
       "/project/glyphloom.toml: atlas 'title': fnt is given in [defaults]"},
      {"a value the command line refuses", kGame,
       [](TAtlases& a) { a[0].Values["--pixels"] = "big"; },
       "/project/glyphloom.toml:10: pixels takes an integer"},
      {"a key added to an inline atlas", inlineAtlas,
       [](TAtlases& a) { a[0].Values["--kerning"] = ""; },
       "/project/glyphloom.toml: atlas 'a': its table is written inline"},
      {"an inline atlas taken out", inlineAtlas, [](TAtlases& a) { a.clear(); },
       "/project/glyphloom.toml:1: an atlas written inline cannot be taken out"},
      {"an output of two atlases", kGame, [](TAtlases& a) { a[1].Output = a[0].Output; },
       "/project/glyphloom.toml:18: output"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string& text = c.Text;
    TAtlases atlases = AtlasesOfText(text, kPath);
    c.Edit(atlases);
    try {
      SavedManifest(text, kPath, atlases);
      // Reached only when nothing was thrown. It doesn't end the test, so the other cases still
      // run.
      ADD_FAILURE() << "saved";
    } catch (const ESettingsError& e) {
      EXPECT_TRUE(e.Message.starts_with(c.Says)) << e.Message;
    }
  }
}

// Saved in another folder, the paths that were relative to the manifest's
// folder are rewritten to name the same files; the rest stays.
TEST(ManifestSaveTest, PathsNameTheSameFilesFromAnotherFolder) {
  const std::string text =
      "[[atlas]]\n"
      "font-file = \"fonts/Mono.ttf\"  # the project's font\n"
      "pixels = 20\n"
      "output = \"assets/mono\"\n";
  const TAtlases atlases = AtlasesOfText(text, kPath);
  ASSERT_EQ(atlases.size(), 1u);
  // Reading makes the paths absolute against the manifest's folder, which is what lets the saves
  // below write them for another one.
  EXPECT_EQ(atlases[0].Values.at("--font-file"), "/project/fonts/Mono.ttf");
  EXPECT_EQ(atlases[0].Output, "/project/assets/mono");
  // From /project/sub the files are not below the manifest's folder, so they are written absolute
  // rather than with "..".
  EXPECT_EQ(SavedManifest(text, "/project/sub/glyphloom.toml", atlases),
            "[[atlas]]\n"
            "font-file = \"/project/fonts/Mono.ttf\"  # the project's font\n"
            "pixels = 20\n"
            "output = \"/project/assets/mono\"\n");
  // From the root folder both files are below it, so they are relative again, now with "project/"
  // in front.
  EXPECT_EQ(SavedManifest(text, "/glyphloom.toml", atlases),
            "[[atlas]]\n"
            "font-file = \"project/fonts/Mono.ttf\"  # the project's font\n"
            "pixels = 20\n"
            "output = \"project/assets/mono\"\n");
}

// Edits one after another, each saved over the text the last one left and
// now and then into another folder: every save reads back as set.
TEST(ManifestSaveTest, EditsInARowReadBackAsSet) {
  using TChoices = std::vector<std::optional<std::string>>;
  // std::nullopt takes the option out, while "" is a value: empty text for --chars, switched on
  // for --kerning. --fnt has no std::nullopt because [defaults] gives it and clearing it would be
  // refused. "007" is there because TOML allows no leading zeros in an integer.
  const std::vector<std::pair<std::string, TChoices>> choices = {
      {"--pixels", {"12", "30", "007", std::nullopt}},
      {"--chars", {"ab", "é\"\\", "", "x\ny", std::nullopt}},
      {"--ranges", {"32-126", "32-126,0x400-0x45F", std::nullopt}},
      {"--axis", {"wght=700", "wdth=90,wght=700", "wght=007", std::nullopt}},
      {"--kerning", {"", std::nullopt}},
      {"--fnt", {"json", "text", "xml"}},
      {"--padding", {"2", "1,2,3,4", std::nullopt}},
      {"--fallback-file", {"/a.ttf", "/a.ttf\n/project/b.ttf", std::nullopt}},
      {"--font-file", {"/project/f.ttf", "/other/x y.ttf", std::nullopt}},
  };
  const std::string paths[] = {kPath, "/project/sub/glyphloom.toml", "/glyphloom.toml"};
  // A fixed seed, with % in place of a distribution, gives the same edits with every standard
  // library, so a failing edit number can be run again.
  std::mt19937 random(7);
  std::string text = kGame, path = kPath;
  for (int i = 0; i < 600; ++i) {
    // The list is read anew each time, so only the text and its path carry over from one edit to
    // the next.
    TAtlases atlases = AtlasesOfText(text, path);
    const unsigned what = random() % 10;
    // The last atlas is never removed, because random() % atlases.size() would then divide by
    // zero; with one atlas left, a 0 falls through to the value edits.
    if (what == 0 && atlases.size() > 1) {
      atlases.erase(atlases.begin() + random() % atlases.size());
    } else if (what == 1) {
      TStudioAtlas atlas = atlases[random() % atlases.size()];
      // The copy carries the Index of the atlas it was made from; -1 marks it as one with no table
      // in the text yet.
      atlas.Index = -1;
      // The loop's number keeps names and outputs apart; two atlases with one output would be
      // refused.
      atlas.Name = "n" + std::to_string(i);
      atlas.Output = "/project/o" + std::to_string(i);
      atlases.push_back(atlas);
    } else {
      // The three picks may fall on the same atlas and option, in which case the last one counts.
      for (int k = 0; k < 3; ++k) {
        TStudioAtlas& atlas = atlases[random() % atlases.size()];
        const auto& [name, values] = choices[random() % choices.size()];
        const std::optional<std::string>& value = values[random() % values.size()];
        if (value) {
          atlas.Values[name] = *value;
        } else {
          atlas.Values.erase(name);
        }
      }
    }
    // The path changes after the list was read under the old one, so this save has to rewrite
    // relative paths. The next reading uses the new path with the new text.
    if (i % 7 == 0) path = paths[random() % std::size(paths)];
    try {
      text = SavedManifest(text, path, atlases);
    } catch (const ESettingsError& e) {
      // A throw leaves `text` unassigned, so what is printed is the manifest as it was before the
      // failing edit.
      FAIL() << "edit " << i << ": " << e.Message << "\n" << text;
    }
  }
}

}  // namespace
