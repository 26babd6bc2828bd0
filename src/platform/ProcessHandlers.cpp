#include "platform/ProcessHandlers.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <mutex>

#include "platform/Temporaries.h"

namespace {

// As many open files as a set may want at once, within the hard limit.
constexpr rlim_t kOpenFiles = 65536;

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kOpenFiles) return;
  limit.rlim_cur =
      limit.rlim_max == RLIM_INFINITY ? kOpenFiles : std::min(limit.rlim_max, kOpenFiles);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

void InstallProcessHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::signal(SIGXFSZ, SIG_IGN);
    InstallTemporaryCleanup();
    RaiseOpenFileLimit();
  });
}
