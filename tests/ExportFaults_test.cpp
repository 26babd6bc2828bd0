// The three files of a save, written in order (image, cell table file,
// coordinates listing), with the system refusing one of them for real: each
// failure gives its message, the files written before stay complete, the
// files after it are not touched.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "ExportFixtures.h"
#include "export/AtlasFiles.h"
#include "export/CellTableFile.h"
#include "export/CoordinatesListing.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"

namespace {

namespace fs = std::filesystem;
using exporttest::ReadFile;
using exporttest::TTempDir;
using exporttest::WriteFile;

using Step = TAtlasFile;

std::string FileOf(const std::string& imageName, Step step) {
  return AtlasFileName(imageName, step);
}

// Lowers the open-file limit to the descriptors in use, so the next open
// fails with EMFILE; the destructor restores it.
class TNoFreeHandles {
 public:
  TNoFreeHandles() {
    ::getrlimit(RLIMIT_NOFILE, &old_);
    const int next = ::dup(0);
    if (next >= 0) ::close(next);
    rlimit lowered = old_;
    lowered.rlim_cur = static_cast<rlim_t>(next < 0 ? 0 : next);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~TNoFreeHandles() { ::setrlimit(RLIMIT_NOFILE, &old_); }

 private:
  rlimit old_{};
};

// Runs a copy of a program from `path` until the end of the test: the system
// refuses to open a running program's file for writing (ETXTBSY), which holds
// for root and needs no capability.
class TRunningProgram {
 public:
  explicit TRunningProgram(const std::string& path) {
    fs::copy_file("/bin/sleep", path, fs::copy_options::overwrite_existing);
    fs::permissions(path, fs::perms::owner_all);
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::execl(path.c_str(), "sleep", "600", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ready[1]);
    char byte;
    // End of file once the child's exec closed the pipe's write end.
    while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
  }
  ~TRunningProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  TRunningProgram(const TRunningProgram&) = delete;
  TRunningProgram& operator=(const TRunningProgram&) = delete;

  bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

enum class Fault {
  FolderOfTheName,
  ImmutableFile,
  RunningProgram,
  RefusedWrite,
  ShortWrite,
  NoFreeHandles,
  Fifo,        // a FIFO that nobody reads: opened without waiting, it fails at once
  FullDevice,  // a small tmpfs with too little room left for the file
};
constexpr std::size_t kSizeLimit = 4000;

struct FaultCase {
  const char* name;
  Step step;
  Fault fault;
  int code;             // the I/O error code of a side file; 0 for the image file
  const char* message;  // "Cannot create file " is followed by the image name
};

// A bitmap whose file (54 + 33 x 31 x 4 = 4146 bytes) is larger than the size
// limit, and not symmetric in any way.
void PaintAtlas(TBitmap& bitmap) {
  bitmap.SetSize(33, 31);
  for (int y = 0; y < 31; ++y) {
    for (int x = 0; x < 33; ++x) bitmap.ScanLine(y)[x] = 0xFF000000u | (x * 7919u + y * 104729u);
  }
}

// Writes the three files in the save order. `fault`, when given, is turned
// on just before `faultyStep` and off again right after it, so that a limit
// of the process touches that one step and nothing else (not even the test's
// own checks, nor a sanitizer's run-time).
void Save(const TBitmap& bitmap, const TCharSizeArr& table, const std::string& imageName,
          std::optional<Step> faultyStep = std::nullopt,
          const std::function<void(bool on)>& fault = nullptr) {
  for (Step step : kSaveOrder) {
    const bool armed = faultyStep == step && fault;
    if (armed) fault(true);
    try {
      WriteAtlasFile(step, bitmap, table, imageName);
    } catch (...) {
      if (armed) fault(false);
      throw;
    }
    if (armed) fault(false);
  }
}

class SaveFaultTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  static void SetUpTestSuite() { immutableBase_ = exporttest::ImmutableCapableBase(); }
  static inline std::optional<fs::path> immutableBase_;
};

TEST_P(SaveFaultTest, MessageOfTheTableAndEarlierFilesKept) {
  const FaultCase& c = GetParam();
  if (c.fault == Fault::ImmutableFile && !immutableBase_) {
    GTEST_SKIP() << "no file system here honours the immutable attribute (chattr +i) for this "
                    "process: tried the temporary folder, /var/tmp and the working folder";
  }
  TBitmap bitmap;
  PaintAtlas(bitmap);
  const TCharSizeArr table = exporttest::VariedTable();

  TTempDir goldenDir;
  Save(bitmap, table, goldenDir / "atlas.bmp");

  TTempDir dir(immutableBase_.value_or(fs::temp_directory_path()));
  const std::string imageName = dir / "atlas.bmp";
  const std::string target = FileOf(imageName, c.step);
  std::optional<exporttest::TSmallDevice> device;
  if (c.fault == Fault::FullDevice) {
    device.emplace(dir.Path());
    if (!device->Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs CAP_SYS_ADMIN)";
  }
  for (Step step : kSaveOrder) WriteFile(FileOf(imageName, step), "old " + FileOf("", step));

  std::function<void(bool)> arm;
  std::optional<exporttest::TFileSizeLimit> sizeLimit;
  std::optional<TNoFreeHandles> noFreeHandles;
  std::unique_ptr<TRunningProgram> program;
  switch (c.fault) {
    case Fault::FolderOfTheName:
      fs::remove(target);
      fs::create_directory(target);
      break;
    case Fault::ImmutableFile:
      ASSERT_TRUE(exporttest::SetImmutable(target, true));
      break;
    case Fault::RunningProgram: {
      program = std::make_unique<TRunningProgram>(target);
      if (!program->Running()) {
        GTEST_SKIP() << "cannot run a copy of /bin/sleep from " << target << " (noexec?)";
      }
      const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd >= 0) {
        ::close(fd);
        GTEST_SKIP() << "this kernel lets a running program's file be opened for writing";
      }
      break;
    }
    case Fault::RefusedWrite:
      fs::remove(target);
      fs::create_symlink("/dev/full", target);
      break;
    case Fault::ShortWrite:
      arm = [&](bool on) { on ? (void)sizeLimit.emplace(kSizeLimit) : sizeLimit.reset(); };
      break;
    case Fault::NoFreeHandles:
      arm = [&](bool on) { on ? (void)noFreeHandles.emplace() : noFreeHandles.reset(); };
      break;
    case Fault::Fifo:
      fs::remove(target);
      ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
      break;
    case Fault::FullDevice: {
      // The image takes 2 pages, the cell table 2, the listing 5; each file
      // replaced frees the page of its old one. Room for the files before
      // the step and not for the step's own.
      const int room[] = {1, 2, 4};
      device->Fill(room[static_cast<int>(c.step)]);
      break;
    }
  }

