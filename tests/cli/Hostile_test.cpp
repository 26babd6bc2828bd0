// Inputs made to hang, exhaust or mix: each case is a minimal input (kept in
// tests/hostile, or made here where it is a link, a FIFO or too large to
// keep), the command it is given to, and what must come of it: a refusal
// with exit 2 and its line before anything is written, or a build that goes
// on without the hostile part.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CliHarness.h"

namespace {

using namespace cli_test;

const fs::path kHostile = fs::path(GLYPHLOOM_FIXTURES) / ".." / "hostile";

struct THostileCase {
  THostileCase(const char* name, std::vector<std::string> inputs,
               std::function<void(const TempDir&)> place, std::vector<std::string> args,
               int exitCode, std::string says, bool writes = false, std::string tells = "")
      : name(name),
        inputs(std::move(inputs)),
        place(std::move(place)),
        args(std::move(args)),
        exitCode(exitCode),
        says(std::move(says)),
        writes(writes),
        tells(std::move(tells)) {}
  const char* name;
  std::vector<std::string> inputs;  // from tests/hostile, the first as glyphloom.toml
  std::function<void(const TempDir&)> place;
  std::vector<std::string> args;
  int exitCode;
  std::string says;     // in standard error
  bool writes = false;  // a refusal writes no file
  std::string tells;    // in standard output (the report)
};

void PrintTo(const THostileCase& c, std::ostream* os) {
  *os << c.name;
}

void Nothing(const TempDir&) {}

// A font made by a script of tests/hostile (fontTools).
void MakeFont(const TempDir& d, const char* script, const char* font) {
  const std::string made =
      "/usr/bin/python3 '" + (kHostile / script).string() + "' '" + (d / font) + "'";
  ASSERT_EQ(std::system(made.c_str()), 0) << made;
}

void MakeDenseFont(const TempDir& d) {
  MakeFont(d, "make_dense_glyph.py", "dense.otf");
}

std::string Repeated(const std::string& piece, std::size_t times, const std::string& between) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += (i ? between : "") + piece;
  return text;
}

class HostileInput : public ::testing::TestWithParam<THostileCase> {};

