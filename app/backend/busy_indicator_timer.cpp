/*
 * Shows the busy indicator 300 ms after start() unless cancel() or finish() stops the timer first;
 * finish() also dismisses an indicator already showing.
 */
#include "app/backend/busy_indicator_timer.h"

#include "app/backend/backend_hooks.h"

void BusyIndicatorTimer::start() {
  timer_.start(kDelayMs, false, [] { hooks::showBusyIndicator(); });
}

void BusyIndicatorTimer::cancel() { timer_.stop(); }

void BusyIndicatorTimer::finish() {
  cancel();
  hooks::dismissBusyIndicator();
}

BusyIndicatorTimer& busyIndicatorTimer() {
  static BusyIndicatorTimer t;
  return t;
}