  std::string message, failed;
  int code = 0;
  try {
    // A fault of the process's own limits touches its step only; the others
    // lie in the folder, and the save runs as the window's and the command
    // line's do.
    if (arm) {
      Save(bitmap, table, imageName, c.step, arm);
    } else {
      SaveAtlasFiles(bitmap, table, imageName, &failed);
    }
    ADD_FAILURE() << "the save did not fail";
  } catch (const EInOutError& e) {
    message = e.Message;
    code = e.ErrorCode;
  } catch (const Exception& e) {
    message = e.Message;
  }
  if (c.step == Step::Image && c.message == std::string("Cannot create file ")) {
    EXPECT_EQ(message, c.message + imageName);
  } else {
    EXPECT_EQ(message, c.message);
  }
  EXPECT_EQ(code, c.code);
  if (!arm) {
    EXPECT_EQ(failed, target);
  }
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".glyphloom-"))
        << "a new file was left behind: " << entry.path();
  }

  bool before = true;
  for (Step step : kSaveOrder) {
    const std::string file = FileOf(imageName, step);
    if (step == c.step) {
      before = false;
      continue;
    }
    if (before) {
      EXPECT_EQ(ReadFile(file), ReadFile(FileOf(goldenDir / "atlas.bmp", step)))
          << file << " is not the complete file";
    } else {
      EXPECT_EQ(ReadFile(file), "old " + FileOf("", step)) << file << " was touched";
    }
  }

  switch (c.fault) {
    case Fault::FolderOfTheName:
      EXPECT_TRUE(fs::is_directory(target));
      break;
    case Fault::ImmutableFile:
      EXPECT_EQ(ReadFile(target), "old " + FileOf("", c.step));
      break;
    case Fault::RunningProgram:
      EXPECT_EQ(ReadFile(target), ReadFile("/bin/sleep"));
      break;
    case Fault::RefusedWrite:
      EXPECT_TRUE(fs::is_symlink(target));
      break;
    case Fault::Fifo:
      EXPECT_TRUE(fs::is_fifo(target));
      break;
    case Fault::ShortWrite:
    case Fault::FullDevice:
      // What the system accepted went to a new file, removed again.
    case Fault::NoFreeHandles:
      EXPECT_EQ(ReadFile(target), "old " + FileOf("", c.step));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SaveFaultTest,
    ::testing::Values(
        FaultCase{"ImageFolder", Step::Image, Fault::FolderOfTheName, 0, "Cannot create file "},
        FaultCase{"ImageImmutable", Step::Image, Fault::ImmutableFile, 0, "Cannot create file "},
        FaultCase{"ImageRunning", Step::Image, Fault::RunningProgram, 0, "Cannot create file "},
        FaultCase{"ImageNoHandles", Step::Image, Fault::NoFreeHandles, 0, "Cannot create file "},
        FaultCase{"ImageDevFull", Step::Image, Fault::RefusedWrite, 0, "Stream write error"},
        FaultCase{"ImageShortWrite", Step::Image, Fault::ShortWrite, 0, "Stream write error"},
        FaultCase{"ImageFifo", Step::Image, Fault::Fifo, 0, "Cannot create file "},
        FaultCase{"ImageFullDevice", Step::Image, Fault::FullDevice, 0, "Stream write error"},
        FaultCase{"CellTableFolder", Step::CellTable, Fault::FolderOfTheName, 5,
                  "File access denied"},
        FaultCase{"CellTableImmutable", Step::CellTable, Fault::ImmutableFile, 5,
                  "File access denied"},
        FaultCase{"CellTableRunning", Step::CellTable, Fault::RunningProgram, 5,
                  "File access denied"},
        FaultCase{"CellTableNoHandles", Step::CellTable, Fault::NoFreeHandles, 4,
                  "Too many open files"},
        FaultCase{"CellTableDevFull", Step::CellTable, Fault::RefusedWrite, 28, "I/O error 28"},
        FaultCase{"CellTableShortWrite", Step::CellTable, Fault::ShortWrite, 101, "Disk full"},
        FaultCase{"CellTableFifo", Step::CellTable, Fault::Fifo, ENXIO, "I/O error 6"},
        // One page left for the table's two: the one write is cut short.
        FaultCase{"CellTableFullDevice", Step::CellTable, Fault::FullDevice, 101, "Disk full"},
        FaultCase{"ListingFolder", Step::Listing, Fault::FolderOfTheName, 5, "File access denied"},
        FaultCase{"ListingImmutable", Step::Listing, Fault::ImmutableFile, 5, "File access denied"},
        FaultCase{"ListingRunning", Step::Listing, Fault::RunningProgram, 5, "File access denied"},
        FaultCase{"ListingNoHandles", Step::Listing, Fault::NoFreeHandles, 4,
                  "Too many open files"},
        FaultCase{"ListingDevFull", Step::Listing, Fault::RefusedWrite, 28, "I/O error 28"},
        // A block write cut short goes on and then meets the system's refusal
        // (EFBIG): the listing never reports "Disk full".
        FaultCase{"ListingShortWrite", Step::Listing, Fault::ShortWrite, 27, "I/O error 27"},
        FaultCase{"ListingFifo", Step::Listing, Fault::Fifo, ENXIO, "I/O error 6"},
        FaultCase{"ListingFullDevice", Step::Listing, Fault::FullDevice, ENOSPC, "I/O error 28"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A folder that takes no new file --------------------------------------------
//
// Its files can only be rewritten in place. The new bytes wait until room for
// all of them is reserved: where it is not there (a full device) or the file
// could not grow that far (a file-size limit), the old file stays byte for
// byte, the files before it are complete and those after it untouched.

enum class InPlaceFault { None, SizeLimit, FullDevice };

struct InPlaceCase {
  const char* name;
  Step step;
  InPlaceFault fault;
  int code;  // as in FaultCase
  const char* message;
};

void PrintTo(const InPlaceCase& c, std::ostream* os) {
  *os << c.name;
}

class InPlaceTest : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(InPlaceTest, TheOldFileStaysUnlessTheNewBytesFit) {
  const InPlaceCase& c = GetParam();
  TBitmap bitmap;
  PaintAtlas(bitmap);
  const TCharSizeArr table = exporttest::VariedTable();
  TTempDir goldenDir;
  Save(bitmap, table, goldenDir / "atlas.bmp");

  TTempDir dir;
  exporttest::TSmallDevice device(dir.Path());
  if (!device.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs CAP_SYS_ADMIN)";
  const std::string imageName = dir / "atlas.bmp";
  for (Step step : kSaveOrder) WriteFile(FileOf(imageName, step), "old " + FileOf("", step));
  if (c.fault == InPlaceFault::FullDevice) {
    // Each old file takes one page; the image grows by one, the cell table by
    // one, the listing by four: room for the steps before this one.
    const int room[] = {0, 1, 2};
    device.Fill(room[static_cast<int>(c.step)]);
  }
  ASSERT_TRUE(exporttest::SetImmutable(dir.Path(), true)) << "tmpfs without chattr +i";

  std::string message;
  int code = 0;
  std::optional<exporttest::TFileSizeLimit> sizeLimit;
  try {
    if (c.fault == InPlaceFault::SizeLimit) {
      Save(bitmap, table, imageName, c.step,
           [&](bool on) { on ? (void)sizeLimit.emplace(kSizeLimit) : sizeLimit.reset(); });
    } else {
      SaveAtlasFiles(bitmap, table, imageName);
    }
  } catch (const EInOutError& e) {
    message = e.Message;
    code = e.ErrorCode;
  } catch (const Exception& e) {
    message = e.Message;
  }
  exporttest::SetImmutable(dir.Path(), false);
  EXPECT_EQ(message, c.message);
  EXPECT_EQ(code, c.code);

  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(".filler-")) names.insert(name);
  }
  EXPECT_EQ(names, (std::set<std::string>{"atlas.bmp", "atlas.bmp.crd", "atlas.bmp.txt"}));
  bool before = true;
  for (Step step : kSaveOrder) {
    const std::string file = FileOf(imageName, step);
    before = before && (c.fault == InPlaceFault::None || step != c.step);
    if (before) {
      EXPECT_EQ(ReadFile(file), ReadFile(FileOf(goldenDir / "atlas.bmp", step)))
          << file << " is not the complete file";
    } else {
      EXPECT_EQ(ReadFile(file), "old " + FileOf("", step)) << file << " was touched";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, InPlaceTest,
    ::testing::Values(InPlaceCase{"AllFit", Step::Listing, InPlaceFault::None, 0, ""},
                      InPlaceCase{"ImageSizeLimit", Step::Image, InPlaceFault::SizeLimit, 0,
                                  "Stream write error"},
                      InPlaceCase{"ImageFullDevice", Step::Image, InPlaceFault::FullDevice, 0,
                                  "Stream write error"},
                      InPlaceCase{"CellTableSizeLimit", Step::CellTable, InPlaceFault::SizeLimit,
                                  101, "Disk full"},
                      InPlaceCase{"CellTableFullDevice", Step::CellTable, InPlaceFault::FullDevice,
                                  ENOSPC, "I/O error 28"},
                      InPlaceCase{"ListingSizeLimit", Step::Listing, InPlaceFault::SizeLimit, EFBIG,
                                  "I/O error 27"},
                      InPlaceCase{"ListingFullDevice", Step::Listing, InPlaceFault::FullDevice,
                                  ENOSPC, "I/O error 28"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Names the system cannot use ---------------------------------------------

struct NameCase {
  const char* name;
  std::function<std::string(const TTempDir&)> imageName;
  bool imageFits;  // the image name itself is usable; only the side names are not
};

class BadNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(BadNameTest, InvalidFilenameAndNothingWritten) {
  const NameCase& c = GetParam();
  TTempDir dir;
  WriteFile(dir / "plain-file", "x");
  const std::string imageName = c.imageName(dir);
  TBitmap bitmap;
  PaintAtlas(bitmap);
  const TCharSizeArr table{};

  if (c.imageFits) {
    EXPECT_NO_THROW(bitmap.SaveToFile(imageName));
  } else {
    try {
      bitmap.SaveToFile(imageName);
      ADD_FAILURE() << "the image file was written";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(e.Message, "Cannot create file " + imageName);
    }
  }
  for (auto write :
       {+[](const std::string&n, const TCharSizeArr&t) { WriteCellTableFile(n, t); },
        +[](const std::string&n, const TCharSizeArr&t) { WriteCoordinatesListing(n, t); }}) {
    try {
      write(imageName, table);
      ADD_FAILURE() << "a side file was written";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode, 3);
      EXPECT_EQ(e.Message, "Invalid filename");
    }
  }
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(dir.Path())) count += entry.exists();
  EXPECT_EQ(count, c.imageFits ? 2u : 1u) << "only plain-file (and a fitting image) may exist";
}

INSTANTIATE_TEST_SUITE_P(
    Names, BadNameTest,
    ::testing::Values(
        NameCase{"MissingFolder", [](const TTempDir& d) { return d / "missing/atlas.bmp"; }, false},
        NameCase{"FileAsFolder", [](const TTempDir& d) { return d / "plain-file/atlas.bmp"; },
                 false},
        NameCase{"NameTooLong",
                 [](const TTempDir& d) { return d / (std::string(252, 'a') + ".bmp"); }, false},
        // 251 + ".bmp" fits in a name of 255 bytes; ".crd" and ".txt" do not.
        NameCase{"SideNamesTooLong",
                 [](const TTempDir& d) { return d / (std::string(251, 'a') + ".bmp"); }, true},
        NameCase{"PathTooLong",
                 [](const TTempDir& d) {
                   std::string path = d.Path().string();
                   while (path.size() <= 4096) path += "/" + std::string(200, 'd');
                   return path + "/atlas.bmp";
                 },
                 false},
        NameCase{"NulInName", [](const TTempDir& d) { return d / std::string("atl\0as.bmp", 10); },
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
