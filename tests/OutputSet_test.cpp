// The files of one run committed as one set, under faults for real: a
// file-size limit while the pages or the descriptor are written, a folder
// that takes no new file, a rerun that needs fewer pages, runs on one name at
// once, and runs killed part-way. Each case checks the folder's exact listing
// and bytes afterwards: the old set as it was, or the new set whole.

#include "platform/OutputSet.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ExportFixtures.h"
#include "export/AtlasFiles.h"
#include "export/BMFont.h"
#include "platform/Bitmap.h"
#include "platform/ProcessHandlers.h"
#include "platform/Temporaries.h"

namespace {

namespace fs = std::filesystem;
using exporttest::TTempDir;
using TListing = std::map<std::string, std::string>;

// Every entry of the folder, hidden ones included, with its bytes.
TListing ListingOf(const fs::path& dir) {
  TListing listing;
  for (const auto& entry : fs::directory_iterator(dir)) {
    listing[entry.path().filename().string()] =
        entry.is_regular_file() ? exporttest::ReadFile(entry.path()).value_or("") : "<not a file>";
  }
  return listing;
}

// The files of run `run`: `pages` pages, the one at `bigPage` larger than
// the others, and a text descriptor naming them, larger than any page.
TListing SetOf(int run, int pages, int bigPage = -1) {
  TListing set;
  TBMFont font;
  font.Face = "Run " + std::to_string(run);
  for (int i = 0; i < pages; ++i) {
    const std::string name = "atlas_" + std::to_string(i) + ".png";
    font.Pages.push_back(name);
    std::string bytes = "run " + std::to_string(run) + " page " + std::to_string(i) + "\n";
    bytes.resize(i == bigPage ? 8000 : 2000, static_cast<char>('a' + run % 26));
    set[name] = bytes;
  }
  for (std::uint32_t id = 32; id < 152; ++id) font.Chars.push_back({.Id = id, .Page = 0});
  set["atlas.fnt"] = BMFontText(font);
  return set;
}

// The commit of a set in the order pages, descriptor, into `dir`.
std::vector<TSetFile> FilesOf(const TListing& set, const fs::path& dir,
                              std::vector<std::string>& paths) {
  std::vector<TSetFile> files;
  paths.clear();
  for (const auto& [name, bytes] : set) {
    if (name != "atlas.fnt") paths.push_back((dir / name).string());
  }
  paths.push_back((dir / "atlas.fnt").string());
  for (const std::string& path : paths) {
    const std::string& bytes = set.at(fs::path(path).filename().string());
    files.push_back({path, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}});
  }
  return files;
}

std::optional<TSetFailure> Commit(const TListing& set, const fs::path& dir, bool named) {
  std::vector<std::string> paths;
  TSetCommit commit;
  commit.Files = FilesOf(set, dir, paths);
  commit.NamedByDescriptor = BMFontPageNames;
  commit.NamedTemporaries = named;
  return CommitOutputSet(commit);
}

TListing With(TListing set, const TListing& more) {
  set.insert(more.begin(), more.end());
  return set;
}

enum class TFault {
  None,
  SizeLimit,        // RLIMIT_FSIZE while the set is written
  ImmutableFolder,  // chattr +i on the folder: it takes no new file
  Killed,           // SIGKILL once every new file is written, before the first rename
  Terminated,       // SIGTERM at the same point
  Parallel,         // eight runs on one name at once
};

struct TSetCase {
  const char* name;
  TFault fault;
  bool named;                  // named new files, as where the file system has no unnamed ones
  int newPages;                // of the run; the old set has three
  int bigPage;                 // the run's page larger than the size limit, -1 for none
  bool leavesOld;              // the old set stays as it was; else the new one is whole
  std::size_t failedFile = 0;  // of a failure: the file it names
};

void PrintTo(const TSetCase& c, std::ostream* os) {
  *os << c.name;
}

class SetCommitTest : public ::testing::TestWithParam<TSetCase> {};

