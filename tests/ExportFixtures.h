#pragma once
// Helpers of the export tests: temporary folders, whole-file reads, and the
// ways to make the system refuse a file for real when the tests run as root
// (immutable files, /dev/full, a file size limit).

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <bit>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "atlas/CharSize.h"

namespace exporttest {

namespace fs = std::filesystem;

// Sets or clears the immutable attribute (chattr +i / -i). False where the
// file system or the process's capabilities do not allow it.
inline bool SetImmutable(const fs::path& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

// A fresh folder, removed with everything in it (immutable files included)
// at the end of the test.
class TTempDir {
 public:
  explicit TTempDir(const fs::path& base = fs::temp_directory_path()) {
    std::string pattern = (base / "glyphloom-export-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot create a temporary folder in " + base.string());
    }
    path_ = pattern;
  }
  ~TTempDir() {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file(ec) && !it->is_symlink(ec)) SetImmutable(it->path(), false);
    }
    fs::remove_all(path_, ec);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const fs::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// A temporary folder on a file system that honours the immutable attribute:
// the temporary folder, /var/tmp or the working folder (the build folder
// under CTest), whichever allows it first.
inline std::optional<fs::path> ImmutableCapableBase() {
  std::vector<fs::path> candidates{fs::temp_directory_path(), "/var/tmp", fs::current_path()};
  for (const fs::path& base : candidates) {
    try {
      TTempDir probe(base);
      const fs::path file = probe.Path() / "probe";
      std::ofstream(file) << "x";
      if (SetImmutable(file, true)) {
        SetImmutable(file, false);
        return base;
      }
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

inline std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Lowers the file size limit of this process (a write past it is cut short,
// then fails with EFBIG, as SIGXFSZ is ignored meanwhile); the destructor
// puts the old limit and signal action back.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &oldAction_);
    rlimit lowered = old_;
    lowered.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0) {
      ::sigaction(SIGXFSZ, &oldAction_, nullptr);
      throw std::runtime_error("setrlimit(RLIMIT_FSIZE) failed");
    }
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::sigaction(SIGXFSZ, &oldAction_, nullptr);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit old_{};
  struct sigaction oldAction_ {};
};

// A small tmpfs mounted over `folder` for the life of the object, with room
// for `pages` pages of 4096 bytes once Fill() has run: a full device for real.
// Mounted() is false where the process may not mount (no CAP_SYS_ADMIN).
class TSmallDevice {
 public:
  explicit TSmallDevice(const fs::path& folder) : folder_(folder) {
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m,mode=0777") == 0;
  }
  ~TSmallDevice() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  TSmallDevice(const TSmallDevice&) = delete;
  TSmallDevice& operator=(const TSmallDevice&) = delete;

  bool Mounted() const { return mounted_; }

  // Takes every free page with files of one page each, then frees `pages`.
  void Fill(int pages) {
    const std::string page(4096, 'f');
    std::vector<fs::path> fillers;
    for (int i = 0;; ++i) {
      const fs::path path = folder_ / (".filler-" + std::to_string(i));
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0) break;
      const ssize_t n = ::write(fd, page.data(), page.size());
      ::close(fd);
      if (n != static_cast<ssize_t>(page.size())) {
        fs::remove(path);
        break;
      }
      fillers.push_back(path);
    }
    for (int i = 0; i < pages && !fillers.empty(); ++i) {
      fs::remove(fillers.back());
      fillers.pop_back();
    }
  }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

// True once process `pid` waits for a lock (a "->" line of /proc/locks):
// a run held at the folder's lock has written every new file.
inline bool WaitsForALock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, arrow, kind, mode, access, owner;
    fields >> number >> arrow >> kind >> mode >> access >> owner;
    if (arrow == "->" && owner == std::to_string(pid)) return true;
  }
  return false;
}

// A table with values of every kind the writers must carry unchanged: large
// unsigned integers, quotients that have no short decimal form, coordinates
// above 1, tiny and subnormal values, negative zero and extreme magnitudes.
// Entry 0 stays zero as in every table.
inline TCharSizeArr VariedTable() {
  TCharSizeArr table{};
  const float divisors[] = {512.0f, 300.0f, 7.0f, 4096.0f, 1000.0f, 3.0f, 97.0f};
  for (std::uint32_t n = 1; n < 256; ++n) {
    TCharSize& c = table[n];
    c.X = (n * 37) % 700;
    c.Y = (n / 13) * 19;
    c.W = n % 9;
    c.H = 17 + n % 4;
    const float wb = divisors[n % 7];
    const float hb = divisors[(n / 7) % 7];
    c.TX1 = static_cast<float>(c.X) / wb;
    c.TY1 = static_cast<float>(c.Y) / hb;
    c.TX2 = static_cast<float>(c.X + c.W) / wb;
    c.TY2 = static_cast<float>(c.Y + c.H) / hb;
  }
  table[2] = {4294967295u,   4294967294u,    0, 2147483648u, 1.0f / 3.0f, 7.0f / 9.0f,
              1.0f / 300.0f, 1.0f / 10000.0f};
  table[3] = {0, 0, 0, 0, 1e-45f, 3.4028234e38f, -0.0f, 1.5f};
  table[4] = {1, 2, 3, 4, 999999986991104.0f, 1000000054099968.0f, 1.17549435e-38f, -0.25f};
  table[5] = {7,
              8,
              9,
              10,
              std::bit_cast<float>(0x17aec595u),
              std::bit_cast<float>(0x66bb34aau),
              0.000100000005f,
              16777216.0f};
  return table;
}

}  // namespace exporttest
