/*
 * Checks the timing and notification pieces that asynchronous code builds on: clocks and their
 * timers, coroutine tasks, cancel tokens and observable values. A FakeClock takes over as
 * appClock() while it exists, so delay() and timers started through appClock() move only with
 * advance(). Tasks start running when called and stop at their first unfinished wait, then go on
 * from inside advance() or complete(). Timers and observers hang on a Lifetime, whose release
 * removes them.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <functional>
#include <memory>

#include "app/core/cancel_token.h"
#include "app/core/clock.h"
#include "app/core/obs.h"
#include "app/core/task.h"

namespace {

TEST(FakeClock, PeriodicPollEverySixSecondsAndOneShotDelay) {
  FakeClock clock;
  Lifetime owner;
  QList<qint64> polls;
  // The callback records the clock's own time, which must be each timer's due time, not the end of
  // the advance. One call to advance() below covers all three polls, yet they read 6000, 12000 and
  // 18000.
  appClock().every(6000, owner, [&] { polls.append(clock.nowMs()); });
  bool delayed = false;
  appClock().after(200, owner, [&] { delayed = true; });

  clock.advance(199);
  EXPECT_FALSE(delayed);
  clock.advance(1);
  EXPECT_TRUE(delayed);
  // This lands exactly on 18000, and a timer due at the very end of an advance still fires.
  clock.advance(18000 - 200);
  EXPECT_EQ(polls, (QList<qint64>{6000, 12000, 18000}));

  owner.release();  // the owner going cancels its timers
  clock.advance(60000);
  EXPECT_EQ(polls.size(), 3);
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(FakeClock, TimersFireInTimeOrderAndMayScheduleMore) {
  FakeClock clock;
  Lifetime owner;
  QStringList order;
  appClock().after(30, owner, [&] { order << "b"; });
  appClock().after(10, owner, [&] {
    order << "a";
    // The delay counts from the time of the running callback, 10 + 5 = 15. The clock therefore has
    // to look for the next due timer afresh after each callback, not work through a list made when
    // advance() began.
    appClock().after(5, owner, [&] { order << "a2"; });  // due at 15, before b
  });
  appClock().after(30, owner, [&] { order << "c"; });  // same time as b: started later
  clock.advance(100);
  EXPECT_EQ(order, (QStringList{"a", "a2", "b", "c"}));
}

TEST(ClockTimerTest, StopsOnlyOnTheClockItStartedOn) {
  auto first = std::make_unique<FakeClock>();
  int firstFired = 0;
  ClockTimer timer;
  timer.start(100, false, [&] { ++firstFired; });
  {
    // A second clock whose first timer has the same id as ours on the first.
    FakeClock second;
    int secondFired = 0;
    // Timer ids are counted per clock, so id 1 exists on both. A stop() that went to the clock now
    // in force would cancel this timer and leave secondFired at 0.
    const TimerId sameId = second.startTimer(100, false, [&] { ++secondFired; });
    EXPECT_EQ(sameId, TimerId(1));
    timer.stop();
    EXPECT_FALSE(timer.isActive());
    second.advance(100);
    EXPECT_EQ(secondFired, 1);
  }
  first->advance(1000);
  EXPECT_EQ(firstFired, 0);  // stopped on its own clock though another was in force

  // The second clock is gone and the first is in force again, so this timer starts there and loses
  // its clock in the next step.
  timer.start(100, true, [&] { ++firstFired; });
  first.reset();  // the clock goes first, with its timers
  EXPECT_FALSE(timer.isActive());
  timer.stop();  // and stopping after it is harmless
}

// The timer must count as inactive before its callback runs, so that the callback can start it
// again. The three shots fall at 10, 20 and 30 ms, all within one advance, and the third starts no
// more.
TEST(ClockTimerTest, OneShotIsInactiveWhenItRunsAndMayRestart) {
  FakeClock clock;
  ClockTimer timer;
  QList<bool> activeWhenFired;
  std::function<void()> fire = [&] {
    activeWhenFired.append(timer.isActive());
    if (activeWhenFired.size() < 3) timer.start(10, false, fire);
  };
  timer.start(10, false, fire);
  clock.advance(100);
  EXPECT_EQ(activeWhenFired, (QList<bool>{false, false, false}));
  EXPECT_EQ(clock.pendingTimers(), 0);
}

Task<int> addLater(int a, int b) {
  co_await delay(200);
  co_return a + b;
}

// The list is passed as a pointer and used after each wait, so it has to outlive the coroutine
// even when the returned Task is dropped.
Task<> chain(QStringList* steps) {
  steps->append("start");
  const int v = co_await addLater(1, 2);
  steps->append(QString::number(v));
  co_await delay(50);
  steps->append("end");
}

TEST(TaskTest, RunsEagerlyAndResumesOnTheClock) {
  FakeClock clock;
  QStringList steps;
  Task<> t = chain(&steps);
  EXPECT_EQ(steps, QStringList{"start"});  // ran up to its first wait
  EXPECT_FALSE(t.isDone());
  // The inner task finishes at 200 ms and its awaiter goes on in the same advance, up to the 50 ms
  // delay. The end therefore comes at 250 ms in all.
  clock.advance(200);
  EXPECT_EQ(steps, (QStringList{"start", "3"}));
  clock.advance(50);
  EXPECT_TRUE(t.isDone());
  EXPECT_EQ(steps.last(), "end");
}

TEST(TaskTest, DroppedTaskRunsOnAndErrorsReachTheAwaiter) {
  FakeClock clock;
  QStringList steps;
  { chain(&steps); }  // detached
  clock.advance(1000);
  EXPECT_EQ(steps.last(), "end");

  auto failing = []() -> Task<int> {
    co_await delay(10);
    throw std::runtime_error("boom");
  };
  // A coroutine lambda reads its captures from the closure object, not from its own frame. Keeping
  // the closure in a named variable keeps them valid across the wait.
  auto outer = [&]() -> Task<QString> {
    try {
      co_await failing();
    } catch (const std::exception& e) {
      co_return QString::fromUtf8(e.what());
    }
    // Reached only if no exception came through; the empty string would then fail the check for
    // "boom".
    co_return QString();
  };
  Task<QString> t = outer();
  clock.advance(10);
  ASSERT_TRUE(t.isDone());
  EXPECT_EQ(t.result(), "boom");
}

// No clock is involved here: complete() resumes the waiting coroutine directly, so got is set by
// the time the call returns.
TEST(TaskTest, CompleterBridgesCallbacks) {
  Completer<int> c;
  int got = 0;
  auto waiter = [&]() -> Task<> { got = co_await c.task(); };
  Task<> t = waiter();
  EXPECT_FALSE(t.isDone());
  c.complete(7);
  c.complete(8);  // later completions are ignored
  EXPECT_TRUE(t.isDone());
  EXPECT_EQ(got, 7);
}

TEST(CancelTokenTest, CallbacksRunOnceAndLateOnesAtOnce) {
  CancelToken token;
  int runs = 0;
  token.onCancel([&] { ++runs; });
  // Adding 100 makes a wrong call visible: were the removed callback to run, the count would be
  // 101 instead of 1.
  const auto id = token.onCancel([&] { runs += 100; });
  token.removeOnCancel(id);
  token.cancel();
  token.cancel();
  EXPECT_EQ(runs, 1);
  token.onCancel([&] { ++runs; });
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(token.isCancelled());
}

TEST(ObsTest, NotifiesOnChangeRefreshAndMutateOnly) {
  Obs<int> value{1};
  Obs<QList<int>> list;
  Lifetime owner;
  int calls = 0, listCalls = 0;
  value.observe(owner, [&] { ++calls; });
  list.observe(owner, [&] { ++listCalls; });
  value.set(1);
  EXPECT_EQ(calls, 0);  // equal value: nobody told
  value.set(2);
  value.refresh();
  value.forceSet(2);
  // The three calls are the change to 2, the refresh() without a change, and forceSet(2), which
  // notifies although the value is equal.
  EXPECT_EQ(calls, 3);
  list.mutate([](QList<int>& l) { l.append(5); });
  EXPECT_EQ(listCalls, 1);
  EXPECT_EQ(list.get(), QList<int>{5});
  owner.release();
  value.set(3);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(value.listenerCount(), 0);
}

TEST(ObsTest, ListenerRemovedWhileNotifyingIsSkipped) {
  Obs<int> value;
  auto first = std::make_unique<Lifetime>();
  Lifetime second;
  int secondCalls = 0;
  // This listener removes itself by destroying its own Lifetime during the notification. The walk
  // over the listeners must survive that and still reach the second one, which would otherwise
  // miss the first change.
  value.observe(*first, [&] { first.reset(); });
  value.observe(second, [&] { ++secondCalls; });
  value.set(1);
  EXPECT_EQ(secondCalls, 1);
  value.set(2);
  EXPECT_EQ(secondCalls, 2);
  EXPECT_EQ(value.listenerCount(), 1);
}

}  // namespace

namespace {

// GCC 12 destroyed the completer's awaited temporary twice, freeing its state under its owner.
TEST(TaskTest, CompleterReleasesWhatItHeldExactlyOnce) {
  auto payload = std::make_shared<int>(7);
  {
    // The inner scope ends the completer, the closure and the task before the count is read, so
    // only references that outlived them can still show.
    Completer<std::shared_ptr<int>> c;
    auto waiter = [&]() -> Task<int> {
      auto p = co_await c.task();
      co_return *p;
    };
    Task<int> t = waiter();
    c.complete(payload);
    ASSERT_TRUE(t.isDone());
    EXPECT_EQ(t.result(), 7);
  }
  // Only payload itself may remain. A copy left behind would give 2 or more, while one release too
  // many would free the int that payload still points to.
  EXPECT_EQ(payload.use_count(), 1);
}

}  // namespace
