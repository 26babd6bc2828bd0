#pragma once
// What every GPU test program runs on: Mesa's software llvmpipe on EGL's
// surfaceless platform, on two threads, whatever the environment lacks.
// (Set here rather than as CTest's ENVIRONMENT, of which the discovered
// tests keep only the first entry.)

#include <cstdlib>

namespace gpu_test {

inline const bool kSoftwareGpu = [] {
  ::setenv("EGL_PLATFORM", "surfaceless", 0);
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  ::setenv("LP_NUM_THREADS", "2", 0);
  return true;
}();

}  // namespace gpu_test

// Under the sanitizers, LeakSanitizer's end-of-run check cannot stop
// llvmpipe's rendering threads (its tracer faults on them) in a program that
// also starts children, so the GPU programs, which test drawing rather than
// the core's memory, end without it; every other test program counts the
// core's leaks.
extern "C" inline int __lsan_is_turned_off() {
  return 1;
}
