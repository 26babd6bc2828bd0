// The order in which a build's files take their names, seen at the system
// call itself: this program's own rename() stands in front of the C
// library's, records each rename and passes it on. A descriptor names its
// pages, so it must take its name after every page, preview and depfile of
// its set; a descriptor renamed first would name pages not yet there (or the
// old ones) to any reader that looks in between.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ExportFixtures.h"
#include "build/Pipeline.h"
#include "export/AtlasFiles.h"
#include "export/BMFont.h"
#include "platform/OutputSet.h"
#include "settings/Options.h"

namespace {

std::mutex renamesLock;
std::vector<std::string> renames;  // the names taken, in order
// In a child made to die: the name after whose rename it is killed.
std::string killedAfter;

std::vector<std::string> TakeRenames() {
  const std::lock_guard<std::mutex> hold(renamesLock);
  std::vector<std::string> taken;
  taken.swap(renames);
  return taken;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) noexcept {
  {
    const std::lock_guard<std::mutex> hold(renamesLock);
    renames.push_back(std::filesystem::path(to).filename().string());
  }
  const int renamed = ::renameat(AT_FDCWD, from, AT_FDCWD, to);
  if (!killedAfter.empty() && std::filesystem::path(to).filename() == killedAfter) {
    ::raise(SIGKILL);
  }
  return renamed;
}

namespace {

namespace fs = std::filesystem;
using exporttest::TTempDir;

constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct TOrderCase {
  const char* name;
  std::vector<std::string> options;  // beyond -o DIR/atlas
  std::string descriptor;            // the file that must take its name last
  std::size_t atLeast;               // files of the set, the descriptor included
};

void PrintTo(const TOrderCase& c, std::ostream* os) {
  *os << c.name;
}

class SetOrderTest : public ::testing::TestWithParam<TOrderCase> {};

TEST_P(SetOrderTest, TheDescriptorTakesItsNameLast) {
  const TOrderCase& c = GetParam();
  TTempDir dir;
  std::vector<std::string> args = c.options;
  for (std::string& arg : args) {
    if (arg.starts_with("DIR/")) arg = (dir.Path() / arg.substr(4)).string();
  }
  args.push_back("--output");
  args.push_back((dir.Path() / "atlas").string());
  TOptionReader reader;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const TOptionRow* row = FindOption(args[i]);
    ASSERT_NE(row, nullptr) << args[i];
    reader.Set(*row, row->Value ? args[++i] : "");
  }
  const TAtlasSettings options = std::move(reader).Finish();
  TakeRenames();
  TBuildEvents events;
  const TBuildResult result = BuildAtlas(options, events);
  ASSERT_EQ(result.Outcome, TBuildOutcome::Built) << result.Message;
  const std::vector<std::string> taken = TakeRenames();
  ASSERT_GE(taken.size(), c.atLeast);
  EXPECT_EQ(taken.back(), c.descriptor);
  EXPECT_EQ(std::count(taken.begin(), taken.end(), c.descriptor), 1);
  // Every file of the set is among them: the renames were all seen.
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_NE(std::find(taken.begin(), taken.end(), name), taken.end()) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SetOrderTest,
                         ::testing::Values(
                             // Several pages, a preview and the depfile beside the descriptor.
                             TOrderCase{"PackedPagesPreviewAndDepfile",
                                        {"--pack", "--font-file", kDejaVu, "--pixels", "40",
                                         "--chars", "A-Za-z0-9", "--max-size", "64x64", "--preview",
                                         "AVA", "--depfile", "DIR/atlas.d", "--fnt", "text"},
                                        "atlas.fnt",
                                        5},
                             TOrderCase{
                                 "PackedJson",
                                 {"--pack", "--font-file", kDejaVu, "--pixels", "40", "--chars",
                                  "A-Za-z0-9", "--max-size", "64x64", "--fnt", "json"},
                                 "atlas.json",
                                 3},
                             // The grid: the window's three files, its PNG, then the descriptor.
                             TOrderCase{"GridPngAndDescriptor",
                                        {"--font", "DejaVu Sans", "--size", "12", "--width", "512",
                                         "--height", "256", "--png", "--fnt", "xml"},
                                        "atlas.fnt",
                                        5}),
                         [](const auto& info) { return std::string(info.param.name); });

// The commit on its own, given its files in order: the last takes its name
// last, whatever their sizes or folders.
TEST(SetOrder, TheCommitRenamesInTheOrderGiven) {
  TTempDir dir;
  fs::create_directories(dir.Path() / "sub");
  const std::string page(3000, 'p'), small = "x";
  const std::string descriptor = "page id=0 file=\"a_0.png\"\n";
  const auto bytes = [](const std::string& s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  TSetCommit commit;
  commit.Files = {{(dir.Path() / "a_0.png").string(), bytes(page)},
                  {(dir.Path() / "sub/a_1.png").string(), bytes(small)},
                  {(dir.Path() / "a.d").string(), bytes(small)},
                  {(dir.Path() / "a.fnt").string(), bytes(descriptor)}};
  commit.NamedByDescriptor = BMFontPageNames;
  for (const bool named : {false, true}) {
    commit.NamedTemporaries = named;
    TakeRenames();
    ASSERT_FALSE(CommitOutputSet(commit));
    EXPECT_EQ(TakeRenames(), (std::vector<std::string>{"a_0.png", "a_1.png", "a.d", "a.fnt"}))
        << (named ? "named" : "unnamed") << " temporaries";
  }
}

// A run killed once its descriptor is in place, before it removed the old
// pages that the new set lacks, leaves a record of them; the next commit of
// that descriptor removes them, and nothing else, whether or not its own
// descriptor named them.
TEST(SetOrder, OldPagesOutliveNoCrash) {
  for (const bool named : {false, true}) {
    TTempDir dir;
    const std::string page = "page", descriptorOf3 =
                                         "page id=0 file=\"a_0.png\"\npage id=1 file=\"a_1.png\"\n"
                                         "page id=2 file=\"a_2.png\"\n";
    const std::string descriptorOf1 = "page id=0 file=\"a_0.png\"\n";
    for (const char* name : {"a_0.png", "a_1.png", "a_2.png", "notes.png"}) {
      exporttest::WriteFile(dir / name, page);
    }
    exporttest::WriteFile(dir / "a.fnt", descriptorOf3);
    const auto bytes = [](const std::string& s) {
      return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()),
                                           s.size());
    };
    TSetCommit commit;
    commit.Files = {{dir / "a_0.png", bytes(page)}, {dir / "a.fnt", bytes(descriptorOf1)}};
    commit.NamedByDescriptor = BMFontPageNames;
    commit.NamedTemporaries = named;
    const pid_t child = ::fork();
    if (child == 0) {
      killedAfter = "a.fnt";
      ::_exit(CommitOutputSet(commit) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(fs::exists(dir / "a_1.png")) << "killed before its descriptor took its name";
    // The rerun: the descriptor in place names one page, as the new one does.
    ASSERT_FALSE(CommitOutputSet(commit));
    std::set<std::string> listing;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
      listing.insert(entry.path().filename().string());
    }
    EXPECT_EQ(listing, (std::set<std::string>{"a_0.png", "a.fnt", "notes.png"}))
        << (named ? "named" : "unnamed") << " temporaries";
  }
}

}  // namespace