TEST_P(SetCommitTest, FolderHoldsTheOldSetOrTheNewOneWhole) {
  const TSetCase& c = GetParam();
  std::optional<fs::path> base = fs::temp_directory_path();
  if (c.fault == TFault::ImmutableFolder) {
    base = exporttest::ImmutableCapableBase();
    if (!base) GTEST_SKIP() << "no file system here honours chattr +i for this process";
  }
  TTempDir dir(*base);
  // The old set, and a file of the user's that no set names.
  const TListing bystander{{"notes.txt", "the user's own"}};
  const TListing old = SetOf(0, 3);
  for (const auto& [name, bytes] : With(old, bystander)) exporttest::WriteFile(dir / name, bytes);
  const TListing next = SetOf(1, c.newPages, c.bigPage);

  std::optional<TSetFailure> failure;
  switch (c.fault) {
    case TFault::None:
      failure = Commit(next, dir.Path(), c.named);
      ASSERT_FALSE(failure) << "error " << failure->Error << " at file " << failure->File;
      break;
    case TFault::SizeLimit: {
      const exporttest::TFileSizeLimit limit(5000);
      failure = Commit(next, dir.Path(), c.named);
      break;
    }
    case TFault::ImmutableFolder:
      ASSERT_TRUE(exporttest::SetImmutable(dir.Path(), true));
      failure = Commit(next, dir.Path(), c.named);
      exporttest::SetImmutable(dir.Path(), false);
      ASSERT_TRUE(failure);
      EXPECT_TRUE(failure->NoNewFile);
      break;
    case TFault::Killed:
    case TFault::Terminated: {
      std::optional<TFolderLock> held(std::in_place, dir.Path().string());
      const pid_t child = ::fork();
      if (child == 0) {
        // As the programs' mains do.
        InstallProcessHandlers();
        ::_exit(Commit(next, dir.Path(), c.named) ? 1 : 0);
      }
      // Every new file is complete once the run waits for the folder.
      for (int i = 0; i < 3000 && !exporttest::WaitsForALock(child); ++i) ::usleep(10000);
      ASSERT_TRUE(exporttest::WaitsForALock(child)) << "the run never came to wait for the folder";
      const int sig = c.fault == TFault::Killed ? SIGKILL : SIGTERM;
      ::kill(child, sig);
      int status = 0;
      ::waitpid(child, &status, 0);
      held.reset();
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
      TListing listing = ListingOf(dir.Path());
      if (c.named && sig == SIGKILL) {
        // Named new files outlive a SIGKILL; the next run removes them.
        std::erase_if(listing, [&](const auto& entry) {
          return entry.first.starts_with(".glyphloom-" + std::to_string(child) + "-");
        });
      }
      EXPECT_EQ(listing, With(old, bystander));
      // A later run in the folder finds it as any run would.
      const TListing later = SetOf(2, 2);
      ASSERT_FALSE(Commit(later, dir.Path(), c.named));
      EXPECT_EQ(ListingOf(dir.Path()), With(later, bystander));
      return;
    }
    case TFault::Parallel: {
      std::vector<TListing> runs;
      for (int run = 1; run <= 8; ++run) runs.push_back(SetOf(run, 1 + run % 4));
      std::vector<std::thread> threads;
      for (const TListing& run : runs) {
        threads.emplace_back([&] { EXPECT_FALSE(Commit(run, dir.Path(), c.named)); });
      }
      for (std::thread& thread : threads) thread.join();
      const TListing listing = ListingOf(dir.Path());
      bool oneRun = false;
      for (const TListing& run : runs) oneRun = oneRun || listing == With(run, bystander);
      EXPECT_TRUE(oneRun) << "the folder holds " << listing.size() << " files of no one run";
      return;
    }
  }
  if (c.leavesOld) {
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->File, c.failedFile);
    EXPECT_FALSE(failure->Replaced);
    EXPECT_EQ(ListingOf(dir.Path()), With(old, bystander));
  } else {
    EXPECT_EQ(ListingOf(dir.Path()), With(next, bystander));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SetCommitTest,
    ::testing::Values(
        // The files go pages first (atlas_0.png ...), the descriptor last.
        TSetCase{"SizeLimitDuringPages", TFault::SizeLimit, false, 3, 1, true, 1},
        TSetCase{"SizeLimitDuringPagesNamed", TFault::SizeLimit, true, 3, 1, true, 1},
        TSetCase{"SizeLimitDuringDescriptor", TFault::SizeLimit, false, 4, -1, true, 4},
        TSetCase{"SizeLimitDuringDescriptorNamed", TFault::SizeLimit, true, 2, -1, true, 2},
        TSetCase{"ImmutableFolder", TFault::ImmutableFolder, false, 3, -1, true, 0},
        // The old descriptor's atlas_2.png goes; notes.txt stays.
        TSetCase{"FewerPages", TFault::None, false, 2, -1, false},
        TSetCase{"FewerPagesNamed", TFault::None, true, 1, -1, false},
        TSetCase{"MorePages", TFault::None, false, 5, -1, false},
        TSetCase{"Killed", TFault::Killed, false, 2, -1, true},
        TSetCase{"KilledNamed", TFault::Killed, true, 2, -1, true},
        TSetCase{"Terminated", TFault::Terminated, false, 4, -1, true},
        TSetCase{"TerminatedNamed", TFault::Terminated, true, 4, -1, true},
        TSetCase{"Parallel", TFault::Parallel, false, 0, -1, false},
        TSetCase{"ParallelNamed", TFault::Parallel, true, 0, -1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// What the old descriptor names is removed only where it is a plain file of
// the folder that the new set does not have: never a folder, a link, a file
// elsewhere, or a file that is now one of the set's.
TEST(SetCommitTest, RemovesOnlyTheOldPagesTheNewSetLacks) {
  TTempDir dir;
  TTempDir elsewhere;
  exporttest::WriteFile(elsewhere / "outside.png", "outside");
  fs::create_directory(dir / "a-folder.png");
  fs::create_symlink(elsewhere / "outside.png", dir / "link.png");
  exporttest::WriteFile(dir / "old_page.png", "old page");
  TBMFont font;
  font.Pages = {"old_page.png", "a-folder.png",
                "link.png",     "../" + elsewhere.Path().filename().string() + "/outside.png",
                "atlas_0.png",  "atlas.fnt"};
  exporttest::WriteFile(dir / "atlas.fnt", BMFontXml(font));
  const TListing next = SetOf(1, 1);
  ASSERT_FALSE(Commit(next, dir.Path(), false));
  TListing listing = ListingOf(dir.Path());
  EXPECT_EQ(listing.erase("a-folder.png"), 1u);
  EXPECT_EQ(listing.erase("link.png"), 1u);
  EXPECT_EQ(listing, next);
  EXPECT_EQ(exporttest::ReadFile(elsewhere / "outside.png"), "outside");
}

// A named new file whose owner is gone is removed by the next commit in the
// folder; one whose owner lives is not.
TEST(SetCommitTest, RemovesStrayNewFilesOfProcessesThatAreGone) {
  TTempDir dir;
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string stray = ".glyphloom-" + std::to_string(gone) + "-abcdefgh.tmp";
  const std::string living = ".glyphloom-" + std::to_string(::getppid()) + "-abcdefgh.tmp";
  exporttest::WriteFile(dir / stray, "stray");
  exporttest::WriteFile(dir / living, "living");
  const TListing next = SetOf(1, 2);
  ASSERT_FALSE(Commit(next, dir.Path(), false));
  EXPECT_EQ(ListingOf(dir.Path()), With(next, {{living, "living"}}));
}

// The page names read back from each form are the names it was given,
// whatever characters the form escapes; a descriptor cut short names the
// pages it still holds whole.
TEST(DescriptorPageNamesTest, EachFormGivesBackItsPages) {
  const struct {
    const char* form;
    std::vector<std::string> pages;
  } cases[] = {
      {"text", {"a_0.png", "a b_1.png", "a&b<c>_2.png"}},
      {"xml", {"a\"q'_0.png", "a&amp;b<_1.png", "\xC3\xA9t\xC3\xA9\t_2.png"}},
      {"binary", {"p_0.png", "p_1.png", "p_2.png"}},
      {"json", {"q\"\\/_0.png", "\xF0\x9F\x98\x80_1.png", "line\nfeed_2.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    TBMFont font;
    font.Face = "Face \"x\"";
    if (std::string(c.form) == "text") font.Face = "Face";
    font.Pages = c.pages;
    font.Chars.push_back({.Id = 65, .Width = 3, .Height = 4});
    std::vector<std::uint8_t> bytes;
    const std::string form = c.form;
    if (form == "binary") {
      bytes = BMFontBinary(font);
    } else {
      const std::string text = form == "text"  ? BMFontText(font)
                               : form == "xml" ? BMFontXml(font)
                                               : BMFontJson(font);
      bytes.assign(text.begin(), text.end());
    }
    EXPECT_EQ(BMFontPageNames(bytes), c.pages);
    // Cut in the middle of the last page's name.
    const std::string last = c.pages.back();
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t at = all.find(last.substr(0, 3));
    ASSERT_NE(at, std::string_view::npos);
    bytes.resize(at + 2);
    EXPECT_EQ(BMFontPageNames(bytes), std::vector<std::string>(c.pages.begin(), c.pages.end() - 1));
  }
  EXPECT_TRUE(BMFontPageNames({}).empty());
  const std::string png = "\x89PNG\r\n\x1A\n";
  EXPECT_TRUE(
      BMFontPageNames({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}).empty());
}

// The window's Save takes the folder's lock too: while a commit holds it the
// save writes nothing, and then all three files.
TEST(SetCommitTest, TheWindowsSaveWaitsForTheFolder) {
  TTempDir dir;
  std::optional<TFolderLock> held(std::in_place, dir.Path().string());
  const pid_t child = ::fork();
  if (child == 0) {
    held.reset();  // its copy of the lock's descriptor; the test's own still holds it
    TBitmap bitmap;
    bitmap.SetSize(5, 3);
    const TCharSizeArr table{};
    try {
      SaveAtlasFiles(bitmap, table, dir / "atlas.bmp");
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  for (int i = 0; i < 3000 && !exporttest::WaitsForALock(child); ++i) ::usleep(10000);
  EXPECT_TRUE(exporttest::WaitsForALock(child)) << "the save never came to wait for the folder";
  EXPECT_TRUE(ListingOf(dir.Path()).empty());
  held.reset();
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(ListingOf(dir.Path()).size(), 3u);
}

// A SIGTERM that arrives while a set is being renamed waits for the end of
// it; then the named new files still there are removed and the signal takes
// its course.
TEST(SetCommitTest, ASignalDuringTheRenamesWaitsForTheirEnd) {
  TTempDir dir;
  const pid_t child = ::fork();
  if (child == 0) {
    InstallProcessHandlers();
    TTemporaryFile unused;
    if (unused.Create(dir.Path().string(), false) != 0) ::_exit(2);
    {
      const TSignalsDeferred deferred;
      ::kill(::getpid(), SIGTERM);
      exporttest::WriteFile(dir / "renamed", "after the signal");
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  EXPECT_EQ(ListingOf(dir.Path()), (TListing{{"renamed", "after the signal"}}));
}

// What a process does with each signal the commit cares for, and its soft
// limit of open files.
struct TProcessState {
  std::vector<void (*)(int)> Handlers;
  rlim_t OpenFiles = 0;
  bool operator==(const TProcessState&) const = default;
};

TProcessState ProcessState() {
  TProcessState state;
  for (int sig : {SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    ::sigaction(sig, nullptr, &action);
    state.Handlers.push_back(action.sa_handler);
  }
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  state.OpenFiles = limit.rlim_cur;
  return state;
}

// A set committed, named new files and all, leaves the process's signals
// and limits as they were: those are the program's, installed by its main
// (InstallProcessHandlers), which ignores SIGXFSZ and handles the rest.
TEST(SetCommitTest, LeavesTheSignalsAndLimitsToTheProgram) {
  TTempDir dir;
  const pid_t child = ::fork();
  if (child == 0) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 512);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    const TProcessState before = ProcessState();
    if (Commit(SetOf(0, 3), dir.Path(), true) || Commit(SetOf(1, 2), dir.Path(), false)) {
      ::_exit(2);
    }
    if (!(ProcessState() == before)) ::_exit(3);
    InstallProcessHandlers();
    const TProcessState installed = ProcessState();
    const bool handled = installed.Handlers[0] == SIG_IGN &&
                         std::all_of(installed.Handlers.begin() + 1, installed.Handlers.end(),
                                     [](auto h) { return h != SIG_DFL && h != SIG_IGN; });
    ::_exit(handled && installed.OpenFiles >= before.OpenFiles ? 0 : 4);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "2: the commits failed, 3: they changed the process's signals or limits, 4: "
         "InstallProcessHandlers did not install them";
}

}  // namespace
