// The program's output files under faults, races and hostile names: a face
// name never leads the proposed name out of the folder, an output that is a
// FIFO nobody reads fails at once with exit 3, and parallel runs over one
// name leave each file complete from one of them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CliHarness.h"
#include "cli/ExitCodes.h"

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
      {"atlas.png", "atlas.png: I/O error 6;", 3},
      {"atlas.fnt", "atlas.fnt: I/O error 6;", 4},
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
// file is the complete file of one of the sizes, as a run alone writes it.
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
  EXPECT_EQ(dir.Entries().size(), 4u) << "only the four files, no new file left behind";
}

}  // namespace
