// The set commit on Windows. As on Linux every file is first written whole
// and flushed beside its target; then, under a lock on each folder, every
// existing target is checked to be replaceable (a file another process holds
// open is not), and only then are the new files moved over their names with
// MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), the
// descriptor last. A file held open therefore fails the commit before any
// name is taken, and the old set stays whole.
//
// Windows cannot lock a folder itself: the lock is LockFileEx on a hidden
// file ".glyphloom.lock" in the folder, which stays there (empty).
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

#include "platform/OutputFile.h"
#include "platform/OutputSet.h"
#include "platform/Parallel.h"
#include "platform/Temporaries.h"
#include "platform/WideNames.h"

namespace {

constexpr std::size_t kDescriptorHead = 16u << 20;
constexpr wchar_t kLockName[] = L".glyphloom.lock";

std::wstring InFolder(const std::string& folder, std::wstring_view name) {
  std::wstring path = WideOf(folder);
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/' && path.back() != L':') {
    path += L'\\';
  }
  return path += name;
}

// The volume and file number of a folder, which tell two names of one folder
// apart; nothing when it cannot be opened.
std::optional<std::pair<std::uint32_t, std::uint64_t>> FolderIdentity(const std::string& folder) {
  HANDLE handle = ::CreateFileW(WideOf(folder).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = ::GetFileInformationByHandle(handle, &info);
  ::CloseHandle(handle);
  if (!known) return std::nullopt;
  return std::pair{static_cast<std::uint32_t>(info.dwVolumeSerialNumber),
                   (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::vector<std::uint8_t> ReadHead(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  HANDLE file = ::CreateFileW(WideOf(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  LARGE_INTEGER size;
  if (::GetFileSizeEx(file, &size)) {
    bytes.resize(std::min<std::size_t>(static_cast<std::size_t>(size.QuadPart), kDescriptorHead));
    std::size_t done = 0;
    while (done < bytes.size()) {
      DWORD got = 0;
      if (!::ReadFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got,
                      nullptr) ||
          got == 0) {
        break;
      }
      done += got;
    }
    bytes.resize(done);
  }
  ::CloseHandle(file);
  return bytes;
}

std::string BaseOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// 0 when the file at `path` (which exists) can be replaced now; the errno
// of the refusal when another process holds it open without letting it go.
int Replaceable(const std::string& path) {
  HANDLE file = ::CreateFileW(WideOf(path).c_str(), DELETE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : ErrnoOfSystemError(error);
  }
  ::CloseHandle(file);
  return 0;
}

struct TEntry {
  TOutputTarget Target;
  TTemporaryFile Temporary;
};

}  // namespace

TFolderLock::TFolderLock(const std::string& folder) {
  const std::wstring path = InFolder(folder, kLockName);
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;  // a folder without locks is written unlocked
  if (const auto identity = FolderIdentity(folder)) {
    device_ = static_cast<dev_t>(identity->first);
    inode_ = static_cast<ino_t>(identity->second);
  }
  OVERLAPPED whole{};
  ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
  fd_ = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), 0);
  if (fd_ < 0) ::CloseHandle(file);
}

TFolderLock::~TFolderLock() {
  // Closing the file gives the lock back.
  if (fd_ >= 0) ::_close(fd_);
}

std::optional<TSetFailure> CommitOutputSet(const TSetCommit& commit) {
  const std::vector<TSetFile>& files = commit.Files;
  if (files.empty()) return std::nullopt;

  std::vector<TEntry> entries(files.size());
  std::vector<std::optional<TSetFailure>> failures(files.size());
  InParallel(files.size(), static_cast<int>(std::min<std::size_t>(files.size(), 8)), [&] {
    return [&](std::size_t i) {
      TEntry& e = entries[i];
      failures[i] = [&]() -> std::optional<TSetFailure> {
        if (const int err = OpenTarget(files[i].Path, e.Target)) return TSetFailure{i, err};
        if (const int err = e.Temporary.Create(e.Target.Folder, false)) {
          return TSetFailure{i, err, false, err == EACCES || err == EPERM || err == EROFS};
        }
        const std::span<const std::uint8_t> bytes = files[i].Bytes;
        if (const int err =
                WriteBytes(e.Temporary.Handle(), bytes.data(), bytes.size(), commit.ShortCode)) {
          return TSetFailure{i, err};
        }
        if (::_commit(e.Temporary.Handle()) != 0) return TSetFailure{i, errno};
        return std::nullopt;
      }();
    };
  });
  for (const std::optional<TSetFailure>& failure : failures) {
    if (failure) return failure;
  }

  // The folders of the names, each locked once, in one order for every run.
  std::vector<std::tuple<std::uint32_t, std::uint64_t, std::string>> folders;
  for (const TSetFile& file : files) {
    const std::string folder = FolderOf(file.Path);
    if (const auto identity = FolderIdentity(folder)) {
      folders.emplace_back(identity->first, identity->second, folder);
    }
  }
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end(),
                            [](const auto& a, const auto& b) {
                              return std::get<0>(a) == std::get<0>(b) &&
                                     std::get<1>(a) == std::get<1>(b);
                            }),
                folders.end());
  std::vector<std::unique_ptr<TFolderLock>> locks;
  for (const auto& folder : folders) {
    locks.push_back(std::make_unique<TFolderLock>(std::get<2>(folder)));
  }
  const TSignalsDeferred deferred;

  std::set<std::string> targetFolders;
  for (const TEntry& e : entries) targetFolders.insert(e.Target.Folder);
  for (const std::string& folder : targetFolders) RemoveStaleTemporaries(folder);

  std::vector<std::string> named;
  if (commit.NamedByDescriptor && entries.back().Target.Exists) {
    try {
      named = commit.NamedByDescriptor(ReadHead(entries.back().Target.Path));
    } catch (...) {
      named.clear();
    }
  }

  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].Target.Exists) continue;
    if (const int err = Replaceable(entries[i].Target.Path)) return TSetFailure{i, err};
  }
  bool replaced = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (const int err = entries[i].Temporary.RenameOver(entries[i].Target.Path)) {
      return TSetFailure{i, err, replaced};
    }
    replaced = true;
  }

  // The files the old descriptor named that the new set has not, in the
  // descriptor's folder (names compared without regard to case, as the file
  // system compares them).
  const std::string folder = FolderOf(files.back().Path);
  std::set<std::string> kept;
  for (const TSetFile& file : files) {
    if (FolderOf(file.Path) == folder) kept.insert(Lower(BaseOf(file.Path)));
  }
  for (const std::string& name : named) {
    if (!PlainName(name) || kept.contains(Lower(name))) continue;
    const std::wstring path = InFolder(folder, WideOf(name));
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
      continue;
    }
    ::DeleteFileW(path.c_str());
  }
  return std::nullopt;
}
