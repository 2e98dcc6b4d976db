/*
 * Runs callbacks once or repeatedly, either on Qt timers or on a simulated time that moves only
 * through advance(). Timers bound to an owner leave a stop step in its lifetime, which reaches the
 * clock through a shared cell that the clock's destructor nulls, so an owner may outlive its
 * clock. ClockTimer holds the same cell weakly, together with one timer id. A process-wide pointer
 * selects the clock in force and is read when a timer is started.
 */
#include "app/core/clock.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QTimer>
#include <algorithm>
#include <utility>

Clock::Clock() : self_(std::make_shared<Clock*>(this)) {}
Clock::~Clock() { *self_ = nullptr; }

namespace {

// The timer callback is built before the owner's entry exists, so the entry's id reaches it
// through the shared `lifetimeId`. startTimer() must therefore not run the callback before it
// returns; both clocks here keep to that even at 0 ms.
TimerId bindToOwner(Clock* clock, std::shared_ptr<Clock*> self, TimerId id, Lifetime& owner,
                    bool oneShot, std::shared_ptr<quint64> lifetimeId) {
  *lifetimeId = owner.add([self, id] {
    if (*self) (*self)->stopTimer(id);
  });
  (void)clock;
  (void)oneShot;
  return id;
}

}  // namespace

TimerId Clock::after(int ms, Context owner, std::function<void()> fn) {
  Lifetime* lifetime = &owner.lifetime();
  auto lifetimeId = std::make_shared<quint64>(0);
  std::weak_ptr<void> alive = lifetime->token();
  // The entry is forgotten before `fn` runs, because `fn` may end the owner and leave `lifetime`
  // dangling.
  const TimerId id = startTimer(ms, false, [fn = std::move(fn), lifetime, lifetimeId, alive] {
    // The timer has fired: the owner no longer needs to stop it.
    if (!alive.expired()) lifetime->forget(*lifetimeId);
    fn();
  });
  return bindToOwner(this, self_, id, *lifetime, true, lifetimeId);
}

TimerId Clock::every(int ms, Context owner, std::function<void()> fn) {
  auto lifetimeId = std::make_shared<quint64>(0);
  // The owner's entry stays until the owner ends, even if the timer is stopped earlier; the later
  // stop then finds no such id and does nothing.
  const TimerId id = startTimer(ms, true, std::move(fn));
  return bindToOwner(this, self_, id, owner.lifetime(), false, lifetimeId);
}

void ClockTimer::start(int ms, bool repeat, std::function<void()> fn) {
  stop();
  Clock& clock = appClock();
  clock_ = clock.self_;
  if (repeat) {
    id_ = clock.startTimer(ms, true, std::move(fn));
    return;
  }
  // Both fields are cleared before `fn`, since `fn` may destroy this object; nothing after the
  // call may touch a member.
  id_ = clock.startTimer(ms, false, [this, fn = std::move(fn)] {
    id_ = 0;
    clock_.reset();
    fn();
  });
}

void ClockTimer::stop() {
  // Clearing the id first makes a second stop() a no-op. If the clock has gone, the id is simply
  // dropped.
  const TimerId id = std::exchange(id_, 0);
  const std::shared_ptr<Clock*> clock = clock_.lock();
  clock_.reset();
  if (id && clock && *clock) (*clock)->stopTimer(id);
}

namespace {
QtClock* g_qtClock = nullptr;
Clock* g_clock = nullptr;
}  // namespace

Clock& appClock() {
  if (g_clock) return *g_clock;
  if (!g_qtClock) g_qtClock = new QtClock();  // lives for the whole process
  return *g_qtClock;
}

void setAppClock(Clock* clock) { g_clock = clock; }

void afterNextFrame(Context owner, std::function<void()> fn) {
  appClock().after(Clock::kFrameMs, owner, std::move(fn));
}

// ---- QtClock

struct QtClock::Impl {
  QElapsedTimer elapsed;
  QHash<TimerId, QTimer*> timers;
  TimerId next = 1;
};

QtClock::QtClock() : d(std::make_unique<Impl>()) { d->elapsed.start(); }

QtClock::~QtClock() {
  for (QTimer* t : std::as_const(d->timers)) delete t;
}

qint64 QtClock::nowMs() const { return d->elapsed.elapsed(); }
qint64 QtClock::wallMs() const { return QDateTime::currentMSecsSinceEpoch(); }

TimerId QtClock::startTimer(int ms, bool repeat, std::function<void()> fn) {
  const TimerId id = d->next++;
  auto* timer = new QTimer();
  timer->setSingleShot(!repeat);
  timer->setTimerType(Qt::PreciseTimer);
  d->timers.insert(id, timer);
  auto shared = std::make_shared<std::function<void()>>(std::move(fn));
  // A one-shot timer leaves the map before its callback runs, so stopping it from inside finds
  // nothing. It is still emitting its signal here, hence deleteLater() instead of delete.
  QObject::connect(timer, &QTimer::timeout, timer, [this, id, repeat, shared] {
    if (!repeat) {
      if (QTimer* t = d->timers.take(id)) t->deleteLater();
    }
    (*shared)();
  });
  timer->start(std::max(0, ms));
  return id;
}

void QtClock::stopTimer(TimerId id) {
  // Unknown or already fired ids are ignored. A repeating timer may be stopped from its own
  // callback, so deletion is deferred here as well.
  if (QTimer* t = d->timers.take(id)) {
    t->stop();
    t->deleteLater();
  }
}

// ---- FakeClock

FakeClock::FakeClock(qint64 wallStartMs) : wallStart_(wallStartMs), previous_(g_clock) {
  g_clock = this;
}

FakeClock::~FakeClock() {
  // A clock installed after this one stays in force.
  if (g_clock == this) g_clock = previous_;
}

TimerId FakeClock::startTimer(int ms, bool repeat, std::function<void()> fn) {
  const TimerId id = next_++;
  const int interval = std::max(0, ms);
  // A repeating interval is at least 1 ms, because a due time that never moved would keep
  // advance() looping forever.
  timers_.emplace(id, Timer{now_ + interval, repeat ? std::max(1, interval) : interval, repeat,
                            std::make_shared<std::function<void()>>(std::move(fn))});
  return id;
}

void FakeClock::stopTimer(TimerId id) { timers_.erase(id); }

int FakeClock::pendingTimersOf(int ms) const {
  // Counts by stored interval, not by time left: a repeating timer started with 0 ms is found
  // under 1.
  return int(std::count_if(timers_.begin(), timers_.end(), [ms](const auto& t) { return t.second.interval == ms; }));
}

void FakeClock::advance(qint64 ms) {
  const qint64 target = now_ + std::max<qint64>(0, ms);
  // The search restarts after each callback, so timers started or stopped by it are taken into
  // account. From 0, advance(25) with a 10 ms repeating timer fires at 10 and 20, then leaves the
  // time at 25.
  for (;;) {
    // Earliest due timer; ties fire in the order they were started.
    auto best = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
      if (it->second.due <= target && (best == timers_.end() || it->second.due < best->second.due))
        best = it;
    if (best == timers_.end()) break;
    now_ = std::max(now_, best->second.due);
    // This copy of the pointer keeps the function alive when the timer is erased. Rescheduling
    // also comes before the call, since the callback may stop its own timer and invalidate `best`.
    auto fn = best->second.fn;
    if (best->second.repeat)
      best->second.due += best->second.interval;
    else
      timers_.erase(best);
    (*fn)();
  }
  now_ = target;
}
