// New files beside an output on Windows: always named
// ".glyphloom-PID-XXXXXXXX.tmp" (Windows has no unnamed files), held open
// without sharing for delete while they are written, so no other process
// can take them away, and moved over their targets with MoveFileExW.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <set>

#include "platform/Temporaries.h"
#include "platform/WideNames.h"

namespace {

constexpr char kPrefix[] = ".glyphloom-";
constexpr char kSuffix[] = ".tmp";

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// ---- The named new files a console interrupt removes -------------------------
//
// Ctrl+C and Ctrl+Break reach a console program as a call on a thread of
// their own, so the names are kept in an ordinary set under a lock.

std::mutex gRegisteredLock;
std::set<std::wstring>& Registered() {
  static std::set<std::wstring> names;
  return names;
}
std::atomic<int> gDeferring{0};
std::atomic<bool> gPending{false};

void RemoveRegistered() {
  std::lock_guard<std::mutex> hold(gRegisteredLock);
  for (const std::wstring& name : Registered()) ::DeleteFileW(name.c_str());
  Registered().clear();
}

BOOL WINAPI OnConsoleEvent(DWORD) {
  if (gDeferring.load() > 0) {
    gPending.store(true);
    return TRUE;  // taken once the set is in place
  }
  RemoveRegistered();
  return FALSE;  // the system's own handling: the process ends
}

void Register(const std::wstring& name) {
  std::lock_guard<std::mutex> hold(gRegisteredLock);
  Registered().insert(name);
}

void Unregister(const std::wstring& name) {
  std::lock_guard<std::mutex> hold(gRegisteredLock);
  Registered().erase(name);
}

// True while a process of that number runs.
bool ProcessRuns(DWORD pid) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool runs = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  ::CloseHandle(process);
  return runs;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  std::size_t slash = std::string::npos;
  for (std::size_t i = path.size(); i-- > 0;) {
    if (IsSeparator(path[i])) {
      slash = i;
      break;
    }
  }
  const bool drive = path.size() >= 2 && path[1] == ':';
  if (slash == std::string::npos) return drive ? path.substr(0, 2) : ".";
  // The root of a drive ("C:\") or of the current drive ("\") keeps its slash.
  if (slash == 0 || (drive && slash == 2)) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

int OpenTarget(const std::string& name, TOutputTarget& target) {
  target = TOutputTarget{};
  if (name.find('\0') != std::string::npos || name.empty()) return ENOENT;
  target.Path = name;
  target.Folder = FolderOf(name);
  const std::wstring wide = WideOf(name);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : ErrnoOfSystemError(error);
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EISDIR;
  if (attributes & FILE_ATTRIBUTE_READONLY) return EACCES;
  target.Exists = true;
  target.Old.st_mode = S_IFREG | 0666;
  return 0;
}

TTemporaryFile::TTemporaryFile(TTemporaryFile&& other) noexcept
    : fd_(other.fd_),
      folder_(std::move(other.folder_)),
      path_(std::move(other.path_)),
      slot_(other.slot_) {
  other.fd_ = -1;
  other.path_.clear();
  other.slot_ = -1;
}

TTemporaryFile& TTemporaryFile::operator=(TTemporaryFile&& other) noexcept {
  if (this != &other) {
    Discard();
    fd_ = other.fd_;
    folder_ = std::move(other.folder_);
    path_ = std::move(other.path_);
    slot_ = other.slot_;
    other.fd_ = -1;
    other.path_.clear();
    other.slot_ = -1;
  }
  return *this;
}

int TTemporaryFile::Create(const std::string& folder, bool) {
  Discard();
  folder_ = folder;
  static std::atomic<unsigned> counter{0};
  constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  const DWORD pid = ::GetCurrentProcessId();
  const std::string separator = IsSeparator(folder.back()) || folder.back() == ':' ? "" : "\\";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned long long seed = static_cast<unsigned long long>(pid) * 0x9E3779B97F4A7C15ull ^
                              (counter.fetch_add(1) + 1) * 0xBF58476D1CE4E5B9ull ^
                              ::GetTickCount64() ^ reinterpret_cast<std::uintptr_t>(this) ^
                              static_cast<unsigned long long>(attempt) << 40;
    std::string suffix;
    for (int i = 0; i < 8; ++i, seed /= 36) suffix += kDigits[seed % 36];
    const std::string path =
        folder + separator + kPrefix + std::to_string(pid) + "-" + suffix + kSuffix;
    const std::wstring wide = WideOf(path);
    Register(wide);
    HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      Unregister(wide);
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return ErrnoOfSystemError(error);
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_RDWR | _O_BINARY);
    if (fd < 0) {
      ::CloseHandle(file);
      ::DeleteFileW(wide.c_str());
      Unregister(wide);
      return EMFILE;
    }
    fd_ = fd;
    path_ = path;
    return 0;
  }
  return EEXIST;
}

int TTemporaryFile::TakeModeOf(const struct stat&) {
  return 0;  // a new file takes the folder's permissions, as the old one had
}

int TTemporaryFile::Name() {
  return 0;
}

int TTemporaryFile::RenameOver(const std::string& target) {
  // A file open without delete sharing cannot be moved: it is closed first.
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
  const std::wstring from = WideOf(path_);
  const std::wstring to = WideOf(target);
  if (!::MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return LastErrno();
  }
  Unregister(from);
  path_.clear();
  return 0;
}

void TTemporaryFile::Discard() {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
  if (!path_.empty()) {
    const std::wstring wide = WideOf(path_);
    ::DeleteFileW(wide.c_str());
    Unregister(wide);
  }
  path_.clear();
}

bool FolderTakesNewFiles(const std::string& folder) {
  TTemporaryFile probe;
  const int err = probe.Create(folder, true);
  return err != EACCES && err != EPERM && err != EROFS;
}

void RemoveStaleTemporaries(const std::string& folder) {
  const std::string separator = IsSeparator(folder.back()) || folder.back() == ':' ? "" : "\\";
  const std::wstring base = WideOf(folder + separator);
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW((base + L".glyphloom-*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = Utf8Of(found.cFileName);
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) continue;
    const std::string_view rest = std::string_view(name).substr(sizeof kPrefix - 1);
    const auto dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 10) continue;
    unsigned long long pid = 0;
    bool digits = true;
    for (char c : rest.substr(0, dash)) {
      digits = digits && c >= '0' && c <= '9';
      pid = pid * 10 + static_cast<unsigned>(c - '0');
    }
    if (!digits || pid == 0 || pid == ::GetCurrentProcessId() || pid > 0xFFFFFFFFull) continue;
    if (ProcessRuns(static_cast<DWORD>(pid))) continue;
    // A file its owner still holds cannot be deleted, whatever its number.
    ::DeleteFileW((base + found.cFileName).c_str());
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

// The console's handler goes in once, by the program's main.
void InstallTemporaryCleanup() {
  static std::once_flag once;
  std::call_once(once, [] { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); });
}

TSignalsDeferred::TSignalsDeferred() {
  gDeferring.fetch_add(1);
}

TSignalsDeferred::~TSignalsDeferred() {
  if (gDeferring.fetch_sub(1) != 1) return;
  if (gPending.exchange(false)) {
    RemoveRegistered();
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
  }
}
