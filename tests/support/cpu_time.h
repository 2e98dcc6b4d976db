#pragma once
// CPU time, for time budgets: a loaded machine stretches the wall clock of a piece of work,
// not the work itself.

#include <time.h>

namespace testsupport {

inline double cpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The calling thread's: a frame's work on the GUI thread.
inline double threadCpuMs() { return cpuMs(CLOCK_THREAD_CPUTIME_ID); }

// The whole process's: work that may also run on the pool's threads.
inline double processCpuMs() { return cpuMs(CLOCK_PROCESS_CPUTIME_ID); }

}  // namespace testsupport
