// close-window SECONDS: waits up to SECONDS for the program's window on the
// display of $DISPLAY and asks it to close as its close button would. Exits
// 0 once the request is sent, 1 when no such window appeared. CI uses it to
// end `make run` the way a user does.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "MyUnit.h"
#include "XDisplay.h"

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  XDisplay display;
  if (!display.Connected()) {
    std::fprintf(stderr, "close-window: cannot open the display\n");
    return 1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (const auto window = display.FindWindow(kFormCaption)) {
      // Shown for a moment, as a user would look at it before closing.
      std::this_thread::sleep_for(std::chrono::seconds(2));
      display.Close(*window);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::fprintf(stderr, "close-window: no window titled \"%s\" within %d s\n", kFormCaption,
               seconds);
  return 1;
}
