#pragma once
// Milliseconds since this process started, for start-up timing lines. Header-only so a bare
// comparison program measures the same way without linking the engine.

#if defined(__linux__)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#endif

namespace tavrin {

// -1 where the system does not say. Resolution is the kernel's clock tick (10 ms here), unless
// the launcher gave the time it started the program as TAVRIN_LAUNCH_EPOCH_US (microseconds
// since the epoch, as a benchmark sets it): then the milliseconds since that moment.
inline long long msSinceProcessStart() {
#if defined(__linux__)
  if (const char* launch = getenv("TAVRIN_LAUNCH_EPOCH_US")) {
    const long long launchUs = atoll(launch);
    struct timespec wall;
    if (launchUs > 0 && clock_gettime(CLOCK_REALTIME, &wall) == 0) {
      const long long nowUs = static_cast<long long>(wall.tv_sec) * 1000000 + wall.tv_nsec / 1000;
      return nowUs >= launchUs ? (nowUs - launchUs) / 1000 : 0;
    }
  }
  char buf[1024];
  FILE* f = fopen("/proc/self/stat", "r");
  if (!f) return -1;
  const size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = '\0';
  // The command name in parentheses may hold spaces; fields count from the last ')'.
  const char* p = strrchr(buf, ')');
  if (!p) return -1;
  unsigned long long startTicks = 0;
  int field = 2;
  for (const char* c = p + 1; *c; ++c) {
    if (*c == ' ') {
      ++field;
      if (field == 22) {
        if (sscanf(c + 1, "%llu", &startTicks) != 1) return -1;
        break;
      }
    }
  }
  if (field != 22) return -1;
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  struct timespec now;
  if (ticksPerSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
  const long long nowMs = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  const long long startMs = static_cast<long long>(startTicks * 1000 / ticksPerSecond);
  return nowMs >= startMs ? nowMs - startMs : 0;
#else
  return -1;
#endif
}

}  // namespace tavrin
