#pragma once
// The countdown of a work detail page while its work is queued or running: once a second the
// page's remaining-time text is written; every sixth tick the page polls quietly (keeping
// the countdown); when the time is up the timer stops and the page polls again 300 ms later,
// which starts the next countdown or ends it. A page asks for a retry 10 s later when such a
// poll failed or the waiting time was no whole number, so a page never stays at zero for good.
// Everything stops with close() (the page's controller closing).

#include <QtCore/QString>
#include <functional>

#include "app/core/lifetime.h"

class DetailCountdown {
 public:
  static constexpr int kTickMs = 1000;
  static constexpr int kQuietPollAfterTicks = 5;  // the quiet poll comes on the 6th tick
  static constexpr int kTimeUpFetchDelayMs = 300;
  static constexpr int kRetrySeconds = 10;

  // `write`: writes the page's text for the remaining seconds. `fetch(restart)`: the page's
  // poll; restart false is the quiet one.
  DetailCountdown(std::function<void(double remaining)> write,
                  std::function<void(bool restartCountdown)> fetch, QString logPrefix);

  double endTime() const { return endTime_; }
  void setEndTime(double seconds) { endTime_ = seconds; }
  // now + the whole seconds of `waitingTime`; a text that is no whole number counts
  // kRetrySeconds and gives false.
  bool setEndFromWaiting(const QString& waitingTime);

  // Cancels the running countdown and any retry, writes the text and ticks every second.
  void start();
  // Writes the text and returns the remaining seconds (never below 0).
  double updateLeftTime();
  // Stops the countdown and the pending time-up poll (the work is finished).
  void stop();
  // Asks again kRetrySeconds later (once; a new ask replaces the old).
  void scheduleRetry();
  void cancelRetry() { retry_.release(); }
  // The work is gone (deleted elsewhere): nothing runs again, as for a finished work.
  void endForGoneWork() {
    stop();
    cancelRetry();
  }
  // Ends everything for good: nothing runs after it.
  void close();

  bool isCounting() const { return !timer_.empty(); }
  bool isRetryPending() const { return !retry_.empty(); }
  bool isTimeUpFetchPending() const { return !timeUp_.empty(); }
  int ticks() const { return ticks_; }

 private:
  void tick();

  std::function<void(double)> write_;
  std::function<void(bool)> fetch_;
  QString logPrefix_;  // starts the log lines ("AiPaintDetailLogic")
  double endTime_ = 0;  // seconds since the epoch
  int ticks_ = 0;
  bool closed_ = false;
  Lifetime timer_;
  Lifetime timeUp_;
  Lifetime retry_;
};
