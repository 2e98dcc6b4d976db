#pragma once
// The one process-wide delay before the busy indicator shows: a controller starts it before
// a request and finishes it when the reply arrives, so quick replies show no spinner.

#include "app/core/clock.h"

class BusyIndicatorTimer {
 public:
  static constexpr int kDelayMs = 300;
  // Cancels a running delay and starts a new one that shows the busy indicator.
  void start();
  // Cancels the delay without touching the indicator.
  void cancel();
  // Cancels the delay and dismisses the indicator.
  void finish();
  bool isActive() const { return timer_.isActive(); }

 private:
  ClockTimer timer_;
};

BusyIndicatorTimer& busyIndicatorTimer();
