#include "app/backend/busy_indicator_timer.h"

#include "app/backend/backend_hooks.h"

void BusyIndicatorTimer::start() {
  cancel();
  clock_ = &appClock();
  timer_ = clock_->startTimer(kDelayMs, false, [this] {
    timer_ = 0;
    clock_ = nullptr;
    hooks::showBusyIndicator();
  });
}

void BusyIndicatorTimer::cancel() {
  if (timer_ && clock_ == &appClock()) clock_->stopTimer(timer_);
  timer_ = 0;
  clock_ = nullptr;
}

void BusyIndicatorTimer::finish() {
  cancel();
  hooks::dismissBusyIndicator();
}

BusyIndicatorTimer& busyIndicatorTimer() {
  static BusyIndicatorTimer t;
  return t;
}
