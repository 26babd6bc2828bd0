// The program's output files under faults, races and hostile names: a face
// name never leads the proposed name out of the folder, an output that is a
// FIFO nobody reads fails at once with exit 3, parallel runs over one name
// leave each file complete from one of them, and a packed atlas is replaced
// as one set or not at all.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../ExportFixtures.h"
#include "CliHarness.h"
#include "cli/ExitCodes.h"
#include "platform/OutputSet.h"

namespace {

namespace fs = std::filesystem;
using cli_test::RunCli;
using cli_test::TempDir;
using ::testing::HasSubstr;

// The fixture font under a family name of the test's choice.
std::string FontNamed(const TempDir& dir, const std::string& family) {
  std::string bdf = cli_test::ReadText(std::string(GLYPHLOOM_FIXTURES) + "/tiny.bdf");
  bdf.replace(bdf.find("ENDPROPERTIES"), 0, "FAMILY_NAME \"" + family + "\"\n");
  bdf.replace(bdf.find("STARTPROPERTIES 5"), 17, "STARTPROPERTIES 6");
  const std::string file = dir / "face.bdf";
  cli_test::WriteText(file, bdf);
  return file;
}

TEST(OutputFilesTest, AFaceNameIsNoPath) {
  const struct {
    const char* family;
    const char* image;       // written in the working folder
    const char* descriptor;  // the same, of --pack
  } cases[] = {
      {"../escaped", "_._escaped_512x256.bmp", "_._escaped_19px.fnt"},
      {"/tmp/glyphloom-absolute", "_tmp_glyphloom-absolute_512x256.bmp",
       "_tmp_glyphloom-absolute_19px.fnt"},
      {".hidden", "_hidden_512x256.bmp", "_hidden_19px.fnt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family);
    TempDir dir;
    const auto run = RunCli(dir, {"--font-file", FontNamed(dir, c.family)});
    ASSERT_EQ(run.exitCode, kExitOk) << run.err;
    EXPECT_TRUE(fs::is_regular_file(dir / c.image));
    EXPECT_TRUE(fs::is_regular_file(dir / (std::string(c.image) + ".txt")));
    const auto packed = RunCli(dir, {"--pack", "--font-file", FontNamed(dir, c.family)});
    ASSERT_EQ(packed.exitCode, kExitOk) << packed.err;
    EXPECT_TRUE(fs::is_regular_file(dir / c.descriptor));
    for (const char* escaped : {"escaped_512x256.bmp", "escaped_19px.fnt", "escaped_19px_0.png"}) {
      EXPECT_FALSE(fs::exists(dir.Path().parent_path() / escaped));
    }
    EXPECT_FALSE(fs::exists("/tmp/glyphloom-absolute_512x256.bmp"));
    EXPECT_FALSE(fs::exists("/tmp/glyphloom-absolute_19px.fnt"));
  }
}

// Each output in turn a FIFO that nobody reads: the run does not wait for a
// reader, the files before it are written, the FIFO stays.
TEST(OutputFilesTest, AFifoNobodyReadsFailsItsStepAtOnce) {
  const struct {
    const char* name;
    const char* message;
    std::size_t filesBefore;  // of atlas.bmp, .crd, .txt, .png
  } cases[] = {
      {"atlas.bmp", "Cannot create file atlas.bmp;", 0},
      {"atlas.bmp.crd", "atlas.bmp.crd: I/O error 6;", 1},
      {"atlas.bmp.txt", "atlas.bmp.txt: I/O error 6;", 2},
      // The files beside the window's three say it in the system's words.
      {"atlas.png", "atlas.png: No such device or address;", 3},
      {"atlas.fnt", "atlas.fnt: No such device or address;", 4},
  };
  const char* files[] = {"atlas.bmp", "atlas.bmp.crd", "atlas.bmp.txt", "atlas.png"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / c.name).c_str(), 0644), 0);
    const auto run = RunCli(dir, {"--font-file", std::string(GLYPHLOOM_FIXTURES) + "/tiny.bdf",
                                  "--png", "--fnt", "text", "--force", "-o", "atlas"});
    EXPECT_EQ(run.exitCode, kExitIO);
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_TRUE(fs::is_fifo(dir / c.name));
    for (std::size_t i = 0; i < c.filesBefore; ++i) {
      EXPECT_TRUE(fs::is_regular_file(dir / files[i])) << files[i];
    }
  }
}

