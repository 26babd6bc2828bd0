#pragma once
// Runs the real glyphloom-cli in a folder of the test's own and reads back
// what it left there.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "atlas/CharSize.h"

namespace cli_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "glyphloom-cli-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  // The names of everything below the folder, folders included, relative.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(path_)) {
      names.insert(entry.path().lexically_relative(path_).string());
    }
    return names;
  }

 private:
  fs::path path_;
};

struct RunResult {
  int exitCode = -1;
  std::string out, err;

  // The standard error's lines.
  std::vector<std::string> ErrLines() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  const std::string text = ReadText(path);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Where the program's standard output goes.
enum class TOutput { File, DevFull, Closed };

// The test's environment plus `extraEnv` ("NAME=value"), for a program the
// tests run. Under the leak checker the program would list the suppressions
// it used on its standard error, which the tests read.
inline std::vector<std::string> TestEnvironment(const std::vector<std::string>& extraEnv = {}) {
  std::vector<std::string> environment;
  const auto replaced = [&](const std::string& entry) {
    if (entry.starts_with("LSAN_OPTIONS=")) return true;
    for (const std::string& extra : extraEnv) {
      if (entry.starts_with(extra.substr(0, extra.find('=') + 1))) return true;
    }
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e) {
    if (!replaced(*e)) environment.emplace_back(*e);
  }
  const char* lsan = std::getenv("LSAN_OPTIONS");
  environment.push_back(std::string("LSAN_OPTIONS=") + (lsan ? lsan : "") +
                        (lsan && *lsan ? ":" : "") + "print_suppressions=0");
  environment.insert(environment.end(), extraEnv.begin(), extraEnv.end());
  return environment;
}

// `program` in `dir` with `args` and the test's environment plus `extraEnv`
// ("NAME=value"); standard output and error through files, so that no pipe
// can fill up.
inline RunResult RunProgram(const TempDir& dir, std::string program,
                            const std::vector<std::string>& args,
                            const std::vector<std::string>& extraEnv = {},
                            TOutput output = TOutput::File) {
  const std::string outPath =
      (dir.Path().parent_path() / (dir.Path().filename().string() + ".out")).string();
  const std::string errPath =
      (dir.Path().parent_path() / (dir.Path().filename().string() + ".err")).string();
  // Everything the child needs is made before the fork: after it, only calls
  // that are safe in a copy of a process with threads.
  std::vector<std::string> copies(args);
  std::vector<char*> argv{program.data()};
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = TestEnvironment(extraEnv);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) ::_exit(126);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (output == TOutput::DevFull) {
      const int full = ::open("/dev/full", O_WRONLY);
      if (full < 0 || ::dup2(full, 1) < 0) ::_exit(126);
    }
    if (output == TOutput::Closed) ::close(1);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  RunResult result;
  int status = 0;
  ::waitpid(child, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadText(outPath);
  result.err = ReadText(errPath);
  ::unlink(outPath.c_str());
  ::unlink(errPath.c_str());
  return result;
}

// glyphloom-cli in `dir` with `args` and its standard error on a terminal of
// its own (a pseudo-terminal, without the terminal's line-end translation),
// as a person at a shell runs it: `err` is what reached the terminal.
inline RunResult RunCliOnTerminal(const TempDir& dir, const std::vector<std::string>& args) {
  RunResult result;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return result;
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  termios raw{};
  if (slave < 0 || ::tcgetattr(slave, &raw) != 0) return result;
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);
  const std::string outPath =
      (dir.Path().parent_path() / (dir.Path().filename().string() + ".out")).string();
  std::string program = GLYPHLOOM_CLI;
  std::vector<std::string> copies(args);
  std::vector<char*> argv{program.data()};
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = TestEnvironment();
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(slave, 2) < 0) ::_exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(slave);
  // Read as it runs, so that the terminal never fills; it reads as closed
  // (EIO) once the program and its children have let go of it.
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got > 0) {
      result.err.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(master);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadText(outPath);
  ::unlink(outPath.c_str());
  return result;
}

// glyphloom-cli in `dir` with `args`.
inline RunResult RunCli(const TempDir& dir, const std::vector<std::string>& args,
                        TOutput output = TOutput::File) {
  return RunProgram(dir, GLYPHLOOM_CLI, args, {}, output);
}

inline TCharSizeArr ReadCellTable(const std::string& path) {
  const std::string bytes = ReadText(path);
  TCharSizeArr table{};
  if (bytes.size() == sizeof table) std::memcpy(table.data(), bytes.data(), sizeof table);
  return table;
}

// The value after "key: " on its line of a report; empty when absent.
inline std::string ReportValue(const std::string& report, const std::string& key) {
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(key + ": ")) return line.substr(key.size() + 2);
  }
  return "";
}

// A run refused before anything is written: its exit code, one line on
// standard error that holds `says`, nothing on standard output, and the
// folder as it was.
inline void ExpectRefused(const TempDir& dir, const std::vector<std::string>& args, int exitCode,
                          const std::string& says) {
  const std::set<std::string> before = dir.Entries();
  const RunResult run = RunCli(dir, args);
  EXPECT_EQ(run.exitCode, exitCode) << run.err;
  ASSERT_EQ(run.ErrLines().size(), 1u) << run.err;
  EXPECT_THAT(run.err, testing::StartsWith("glyphloom-cli: "));
  EXPECT_THAT(run.err, testing::HasSubstr(says));
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(dir.Entries(), before);
}

}  // namespace cli_test
