#pragma once
// The resident memory of this process, to show that a refused size took none.

#include <fstream>
#include <string>

// VmRSS of /proc/self/status in kB; 0 where it cannot be read.
inline long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
  }
  return 0;
}
