/*
 * Reads the process's own memory figures from Linux's /proc text files; both size queries share
 * one field lookup, which gives nothing when the field is absent.
 */
#include "tests/support/memory.h"

#include <fstream>
#include <string>

namespace {

std::optional<long long> statusKilobytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon stops a match on a longer name with the same start. stoll skips the blanks and
    // stops at the unit: "VmRSS: 2048 kB" gives 2048 * 1024 = 2097152.
    if (line.rfind(field + ":", 0) != 0) continue;
    try {
      return std::stoll(line.substr(field.size() + 1)) * 1024;
    } catch (...) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<long long> peakResidentBytes() { return statusKilobytes("VmHWM"); }
std::optional<long long> residentBytes() { return statusKilobytes("VmRSS"); }

bool resetPeakResident() {
  // Writing 5 to clear_refs resets the peak resident size (Linux 4.0 and later).
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return bool(clear);
}

bool memoryFiguresSkewed() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}
