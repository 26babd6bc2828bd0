// Work shared by threads: the default number of threads follows the
// processors the process may run on, and results do not depend on it.
#include "platform/Parallel.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

// Processors() in a child restricted to the first `count` processors that the
// test may use; -1 when the machine has fewer.
int ProcessorsUnder(int count) {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < count) return -1;
  cpu_set_t some;
  CPU_ZERO(&some);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &some), ++taken;
  }
  const pid_t child = fork();
  if (child == 0) {
    if (sched_setaffinity(0, sizeof some, &some) != 0) _exit(255);
    _exit(Processors());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

TEST(Parallel, ThreadsFollowTheProcessorsTheProcessMayUse) {
  EXPECT_EQ(ProcessorsUnder(1), 1);
  const int two = ProcessorsUnder(2);
  if (two == -1) GTEST_SKIP() << "one processor only";
  EXPECT_EQ(two, 2);
}

TEST(Parallel, EachItemOnceWhateverTheThreads) {
  for (int jobs : {1, 3, 64}) {
    std::vector<int> done(1000);
    InParallel(done.size(), jobs, [&] { return [&](std::size_t i) { ++done[i]; }; });
    EXPECT_EQ(std::count(done.begin(), done.end(), 1), 1000) << jobs << " threads";
  }
}

}  // namespace
