// glyphloom-cli build: a manifest's atlases give the bytes their command lines
// give, bad manifests are refused before anything is built with the line at
// fault, and a second build rebuilds only what changed.

#include "settings/Manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "CliHarness.h"

namespace {

using namespace cli_test;

// Builds atlases from TOML manifests and compares the results with what the same settings give on
// the command line. Refused manifests are held to the text of their messages and to a folder left
// as it was. Rebuild tests build once, change a single thing, and read from --dry-run which atlas
// would be redone and why; file times then show what a real build rewrote. Several of these tests
// run in sequence on one directory, so their steps depend on the state the earlier builds left.
constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kLiberation[] = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";

// Keyed by file name without the folder, so the output of two folders can be compared directly. It
// does not go into subfolders.
std::map<std::string, std::vector<std::uint8_t>> FilesUnder(const TempDir& dir,
                                                            const std::string& folder) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(dir / folder)) {
    files[entry.path().filename().string()] = ReadBytes(entry.path().string());
  }
  return files;
}

// The packed and the grid layout, from a manifest and from their command
// lines: the same files, byte for byte.
TEST(Manifest, GivesTheBytesOfTheCommandLine) {
  TempDir dir;
  // The manifest lies one folder below the directory the program runs in. Its ../fonts/face.ttf is
  // found only if paths are taken from the manifest's folder, and the command lines below name the
  // same font as fonts/face.ttf.
  fs::create_directories(dir.Path() / "fonts");
  fs::copy_file(kDejaVu, dir / "fonts/face.ttf");
  WriteText(dir / "chars.txt", "Glyphloom\n");
  fs::create_directories(dir.Path() / "project/out");
  WriteText(dir / "project/glyphloom.toml", R"(# relative paths start at the manifest's folder
[defaults]
font-file = "../fonts/face.ttf"

[[atlas]]
name = "packed"
pack = true
pixels = 21
chars-file = "../chars.txt"
ranges = ["0x30-0x39", "0x400-0x40F"]
padding = "1,2,1,2"
kerning = true
fnt = "xml"
output = "out/packed"

[[atlas]]
pixels = 13
width = 256
height = "128"
png = true
fnt = "binary"
frames = true
output = "out/grid"
)");
  fs::create_directories(dir.Path() / "cli");
  const RunResult build = RunCli(dir, {"build", "project/glyphloom.toml"});
  ASSERT_EQ(build.exitCode, 0) << build.err;
  EXPECT_EQ(build.err, "");

  // The array of ranges in the manifest corresponds to repeating --ranges, in the same order.
  const RunResult packed =
      RunCli(dir, {"--pack", "--font-file", "fonts/face.ttf", "--pixels", "21", "--chars-file",
                   "chars.txt", "--ranges", "0x30-0x39", "--ranges", "0x400-0x40F", "--padding",
                   "1,2,1,2", "--kerning", "--fnt", "xml", "-o", "cli/packed"});
  ASSERT_EQ(packed.exitCode, 0) << packed.err;
  // The manifest gives the width as a number and the height as a string; both must come out as
  // these two options.
  const RunResult grid =
      RunCli(dir, {"--font-file", "fonts/face.ttf", "--pixels", "13", "--width", "256", "--height",
                   "128", "--png", "--fnt", "binary", "--frames", "-o", "cli/grid"});
  ASSERT_EQ(grid.exitCode, 0) << grid.err;
  const auto fromManifest = FilesUnder(dir, "project/out");
  // Two files for the packed atlas and five for the grid. The count keeps two empty folders from
  // passing as equal.
  EXPECT_EQ(fromManifest.size(), 2u + 5u);
  // Compared inside EXPECT_TRUE so that a mismatch does not print whole images byte by byte.
  EXPECT_TRUE(fromManifest == FilesUnder(dir, "cli"));
}

