/*
 * Pins down how long shared controllers live: when one is made, shared, started and closed as
 * pages come and go, and how the registry answers when called directly. The table test gives each
 * row a new Studio, runs the row's router calls, then advances the clock and fires an event to
 * stir up anything left running. The counters, the controllers gathered in s.lists and the
 * registry's answer are folded into one Outcome and compared with the row's. The second test works
 * without a router: its controller writes its steps into a list, so the order of start, wait and
 * close can be read back. Time is moved by the fake clock, so a wait ends when the test advances
 * it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "app/core/task.h"
#include "tests/core/route_harness.h"

using namespace harness;

namespace {

// What a sequence of page pushes and pops leaves behind, seen from the list controllers.
struct Outcome {
  // Counts controllers made, not kept: pushing the same list page twice gives 2 here but 1 in
  // starts, because the second gives way to the registered one.
  int constructed = 0;
  int starts = 0;
  int closes = 0;
  bool lastSharesFirst = false;  // the last list page got the first page's controller
  bool firstClosed = false;
  int lastSees = 0;              // the counter the last list page's controller holds
  bool registered = false;       // a ListLogic is registered at the end
  bool registeredIsLast = false;
  // No row sets this, so each of them expects the 0 from the initializer.
  int afterClose = 0;            // polls or events that reached a closed controller
  bool operator==(const Outcome&) const = default;
};

// GoogleTest picks this up to print both sides when the comparison fails; without it the message
// would show raw bytes.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "{constructed " << o.constructed << ", starts " << o.starts << ", closes "
            << o.closes << ", lastSharesFirst " << o.lastSharesFirst << ", firstClosed "
            << o.firstClosed << ", lastSees " << o.lastSees << ", registered " << o.registered
            << ", registeredIsLast " << o.registeredIsLast << ", afterClose " << o.afterClose
            << "}";
}

struct RegistryCase {
  const char* name;
  // Called with /home already pushed, so a row can go back to it.
  std::function<void(Studio&)> steps;
  Outcome expected;
};

void openTwoListsWithDetailBetween(Studio& s) {
  s.router->toNamed("/list");
  s.settle();
  // The mark that tells sharing from a new start: a controller that is shared shows 5 to the last
  // page, a new one shows 0.
  s.lists[0]->state.counter = 5;
  s.router->toNamed("/detail");
  s.settle();
  s.router->toNamed("/list");
  s.settle();
}

TEST(RegistryRules, PagesControllersAndRoutes) {
  const RegistryCase cases[] = {
      {"same list page pushed twice shares controller and state, starts once",
       openTwoListsWithDetailBetween,
       {.constructed = 2, .starts = 1, .closes = 0, .lastSharesFirst = true,
        .firstClosed = false, .lastSees = 5, .registered = true, .registeredIsLast = true}},
      {"closing the upper copy deletes the shared controller; the lower keeps a closed one",
       [](Studio& s) {
         openTwoListsWithDetailBetween(s);
         // Pops the upper list page. The closed controller stays reachable through s.lists, which
         // is why its counter can still be read as 5 at the end.
         s.router->back();
         s.settle();
         EXPECT_EQ(s.router->stackNames(), (QStringList{"/home", "/list", "/detail"}));
       },
       {.constructed = 2, .starts = 1, .closes = 1, .lastSharesFirst = true,
        .firstClosed = true, .lastSees = 5, .registered = false, .registeredIsLast = false}},
      {"close and reopen gives a new controller with fresh defaults",
       [](Studio& s) {
         s.router->toNamed("/list");
         s.settle();
         s.lists[0]->state.counter = 5;
         s.router->back();
         // Lets the pop finish, so the first controller is closed and unregistered before the page
         // is pushed again.
         s.settle();
         s.router->toNamed("/list");
         s.settle();
       },
       {.constructed = 2, .starts = 2, .closes = 1, .lastSharesFirst = false,
        .firstClosed = true, .lastSees = 0, .registered = true, .registeredIsLast = true}},
      {"reopen within the pop transition replaces the stale instance",
       [](Studio& s) {
         s.router->toNamed("/list");
         s.settle();
         s.lists[0]->state.counter = 5;
         s.router->back();
         s.clock.advance(100);  // the leaving page is still on screen
         EXPECT_TRUE(s.router->isTransitioning());
         // The old controller is still registered at this point but its page is leaving, so the
         // new page must get one of its own: two starts, and a counter of 0 instead of 5.
         s.router->toNamed("/list");
         EXPECT_EQ(counters().closes, 0);  // the stale one goes with its route, not before
         s.settle();  // and its page's dispose leaves the new registration alone
       },
       {.constructed = 2, .starts = 2, .closes = 1, .lastSharesFirst = false,
        .firstClosed = true, .lastSees = 0, .registered = true, .registeredIsLast = true}},
      {"removing a route closes the controllers registered while it was built",
       [](Studio& s) {
         // Just one list controller comes up in this row, so the front and back of s.lists are the
         // same object and lastSharesFirst is true without any sharing.
         s.router->toNamed("/listByRoute");
         s.settle();
         s.router->back();
         s.settle();
       },
       {.constructed = 1, .starts = 1, .closes = 1, .lastSharesFirst = true,
        .firstClosed = true, .lastSees = 0, .registered = false, .registeredIsLast = false}},
      {"replacing every route closes their controllers",
       [](Studio& s) {
         s.router->toNamed("/listByRoute");
         s.router->toNamed("/detail");
         // Nothing settles between the three calls, so the routes are replaced straight after
         // being pushed and the controller must still be closed exactly once.
         s.router->offAllNamed("/home");
         s.settle();
         EXPECT_EQ(s.router->stackNames(), QStringList{"/home"});
       },
       {.constructed = 1, .starts = 1, .closes = 1, .lastSharesFirst = true,
        .firstClosed = true, .lastSees = 0, .registered = false, .registeredIsLast = false}},
      {"a controller registered outside any route outlives the routes",
       [](Studio& s) {
         // Registered by the test and not while a route is built, so popping /detail must leave it
         // open. It is added to s.lists by hand because no list page does so here.
         s.lists.push_back(registry().put<ListLogic>(std::make_shared<ListLogic>()));
         s.router->toNamed("/detail");
         s.settle();
         s.router->back();
         s.settle();
       },
       {.constructed = 1, .starts = 1, .closes = 0, .lastSharesFirst = true,
        .firstClosed = false, .lastSees = 0, .registered = true, .registeredIsLast = true}},
  };

  for (const RegistryCase& c : cases) {
    SCOPED_TRACE(c.name);
    Studio s;
    s.router->toNamed("/home");
    c.steps(s);
    // Owned timers and subscriptions of closed controllers must be gone.
    s.clock.advance(12000);
    // Reaches a closed controller only if its subscription outlived it, and that would lift
    // afterClose above 0.
    appEventBus().fire(PingEvent{});
    // Stops the test before front() and back() are called on an empty container.
    ASSERT_FALSE(s.lists.empty());
    // Several rows expect nothing to be registered; tryFind() answers that with null where find()
    // would throw.
    auto registered = registry().tryFind<ListLogic>();
    const Outcome got{
        .constructed = counters().constructed,
        .starts = counters().starts,
        .closes = counters().closes,
        .lastSharesFirst = s.lists.back() == s.lists.front(),
        .firstClosed = s.lists.front()->isClosed(),
        .lastSees = s.lists.back()->state.counter.get(),
        .registered = registered != nullptr,
        .registeredIsLast = registered && registered == s.lists.back(),
        .afterClose = counters().afterClose,
    };
    EXPECT_EQ(got, c.expected);
  }
}

class Probe : public Logic {
 public:
  // Not owned: the list has to outlive the probe and its suspended run(), which appends once more
  // after the wait.
  QStringList* steps;
  explicit Probe(QStringList* s) : steps(s) {}
  void onInit() override {
    steps->append("init");
    // Not awaited: the body runs at once up to its first wait, so "before wait" is recorded before
    // onInit() returns, and the rest follows when the clock moves.
    run();
    Logic::onInit();
  }
  Task<> run() {
    // Held in the coroutine frame across the wait, so the controller still exists when the code
    // after it uses the steps member.
    auto self = guard();
    steps->append("before wait");
    co_await delay(50);
    steps->append("after wait");
  }
  void onClose() override { steps->append("close"); }
};

TEST(RegistryTest, FindStartsOnceUpToTheFirstWaitAndKeysIncludeTheTag) {
  FakeClock clock;
  // The registry is shared between tests, and a leftover entry under the same key would win over
  // the one registered here.
  registry().clear();
  QStringList steps;
  auto a = registry().registerInstance(std::make_shared<Probe>(&steps), "a");
  EXPECT_TRUE(steps.isEmpty());  // registering alone does not start
  EXPECT_TRUE(registry().isRegistered<Probe>("a"));
  EXPECT_FALSE(registry().isRegistered<Probe>());  // another key
  // The first find() is what starts the controller; the later one returns it without a second
  // "init".
  EXPECT_EQ(registry().find<Probe>("a"), a);
  EXPECT_EQ(steps, (QStringList{"init", "before wait"}));
  registry().find<Probe>("a");
  EXPECT_EQ(steps.count("init"), 1);

  // The first live one wins; the newcomer never starts.
  QStringList other;
  // put() hands back the instance already registered, so a caller must go on with the result and
  // not with the object it passed in.
  EXPECT_EQ(registry().put(std::make_shared<Probe>(&other), "a"), a);
  EXPECT_TRUE(other.isEmpty());

  EXPECT_THROW(registry().find<Probe>("missing"), RegistryError);
  EXPECT_EQ(registry().tryFind<Probe>("missing"), nullptr);
  EXPECT_TRUE(registry().remove<Probe>("a"));
  // The return value tells whether there was something to remove, so a repeated call is harmless
  // and gives false.
  EXPECT_FALSE(registry().remove<Probe>("a"));
  EXPECT_EQ(steps.last(), "close");
  // Exactly the 50 that run() waits for. Closing did not cancel the wait, so "after wait" comes
  // after "close".
  clock.advance(50);  // the guarded coroutine finishes in its closed controller
  EXPECT_EQ(steps.last(), "after wait");
}

}  // namespace
