// The program as a build runs it: what it writes under which names, what it
// refuses with which exit code and message, and what it leaves behind then.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "CliHarness.h"
#include "cli/ExitCodes.h"

namespace {

using cli_test::ReadBytes;
using cli_test::ReadText;
using cli_test::RunCli;
using cli_test::TempDir;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A BMP with a 54-byte header and four bytes a pixel: 54 + 512 * 256 * 4 = 524342 bytes. It holds
// for runs that leave --width and --height at their defaults, so a test that sets either cannot
// compare with it.
constexpr std::size_t kDefaultImageSize = 54 + 512 * 256 * 4;
const std::string kPixelFont = "/usr/share/fonts/X11/misc/9x15.pcf.gz";
const std::string kTinyFont = std::string(GLYPHLOOM_FIXTURES) + "/tiny.bdf";

// Lets the case tables write a folder's content as a braced list. The result is a set because the
// tests compare it with dir.Entries(), where order does not matter; Names({}) gives the empty set.
std::set<std::string> Names(std::initializer_list<const char*> names) {
  return std::set<std::string>(names.begin(), names.end());
}

// --- Refusals -------------------------------------------------------------

struct RefusalCase {
  // Becomes the last part of the test's name through the lambda at the end of the instantiation,
  // so it must be unique within the table and made of letters, digits and underscores, as
  // GoogleTest requires.
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  const char* message;
};

// Every case runs in a folder that holds a folder "out.bmp", a file that is
// no font, a font whose table directory reads but whose one table is empty
// and a pipe; afterwards the folder holds exactly that.
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// Sets up the same obstacles for each case, then hands the folder, the arguments and the expected
// outcome to ExpectRefused. A case may name any of the obstacles, but a new obstacle must not turn
// the arguments of an existing case into something valid.
TEST_P(RefusalTest, OneLineWithItsCodeAndNoFileWritten) {
  TempDir dir;
  cli_test::fs::create_directory(dir / "out.bmp");
  cli_test::WriteText(dir / "notafont.ttf", "plain text\n");
  // An sfnt header with one table record, "head", pointing at 54 zero bytes.
  std::string damaged("\0\1\0\0\0\1\0\x10\0\0\0\0head\0\0\0\0\0\0\0\x1C\0\0\0\x36", 28);
  // The record gives offset 0x1C = 28 and length 0x36 = 54, so the zero bytes must follow the 28
  // header bytes directly and the file ends at byte 82. The explicit 28 above is needed because
  // the literal holds zero bytes, at the first of which a plain C string would end.
  damaged.append(54, '\0');
  cli_test::WriteText(dir / "damaged.ttf", damaged);
  // Nothing ever writes to this pipe, so a program that opened it for reading in the ordinary way
  // would wait forever. The case passes when the kind of file is looked at before it is read.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  // The relative target is looked up in the link's own folder, so the link leads to itself and
  // following it fails with too many levels of links.
  cli_test::fs::create_symlink("loop", dir / "loop");
  cli_test::ExpectRefused(dir, GetParam().args, GetParam().exitCode, GetParam().message);
}

// The exit code depends on how far a run gets. Text that does not parse and unusable font files
// are usage errors; sizes that parse but cannot be drawn, such as 0 and -5, fail in rendering; a
// file where a folder is needed is an I/O error. FolderWithoutExtension shows that ".bmp" is added
// before the path is examined: "out" is refused as the folder out.bmp. LineBreakInAValue expects
// control characters escaped, which keeps the message on one line.
INSTANTIATE_TEST_SUITE_P(
    BadValues, RefusalTest,
    ::testing::Values(
        RefusalCase{"UnknownCharset",
                    {"--charset", "KLINGON"},
                    kExitUsage,
                    "--charset: unknown character set 'KLINGON'; give a name, number or code "
                    "page from --list-charsets"},
        RefusalCase{
            "UnknownCharsetNumber", {"--charset", "5"}, kExitUsage, "unknown character set '5'"},
        RefusalCase{"BadColour",
                    {"--color", "12345G"},
                    kExitUsage,
                    "--color: '12345G' is not a colour; give six hexadecimal digits RRGGBB"},
        RefusalCase{"ShortBackground",
                    {"--background", "#FFF"},
                    kExitUsage,
                    "--background: '#FFF' is not a colour"},
        RefusalCase{"BadWidthText",
                    {"--width", "51x2"},
                    kExitUsage,
                    "--width: '51x2' is not a valid integer value; give the atlas width in pixels"},
        RefusalCase{"HeightWithTrailingSpace",
                    {"--height", "256 "},
                    kExitUsage,
                    "--height: '256 ' is not a valid integer value"},
        RefusalCase{"MissingFontFile",
                    {"--font-file", "missing.ttf"},
                    kExitUsage,
                    "--font-file missing.ttf: no such file; give the path of a font file"},
        RefusalCase{"SymbolicLinkLoop",
                    {"--font-file", "loop"},
                    kExitUsage,
                    "--font-file loop: too many levels of symbolic links (a link that leads back "
                    "to itself); give the path of a font file"},
        RefusalCase{"NotAFont",
                    {"--font-file", "notafont.ttf"},
                    kExitUsage,
                    "--font-file notafont.ttf is not a font FreeType can read"},
        RefusalCase{"PipeAsFontFile",
                    {"--font-file", "pipe"},
                    kExitUsage,
                    "--font-file pipe is not a plain file (a device or a pipe); give the path of "
                    "a font file"},
        RefusalCase{"DeviceAsFontFile",
                    {"--font-file", "/dev/zero"},
                    kExitUsage,
                    "--font-file /dev/zero is not a plain file"},
        RefusalCase{"DamagedFace",
                    {"--font-file", "damaged.ttf"},
                    kExitUsage,
                    "--font-file damaged.ttf: face 0 is damaged, FreeType cannot read it"},
        RefusalCase{"NoSuchFace",
                    {"--font-file", kTinyFont, "--face-index", "1"},
                    kExitUsage,
                    "holds 1 face(s); give an index from 0 to 0"},
        RefusalCase{"FolderAsOutput",
                    {"-o", "out.bmp"},
                    kExitUsage,
                    "--output out.bmp is a folder; give a file name, such as out.bmp/atlas.bmp"},
        RefusalCase{
            "FolderWithoutExtension", {"-o", "out"}, kExitUsage, "--output out.bmp is a folder"},
        RefusalCase{"TrailingSlash",
                    {"-o", "elsewhere/"},
                    kExitUsage,
                    "--output elsewhere/ names a folder; give a file name in it, such as "
                    "elsewhere/atlas.bmp"},
        RefusalCase{"LineBreakInAValue",
                    {"--charset", "RUSSIAN\nGREEK\t\x1B"},
                    kExitUsage,
                    "unknown character set 'RUSSIAN\\nGREEK\\t\\x1B'; give a name"},
        RefusalCase{"UnknownOption",
                    {"--colour", "FF0000"},
                    kExitUsage,
                    "unknown option --colour; did you mean --color? (see --help)"},
        RefusalCase{"MissingValue", {"--output"}, kExitUsage, "--output needs a value"},
        RefusalCase{"WidthZero",
                    {"--width", "0"},
                    kExitRender,
                    "Invalid floating point operation; give --width and --height of 1 or more"},
        RefusalCase{
            "HeightZero", {"--height", "0"}, kExitRender, "Invalid floating point operation"},
        RefusalCase{
            "NegativeWidth",
            {"--width", "-5"},
            kExitRender,
            "Invalid bitmap size -5 x 256: width and height must not be negative; give --width and "
            "--height of 1 or more"},
        RefusalCase{
            "FileInTheWayOfTheFolder",
            {"-o", "notafont.ttf/atlas"},
            kExitIO,
            "--output notafont.ttf/atlas.bmp: the folder notafont.ttf cannot be made: a file "
            "of that name is in the way; choose another --output"}),
    [](const auto& info) { return std::string(info.param.name); });

// Memory that runs out while the glyphs of a huge font are drawn is the font
// size's doing, not the atlas's: the atlas here is 64 x 64.
TEST(ProgramTest, MemoryTheGlyphsRunOutOfIsBlamedOnTheFontSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit leaves";
#endif
  TempDir dir;
  // The shell sets the limit, in units of 1024 bytes (about 195 MiB), and exec then replaces it
  // with the program, which inherits the limit and whose exit code is the one returned. With -c,
  // the first argument after the script becomes $0, here the program's path, and the rest become
  // "$@", so the font name with its space stays one argument.
  const auto run = cli_test::RunProgram(
      dir, "/bin/sh",
      {"-c", "ulimit -v 200000 && exec \"$0\" \"$@\"", GLYPHLOOM_CLI, "--font", "DejaVu Sans",
       "--pixels", "2000", "--width", "64", "--height", "64", "-o", "huge"});
  EXPECT_EQ(run.exitCode, kExitRender) << run.err;
  EXPECT_THAT(run.err, HasSubstr("Out of system resources; give a smaller --size or --pixels"));
  // Advice about the atlas size would send the user the wrong way, since a smaller atlas leaves
  // the glyphs as big as before.
  EXPECT_THAT(run.err, ::testing::Not(HasSubstr("--width")));
  EXPECT_TRUE(dir.Entries().empty());
}

// --- The Save command's files ----------------------------------------------

struct NamingCase {
  // The files listed leave out the folder maps.bmp, which the test makes itself and adds to the
  // expected set. Names are relative to the test's folder and include files inside subfolders, as
  // in "maps.bmp/atlas.crd".
  const char* name;
  std::vector<std::string> args;
  std::set<std::string> files;  // everything in the folder afterwards
};

void PrintTo(const NamingCase& c, std::ostream* os) {
  *os << c.name;
}

class NamingTest : public ::testing::TestWithParam<NamingCase> {};

TEST_P(NamingTest, ImageNameAndSideFilesAsTheSaveCommandForms) {
  TempDir dir;
  cli_test::fs::create_directory(dir / "maps.bmp");
  // The small size comes first so that a case can override it, the later of two equal options
  // being the one that counts: TheWindowsProposal adds --width 100 and gets a name with 100x64.
  // Appending the case's arguments also keeps a "--" that ends the options in last place.
  std::vector<std::string> args = {"--width", "64", "--height", "64"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const auto run = RunCli(dir, args);
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  EXPECT_EQ(run.err, "");
  std::set<std::string> expected = GetParam().files;
  expected.insert("maps.bmp");
  EXPECT_EQ(dir.Entries(), expected);
}

// The cases pin down when ".bmp" is added: when the path as given does not contain it anywhere, in
// lower case. So atlas.BMP becomes atlas.BMP.bmp, while atlas.bmpx and maps.bmp/atlas stay as they
// are. The .crd and .txt names are put after the whole image name, but .png and .fnt take the
// place of a final ".bmp": atlas.bmp gives atlas.png, whereas atlas.bmpx gives atlas.bmpx.png.
INSTANTIATE_TEST_SUITE_P(
    Paths, NamingTest,
    ::testing::Values(
        NamingCase{
            "Plain", {"-o", "atlas"}, Names({"atlas.bmp", "atlas.bmp.crd", "atlas.bmp.txt"})},
        NamingCase{
            "WithBmp", {"-o", "atlas.bmp"}, Names({"atlas.bmp", "atlas.bmp.crd", "atlas.bmp.txt"})},
        NamingCase{"UpperCaseBmp",
                   {"-o", "atlas.BMP"},
                   Names({"atlas.BMP.bmp", "atlas.BMP.bmp.crd", "atlas.BMP.bmp.txt"})},
        NamingCase{"Png",
                   {"-o", "atlas.png"},
                   Names({"atlas.png.bmp", "atlas.png.bmp.crd", "atlas.png.bmp.txt"})},
        NamingCase{"Bmpx",
                   {"-o", "atlas.bmpx"},
                   Names({"atlas.bmpx", "atlas.bmpx.crd", "atlas.bmpx.txt"})},
        NamingCase{"BmpInFolderName",
                   {"-o", "maps.bmp/atlas"},
                   Names({"maps.bmp/atlas", "maps.bmp/atlas.crd", "maps.bmp/atlas.txt"})},
        NamingCase{
            "Extras",
            {"-o", "atlas", "--png", "--fnt", "text"},
            Names({"atlas.bmp", "atlas.bmp.crd", "atlas.bmp.txt", "atlas.png", "atlas.fnt"})},
        NamingCase{"ExtrasWithoutBmpEnding",
                   {"-o", "atlas.bmpx", "--png", "--fnt", "binary"},
                   Names({"atlas.bmpx", "atlas.bmpx.crd", "atlas.bmpx.txt", "atlas.bmpx.png",
                          "atlas.bmpx.fnt"})},
        NamingCase{"AttachedToTheOptionAndOptionsEnded",
                   {"-o-atlas", "--"},
                   Names({"-atlas.bmp", "-atlas.bmp.crd", "-atlas.bmp.txt"})},
        NamingCase{"TheWindowsProposal",
                   {"--font", "DejaVu Sans", "--width", "100"},
                   Names({"DejaVu Sans_100x64.bmp", "DejaVu Sans_100x64.bmp.crd",
                          "DejaVu Sans_100x64.bmp.txt"})}),
    [](const auto& info) { return std::string(info.param.name); });

// Every setting left at its default (an option is given, so that the run is
// not taken for one that asks nothing).
TEST(ProgramTest, DefaultsGiveTheStartUpAtlasFiles) {
  TempDir dir;
  const auto run = RunCli(dir, {"-q"});
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  // Without -o the name is formed from the font name asked for and the atlas size, whichever face
  // is really used to draw.
  const std::string name = dir / "MS Sans Serif_512x256.bmp";
  EXPECT_EQ(ReadBytes(name).size(), kDefaultImageSize);
  // The cell table's size does not depend on the font or the atlas: 8192 bytes, which is 32 for
  // each of 256 codes.
  EXPECT_EQ(ReadBytes(name + ".crd").size(), 8192u);
  EXPECT_THAT(ReadText(name + ".txt"), StartsWith("Font coordinates:\r\nchar(0) X=0 Y=0 W=0 H=0 "));
}

TEST(ProgramTest, PointsAtADpiAreThePixelHeightTheyRoundTo) {
  TempDir dir;
  // 10 points at 144 pixels per inch: an em of 20 pixels.
  ASSERT_EQ(RunCli(dir, {"--font", "DejaVu Sans", "--size", "10", "--dpi", "144", "-o", "points"})
                .exitCode,
            kExitOk);
  ASSERT_EQ(RunCli(dir, {"--font", "DejaVu Sans", "--pixels", "20", "-o", "pixels"}).exitCode,
            kExitOk);
  // The counter-check: one pixel less must give another cell table. Without it, the equal files
  // below would also be found if the size options had no effect at all.
  ASSERT_EQ(RunCli(dir, {"--font", "DejaVu Sans", "--pixels", "19", "-o", "other"}).exitCode,
            kExitOk);
  EXPECT_EQ(ReadBytes(dir / "points.bmp"), ReadBytes(dir / "pixels.bmp"));
  EXPECT_EQ(ReadBytes(dir / "points.bmp.crd"), ReadBytes(dir / "pixels.bmp.crd"));
  EXPECT_NE(ReadBytes(dir / "points.bmp.crd"), ReadBytes(dir / "other.bmp.crd"));
}

TEST(ProgramTest, AnExistingImageFileIsReplacedOnlyWithForce) {
  TempDir dir;
  cli_test::WriteText(dir / "atlas.bmp", "old");
  const auto refused = RunCli(dir, {"-o", "atlas"});
  // An existing image has an exit code of its own, apart from usage and I/O errors, so that a
  // build can tell it from them. The check comes before any writing: the old text survives and no
  // side file appears.
  EXPECT_EQ(refused.exitCode, kExitExists);
  EXPECT_EQ(refused.err,
            "glyphloom-cli: atlas.bmp exists; give --force to replace it, or another --output\n");
  EXPECT_EQ(ReadText(dir / "atlas.bmp"), "old");
  EXPECT_EQ(dir.Entries(), Names({"atlas.bmp"}));

  // Relies on the refused run having left atlas.bmp in place; otherwise --force would have nothing
  // to replace. The exact size afterwards shows that the old content is gone and not merely added
  // to.
  const auto forced = RunCli(dir, {"-o", "atlas", "--force"});
  EXPECT_EQ(forced.exitCode, kExitOk) << forced.err;
  EXPECT_EQ(ReadBytes(dir / "atlas.bmp").size(), kDefaultImageSize);
  EXPECT_EQ(dir.Entries(), Names({"atlas.bmp", "atlas.bmp.crd", "atlas.bmp.txt"}));
}

TEST(ProgramTest, OnlyTheImageFileIsAskedAbout) {
  TempDir dir;
  cli_test::WriteText(dir / "atlas.bmp.crd", "old");
  cli_test::WriteText(dir / "atlas.bmp.txt", "old");
  // Runs without --force although both side files exist, which works because atlas.bmp itself does
  // not. The table's full size below shows that the old three bytes were overwritten.
  const auto run = RunCli(dir, {"-o", "atlas"});
  EXPECT_EQ(run.exitCode, kExitOk) << run.err;
  EXPECT_EQ(ReadBytes(dir / "atlas.bmp.crd").size(), 8192u);
}

// A folder in the way of one file, or a device that takes no byte: the files
// before it are complete, the ones after it are not written, as the Save
// command leaves them.
struct BlockedCase {
  // The cases follow the order in which files are written: image, cell table, listing, then the
  // extras. `complete` names what comes before the blocked file; the blocked name itself is added
  // by the test, since the folder or link is still there afterwards.
  const char* name;
  const char* blocked;
  std::vector<std::string> args;
  std::set<std::string> complete;
  const char* message;
  // The two obstacles fail at different moments. A folder cannot be opened for writing at all,
  // while /dev/full opens normally and then fails each write for lack of space, so the error shows
  // up only once data is sent.
  bool full = false;  // a link to /dev/full instead of a folder
};

void PrintTo(const BlockedCase& c, std::ostream* os) {
  *os << c.name;
}

class BlockedTest : public ::testing::TestWithParam<BlockedCase> {};

TEST_P(BlockedTest, StopsAtTheFirstFileThatCannotBeWritten) {
  TempDir dir;
  if (GetParam().full) {
    cli_test::fs::create_symlink("/dev/full", dir / GetParam().blocked);
  } else {
    cli_test::fs::create_directory(dir / GetParam().blocked);
  }
  std::vector<std::string> args = {"-o", "atlas"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const auto run = RunCli(dir, args);
  EXPECT_EQ(run.exitCode, kExitIO);
  // A fatal check, because more than one line would mean that the program went on to later files
  // or reported the same failure twice.
  ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
  EXPECT_THAT(run.err, HasSubstr(GetParam().message));
  std::set<std::string> expected = GetParam().complete;
  expected.insert(GetParam().blocked);
  EXPECT_EQ(dir.Entries(), expected);
  const std::set<std::string>& complete = GetParam().complete;
  // Being listed in the folder proves only that a file was created, so the sizes are checked too.
  // They are the default ones, as no case here sets a width or height.
  if (complete.contains("atlas.bmp")) {
    EXPECT_EQ(ReadBytes(dir / "atlas.bmp").size(), kDefaultImageSize);
  }
  if (complete.contains("atlas.bmp.crd")) {
    EXPECT_EQ(ReadBytes(dir / "atlas.bmp.crd").size(), 8192u);
  }
}

// The Png case also asks for --fnt to show that atlas.fnt, which would come next, is not written.
// In DiskFull, 28 is the Linux error number for no space left. ImageOnFullDisk needs --force
// because the link counts as an existing atlas.bmp, and without it the run would stop with
// kExitExists before writing.
INSTANTIATE_TEST_SUITE_P(
    Folders, BlockedTest,
    ::testing::Values(BlockedCase{"CellTable",
                                  "atlas.bmp.crd",
                                  {},
                                  Names({"atlas.bmp"}),
                                  "glyphloom-cli: atlas.bmp.crd: File access denied; check that"},
                      BlockedCase{"Listing",
                                  "atlas.bmp.txt",
                                  {},
                                  Names({"atlas.bmp", "atlas.bmp.crd"}),
                                  "atlas.bmp.txt: File access denied"},
                      BlockedCase{"Png",
                                  "atlas.png",
                                  {"--png", "--fnt", "text"},
                                  Names({"atlas.bmp", "atlas.bmp.crd", "atlas.bmp.txt"}),
                                  "atlas.png: File access denied"},
                      BlockedCase{"DiskFull",
                                  "atlas.bmp.crd",
                                  {},
                                  Names({"atlas.bmp"}),
                                  "atlas.bmp.crd: I/O error 28",
                                  true},
                      BlockedCase{"ImageOnFullDisk",
                                  "atlas.bmp",
                                  {"--force"},
                                  Names({}),
                                  "atlas.bmp: Stream write error; check that the folder exists, "
                                  "can be written and has room",
                                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Report and strict ----------------------------------------------------

TEST(ProgramTest, ReportTellsTheFaceUsedAndTheBytesWithoutCharacter) {
  TempDir dir;
  const auto run =
      RunCli(dir, {"--font", "DejaVu Sans", "--charset", "ANSI", "--report", "-o", "a"});
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  EXPECT_THAT(cli_test::ReportValue(run.out, "font file"), HasSubstr("DejaVuSans.ttf"));
  EXPECT_THAT(cli_test::ReportValue(run.out, "face"), StartsWith("DejaVu Sans"));
  EXPECT_EQ(cli_test::ReportValue(run.out, "asked for"), "DejaVu Sans");
  EXPECT_EQ(cli_test::ReportValue(run.out, "substituted"), "no");
  EXPECT_EQ(cli_test::ReportValue(run.out, "code page"), "cp1252");
  // The five bytes that Windows-1252 leaves undefined.
  EXPECT_EQ(cli_test::ReportValue(run.out, "bytes without a character in the code page"),
            "129 141 143-144 157");
  EXPECT_EQ(cli_test::ReportValue(run.out, "printable bytes without a glyph"), "none");
  // Compares the report with the file written by the same run instead of a fixed number, so
  // another version of the font does not break the test. Code 1 is taken because code 0 has an
  // empty cell, and a cell is one pixel higher than the line.
  const auto table = cli_test::ReadCellTable(dir / "a.bmp.crd");
  EXPECT_EQ(cli_test::ReportValue(run.out, "line height"), std::to_string(table[1].H - 1));
}

TEST(ProgramTest, ReportOfAPixelFontFromAFile) {
  // Stops here with a hint about the package, as a missing font would otherwise show up as an
  // unclear exit code further down.
  ASSERT_TRUE(cli_test::fs::exists(kPixelFont)) << "xfonts-base (packages.txt) is not installed";
  TempDir dir;
  const auto run = RunCli(dir, {"--font-file", kPixelFont, "--charset", "ANSI", "--width", "256",
                                "--height", "128", "--report", "-o", "fixed"});
  ASSERT_EQ(run.exitCode, kExitOk) << run.err;
  EXPECT_EQ(cli_test::ReportValue(run.out, "font file"), kPixelFont);
  EXPECT_EQ(cli_test::ReportValue(run.out, "substituted"), "no");
  EXPECT_EQ(cli_test::ReportValue(run.out, "line height"), "15");
  EXPECT_EQ(cli_test::ReportValue(run.out, "printable bytes without a glyph"), "none");
  // 23 cells of 9 + 2 pixels a row, rows 18 apart: seven rows fit in 128.
  EXPECT_EQ(cli_test::ReportValue(run.out, "cells outside the atlas"), "162-255");
  // A fixed-width strike: every cell 9 wide, 15 + 1 high, 2 apart.
  const auto table = cli_test::ReadCellTable(dir / "fixed.bmp.crd");
  // Starts at 1 because code 0 has no extent. The streamed code tells which cell is wrong when a
  // check fails.
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(table[code].W, 9u) << code;
    EXPECT_EQ(table[code].H, 16u) << code;
  }
  // Code 0 takes no room, so code 1 stands at X=0 and code 2 at 9 + 2 = 11. The same explains the
  // list above: 23 cells in each of seven rows make 161, so codes 1 to 161 fit and 162 is the
  // first one outside. An eighth row would start at 7 * 18 = 126 and need 16 more pixels than
  // that, past 128.
  EXPECT_EQ(table[2].X, 11u);
}

TEST(ProgramTest, StrictRefusesASubstitutedFaceAndWritesNothing) {
  TempDir dir;
  // The report goes to standard output even though the run is refused, so the user can see which
  // face was substituted; the refusal itself is one line on standard error.
  const auto run = RunCli(dir, {"--font", "No Such Face Glyphloom", "--strict", "--report"});
  EXPECT_EQ(run.exitCode, kExitStrict);
  EXPECT_EQ(cli_test::ReportValue(run.out, "substituted"), "yes");
  ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
  EXPECT_THAT(run.err,
              HasSubstr("--strict: no installed face is called \"No Such Face Glyphloom\""));
  EXPECT_THAT(run.err, HasSubstr("Name an installed face (--list-fonts) or give --font-file"));
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(ProgramTest, StrictRefusesPrintableBytesWithoutGlyph) {
  TempDir dir;
  // The fixture font has glyphs for space, A, W and j only.
  const auto run =
      RunCli(dir, {"--font-file", kTinyFont, "--charset", "ANSI", "--strict", "--report"});
  EXPECT_EQ(run.exitCode, kExitStrict);
  EXPECT_EQ(cli_test::ReportValue(run.out, "bytes without a glyph in the face"),
            "1-31 33-64 66-86 88-105 107-128 130-140 142 145-156 158-255");
  // Differs from the list above by the control codes 1-31 and 127, which need no glyph: 107-128
  // turns into 107-126 and 128. Both lists skip 32, 65, 87 and 106, which the font has, and 129,
  // 141, 143-144 and 157, which have no character in the code page. Strict judges by this second
  // list.
  EXPECT_EQ(cli_test::ReportValue(run.out, "printable bytes without a glyph"),
            "33-64 66-86 88-105 107-126 128 130-140 142 145-156 158-255");
  ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
  EXPECT_THAT(run.err, HasSubstr("has no glyph for the printable bytes 33-64 66-86"));
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(ProgramTest, StrictAcceptsAFaceThatCoversItsCodePage) {
  TempDir dir;
  const auto run = RunCli(dir, {"--font", "DejaVu Sans", "--charset", "RUSSIAN", "--strict"});
  EXPECT_EQ(run.exitCode, kExitOk) << run.err;
  // The image, the cell table and the listing; no extras were asked for.
  EXPECT_EQ(dir.Entries().size(), 3u);
}

// A TrueType font damaged in its glyph data, made by the test from a real one.
class DamagedFont {
 public:
  // Holds the whole font in memory and edits it there, leaving the source file untouched. All
  // edits overwrite bytes in place, so the length and the positions of the other tables stay valid
  // from one edit to the next.
  explicit DamagedFont(const std::string& source) : bytes_(ReadBytes(source)) {}

  // Where a table ("glyf", "loca") starts, and its record in the directory
  // (the length is at +12).
  std::uint32_t Offset(const char* tag) const { return At(Entry(tag) + 8); }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }
  // Gives the position of the directory entry, not of the table's data. A damage that changes the
  // table's length writes at this value + 12.
  std::size_t Record(const char* tag) const { return Entry(tag); }

  // Reads a big-endian number, the byte order of TrueType files. The bytes are widened to unsigned
  // before the shift because a plain byte would be promoted to int, where 0x80 << 24 no longer
  // fits. i + 3 must lie inside the font.
  std::uint32_t At(std::size_t i) const {
    return std::uint32_t{bytes_[i]} << 24 | std::uint32_t{bytes_[i + 1]} << 16 |
           std::uint32_t{bytes_[i + 2]} << 8 | bytes_[i + 3];
  }
  // The inverse of At, highest byte first: 0x00012345 is stored as 00 01 23 45. It has the same
  // range requirement.
  void Put(std::size_t i, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes_[i + k] = static_cast<std::uint8_t>(value >> (24 - 8 * k));
  }

 private:
  // Walks the directory, whose 16-byte records start after the 12-byte header with the tag as
  // their first four bytes; `tag` must therefore have four characters. The number of tables is the
  // 16-bit value at byte 4.
  std::size_t Entry(const char* tag) const {
    const int tables = bytes_[4] << 8 | bytes_[5];
    for (int t = 0; t < tables; ++t) {
      const std::size_t record = 12 + 16 * static_cast<std::size_t>(t);
      if (std::equal(tag, tag + 4, bytes_.begin() + static_cast<std::ptrdiff_t>(record))) {
        return record;
      }
    }
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and the first record's position is returned. Callers then still get a position in
    // the directory, and the test fails anyway.
    ADD_FAILURE() << "no " << tag << " table";
    return 12;
  }

  std::vector<std::uint8_t> bytes_;
};

struct DamageCase {
  const char* name;
  // A plain function pointer is enough because the lambdas below capture nothing; what they need
  // they look up in the font they are given.
  void (*damage)(DamagedFont& font);
};

void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.name;
}

// EmptyGlyf sets only the length in the directory to zero, so the glyph bytes stay in the file but
// no longer belong to a table. All three damages leave the tables that map characters to glyphs
// alone: a character still finds its glyph, and it is the outline that is missing or wrong.
const DamageCase kDamages[] = {
    {"EmptyGlyf", [](DamagedFont& font) { font.Put(font.Record("glyf") + 12, 0); }},
    {"LocaPastTheEnd",
     [](DamagedFont& font) {
       // Every glyph starts and ends beyond the glyph data (long offsets:
       // DejaVu Sans has more glyph data than short ones reach).
       const std::size_t loca = font.Offset("loca");
       const std::uint32_t length = font.At(font.Record("loca") + 12);
       // This is the length of the glyph data, not its place in the file, because the offsets in
       // "loca" count from the start of "glyf". Any value above the length thus points past its
       // end.
       const std::uint32_t glyf = font.At(font.Record("glyf") + 12);
       for (std::size_t i = 0; i + 4 <= length; i += 4) font.Put(loca + i, glyf + 0x1000);
     }},
    {"RandomLoca",
     [](DamagedFont& font) {
       const std::size_t loca = font.Offset("loca");
       const std::uint32_t length = font.At(font.Record("loca") + 12);
       // The fixed seed makes every run test the same damage, and the standard fixes this
       // generator's sequence, so it is the same with another library too. The low byte of each
       // number is used.
       std::mt19937 random(12345);
       for (std::size_t i = 0; i < length; ++i) {
         font.Bytes()[loca + i] = static_cast<std::uint8_t>(random());
       }
     }},
};

class DamagedFontTest : public ::testing::TestWithParam<DamageCase> {
 protected:
  // DejaVu Sans with the case's damage, as damaged.ttf in `dir`.
  std::string WriteDamaged(const TempDir& dir) {
    DamagedFont font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    // DejaVu Sans keeps long glyph offsets, which the damages above assume.
    EXPECT_EQ(font.Bytes()[font.Offset("head") + 51], 1);
    // Applied after the check of the offset format and before writing. Byte 51 of "head", checked
    // above, is the low byte of the 16-bit field that says whether "loca" holds short or long
    // offsets.
    GetParam().damage(font);
    const std::string file = dir / "damaged.ttf";
    // Built from a pair of iterators so that the zero bytes in the font are kept.
    cli_test::WriteText(file, std::string(font.Bytes().begin(), font.Bytes().end()));
    return file;
  }
};

TEST_P(DamagedFontTest, BlankGlyphsOfPrintableBytesAreMissingAndStrictRefusesThem) {
  // The same loss seen through both layouts: the grid reports bytes of the code page, --pack
  // reports Unicode characters. Byte 128, for instance, appears in the second list as U+20AC. The
  // gaps at 160 and 173 are the no-break space and the soft hyphen, U+00A0 and U+00AD.
  const struct {
    const char* layout;  // "" for the grid
    const char* key;     // of the report
    const char* all;     // every printable character but the spaces and the soft
                         // hyphen, which are blank by right
    const char* says;
  } layouts[] = {
      {"", "printable bytes without a glyph",
       "33-126 128 130-140 142 145-156 158-159 161-172 174-255",
       "--strict: DejaVu Sans has no glyph for the printable bytes"},
      {"--pack", "characters without a glyph in the face",
       "U+0021-U+007E U+00A1-U+00AC U+00AE-U+00FF U+0152-U+0153 U+0160-U+0161 U+0178 "
       "U+017D-U+017E U+0192 U+02C6 U+02DC U+2013-U+2014 U+2018-U+201A U+201C-U+201E "
       "U+2020-U+2022 U+2026 U+2030 U+2039-U+203A U+20AC U+2122",
       "--strict: DejaVu Sans has no glyph for"},
  };
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.layout);
    TempDir dir;
    const std::string file = WriteDamaged(dir);
    std::vector<std::string> args{"--font-file", file,       "--charset", "ANSI",
                                  "--strict",    "--report", "-o",        "atlas"};
    // The grid has no option of its own, and passing its empty string on would give the program an
    // extra empty argument.
    if (*l.layout) args.push_back(l.layout);
    const auto run = RunCli(dir, args);
    EXPECT_EQ(run.exitCode, kExitStrict) << run.err;
    const std::string missing = cli_test::ReportValue(run.out, l.key);
    // Random offsets may still land on some glyph.
    if (std::string(GetParam().name) == "RandomLoca") {
      EXPECT_NE(missing, "none");
    } else {
      // With these damages no outline can be read, so the list must be complete. The exact match
      // also catches a space or soft hyphen being reported by mistake.
      EXPECT_EQ(missing, l.all);
    }
    EXPECT_THAT(run.err, HasSubstr(l.says));
    // The damaged font was put there by the test, so its name alone means that the refused run
    // wrote nothing.
    EXPECT_EQ(dir.Entries(), Names({"damaged.ttf"}));
  }
}

INSTANTIATE_TEST_SUITE_P(TrueType, DamagedFontTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// An intact face drawn so small, in one bit a pixel or under a steep gamma,
// that thin glyphs ('.', ',', '-') set no pixel: they have glyphs all the same.
TEST(ProgramTest, StrictAcceptsGlyphsTooThinToSetAPixel) {
  const std::vector<std::string> base{
      "--font-file", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "--charset",   "ANSI",
      "--strict",    "--report",
      "--force",     "-o",
      "thin"};
  // Each rendering needs at least three entries, since the trace below reads elements 1 and 2 to
  // tell the failing run.
  const std::vector<std::vector<std::string>> renderings{{"--pixels", "6", "--mono"},
                                                         {"--pixels", "2", "--mono"},
                                                         {"--pixels", "3", "--gamma", "0.1"}};
  for (const char* layout : {"", "--pack"}) {
    for (const auto& rendering : renderings) {
      TempDir dir;
      std::vector<std::string> args = base;
      args.insert(args.end(), rendering.begin(), rendering.end());
      if (*layout) args.push_back(layout);
      const auto run = RunCli(dir, args);
      SCOPED_TRACE(layout + (" " + rendering[1] + " " + rendering[2]));
      EXPECT_EQ(run.exitCode, kExitOk) << run.err;
      // The layout decides which line the report has, so the key must follow it.
      EXPECT_EQ(cli_test::ReportValue(run.out, *layout ? "characters without a glyph in the face"
                                                       : "printable bytes without a glyph"),
                "none");
    }
  }
}

TEST(ProgramTest, StrictRefusesCellsOutsideTheAtlas) {
  TempDir dir;
  // At 12 points the cp1252 table needs more than 256 rows of 256 pixels.
  const auto cut = RunCli(dir, {"--font", "DejaVu Sans", "--size", "12", "--width", "256",
                                "--height", "256", "--png", "--strict", "--report", "-o", "ui"});
  EXPECT_EQ(cut.exitCode, kExitStrict);
  const std::string outside = cli_test::ReportValue(cut.out, "cells outside the atlas");
  // Fatal because the list becomes part of the message expected below; with "none" that comparison
  // would make no sense.
  ASSERT_NE(outside, "none");
  // Takes the cells from the report instead of naming them, so the test does not depend on the
  // exact widths in the installed font. It also requires the report and the refusal to agree.
  EXPECT_THAT(cut.err, HasSubstr("--strict: the cells of the printable bytes " + outside +
                                 " are not wholly inside the 256 x 256 atlas"));
  EXPECT_TRUE(dir.Entries().empty());

  // Doubling the height is the only change to the layout, which ties the refusal above to cells
  // that did not fit. It also shows that --strict does not refuse the font itself.
  const auto whole = RunCli(dir, {"--font", "DejaVu Sans", "--size", "12", "--width", "256",
                                  "--height", "512", "--strict", "--report", "-o", "ui"});
  EXPECT_EQ(whole.exitCode, kExitOk) << whole.err;
  EXPECT_EQ(cli_test::ReportValue(whole.out, "cells outside the atlas"), "none");
}

TEST(ProgramTest, FontTextReachesTheTerminalEscapedAndAFaceWithoutNameIsNamedByItsFile) {
  TempDir dir;
  std::string bdf = ReadText(kTinyFont);
  // The fixture must contain this exact line: if find does not succeed, replace throws. The count
  // goes from 5 to 6 along with the added FAMILY_NAME line, so that the header still matches the
  // number of properties.
  const std::string properties = "STARTPROPERTIES 5\n";
  bdf.replace(bdf.find(properties), properties.size(),
              "STARTPROPERTIES 6\nFAMILY_NAME \"Tiny\x1B[2JRed\"\n");
  cli_test::WriteText(dir / "named.bdf", bdf);

  // The font still lacks most glyphs, so --strict refuses it and the run puts the name on both
  // streams, in the report and in the message.
  const auto named = RunCli(dir, {"--font-file", dir / "named.bdf", "--strict", "--report"});
  EXPECT_EQ(named.exitCode, kExitStrict);
  EXPECT_THAT(cli_test::ReportValue(named.out, "face"), StartsWith("Tiny\\x1B[2JRed"));
  // A raw escape character would let the text from the font act on the terminal, here "ESC[2J",
  // which clears the screen. Both streams are searched whole, not just the line with the name.
  EXPECT_EQ(named.out.find('\x1B'), std::string::npos);
  EXPECT_EQ(named.err.find('\x1B'), std::string::npos);

  // The same face installed: --list-fonts shows its name escaped too.
  cli_test::WriteText(dir / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>" +
                                              dir.Path().string() + "</dir>\n<cachedir>" +
                                              (dir / "cache") + "</cachedir>\n</fontconfig>\n");
  // FONTCONFIG_FILE makes fontconfig read the file just written instead of the system's
  // configuration. The listing then comes from the test's folder, where named.bdf lies, and the
  // cache stays in there as well.
  const auto listed = cli_test::RunProgram(dir, GLYPHLOOM_CLI, {"--list-fonts"},
                                           {"FONTCONFIG_FILE=" + (dir / "fonts.conf")});
  EXPECT_THAT(listed.out, HasSubstr("Tiny\\x1B[2JRed\n"));
  EXPECT_EQ(listed.out.find('\x1B'), std::string::npos);

  // The fixture's face has no family name: the message names its file.
  const auto nameless = RunCli(dir, {"--font-file", kTinyFont, "--strict"});
  EXPECT_EQ(nameless.exitCode, kExitStrict);
  EXPECT_THAT(nameless.err, HasSubstr("--strict: the face in " + kTinyFont +
                                      " (it has no family name) has no glyph for"));
}

// --- Information ----------------------------------------------------------

TEST(ProgramTest, VersionHelpAndLists) {
  TempDir dir;
  EXPECT_EQ(RunCli(dir, {"--version"}).out, "glyphloom-cli 1.0.0.0\n");

  const auto help = RunCli(dir, {"--help"});
  EXPECT_EQ(help.exitCode, kExitOk);
  EXPECT_THAT(help.out, StartsWith("Usage: glyphloom-cli [options]\n"));

  const auto charsets = RunCli(dir, {"--list-charsets"});
  EXPECT_EQ(charsets.exitCode, kExitOk);
  // The line breaks at both ends make this a whole row, so the name, number, code page and column
  // spacing are all checked.
  EXPECT_THAT(charsets.out, HasSubstr("\nRUSSIAN     204     cp1251\n"));
  EXPECT_THAT(charsets.out, HasSubstr("\nSYMBOL      2       the font's symbol map\n"));

  // Whole lines, wherever in the list they come (first, last or between).
  const auto fonts = RunCli(dir, {"--list-fonts"});
  EXPECT_EQ(fonts.exitCode, kExitOk);
  std::vector<std::string> families;
  std::istringstream in(fonts.out);
  for (std::string line; std::getline(in, line);) families.push_back(line);
  EXPECT_THAT(families, Contains("DejaVu Sans"));
  EXPECT_THAT(families, Contains("Liberation Serif"));
  // A set drops duplicates, so equal sizes mean that no family is listed twice.
  EXPECT_EQ(std::set<std::string>(families.begin(), families.end()).size(), families.size());
  EXPECT_TRUE(dir.Entries().empty());
}

// --- Standard output ------------------------------------------------------

struct OutputCase {
  std::vector<std::string> args;
  cli_test::TOutput output;
  int exitCode;
  bool atlas;  // the three files are written
};

// This table has no naming lambda, so the cases are numbered; the printed form, like a shell
// command with its redirection, is what identifies a failing one.
void PrintTo(const OutputCase& c, std::ostream* os) {
  for (const std::string& arg : c.args) *os << arg << ' ';
  *os << (c.output == cli_test::TOutput::Closed ? ">&-" : ">/dev/full");
}

class StandardOutputTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(StandardOutputTest, AFailedWriteIsAnIOErrorAndTheFilesAreWhole) {
  TempDir dir;
  const auto run = RunCli(dir, GetParam().args, GetParam().output);
  EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
  if (GetParam().exitCode == kExitOk) {
    EXPECT_EQ(run.err, "");
  } else {
    // Reached for any failing exit code, so the --strict case must show this message too, although
    // it exits with kExitStrict.
    EXPECT_THAT(run.err, HasSubstr("glyphloom-cli: standard output could not be written: "));
  }
  if (GetParam().atlas) {
    // A descriptor standard output left free may be a file's, but holds
    // nothing of what was printed.
    EXPECT_EQ(ReadBytes(dir / "a.bmp").size(), 54u + 512 * 256 * 4);
    EXPECT_EQ(ReadBytes(dir / "a.bmp.crd").size(), 8192u);
  } else {
    EXPECT_TRUE(dir.Entries().empty());
  }
}

using cli_test::TOutput;
// The --report cases expect kExitIO together with whole files: a report that cannot be printed
// makes the run fail but does not undo or prevent the atlas. Both outputs are tried because they
// fail differently: a closed one has no descriptor to write to, while /dev/full accepts the
// opening and refuses the data.
INSTANTIATE_TEST_SUITE_P(
    Faults, StandardOutputTest,
    ::testing::Values(OutputCase{{"--list-fonts"}, TOutput::DevFull, kExitIO, false},
                      OutputCase{{"--help"}, TOutput::Closed, kExitIO, false},
                      OutputCase{{"--help"}, TOutput::DevFull, kExitIO, false},
                      OutputCase{{"--version"}, TOutput::Closed, kExitIO, false},
                      OutputCase{{"--list-charsets"}, TOutput::DevFull, kExitIO, false},
                      OutputCase{{"--report", "-o", "a"}, TOutput::DevFull, kExitIO, true},
                      OutputCase{{"--report", "-o", "a"}, TOutput::Closed, kExitIO, true},
                      // Nothing to print: a closed standard output is no fault.
                      OutputCase{{"-o", "a"}, TOutput::Closed, kExitOk, true},
                      // A failure of its own keeps its code.
                      OutputCase{{"--report", "--strict", "--font", "No Such Face"},
                                 TOutput::DevFull,
                                 kExitStrict,
                                 false}));

}  // namespace
