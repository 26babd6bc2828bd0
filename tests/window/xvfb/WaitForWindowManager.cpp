// wait-for-wm SECONDS: waits until a window manager manages the screen of
// $DISPLAY (_NET_SUPPORTING_WM_CHECK on its root window); exits 1 with a
// message when none does within SECONDS.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "XDisplay.h"

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  XDisplay display;
  if (!display.Connected()) {
    std::fprintf(stderr, "wait-for-wm: cannot open the display\n");
    return 1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!display.WindowManagerRunning()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr, "wait-for-wm: no window manager within %d s\n", seconds);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}
