#pragma once
// A GUI-thread CPU budget for work that is bounded by design: the test build's figure, widened
// where AddressSanitizer multiplies the cost of allocation-heavy work. Unbounded work misses
// either by far.
//
//   EXPECT_LT(cpuMs, testsupport::cpuBudgetMs(1000));

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitized = true;
#else
inline constexpr bool kAddressSanitized = false;
#endif
#else
inline constexpr bool kAddressSanitized = false;
#endif

constexpr double cpuBudgetMs(double plainMs) { return kAddressSanitized ? plainMs * 4 : plainMs; }

}  // namespace testsupport
