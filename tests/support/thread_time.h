#pragma once
// The calling thread's own CPU time. Frame budgets are held in it: a loaded machine stretches
// the wall clock of a frame, not the work the frame does.

#include <time.h>

namespace testsupport {

inline double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

}  // namespace testsupport
