#pragma once
// Bytes the calling thread has read so far (read(2) and its kin, as /proc counts them), for
// checks that a huge file is not read whole: a count, not a clock, so no machine is too slow.

#include <fstream>
#include <optional>
#include <string>

namespace testsupport {

// Nothing where the kernel does not count per thread.
inline std::optional<long long> threadBytesRead() {
  std::ifstream io("/proc/thread-self/io");
  std::string field;
  long long value = 0;
  while (io >> field >> value)
    if (field == "rchar:") return value;
  return std::nullopt;
}

}  // namespace testsupport
