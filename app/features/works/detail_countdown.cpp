/*
 * Drives a countdown against an absolute end time on the application clock. start() clears what is
 * pending and schedules tick(), which recomputes the remaining time, polls through fetch_ and, at
 * zero, trades the ticking for one delayed poll. Scheduled calls are held by Lifetime members, and
 * releasing a member calls its work off. After close(), start() and scheduleRetry() return at
 * once.
 */
#include "app/features/works/detail_countdown.h"

#include <exception>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/state/works_records.h"

DetailCountdown::DetailCountdown(std::function<void(double)> write, std::function<void(bool)> fetch,
                                 QString logPrefix)
    : write_(std::move(write)), fetch_(std::move(fetch)), logPrefix_(std::move(logPrefix)) {}

bool DetailCountdown::setEndFromWaiting(const QString& waitingTime) {
  bool ok = false;
  const qint64 seconds = waitingTime.toLongLong(&ok);
  endTime_ = worksNow() + double(ok ? seconds : kRetrySeconds);
  return ok;
}

void DetailCountdown::start() {
  if (closed_) return;
  try {
    timer_.release();
    timeUp_.release();
    retry_.release();
    updateLeftTime();
    ticks_ = 0;
    appClock().every(kTickMs, timer_, [this] { tick(); });
  } catch (const std::exception& e) {
    log(logPrefix_, " _createCutdown ", QString::fromUtf8(e.what()));
  }
}

double DetailCountdown::updateLeftTime() {
  // Measured from the clock, not counted down, so a late tick does not shift the end: end 100 at
  // now 103 gives -3, written as 0.
  double remaining = endTime_ - worksNow();
  if (remaining <= 0) remaining = 0;
  if (write_) write_(remaining);
  return remaining;
}

void DetailCountdown::tick() {
  const double remaining = updateLeftTime();
  ++ticks_;
  if (ticks_ > kQuietPollAfterTicks) {
    ticks_ = 0;
    fetch_(false);
  }
  // fetch_ above may have stopped the countdown; the empty timer then keeps the time-up poll from
  // being scheduled.
  if (remaining <= 0 && !timer_.empty()) {
    timer_.release();
    appClock().after(kTimeUpFetchDelayMs, timeUp_, [this] { fetch_(true); });
  }
}

void DetailCountdown::stop() {
  timer_.release();
  timeUp_.release();
}

void DetailCountdown::scheduleRetry() {
  if (closed_) return;
  retry_.release();
  log(logPrefix_, " retry in ", kRetrySeconds, "s");
  appClock().after(kRetrySeconds * 1000, retry_, [this] { fetch_(true); });
}

void DetailCountdown::close() {
  closed_ = true;
  timer_.release();
  timeUp_.release();
  retry_.release();
}
