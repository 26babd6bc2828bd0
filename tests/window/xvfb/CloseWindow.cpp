// close-window SECONDS [TITLE]: closes the program's window on the display
// of $DISPLAY as its close button would, and makes sure the program ends.
// It waits up to SECONDS for a window titled TITLE (the main window's
// caption by default), asks it to close, waits for the process that owns
// it to end and asks again while it has not, since a request can be lost
// on a loaded machine. Exits 0 once the process has ended; when it is still
// there SECONDS after the window appeared, kills it and exits 1 with a
// message, so a run never waits on a window that does not close. CI ends
// `make run` with it.

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "MyUnit.h"
#include "XDisplay.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long one request is given before it is sent again.
constexpr auto kPerRequest = std::chrono::seconds(3);

// Whether process `pid` has ended: gone, or a zombie its parent has not
// collected yet.
bool Ended(int pid) {
  if (kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const std::string title = argc > 2 ? argv[2] : kFormCaption;
  XDisplay display;
  if (!display.Connected()) {
    std::fprintf(stderr, "close-window: cannot open the display\n");
    return 1;
  }
  auto deadline = Clock::now() + std::chrono::seconds(seconds);
  std::optional<xcb_window_t> window;
  while (!(window = display.FindWindow(title)) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!window) {
    std::fprintf(stderr, "close-window: no window titled \"%s\" within %d s\n", title.c_str(),
                 seconds);
    return 1;
  }
  const int pid = display.Pid(*window);
  // Shown for a moment, as a user would look at it before closing.
  std::this_thread::sleep_for(std::chrono::seconds(1));

  // Without the owner's process id, the window's going is the sign.
  const auto gone = [&] { return pid > 0 ? Ended(pid) : !display.FindWindow(title); };
  deadline = Clock::now() + std::chrono::seconds(seconds);
  int requests = 0;
  while (Clock::now() < deadline) {
    display.Close(*window);
    ++requests;
    const auto next = std::min(Clock::now() + kPerRequest, deadline);
    while (Clock::now() < next) {
      if (gone()) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  if (gone()) return 0;
  if (pid > 0) {
    kill(pid, SIGKILL);
    std::fprintf(stderr,
                 "close-window: process %d did not end within %d s of the first of %d close "
                 "requests to \"%s\"; killed it\n",
                 pid, seconds, requests, title.c_str());
  } else {
    std::fprintf(stderr,
                 "close-window: \"%s\" did not close within %d s of the first of %d close "
                 "requests, and names no process to kill\n",
                 title.c_str(), seconds, requests);
  }
  return 1;
}
