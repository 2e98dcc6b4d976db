#pragma once
// The only source of time. Production uses QtClock; tests install a FakeClock whose
// advance() fires due timers in order, so a 6 s poll is tested in microseconds.

#include <QtCore/QtGlobal>
#include <functional>
#include <map>
#include <memory>

#include "app/core/lifetime.h"

using TimerId = quint64;

class Clock {
 public:
  virtual ~Clock();
  // Monotonic milliseconds, for measuring intervals.
  virtual qint64 nowMs() const = 0;
  // Milliseconds since the epoch, for times sent to the back end and stored end times.
  virtual qint64 wallMs() const = 0;
  virtual TimerId startTimer(int ms, bool repeat, std::function<void()> fn) = 0;
  virtual void stopTimer(TimerId id) = 0;

  // A one-shot timer that is cancelled when `owner` ends.
  TimerId after(int ms, Context owner, std::function<void()> fn);
  // A periodic timer that is cancelled when `owner` ends.
  TimerId every(int ms, Context owner, std::function<void()> fn);

  static constexpr int kFrameMs = 16;

 protected:
  Clock();
  std::shared_ptr<Clock*> self_;  // lets owners' callbacks know whether the clock is still there

 private:
  friend class ClockTimer;
};

// One timer that remembers the clock it was started on: the clock in force may be another, or
// gone, by the time it is stopped (tests swap theirs), and an id means nothing on another clock.
class ClockTimer {
 public:
  ClockTimer() = default;
  ~ClockTimer() { stop(); }
  ClockTimer(const ClockTimer&) = delete;
  ClockTimer& operator=(const ClockTimer&) = delete;

  // Starts on the clock in force, stopping a running one first. A one-shot timer is inactive
  // again by the time `fn` runs, so `fn` may start it anew or destroy its owner.
  void start(int ms, bool repeat, std::function<void()> fn);
  void stop();
  bool isActive() const { return id_ != 0 && !clock_.expired(); }

 private:
  std::weak_ptr<Clock*> clock_;
  TimerId id_ = 0;
};

// The clock in force; QtClock unless a test installed another.
Clock& appClock();
// Installs `clock` (not owned) as the clock in force; nullptr restores the QtClock.
void setAppClock(Clock* clock);

// Runs `fn` after the next frame (a frame tick of the clock).
void afterNextFrame(Context owner, std::function<void()> fn);

class QtClock final : public Clock {
 public:
  QtClock();
  ~QtClock() override;
  qint64 nowMs() const override;
  qint64 wallMs() const override;
  TimerId startTimer(int ms, bool repeat, std::function<void()> fn) override;
  void stopTimer(TimerId id) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

class FakeClock final : public Clock {
 public:
  // Installs itself as the clock in force for its lifetime.
  explicit FakeClock(qint64 wallStartMs = 1'700'000'000'000);
  ~FakeClock() override;
  qint64 nowMs() const override { return now_; }
  qint64 wallMs() const override { return wallStart_ + now_; }
  TimerId startTimer(int ms, bool repeat, std::function<void()> fn) override;
  void stopTimer(TimerId id) override;

  // Moves time forward by `ms`, firing every timer that falls due, in time order.
  void advance(qint64 ms);
  void setWallMs(qint64 wallMs) { wallStart_ = wallMs - now_; }
  int pendingTimers() const { return int(timers_.size()); }
  // The pending timers started with this interval (which time-outs are running).
  int pendingTimersOf(int ms) const;
  // Every timer started so far (a restarted time-out counts again).
  int startedTimers() const { return int(next_ - 1); }

 private:
  struct Timer {
    qint64 due;
    int interval;
    bool repeat;
    std::shared_ptr<std::function<void()>> fn;
  };
  qint64 now_ = 0;
  qint64 wallStart_;
  TimerId next_ = 1;
  std::map<TimerId, Timer> timers_;
  Clock* previous_;
};