// Under a file-size limit the image's write fails with EFBIG instead of the
// process dying of SIGXFSZ: a message, exit 3, the old image kept.
TEST(OutputFilesTest, AFileSizeLimitIsAWriteError) {
  TempDir dir;
  cli_test::WriteText(dir / "atlas.bmp", "old");
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit lowered = old;
  lowered.rlim_cur = 100000;  // the image takes 524,342 bytes
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
  const auto run = RunCli(dir, {"--font-file", std::string(GLYPHLOOM_FIXTURES) + "/tiny.bdf",
                                "--force", "-o", "atlas"});
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(run.exitCode, kExitIO);
  EXPECT_THAT(run.err, HasSubstr("atlas.bmp: Stream write error;"));
  EXPECT_EQ(cli_test::ReadText(dir / "atlas.bmp"), "old");
  EXPECT_EQ(dir.Entries().size(), 1u);
}

// 32 runs at once over one name with --force, in four sizes: afterwards each
// file is the complete file of one of the sizes, as a run alone writes it,
// and all four are of the same size.
TEST(OutputFilesTest, ParallelRunsLeaveEachFileCompleteFromOneRun) {
  const char* widths[] = {"128", "192", "256", "320"};
  const char* files[] = {"shared.bmp", "shared.bmp.crd", "shared.bmp.txt", "shared.fnt"};
  // Each run in a working folder of its own, all writing into one.
  auto args = [](const char* width, const TempDir& into) {
    return std::vector<std::string>{"--font",   "DejaVu Sans", "--width",      width,
                                    "--height", "128",         "--fnt",        "text",
                                    "--force",  "-o",          into / "shared"};
  };
  std::vector<std::vector<std::string>> alone(4);
  for (int w = 0; w < 4; ++w) {
    TempDir golden;
    ASSERT_EQ(RunCli(golden, args(widths[w], golden)).exitCode, kExitOk);
    for (const char* file : files) alone[w].push_back(cli_test::ReadText(golden / file));
  }

  TempDir dir;
  std::vector<int> codes(32, -1);
  std::vector<TempDir> working(32);
  std::vector<std::thread> runs;
  for (int i = 0; i < 32; ++i) {
    runs.emplace_back([&, i] { codes[i] = RunCli(working[i], args(widths[i % 4], dir)).exitCode; });
  }
  for (std::thread& run : runs) run.join();
  for (int code : codes) EXPECT_EQ(code, kExitOk);

  for (int f = 0; f < 4; ++f) {
    const std::string bytes = cli_test::ReadText(dir / files[f]);
    bool fromOneRun = false;
    for (int w = 0; w < 4; ++w) fromOneRun = fromOneRun || bytes == alone[w][f];
    EXPECT_TRUE(fromOneRun) << files[f] << " (" << bytes.size() << " bytes) is no run's file";
  }
  // The runs take turns at the folder, so the four files are one run's.
  bool oneRunsFiles = false;
  for (int w = 0; w < 4; ++w) {
    bool all = true;
    for (int f = 0; f < 4; ++f) all = all && cli_test::ReadText(dir / files[f]) == alone[w][f];
    oneRunsFiles = oneRunsFiles || all;
  }
  EXPECT_TRUE(oneRunsFiles) << "the files are of different runs";
  EXPECT_EQ(dir.Entries().size(), 4u) << "only the four files, no new file left behind";
}

// ---- The packed atlas as one set ------------------------------------------------

using TListing = std::map<std::string, std::string>;

// Every entry of the folder, hidden ones included, with its bytes.
TListing ListingOf(const TempDir& dir) {
  TListing listing;
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    listing[entry.path().filename().string()] = cli_test::ReadText(entry.path().string());
  }
  return listing;
}

