// The rule that skips an atlas, on a disk held in memory where sizes, times
// and inodes are set at will: every way a font or an output can change under
// a recorded build, and every build log that must not be read.

#include "cli/UpToDate.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/Disk.h"

namespace {

constexpr char kFont[] = "/p/a.ttf";
constexpr char kOutput[] = "/p/out/one.fnt";
constexpr std::uint64_t kSettings = 0x1234;
constexpr char kProgram[] = "glyphloom 1";

// The record a build leaves: the font read and the descriptor written.
TAtlasRecord Recorded(const TDisk& disk) {
  return {"/p/out/one", kSettings, kProgram, {StateOf(disk, kFont)}, {StateOf(disk, kOutput)}};
}

// The same length, another byte.
std::string Edited(std::string bytes) {
  bytes[bytes.size() / 2] ^= 1;
  return bytes;
}

struct TChangeCase {
  const char* name;
  std::function<void(TMemoryDisk&)> change;
  const char* why;  // "" for up to date
};

void PrintTo(const TChangeCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string kFontBytes = std::string(4096, 'f') + "glyphs";
const std::string kOutputBytes = "info face=\"A\"\npage id=0 file=\"one_0.png\"\n";

class UpToDateTest : public ::testing::TestWithParam<TChangeCase> {};

TEST_P(UpToDateTest, BuildsWhatChangedAndNothingElse) {
  TMemoryDisk disk;
  disk.Write(kFont, kFontBytes);
  disk.Write(kOutput, kOutputBytes);
  const TAtlasRecord record = Recorded(disk);
  GetParam().change(disk);
  EXPECT_EQ(WhyBuild(disk, &record, kSettings, kProgram, {kFont}), GetParam().why);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, UpToDateTest,
    ::testing::Values(
        TChangeCase{"Nothing", [](TMemoryDisk&) {}, ""},
        // A time that moved over the same bytes is no change.
        TChangeCase{"Touched", [](TMemoryDisk& d) { d.SetModified(kFont, 5); }, ""},
        TChangeCase{"SameBytesWrittenAgain", [](TMemoryDisk& d) { d.Write(kFont, kFontBytes); },
                    ""},
        // An edit that keeps the size: its time alone, or its time put back.
        TChangeCase{"SameSizeEdit", [](TMemoryDisk& d) { d.Write(kFont, Edited(kFontBytes)); },
                    "a.ttf changed"},
        TChangeCase{"SameSizeEditWithItsTimePutBack",
                    [](TMemoryDisk& d) {
                      const std::int64_t before = d.Status(kFont).Modified;
                      d.Write(kFont, Edited(kFontBytes));
                      d.SetModified(kFont, before);
                    },
                    "a.ttf changed"},
        // Another file of the same size and time renamed over it.
        TChangeCase{
            "SwappedForAnotherOfTheSameSizeAndTime",
            [](TMemoryDisk& d) { d.Replace(kFont, Edited(kFontBytes), d.Status(kFont).Modified); },
            "a.ttf changed"},
        TChangeCase{"SwappedForACopy",
                    [](TMemoryDisk& d) { d.Replace(kFont, kFontBytes, d.Status(kFont).Modified); },
                    ""},
        TChangeCase{"Grown", [](TMemoryDisk& d) { d.Write(kFont, kFontBytes + "x"); },
                    "a.ttf changed"},
        TChangeCase{"Removed", [](TMemoryDisk& d) { d.Remove(kFont); }, "a.ttf changed"},
        TChangeCase{"NowAFifo", [](TMemoryDisk& d) { d.MakeFifo(kFont); }, "a.ttf changed"},
        TChangeCase{"OutputEditedKeepingItsSize",
                    [](TMemoryDisk& d) { d.Write(kOutput, Edited(kOutputBytes)); },
                    "one.fnt changed since it was written"},
        TChangeCase{"OutputRemoved", [](TMemoryDisk& d) { d.Remove(kOutput); },
                    "one.fnt is missing"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpToDate, SettingsProgramAndInputsOfTheRecord) {
  TMemoryDisk disk;
  disk.Write(kFont, kFontBytes);
  disk.Write(kOutput, kOutputBytes);
  disk.Write("/p/b.ttf", kFontBytes);
  const TAtlasRecord record = Recorded(disk);
  EXPECT_EQ(WhyBuild(disk, nullptr, kSettings, kProgram, {kFont}), "not built before");
  EXPECT_EQ(WhyBuild(disk, &record, kSettings, "glyphloom 2", {kFont}), "the program changed");
  EXPECT_EQ(WhyBuild(disk, &record, kSettings + 1, kProgram, {kFont}), "its settings changed");
  EXPECT_EQ(WhyBuild(disk, &record, kSettings, kProgram, {kFont, "/p/b.ttf"}),
            "it reads b.ttf now");
}

// A log on the disk as something other than the file a build wrote.
struct TLogCase {
  const char* name;
  std::function<void(TMemoryDisk&, const std::string& text)> place;
  bool read;        // its records are read
  bool saysWhyNot;  // a log that is there but not read is named
};

void PrintTo(const TLogCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr char kLog[] = "/p/.glyphloom.toml.log";

class BuildLogTest : public ::testing::TestWithParam<TLogCase> {};

TEST_P(BuildLogTest, OnlyARegularFileWithinItsCapIsRead) {
  TMemoryDisk disk;
  disk.Write(kFont, kFontBytes);
  disk.Write(kOutput, kOutputBytes);
  const TAtlasRecord record = Recorded(disk);
  const std::string text = BuildLogText({{record.Key, record}});
  GetParam().place(disk, text);
  const TBuildLog log = ReadBuildLog(disk, kLog);
  if (GetParam().read) {
    ASSERT_EQ(log.Records.size(), 1u);
    const TAtlasRecord& back = log.Records.begin()->second;
    EXPECT_EQ(BuildLogText(log.Records), text);
    EXPECT_EQ(WhyBuild(disk, &back, kSettings, kProgram, {kFont}), "");
  } else {
    EXPECT_TRUE(log.Records.empty());
  }
  EXPECT_EQ(!log.Unread.empty(), GetParam().saysWhyNot) << log.Unread;
}

INSTANTIATE_TEST_SUITE_P(
    Logs, BuildLogTest,
    ::testing::Values(
        TLogCase{"AsWritten", [](TMemoryDisk& d, const std::string& t) { d.Write(kLog, t); }, true,
                 false},
        TLogCase{"Missing", [](TMemoryDisk&, const std::string&) {}, false, false},
        TLogCase{
            "CutShort",
            [](TMemoryDisk& d, const std::string& t) { d.Write(kLog, t.substr(0, t.size() - 4)); },
            false, false},
        TLogCase{"OfTheFormerForm",
                 [](TMemoryDisk& d, const std::string& t) {
                   d.Write(kLog, "# glyphloom build log 1\n" + t.substr(t.find('\n') + 1));
                 },
                 false, false},
        // A link to /dev/zero once grew the process without end; a FIFO hung it.
        TLogCase{"ALinkToALog",
                 [](TMemoryDisk& d, const std::string& t) {
                   d.Write("/p/elsewhere.log", t);
                   d.Symlink(kLog, "/p/elsewhere.log");
                 },
                 false, true},
        TLogCase{"AFifo", [](TMemoryDisk& d, const std::string&) { d.MakeFifo(kLog); }, false,
                 true},
        TLogCase{"BeyondItsCap",
                 [](TMemoryDisk& d, const std::string& t) {
                   d.Write(kLog, t + std::string(kMaxBuildLogBytes, '\n'));
                 },
                 false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Sizes, devices and inodes beyond the signed range (a file system's inode
// numbers may use all 64 bits) are written as they are and read back.
TEST(UpToDate, TheLogCarriesEveryUnsignedValue) {
  TAtlasRecord record{"/p/out/one", ~0ull, kProgram, {}, {}};
  TFileState file;
  file.Path = kFont;
  file.Exists = true;
  file.Size = ~0ull;
  file.Device = ~0ull - 1;
  file.Inode = 12297829382406371743ull;
  file.Modified = -5;
  file.Hash = ~0ull;
  record.Inputs.push_back(file);
  TMemoryDisk disk;
  const std::string text = BuildLogText({{record.Key, record}});
  disk.Write(kLog, text);
  const TBuildLog log = ReadBuildLog(disk, kLog);
  ASSERT_EQ(log.Records.size(), 1u);
  EXPECT_EQ(log.Records.begin()->second.Inputs.at(0).Inode, file.Inode);
  EXPECT_EQ(BuildLogText(log.Records), text);
}

}  // namespace
