/*
 * Checks the event bus through lambdas that append to a local list or raise a counter, so each
 * test can read back who was called and in which order. Listeners are keyed by event type and tied
 * to a Lifetime, whose release or destruction removes them. The tests change the set of listeners
 * while an event is being delivered, and let listeners throw, to pin down whom that same delivery
 * still reaches.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/core/event_bus.h"
#include "app/core/log.h"

namespace {

struct TabChange {
  int tab = 0;
};
struct ThemeMode {
  QString text;
};

TEST(EventBusTest, DeliversInOrderToTheListenersPresentAtFire) {
  EventBus bus;
  QStringList got;
  Lifetime first, second;
  auto late = std::make_unique<Lifetime>();
  bus.on<TabChange>(first, [&](const TabChange& e) {
    got << QString("first %1").arg(e.tab);
    // Added during delivery: hears only later events.
    bus.on<TabChange>(*late, [&](const TabChange& e2) { got << QString("late %1").arg(e2.tab); });
  });
  bus.on<TabChange>(second, [&](const TabChange& e) { got << QString("second %1").arg(e.tab); });
  bus.on<ThemeMode>(second, [&](const ThemeMode& e) { got << e.text; });

  bus.fire(TabChange{1});
  EXPECT_EQ(got, (QStringList{"first 1", "second 1"}));
  got.clear();
  // Removes the first listener, which would otherwise run again on the next TabChange and add
  // another late one. Second and late are then the two left to count.
  first.release();
  bus.fire(ThemeMode{"changeModel"});
  bus.fire(TabChange{2});
  EXPECT_EQ(got, (QStringList{"changeModel", "second 2", "late 2"}));
  EXPECT_EQ(bus.listenerCount<TabChange>(), 2);
}

TEST(EventBusTest, ListenerRemovedDuringDeliveryIsSkipped) {
  EventBus bus;
  auto victim = std::make_unique<Lifetime>();
  Lifetime killer;
  int victimCalls = 0;
  // Registered first, so it runs first and destroys the victim's Lifetime while the victim's
  // listener is still ahead in the same delivery.
  bus.on<TabChange>(killer, [&](const TabChange&) { victim.reset(); });
  bus.on<TabChange>(*victim, [&](const TabChange&) { ++victimCalls; });
  bus.fire(TabChange{});
  EXPECT_EQ(victimCalls, 0);
  EXPECT_EQ(bus.listenerCount<TabChange>(), 1);
}

TEST(EventBusTest, AFailingListenerIsLoggedAndTheOthersStillRun) {
  EventBus bus;
  LogCapture logs;
  Lifetime owner;
  int after = 0;
  bus.on<TabChange>(owner, [](const TabChange&) { throw std::runtime_error("no list"); },
                    "InspireHomeLogic onTabChange");
  // No label is passed here, so the logged line starts with the event's type name instead.
  bus.on<ThemeMode>(owner, [](const ThemeMode&) { throw std::runtime_error("bad colour"); });
  bus.on<TabChange>(owner, [&](const TabChange&) { ++after; });
  bus.fire(TabChange{});
  bus.fire(ThemeMode{});
  EXPECT_EQ(after, 1);
  EXPECT_EQ(logs.lines(), (QStringList{"InspireHomeLogic onTabChange error no list",
                                       "ThemeMode error bad colour"}));
}

TEST(EventBusTest, AppBusIsOneBus) {
  EXPECT_EQ(&appEventBus(), &appEventBus());
}

}  // namespace
