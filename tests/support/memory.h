#pragma once
// The test process's memory as the kernel counts it, for checks that a hostile answer cannot
// make the program grow without bound.

#include <optional>

// The peak resident size so far (VmHWM), in bytes; nothing where /proc cannot tell.
std::optional<long long> peakResidentBytes();
// The resident size now (VmRSS), in bytes.
std::optional<long long> residentBytes();
// Sets the peak back to the resident size now, so the next peak counts from here. False
// where the kernel refuses it.
bool resetPeakResident();
// True in a build with AddressSanitizer, whose shadow memory makes these sizes meaningless.
bool memoryFiguresSkewed();
