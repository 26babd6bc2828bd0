#pragma once
// The processors the process may run on, for a system without
// sched_getaffinity (Parallel.h): Windows' process affinity mask, read in
// the terms the Linux call gives.

#include_next <sched.h>
#include <windows.h>

struct cpu_set_t {
  DWORD_PTR Mask;
};

inline int sched_getaffinity(int, std::size_t, cpu_set_t* set) {
  DWORD_PTR system = 0;
  return ::GetProcessAffinityMask(::GetCurrentProcess(), &set->Mask, &system) ? 0 : -1;
}

inline int CPU_COUNT(const cpu_set_t* set) {
  return __builtin_popcountll(static_cast<unsigned long long>(set->Mask));
}
