/*
 * Pins what pages and controllers give back when they close, in which order, and what may still
 * run afterwards. Pages obtain their controllers through a registry shared by the whole process,
 * and tie timers and listeners to lifetimes that end on disposal. The tests drive this with a fake
 * clock, then advance it well past the close to show that nothing fires late. Coroutines are the
 * exception: they do resume, and must guard what they touch.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>

#include "app/core/task.h"
#include "tests/core/route_harness.h"

using namespace harness;

namespace {

class OrderLogic : public Logic {
 public:
  explicit OrderLogic(QStringList* log) : log_(log) {}
  void onClose() override { log_->append("6 controller closed"); }

 private:
  QStringList* log_;
};

class OrderPage : public Page {
 public:
  explicit OrderPage(QStringList* log) : log_(log) {
    logic = putLogic(std::make_shared<OrderLogic>(log));
    // Added in the opposite order: the order is dispose's, not the additions'.
    players().add([log] { log->append("5 players"); });
    subscriptions().add([log] { log->append("4 subscriptions"); });
    ownedControllers().add([log] { log->append("3 controllers"); });
    timers().add([log] { log->append("2 timers"); });
    lifecycleObservers().add([log] { log->append("1 lifecycle"); });
    // These three stay active until disposal, unlike the one-time entries above. They show that a
    // disposed page gets no more ticks, events or updates.
    appClock().every(1000, timers(), [log] { log->append("tick"); });
    appEventBus().on<PingEvent>(subscriptions(), [log](const PingEvent&) { log->append("ping"); });
    logic->onUpdate(this, [log] { log->append("render"); });
  }
  // Called here because onDispose is virtual: after this destructor the override could no longer
  // be reached. The test has already disposed of the page by then, so a second call must do
  // nothing.
  ~OrderPage() override { dispose(); }
  std::shared_ptr<OrderLogic> logic;

 protected:
  void onDispose() override { log_->append("7 base"); }

 private:
  QStringList* log_;
};

TEST(PageTest, DisposeRunsItsStepsInOrderOnce) {
  FakeClock clock;
  // The registry outlives a single test, and a controller left in it could be handed to the new
  // page in place of its own.
  registry().clear();
  QStringList log;
  auto page = std::make_unique<OrderPage>(&log);
  page->logic->update();
  clock.advance(1000);
  appEventBus().fire(PingEvent{});
  EXPECT_EQ(log, (QStringList{"render", "tick", "ping"}));
  log.clear();

  page->dispose();
  EXPECT_EQ(log, (QStringList{"1 lifecycle", "2 timers", "3 controllers", "4 subscriptions",
                              "5 players", "6 controller closed", "7 base"}));
  EXPECT_FALSE(registry().isRegistered<OrderLogic>());
  log.clear();
  page->logic->update();  // an answer after the close reaches no page
  clock.advance(5000);
  appEventBus().fire(PingEvent{});
  page->dispose();
  page.reset();
  EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
}

TEST(PageTest, ReadyHookRunsAfterTheFirstPaint) {
  class ReadyPage : public Page {
   public:
    int readies = 0;

   protected:
    void onReady() override { ++readies; }
  };
  ReadyPage page;
  page.resize(100, 100);
  page.show();
  // repaint() paints before it returns, so the zero below shows that the hook waits for the event
  // loop. The second paint and event round show that it does not run again.
  page.repaint();
  EXPECT_EQ(page.readies, 0);  // not inside the paint
  QCoreApplication::processEvents();
  page.repaint();
  QCoreApplication::processEvents();
  EXPECT_EQ(page.readies, 1);
}

struct FetchState {
  QStringList items;
};

class FetchLogic : public Logic {
 public:
  FetchState state;
  Task<> fetch() {
    // Stays in the coroutine frame and keeps the controller alive across the wait. Without it, the
    // write to state would touch a freed object once the page has gone.
    auto self = guard();
    co_await delay(1000);
    state.items << "late answer";  // the closed controller takes it
    update();
  }
};

class FetchPage : public Page {
 public:
  explicit FetchPage(const RouteArgs& a) : Page(a) {
    logic = putLogic(std::make_shared<FetchLogic>());
    label = new QLabel(this);
    logic->onUpdate(this, [this] { label->setText(logic->state.items.join(",")); });
    logic->fetch();
    blink();
  }
  Task<> blink() {
    // Becomes null when the page is destroyed. After the wait, this may dangle, so the code checks
    // self first and reaches the label only through it.
    QPointer<FetchPage> self(this);
    co_await delay(1200);
    if (!self) co_return;
    self->label->setText("blink");
  }
  std::shared_ptr<FetchLogic> logic;
  QLabel* label;
};

TEST(PageTest, CoroutineWhosePageClosedResumesWithoutTouchingFreedMemory) {
  RouteTable t;
  QPointer<FetchPage> page;
  t.add("/fetch", [&](const RouteArgs& a) { return page = new FetchPage(a); });
  Studio s(std::move(t));
  s.router->toNamed("/home");
  s.router->toNamed("/fetch");
  // A weak pointer, so that the test itself does not keep the controller alive and expired() tells
  // whether the fetch does.
  std::weak_ptr<FetchLogic> logic = page->logic;
  // Far short of the 1000 and 1200 ms waits, so both coroutines are still suspended when the page
  // closes.
  s.clock.advance(10);
  s.router->back();
  s.settle();  // the page is deleted; its controller lives on only in the waiting fetch
  ASSERT_TRUE(page.isNull());
  ASSERT_FALSE(logic.expired());
  EXPECT_TRUE(logic.lock()->isClosed());

  s.clock.advance(2000);  // both coroutines resume (under ASan in scripts/test)
  EXPECT_TRUE(logic.expired());  // the finished fetch let go of its controller
}

class ReadyLogic : public Logic {
 public:
  int readies = 0;
  void onReady() override { ++readies; }
};

TEST(LogicTest, ReadyAfterTheNextFrameAndCloseReleasesWhatItOwns) {
  FakeClock clock;
  registry().clear();
  // The local pointers keep both controllers readable after the registry has let them go.
  auto a = registry().put(std::make_shared<ReadyLogic>(), "a");
  auto b = registry().put(std::make_shared<ReadyLogic>(), "b");
  CancelToken stream = a->ownCancelToken();
  int polls = 0;
  // Tied to the controller's lifetime, so closing the controller stops the polling.
  appClock().every(6000, a->lifetime(), [&] { ++polls; });
  EXPECT_EQ(a->readies, 0);
  registry().remove<ReadyLogic>("b");  // closed before its frame: no ready
  clock.advance(Clock::kFrameMs);
  EXPECT_EQ(a->readies, 1);
  EXPECT_EQ(b->readies, 0);
  clock.advance(6000);
  EXPECT_EQ(polls, 1);

  registry().remove<ReadyLogic>("a");
  EXPECT_TRUE(stream.isCancelled());
  // Ten more periods of 6000 ms; a timer that survived the close would have raised polls to 11.
  clock.advance(60000);
  EXPECT_EQ(polls, 1);
  EXPECT_TRUE(a->ownCancelToken().isCancelled());  // a token asked for after the close
  EXPECT_EQ(clock.pendingTimers(), 0);
}

}  // namespace

namespace {

class SharedLogic : public Logic {};

// A page that registers its controller under a tag, or uses the live one found there.
class SharingPage : public Page {
 public:
  // offered receives the controller this page created, even when putLogic returns another one
  // already registered under the tag. Comparing the two tells which was used.
  SharingPage(Page::LogicRemoval removal, std::shared_ptr<SharedLogic>* offered = nullptr) {
    auto fresh = std::make_shared<SharedLogic>();
    if (offered) *offered = fresh;
    logic = putLogic<SharedLogic>(fresh, QStringLiteral("tag"), removal);
  }
  ~SharingPage() override { dispose(); }
  std::shared_ptr<SharedLogic> logic;
};

}  // namespace

TEST(PageTest, OnlyTheRegisteringPageRemovesASharedControllerWhenAsked) {
  using R = Page::LogicRemoval;
  struct Case {
    const char* name;
    R second;
    bool keptAfterSecond;
  };
  // Only the second page's mode varies. With ifRegistered it leaves the first page's controller in
  // place; with always it removes and closes it, although the first page still holds it.
  for (const Case& c : {Case{"ifRegistered", R::ifRegistered, true}, Case{"always", R::always, false}}) {
    registry().clear();
    std::shared_ptr<SharedLogic> offered;
    auto first = std::make_unique<SharingPage>(R::ifRegistered, &offered);
    EXPECT_EQ(first->logic, offered) << c.name;
    auto second = std::make_unique<SharingPage>(c.second);
    ASSERT_EQ(second->logic, first->logic) << c.name << ": the live one is used";
    second.reset();
    EXPECT_EQ(registry().isRegistered<SharedLogic>(QStringLiteral("tag")), c.keptAfterSecond) << c.name;
    EXPECT_EQ(first->logic->isClosed(), !c.keptAfterSecond) << c.name;
    // In the always case the controller is already gone, so this disposal must also cope with an
    // empty registry entry.
    first.reset();
    // The registering page removes its own.
    EXPECT_FALSE(registry().isRegistered<SharedLogic>(QStringLiteral("tag"))) << c.name;
  }
  registry().clear();
}
