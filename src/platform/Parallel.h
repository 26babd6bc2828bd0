#pragma once
// Work over the items 0 .. count-1 shared by threads, each taking the next
// item from a common counter: the result of each item goes to its own slot,
// so it does not depend on which thread took it or on the number of threads.

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// `start()` runs once in each thread and gives that thread's work, a callable
// taking an item's index; up to `jobs` threads (the caller's among them). The
// first exception, from `start` or the work, stops the others taking items and
// is rethrown once all have ended.
template <class TStart>
void InParallel(std::size_t count, int jobs, TStart start) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  auto run = [&] {
    try {
      auto work = start();
      for (std::size_t i = next++; i < count; i = next++) work(i);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failureLock);
      if (!failure) failure = std::current_exception();
      next = count;
    }
  };
  const std::size_t threads = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)),
                                                      1, std::max<std::size_t>(count, 1));
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  try {
    for (std::size_t j = 1; j < threads; ++j) helpers.emplace_back(run);
  } catch (...) {
    // Fewer threads than asked for give the same results.
  }
  run();
  for (std::thread& t : helpers) t.join();
  if (failure) std::rethrow_exception(failure);
}

// One thread for each processor the process may run on: the number of
// threads when none is given. The affinity mask is what `taskset`, cgroup
// cpusets and container limits set; the machine's count only where the
// mask cannot be read.
inline int Processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The threads each of `items` side by side may use when `jobs` threads in all
// share them: at least one.
inline int ThreadsEach(int jobs, std::size_t items) {
  const std::size_t sharing =
      std::clamp<std::size_t>(items, 1, static_cast<std::size_t>(std::max(jobs, 1)));
  return std::max(1, jobs / static_cast<int>(sharing));
}