// Fallbacks as an array and a variable face's axes as a table give what
// the repeated options give.
TEST(Manifest, FallbacksAndAxesGiveTheBytesOfTheCommandLine) {
  TempDir dir;
  WriteText(dir / "glyphloom.toml", R"([[atlas]]
pack = true
font-file = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf"
fallback = ["Droid Sans Fallback", "Noto Color Emoji"]
axis = { wght = 700, slnt = -5.5 }
pixels = 24
chars = "Ag中😀"
output = "out/m"
)");
  fs::create_directories(dir.Path() / "out");
  fs::create_directories(dir.Path() / "cli");
  const RunResult build = RunCli(dir, {"build", "glyphloom.toml"});
  ASSERT_EQ(build.exitCode, 0) << build.err;
  // The axes are given in the other order than in the manifest's table, and the bytes must still
  // match.
  const RunResult run =
      RunCli(dir, {"--pack", "--font-file", "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf",
                   "--fallback", "Droid Sans Fallback", "--fallback", "Noto Color Emoji", "--axis",
                   "slnt=-5.5", "--axis", "wght=700", "--pixels", "24", "--chars", "Ag中😀", "-o",
                   "cli/m"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto fromManifest = FilesUnder(dir, "out");
  EXPECT_EQ(fromManifest.size(), 2u);
  EXPECT_TRUE(fromManifest == FilesUnder(dir, "cli"));
  // Out of its range, the axis is refused as the option is.
  WriteText(dir / "bad.toml", R"([[atlas]]
pack = true
font-file = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf"
axis = { wght = 1200 }
chars = "A"
output = "out/bad"
)");
  // 1200 is above the face's weight range, and the message has to quote that range, 100..900.
  const RunResult bad = RunCli(dir, {"build", "bad.toml"});
  EXPECT_EQ(bad.exitCode, 2) << bad.err;
  EXPECT_NE(bad.err.find("100..900"), std::string::npos) << bad.err;
}

// A manifest with one fault and the exact message for it. Says leaves out the program's name and
// the final newline, which the test adds.
struct TBadManifest {
  const char* Name;
  std::string Text;
  std::string Says;  // the whole line after "glyphloom-cli: "
};
void PrintTo(const TBadManifest& c, std::ostream* out) {
  *out << c.Name;
}

class ManifestRefused : public testing::TestWithParam<TBadManifest> {};

TEST_P(ManifestRefused, WithItsLineBeforeAnythingIsBuilt) {
  TempDir dir;
  WriteText(dir / "glyphloom.toml", GetParam().Text);
  // With no file named, build looks for glyphloom.toml in the current folder.
  const RunResult run = RunCli(dir, {"build"});
  EXPECT_EQ(run.exitCode, 2);
  // Compared whole rather than searched, so a second message or a warning beside the expected one
  // fails the case.
  EXPECT_EQ(run.err, "glyphloom-cli: " + GetParam().Says + "\n");
  // The manifest must be the only file left: no output, and no record of a build.
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"glyphloom.toml"});
}

const std::string kAtlas = std::string("[[atlas]]\nfont-file = \"") + kDejaVu + "\"\n";