// 128 x 128 pages of DejaVu Sans: 12 pixels take two, 20 three, 28 six.
std::vector<std::string> PackArgs(const char* pixels, std::vector<std::string> more = {}) {
  std::vector<std::string> args{"--pack",     "--font",  "DejaVu Sans", "--pixels", pixels,
                                "--max-size", "128x128", "--force",     "-o",       "a"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The files a run leaves in a folder of its own.
TListing AloneOf(const std::vector<std::string>& args) {
  TempDir alone;
  const auto run = RunCli(alone, args);
  EXPECT_EQ(run.exitCode, kExitOk) << run.err;
  return ListingOf(alone);
}

// glyphloom-cli started in `dir` without waiting for it; its output dropped.
pid_t StartCli(const TempDir& dir, std::vector<std::string> args) {
  std::string program = GLYPHLOOM_CLI;
  std::vector<char*> argv{program.data()};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (::chdir(dir.Path().c_str()) != 0 || null < 0) ::_exit(126);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return child;
}

enum class TPackFault { None, SizeLimit, Killed, Terminated };

struct TPackCase {
  const char* name;
  std::vector<std::string> args;  // of the rerun over a set of 20 pixels (three pages)
  TPackFault fault;
  int blocks = 0;  // the file-size limit, in blocks of 512 bytes
  const char* message = "";
};

void PrintTo(const TPackCase& c, std::ostream* os) {
  *os << c.name;
}

class PackSetTest : public ::testing::TestWithParam<TPackCase> {};

TEST_P(PackSetTest, TheFolderHoldsTheOldSetOrTheNewOneWhole) {
  const TPackCase& c = GetParam();
  TempDir dir;
  ASSERT_EQ(RunCli(dir, PackArgs("20")).exitCode, kExitOk);
  cli_test::WriteText(dir / "notes.txt", "the user's own");
  const TListing old = ListingOf(dir);
  ASSERT_EQ(old.size(), 5u);
  const TListing alone = AloneOf(c.args);

  switch (c.fault) {
    case TPackFault::None: {
      const auto run = RunCli(dir, c.args);
      ASSERT_EQ(run.exitCode, kExitOk) << run.err;
      TListing expected = alone;
      expected["notes.txt"] = "the user's own";
      EXPECT_EQ(ListingOf(dir), expected);
      return;
    }
    case TPackFault::SizeLimit: {
      std::vector<std::string> shell{
          "-c", "ulimit -f " + std::to_string(c.blocks) + " && exec \"$0\" \"$@\"", GLYPHLOOM_CLI};
      shell.insert(shell.end(), c.args.begin(), c.args.end());
      const auto run = cli_test::RunProgram(dir, "/bin/sh", shell);
      EXPECT_EQ(run.exitCode, kExitIO);
      EXPECT_THAT(run.err, HasSubstr(c.message));
      break;
    }
    case TPackFault::Killed:
    case TPackFault::Terminated: {
      // Holding the folder's lock keeps the run at the point where every
      // new file is written and none has its name yet.
      std::optional<TFolderLock> held(std::in_place, dir.Path().string());
      const pid_t child = StartCli(dir, c.args);
      for (int i = 0; i < 6000 && !exporttest::WaitsForALock(child); ++i) ::usleep(10000);
      EXPECT_TRUE(exporttest::WaitsForALock(child)) << "the run never came to wait for the folder";
      const int sig = c.fault == TPackFault::Killed ? SIGKILL : SIGTERM;
      ::kill(child, sig);
      int status = 0;
      ::waitpid(child, &status, 0);
      held.reset();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
      break;
    }
  }
  EXPECT_EQ(ListingOf(dir), old);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PackSetTest,
    ::testing::Values(
        // Binary descriptors of 2 kB, pages of 5 to 6 kB, limited to 4 kB.
        TPackCase{"SizeLimitDuringPages", PackArgs("28", {"--fnt", "binary"}),
                  TPackFault::SizeLimit, 8, "a_0.png: File too large; no file was replaced"},
        // A text descriptor of 19 kB, limited to 10 kB.
        TPackCase{"SizeLimitDuringDescriptor", PackArgs("28"), TPackFault::SizeLimit, 20,
                  "a.fnt: File too large; no file was replaced"},
        // a_2.png, named by the old descriptor alone, goes; notes.txt stays.
        TPackCase{"FewerPages", PackArgs("12"), TPackFault::None},
        TPackCase{"FewerPagesBinaryOverText", PackArgs("12", {"--fnt", "binary"}),
                  TPackFault::None},
        TPackCase{"MorePagesWithPreview", PackArgs("28", {"--preview", "Hello"}), TPackFault::None},
        TPackCase{"Killed", PackArgs("28"), TPackFault::Killed},
        TPackCase{"Terminated", PackArgs("12"), TPackFault::Terminated}),
    [](const auto& info) { return std::string(info.param.name); });

// 16 packed runs at once on one name, with two, three and six pages and a
// stale page of an earlier set: the folder ends with one run's set, whole.
TEST(PackSetTest, ParallelRunsEndWithOneRunsSet) {
  const char* pixels[] = {"12", "20", "28"};
  std::vector<TListing> alone;
  for (const char* p : pixels) alone.push_back(AloneOf(PackArgs(p)));

  TempDir dir;
  ASSERT_EQ(RunCli(dir, PackArgs("28")).exitCode, kExitOk);
  std::vector<int> codes(16, -1);
  std::vector<TempDir> working(16);
  std::vector<std::thread> runs;
  for (int i = 0; i < 16; ++i) {
    runs.emplace_back([&, i] {
      std::vector<std::string> args = PackArgs(pixels[i % 3]);
      args.back() = dir / "a";
      codes[i] = RunCli(working[i], args).exitCode;
    });
  }
  for (std::thread& run : runs) run.join();
  for (int code : codes) EXPECT_EQ(code, kExitOk);
  const TListing listing = ListingOf(dir);
  bool oneRun = false;
  for (const TListing& set : alone) oneRun = oneRun || listing == set;
  EXPECT_TRUE(oneRun) << "the folder's " << listing.size() << " files are no one run's set";
}

// A folder that takes no new file (chattr +i) around files that may be
// written: a run rewrites them in place where the new bytes fit, and under a
// file-size limit keeps the old image byte for byte, naming the folder.
TEST(OutputFilesTest, AFolderThatTakesNoNewFileKeepsWhatCannotBeRewritten) {
  const std::vector<std::string> files{"atlas.bmp", "atlas.bmp.crd", "atlas.bmp.txt"};
  const struct {
    const char* name;
    int blocks;  // the file-size limit in blocks of 512 bytes; 0 for none
  } cases[] = {{"fits", 0}, {"beyond the limit", 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir golden;
    ASSERT_EQ(RunCli(golden, {"--font", "DejaVu Sans", "-o", "atlas"}).exitCode, kExitOk);
    TempDir dir;
    for (const std::string& file : files) cli_test::WriteText(dir / file, "old " + file);
    if (!exporttest::SetImmutable(dir.Path(), true)) {
      GTEST_SKIP() << "the temporary folder's file system does not honour chattr +i";
    }
    const std::string limit = c.blocks ? std::to_string(c.blocks) : "unlimited";
    const auto run =
        cli_test::RunProgram(dir, "/bin/sh",
                             {"-c", "ulimit -f " + limit + " && exec \"$0\" \"$@\"", GLYPHLOOM_CLI,
                              "--font", "DejaVu Sans", "--force", "-o", dir / "atlas"});
    exporttest::SetImmutable(dir.Path(), false);
    for (const std::string& file : files) {
      EXPECT_EQ(cli_test::ReadText(dir / file),
                c.blocks ? "old " + file : cli_test::ReadText(golden / file))
          << file;
    }
    EXPECT_EQ(dir.Entries().size(), files.size());
    if (c.blocks) {
      EXPECT_EQ(run.exitCode, kExitIO);
      EXPECT_THAT(run.err, HasSubstr("atlas.bmp: Stream write error; the folder " +
                                     dir.Path().string() + " takes no new file, and " +
                                     (dir / "atlas.bmp") + " is kept as it was"));
    } else {
      EXPECT_EQ(run.exitCode, kExitOk) << run.err;
    }
  }
}

// A grid run takes its turn at the folder: while another writer holds the
// folder's lock it writes nothing, and once it is let go it writes its files.
TEST(OutputFilesTest, AGridRunWaitsForTheFolderWhileAnotherWrites) {
  TempDir dir;
  cli_test::WriteText(dir / "atlas.bmp", "old");
  std::optional<TFolderLock> held(std::in_place, dir.Path().string());
  const pid_t child = StartCli(dir, {"--font-file", std::string(GLYPHLOOM_FIXTURES) + "/tiny.bdf",
                                     "--force", "-o", "atlas"});
  for (int i = 0; i < 6000 && !exporttest::WaitsForALock(child); ++i) ::usleep(10000);
  EXPECT_TRUE(exporttest::WaitsForALock(child)) << "the run never came to wait for the folder";
  EXPECT_EQ(ListingOf(dir), (TListing{{"atlas.bmp", "old"}}));
  held.reset();
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitOk) << "status " << status;
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"atlas.bmp", "atlas.bmp.crd", "atlas.bmp.txt"}));
}

}  // namespace