TEST_P(HostileInput, IsRefusedOrSetAsideWithoutHangingOrMixing) {
  const THostileCase& c = GetParam();
  TempDir dir;
  for (std::size_t i = 0; i < c.inputs.size(); ++i) {
    fs::copy_file(
        kHostile / c.inputs[i],
        dir / (i == 0 && c.inputs[i].ends_with(".toml") ? "glyphloom.toml" : c.inputs[i]));
  }
  c.place(dir);
  const std::set<std::string> before = dir.Entries();
  const RunResult run = RunCli(dir, c.args);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  EXPECT_THAT(run.err, ::testing::HasSubstr(c.says));
  EXPECT_THAT(run.out, ::testing::HasSubstr(c.tells));
  if (!c.writes) {
    EXPECT_EQ(dir.Entries(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, HostileInput,
    ::testing::Values(
        // Two atlases of one manifest that would write one file.
        THostileCase{"APreviewThatIsAnotherAtlassPng",
                     {"shared-preview.toml"},
                     Nothing,
                     {"build"},
                     2,
                     "glyphloom.toml:11: the atlas 'grid' writes x_preview.png, which the atlas "
                     "'packed' at line 2 writes too; give each atlas an output of its own"},
        THostileCase{"APngThatIsAnotherAtlassPage",
                     {"shared-page.toml"},
                     Nothing,
                     {"build"},
                     2,
                     "glyphloom.toml:10: the atlas 'grid' writes x_1.png, which the atlas "
                     "'packed' at line 2 writes too"},
        THostileCase{"ADepfileThatIsAnotherAtlassDescriptor",
                     {"shared-depfile.toml"},
                     Nothing,
                     {"build"},
                     2,
                     "the atlas 'two' writes y.fnt, which the atlas 'one' at line 2 writes too"},
        THostileCase{"OneFolderByTwoNames",
                     {"linked-folder.toml"},
                     [](const TempDir& d) {
                       fs::create_directory(d / "out");
                       fs::create_directory_symlink("out", d / "alias");
                     },
                     {"build"},
                     2,
                     "the atlas 'two' writes x_*.png, which the atlas 'one' at line 2 writes "
                     "too"},
        // A build log that is not a file the build wrote: set aside, every
        // atlas built, a log of its own written in its place.
        THostileCase{
            "ABuildLogLinkedToDevZero",
            {"one-atlas.toml"},
            [](const TempDir& d) { fs::create_symlink("/dev/zero", d / ".glyphloom.toml.log"); },
            {"build"},
            0,
            "warning: the build log .glyphloom.toml.log is not a plain file; every "
            "atlas is built",
            true},
        THostileCase{"ABuildLogThatIsAFifo",
                     {"one-atlas.toml"},
                     [](const TempDir& d) {
                       ASSERT_EQ(::mkfifo((d / ".glyphloom.toml.log").c_str(), 0644), 0);
                     },
                     {"build"},
                     0,
                     "warning: the build log .glyphloom.toml.log is not a plain file",
                     true},
        // Option files: a total cap, a depth, and nothing but plain files.
        THostileCase{
            "AnOptionFileNamingALargeOneManyTimes",
            {"many.opts"},
            [](const TempDir& d) { WriteText(d / "big.opts", Repeated("--bold", 15'000, "\n")); },
            {"@many.opts", "-o", "x"},
            2,
            "glyphloom-cli: @many.opts: the option files give more than 100,000 words "
            "or 4 MB of options together"},
        THostileCase{"OptionFilesSeventeenDeep",
                     {},
                     [](const TempDir& d) {
                       for (int i = 1; i <= 17; ++i) {
                         WriteText(d / ("d" + std::to_string(i) + ".opts"),
                                   "@d" + std::to_string(i + 1) + ".opts\n");
                       }
                     },
                     {"@d1.opts"},
                     2,
                     "glyphloom-cli: @d17.opts: option files name others more than 16 deep "
                     "(d1.opts ... d17.opts)"},
        THostileCase{
            "AnOptionFileThatIsAFifo",
            {},
            [](const TempDir& d) { ASSERT_EQ(::mkfifo((d / "fifo.opts").c_str(), 0644), 0); },
            {"@fifo.opts"},
            2,
            "glyphloom-cli: @fifo.opts: fifo.opts is not a plain file (a device or a "
            "pipe); give a file of options"},
        // A glyph far larger than any page is refused before it is drawn or
        // its field computed ("at least": its size from its outline alone).
        THostileCase{"AFontWithAGlyphOf1677x7533Pixels",
                     {"huge-glyph.ttf"},
                     Nothing,
                     {"--pack", "--font-file", "huge-glyph.ttf", "--pixels", "23", "--chars", "V",
                      "--field", "sdf", "-o", "x"},
                     2,
                     "the glyph of U+0056 'V' is at least 1674 x 7527 pixels with its padding, "
                     "larger than a page of 4096 x 4096"},
        THostileCase{"ALargeSizeForSmallPages",
                     {},
                     Nothing,
                     {"--pack", "--font-file", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                      "--pixels", "2000", "--max-size", "64x64", "--field", "msdf", "-o", "x"},
                     2,
                     "the glyph of U+0021 '!' is at least"},
        // A glyph FreeType draws empty: a warning, a line of the report, and
        // a refusal under --strict.
        THostileCase{"AGlyphDrawnEmpty",
                     {},
                     MakeDenseFont,
                     {"--pack", "--font-file", "dense.otf", "--pixels", "48", "--chars", "A",
                      "--max-size", "8192x8192", "--report", "-o", "x"},
                     0,
                     "glyphloom-cli: warning: the face's glyphs of U+0041 have shapes the "
                     "rasteriser drew empty at this size",
                     true},
        THostileCase{"AGlyphDrawnEmptyUnderStrict",
                     {},
                     MakeDenseFont,
                     {"--pack", "--font-file", "dense.otf", "--pixels", "48", "--chars", "A",
                      "--max-size", "8192x8192", "--strict", "-o", "x"},
                     5,
                     "glyphloom-cli: --strict: Dense's glyphs of U+0041 were drawn empty at this "
                     "size"},
        // Kerning the atlas does not read is named in the report.
        THostileCase{"AFaceWithAKerxTable",
                     {},
                     [](const TempDir& d) { MakeFont(d, "make_kerx_font.py", "kerx.ttf"); },
                     {"--pack", "--font-file", "kerx.ttf", "--pixels", "12", "--chars", "AV",
                      "--kerning", "--report", "-o", "x"},
                     0,
                     "",
                     true,
                     "kerning not read: the face's kerx table (AAT kerning)\n"},
        // A full device: said in the system's words, not "I/O error 28".
        THostileCase{"ADescriptorLinkedToAFullDevice",
                     {},
                     [](const TempDir& d) { fs::create_symlink("/dev/full", d / "x.fnt"); },
                     {"--pack", "--font-file", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                      "--pixels", "12", "--chars", "AV", "--force", "-o", "x"},
                     3,
                     "glyphloom-cli: x.fnt: No space left on device; no file was replaced"},
        // The grid's PNG and descriptor say it in the same words; the
        // window's own three files keep their message table's.
        THostileCase{"AGridPngLinkedToAFullDevice",
                     {},
                     [](const TempDir& d) { fs::create_symlink("/dev/full", d / "x.png"); },
                     {"--font-file", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "--height",
                      "12", "--png", "--force", "-o", "x"},
                     3,
                     "glyphloom-cli: x.png: No space left on device; check that the folder",
                     true},
        THostileCase{"AGridDescriptorLinkedToAFullDevice",
                     {},
                     [](const TempDir& d) { fs::create_symlink("/dev/full", d / "x.fnt"); },
                     {"--font-file", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "--height",
                      "12", "--fnt", "text", "--force", "-o", "x"},
                     3,
                     "glyphloom-cli: x.fnt: No space left on device; check that the folder",
                     true},
        THostileCase{"AGridImageLinkedToAFullDevice",
                     {},
                     [](const TempDir& d) { fs::create_symlink("/dev/full", d / "x.bmp"); },
                     {"--font-file", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "--height",
                      "12", "--force", "-o", "x"},
                     3,
                     "glyphloom-cli: x.bmp: Stream write error; check that the folder"},
        // Keys and headers deep enough to run the parser out of stack.
        THostileCase{"AHeaderOf33Levels",
                     {"deep-header.toml"},
                     Nothing,
                     {"build"},
                     2,
                     "glyphloom-cli: glyphloom.toml:1: a key or table header of more than 32 "
                     "levels"},
        THostileCase{"AKeyOf33Levels",
                     {"deep-key.toml"},
                     Nothing,
                     {"build"},
                     2,
                     "glyphloom.toml:1: a key or table header of more than 32 levels"},
        THostileCase{"AHeaderOf250000Levels",
                     {},
                     [](const TempDir& d) {
                       WriteText(d / "glyphloom.toml",
                                 "# deep\n\n[" + Repeated("a", 250'000, ".") + "]\n");
                     },
                     {"build"},
                     2,
                     "glyphloom.toml:3: a key or table header of more than 32 levels"},
        THostileCase{"AQuotedKeyOf250000Levels",
                     {},
                     [](const TempDir& d) {
                       WriteText(d / "glyphloom.toml",
                                 "x = \"a.b.c\"\n" + Repeated("\"a\"", 250'000, " . ") + " = 1\n");
                     },
                     {"build"},
                     2,
                     "glyphloom.toml:2: a key or table header of more than 32 levels"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