INSTANTIATE_TEST_SUITE_P(
    Faults, ManifestRefused,
    testing::Values(
        TBadManifest{"NotToml", "[[atlas]\noutput = \"a\"\n",
                     "glyphloom.toml:1:9: Error while parsing table header: expected ']', saw "
                     "'\\n'; give the manifest as TOML in UTF-8"},
        TBadManifest{"NotUtf8", "[[atlas]]\noutput = \"a\xFF\"\n",
                     "glyphloom.toml:2:11: Encountered invalid utf-8 sequence; give the "
                     "manifest as TOML in UTF-8"},
        TBadManifest{"NearMiss", kAtlas + "colour = \"FF0000\"\noutput = \"a\"\n",
                     "glyphloom.toml:3: unknown key 'colour'; did you mean 'color'?"},
        TBadManifest{"UnknownTable", "[atlases]\nx = 1\n",
                     "glyphloom.toml:1: unknown table or key 'atlases'; did you mean 'atlas'? A "
                     "manifest holds a [defaults] table and [[atlas]] tables"},
        TBadManifest{"NoAtlas", "[defaults]\npixels = 12\n",
                     "glyphloom.toml: no [[atlas]] table; give one for each atlas to build"},
        TBadManifest{"WrongType", kAtlas + "pixels = \"12\"\noutput = \"a\"\n",
                     "glyphloom.toml:3: pixels takes an integer, such as pixels = 12"},
        TBadManifest{"SwitchNotBoolean", kAtlas + "pack = 1\noutput = \"a\"\n",
                     "glyphloom.toml:3: pack takes a boolean (true or false), such as pack = "
                     "true"},
        TBadManifest{"ArrayForOne", kAtlas + "pixels = [12, 13]\noutput = \"a\"\n",
                     "glyphloom.toml:3: pixels takes one value, an integer, not an array"},
        TBadManifest{"BadValue", kAtlas + "pack = true\nspacing = \"-1\"\noutput = \"a\"\n",
                     "glyphloom.toml:4: --spacing: '-1' is not a spacing; give whole numbers "
                     "from 0 to 255"},
        TBadManifest{"ClashingSettings", kAtlas + "size = 12\npixels = 14\noutput = \"a\"\n",
                     "glyphloom.toml:1: --size and --pixels both give the font size; keep one "
                     "of them"},
        TBadManifest{"NoOutput", kAtlas,
                     "glyphloom.toml:1: the atlas has no output; give output = \"NAME\", the "
                     "name of its files"},
        TBadManifest{"SameOutput",
                     kAtlas + "output = \"a\"\n" + kAtlas + "pack = true\noutput = \"a.fnt\"\n",
                     "glyphloom.toml:4: output a.fnt is the output of the atlas 'a' at line 1 "
                     "too; give each atlas an output of its own"},
        TBadManifest{"NotASetting", kAtlas + "help = true\noutput = \"a\"\n",
                     "glyphloom.toml:3: help is what the command line does, not a setting of an "
                     "atlas"},
        TBadManifest{"NameInDefaults", "[defaults]\nname = \"x\"\n" + kAtlas + "output = \"a\"\n",
                     "glyphloom.toml:2: name is each atlas's own; give it in its [[atlas]]"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Manifest, AHugeManifestIsRefusedUnread) {
  TempDir dir;
  // One long TOML comment, so nothing but its size can be wrong: 2 characters before the text,
  // 4,194,304 of it and a newline make 4,194,307 bytes.
  WriteText(dir / "glyphloom.toml", "# " + std::string(kMaxManifestBytes, 'x') + "\n");
  const RunResult run = RunCli(dir, {"build"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_THAT(run.err, testing::HasSubstr("glyphloom.toml: 4194307 bytes, beyond the 4194304 "
                                          "bytes a manifest may have"));
}

TEST(Manifest, NearestKeyIsAtMostTwoEditsAway) {
  const std::vector<std::string> keys{"color", "pixels", "padding", "font-file"};
  // One letter removed gives color. The next two keys are also a single edit away, while
  // background is near none of them and gets an empty answer.
  EXPECT_EQ(NearestKey("colour", keys), "color");
  EXPECT_EQ(NearestKey("pixel", keys), "pixels");
  EXPECT_EQ(NearestKey("fontfile", keys), "font-file");
  EXPECT_EQ(NearestKey("background", keys), "");
}

// The modification times of the files of a folder, to see what a build
// rewrote.
std::map<std::string, fs::file_time_type> Times(const TempDir& dir, const std::string& folder) {
  std::map<std::string, fs::file_time_type> times;
  for (const auto& entry : fs::directory_iterator(dir / folder)) {
    times[entry.path().filename().string()] = fs::last_write_time(entry.path());
  }
  return times;
}

TEST(Manifest, RebuildsOnlyWhatChanged) {
  TempDir dir;
  fs::copy_file(kDejaVu, dir / "a.ttf");
  fs::copy_file(kLiberation, dir / "b.ttf");
  fs::create_directories(dir.Path() / "out");
  // Writes the manifest again with another pixel size for the atlas one. The rest of the text
  // stays the same, so only that atlas's settings differ.
  auto manifest = [&](int pixels) {
    WriteText(dir / "glyphloom.toml",
              "[defaults]\npack = true\nchars = \"AVWa\"\n\n[[atlas]]\nname = \"one\"\n"
              "font-file = \"a.ttf\"\npixels = " +
                  std::to_string(pixels) +
                  "\noutput = \"out/one\"\n\n[[atlas]]\nname = \"two\"\nfont-file = \"b.ttf\"\n"
                  "pixels = 20\noutput = \"out/two\"\n");
  };
  manifest(20);
  ASSERT_EQ(RunCli(dir, {"build"}).exitCode, 0);
  // Asks what a build would do without doing it, so it can be called between steps without
  // disturbing the state under test.
  auto dry = [&] { return RunCli(dir, {"build", "--dry-run"}).out; };
  EXPECT_EQ(dry(), "one: up to date\ntwo: up to date\n");
  const auto first = Times(dir, "out");
  // Lets the clock move on, so a file rewritten by the next build would get a later time than the
  // one just recorded.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));

  // Nothing changed: nothing rewritten.
  ASSERT_EQ(RunCli(dir, {"build"}).exitCode, 0);
  EXPECT_EQ(Times(dir, "out"), first);

  // A time that moved without a change of contents is no change.
  fs::last_write_time(dir / "a.ttf", fs::file_time_type::clock::now());
  EXPECT_EQ(dry(), "one: up to date\ntwo: up to date\n");

  // One atlas's settings, one atlas's font, an output removed or changed:
  // that atlas alone.
  manifest(21);
  EXPECT_EQ(dry(), "one: its settings changed\ntwo: up to date\n");
  ASSERT_EQ(RunCli(dir, {"build"}).exitCode, 0);
  auto second = Times(dir, "out");
  // The first atlas must have been written again and the second left alone, which the times show
  // and equal contents could not.
  EXPECT_NE(second["one.fnt"], first.at("one.fnt"));
  EXPECT_EQ(second["two.fnt"], first.at("two.fnt"));

  {
    std::vector<std::uint8_t> font = ReadBytes(dir / "b.ttf");
    // One byte added at the end changes the file's contents while the font can still be loaded, so
    // the build after it succeeds.
    font.push_back(0);
    const std::string bytes(font.begin(), font.end());
    WriteText(dir / "b.ttf", bytes);
  }
  EXPECT_EQ(dry(), "one: up to date\ntwo: b.ttf changed\n");
  ASSERT_EQ(RunCli(dir, {"build"}).exitCode, 0);

  // Two kinds of damage to the outputs at once, one for each atlas, so the reasons can be seen to
  // be found separately.
  fs::remove(dir / "out/one_0.png");
  WriteText(dir / "out/two.fnt", "edited\n");
  EXPECT_EQ(dry(), "one: one_0.png is missing\ntwo: two.fnt changed since it was written\n");
  ASSERT_EQ(RunCli(dir, {"build"}).exitCode, 0);
  EXPECT_EQ(dry(), "one: up to date\ntwo: up to date\n");
  // Everything was up to date just before, so the reason given can only come from -B. With -n
  // beside it nothing is built.
  EXPECT_EQ(RunCli(dir, {"build", "-B", "-n"}).out,
            "one: -B rebuilds every atlas\ntwo: -B rebuilds every atlas\n");
}

// On a real file system: a font edited in place, keeping its size, with its
// modification time put back, is built again (the kernel's change time moved).
TEST(Manifest, AFontEditedKeepingItsSizeAndTimeIsBuiltAgain) {
  TempDir dir;
  fs::copy_file(kDejaVu, dir / "a.ttf");
  WriteText(dir / "glyphloom.toml",
            "[[atlas]]\nname = \"one\"\npack = true\nchars = \"AV\"\nfont-file = \"a.ttf\"\n"
            "pixels = 20\noutput = \"one\"\n");
  ASSERT_EQ(RunCli(dir, {"build"}).exitCode, 0);
  // Taken before the edit so that it can be put back afterwards.
  const auto time = fs::last_write_time(dir / "a.ttf");
  // The kernel's change time must end up later than the one seen by the build; without the pause
  // both could fall on the same clock tick.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::vector<std::uint8_t> font = ReadBytes(dir / "a.ttf");
  // Flipping one bit of the last byte changes the contents and keeps the size. The font is not
  // drawn from again, so it need not stay valid.
  font[font.size() - 1] ^= 1;
  WriteText(dir / "a.ttf", std::string(font.begin(), font.end()));
  // Size and modification time are now what the build saw. Setting the time cannot restore the
  // change time, and that is the sign left to notice.
  fs::last_write_time(dir / "a.ttf", time);
  EXPECT_EQ(RunCli(dir, {"build", "-n"}).out, "one: a.ttf changed\n");
}

// One atlas that cannot be built fails the build, naming it, and the others
// are built all the same.
TEST(Manifest, AFailingAtlasFailsTheBuildAndTheOthersFinish) {
  TempDir dir;
  // A W at 400 pixels cannot fit a page of at most 64 by 64, so the first atlas has to fail, while
  // the second has ordinary settings.
  WriteText(dir / "glyphloom.toml",
            std::string("[defaults]\npack = true\nfont-file = \"") + kDejaVu +
                "\"\n\n[[atlas]]\nname = \"huge\"\npixels = 400\nchars = \"W\"\nmax-size = "
                "\"64x64\"\noutput = \"huge\"\n\n[[atlas]]\nname = \"fine\"\npixels = "
                "20\nchars = \"W\"\noutput = \"fine\"\n");
  // Two jobs, so the failure may come while the other atlas is still being built; it must not stop
  // it.
  const RunResult run = RunCli(dir, {"build", "-j", "2"});
  EXPECT_EQ(run.exitCode, 2);
  // U+0057 is the W. The first message tells the cause and names the atlas, and the second sums up
  // the build.
  EXPECT_THAT(run.err, testing::HasSubstr("glyphloom-cli: atlas 'huge': the glyph of U+0057"));
  EXPECT_THAT(run.err, testing::HasSubstr("glyphloom-cli: build: 1 of 2 atlases failed: 'huge'"));
  EXPECT_TRUE(fs::exists(dir / "fine.fnt"));
  EXPECT_FALSE(fs::exists(dir / "huge.fnt"));
  // The failed one is built again next time; the other is up to date.
  EXPECT_EQ(RunCli(dir, {"build", "-n"}).out, "huge: not built before\nfine: up to date\n");
}

// The atlas depends on its settings as well as its font, so a build tool reading a.d has to see
// the manifest among the inputs or it would miss a change there.
TEST(Manifest, AnAtlassOwnDepfileNamesTheManifest) {
  TempDir dir;
  WriteText(dir / "glyphloom.toml", std::string("[[atlas]]\npack = true\nfont-file = \"") +
                                        kDejaVu +
                                        "\"\nchars = \"A\"\ndepfile = \"a.d\"\n"
                                        "output = \"a\"\n");
  const RunResult run = RunCli(dir, {"build"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(ReadText(dir / "a.d"), testing::HasSubstr("glyphloom.toml"));
}

TEST(Manifest, TheBuildsDepfileNamesTheManifestAndEveryFontRead) {
  TempDir dir;
  // The space in the name is deliberate: it separates file names in a depfile and has to be
  // escaped.
  fs::copy_file(kDejaVu, dir / "my font.ttf");
  WriteText(dir / "glyphloom.toml",
            "[[atlas]]\npack = true\nfont-file = \"my font.ttf\"\nchars = \"A\"\noutput = "
            "\"a\"\n\n[[atlas]]\npack = true\nfont = \"DejaVu Sans\"\nchars = \"B\"\noutput = "
            "\"b\"\n");
  // The stamp file is the target the depfile speaks for, one file that stands for the whole build
  // however many outputs it has.
  const RunResult run = RunCli(dir, {"build", "--stamp", "built", "--depfile", "built.d"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::exists(dir / "built"));
  const std::string depfile = ReadText(dir / "built.d");
  // A rule in the form of make: the target, a colon, then the inputs, with the manifest first.
  EXPECT_THAT(depfile, testing::StartsWith("built: glyphloom.toml"));
  EXPECT_THAT(depfile, testing::HasSubstr("my\\ font.ttf"));
  // The second atlas names its font by family, so the file it was found in has to be listed, not
  // the name from the manifest.
  EXPECT_THAT(depfile, testing::HasSubstr("/DejaVuSans.ttf"));
}

}  // namespace

namespace {

// Every fault of a manifest is told, a line each in the order of its lines,
// a fault of [defaults] once however many atlases share it; and nothing is
// built.
TEST(Manifest, TellsEveryFaultInLineOrder) {
  // The fault in [defaults] reaches both atlases and must be told once. The font file named here
  // is not in the directory, and no message mentions it: settings are judged before fonts are
  // opened.
  TempDir dir;
  WriteText(dir / "glyphloom.toml",
            "[defaults]\n"
            "pixels = \"big\"\n"  // 2
            "[[atlas]]\n"
            "pack = true\n"
            "font-size = 32\n"  // 5: another program's key
            "font-file = \"face.ttf\"\n"
            "output = \"a\"\n"
            "[[atlas]]\n"
            "output = \"b\"\n"
            "colour = \"FF0000\"\n");  // 10: a typo
  const RunResult run = RunCli(dir, {"build"});
  EXPECT_EQ(run.exitCode, 2);
  // ElementsAre fixes the number of lines as well as their order, so a repeated or extra message
  // fails. The second line is matched by its start only.
  EXPECT_THAT(run.ErrLines(),
              testing::ElementsAre(
                  "glyphloom-cli: glyphloom.toml:2: pixels takes an integer, such as pixels = 12",
                  testing::StartsWith("glyphloom-cli: glyphloom.toml:5: unknown key 'font-size'; "
                                      "it is fontbm's option --font-size; here: --pixels N"),
                  "glyphloom-cli: glyphloom.toml:10: unknown key 'colour'; did you mean 'color'?"));
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"glyphloom.toml"});
}

}  // namespace
