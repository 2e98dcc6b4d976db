// The four card controllers under FakeClock against the local back end: countdown texts,
// quiet polls on the 6th tick, the poll the moment time is up, the 10 s retry, and a card
// whose view has gone.

#include <gtest/gtest.h>

#include <QtCore/QJsonObject>
#include <atomic>
#include <vector>

#include "app/core/registry.h"
#include "app/features/works/work_card_logic.h"
#include "tests/works_cards/works_fixture.h"

using namespace works_test;
using localbackend::Reply;
using localbackend::Request;

namespace {

// Runs one set of typed tests over the four card controllers, with a fake clock for the countdown
// and a local back end that scripts the answers. A test puts a controller in the registry, gives
// it a work and starts it, then moves the clock a second at a time. Ticks and waits are fake, but
// requests travel in real time, so each expected poll is waited for before the clock moves on.
// Where the controllers differ, the expectation comes from a traits struct. Two further tests
// cover the countdown texts and the tags that decide whether a card starts again.
QString left(int m, int s) { return QStringLiteral("预计剩余 %1 分 %2 秒").arg(m).arg(s); }

// Declared without a body, so a controller added to the type list without its own specialisation
// does not compile.
template <class L>
struct Kind;
template <>
struct Kind<ToolCardLogic> {
  static constexpr const char* path = "/play/works";
  // True when the work keeps its own create_time after a poll, false when the answer's value
  // replaces it.
  static constexpr bool keepsCreateTime = true;
  // When a quiet poll falls due, this controller's tick does nothing more, so a wait that ends on
  // the same tick is noticed one tick later.
  static constexpr bool quietPollEndsTick = true;
};
template <>
struct Kind<MusicCardLogic> {
  static constexpr bool quietPollEndsTick = false;
  static constexpr const char* path = "/music/works";
  // The music controller is the one that takes create_time from the answer, so the countdown test
  // expects "new" for it and "old" for the others.
  static constexpr bool keepsCreateTime = false;
};
template <>
struct Kind<PicCardLogic> {
  static constexpr bool quietPollEndsTick = false;
  static constexpr const char* path = "/draw/worksInfo";
  static constexpr bool keepsCreateTime = true;
};
template <>
struct Kind<VideoCardLogic> {
  static constexpr bool quietPollEndsTick = false;
  static constexpr const char* path = "/tweet/worksInfo";
  static constexpr bool keepsCreateTime = true;
};

// Every value is a string, the waiting time too, which lets tests pass text that is no number. The
// ids are fixed, so a poll can be checked for asking after "w1".
QJsonObject workJson(const QString& status, const QString& waiting, const QString& created) {
  QJsonObject o;
  o.insert(QStringLiteral("works_id"), QStringLiteral("w1"));
  o.insert(QStringLiteral("detail_id"), QStringLiteral("d1"));
  o.insert(QStringLiteral("status"), status);
  o.insert(QStringLiteral("waiting_time"), waiting);
  o.insert(QStringLiteral("create_time"), created);
  return o;
}

template <class L>
class CardLogicTest : public WorksFixture {
 protected:
  using Record = typename L::Record;
  // The work starts with create_time "old" while the scripted answers say "new", which shows whose
  // value survives. Nothing counts until the test calls start(), so state can still be changed
  // before that.
  std::shared_ptr<L> make(const QString& status, const QString& waiting) {
    auto logic = registry().put<L>(std::make_shared<L>(), QStringLiteral("t"));
    logic->state.work = Record::fromJson(workJson(status, waiting, QStringLiteral("old")));
    logic->state.onUpdate = [this](const Record& r) { updates.push_back(r); };
    return logic;
  }
  std::string path() const { return Kind<L>::path; }
  // One tick; when `poll` a request is expected from it and waited for.
  void tick(bool poll, size_t& polls) {
    // A tick without an expected poll checks nothing by itself; tests compare the request count
    // afterwards. The caller's total runs on across loops because the wait is for all answers on
    // the path so far.
    clock->advance(1000);
    if (poll) {
      ++polls;
      ASSERT_TRUE(waitRequests(path(), polls)) << "no poll at " << clock->nowMs();
    }
  }
  std::vector<Record> updates;
};

using Kinds = ::testing::Types<ToolCardLogic, MusicCardLogic, PicCardLogic, VideoCardLogic>;
TYPED_TEST_SUITE(CardLogicTest, Kinds);

// Answers are chosen by poll number. A 20 s wait polls at ticks 6, 12 and 18 and at time-up on 20,
// which makes four; the fourth answer brings 15 s more, polled at 6, 12 and 15 of the new wait,
// and the seventh says done.
TYPED_TEST(CardLogicTest, CountsDownPollsQuietlyAndAtTimeUpUntilDone) {
  std::atomic<int> calls{0};
  this->backend.on(this->path(), [&](const Request& r) {
    EXPECT_EQ(r.bodyObject().value("works_id").toString(), "w1");
    const int n = ++calls;
    if (n <= 3) return infoReply(workJson("1", "30", "new"));  // quiet polls: still making
    if (n == 4) return infoReply(workJson("1", "15", "new"));  // time-up: a fresh wait
    if (n <= 6) return infoReply(workJson("1", "15", "new"));
    return infoReply(workJson("2", "", "new"));
  });
  auto logic = this->make("1", "20");
  logic->start();
  EXPECT_EQ(logic->state.leftTime.get(), left(0, 20));
  EXPECT_TRUE(logic->isCounting());

  size_t polls = 0;
  for (int t = 1; t <= 20; ++t) {
    this->tick(t % 6 == 0 || t == 20, polls);
    if (t == 1) {
      EXPECT_EQ(logic->state.leftTime.get(), left(0, 19));
    }
    if (t == 7) {
      // the quiet answer's new waiting time leaves the end time alone
      EXPECT_EQ(logic->state.leftTime.get(), left(0, 13));
    }
  }
  // ticks 6, 12, 18 quiet, 20 at time-up
  EXPECT_EQ(this->backend.requestCount(this->path()), 4u);
  EXPECT_EQ(logic->state.leftTime.get(), left(0, 15));
  EXPECT_TRUE(logic->isCounting());

  // The quiet polls are expected on ticks counted from the fresh wait, not from the first start.
  for (int t = 1; t <= 15; ++t) this->tick(t % 6 == 0 || t == 15, polls);
  EXPECT_EQ(this->backend.requestCount(this->path()), 7u);
  EXPECT_EQ(logic->state.leftTime.get(), QString());
  EXPECT_FALSE(logic->isCounting());
  ASSERT_FALSE(this->updates.empty());
  EXPECT_EQ(this->updates.back().status, "2");
  EXPECT_EQ(logic->state.work.status, "2");
  EXPECT_EQ(logic->state.work.create_time,
            Kind<TypeParam>::keepsCreateTime ? QStringLiteral("old") : QStringLiteral("new"));

  // nothing runs any more
  this->clock->advance(30'000);
  // A stray request would need real time to reach the back end, so the count is read only after
  // pumping.
  works_test::pumpFor(50);
  EXPECT_EQ(this->backend.requestCount(this->path()), 7u);
}

// An error reply and a good reply without a work both lead to another try after 10 s. Only the
// third answer, a failed work, ends the retries and clears the text.
TYPED_TEST(CardLogicTest, FailedTimeUpPollAsksAgainTenSecondsLater) {
  std::atomic<int> calls{0};
  this->backend.on(this->path(), [&](const Request&) {
    const int n = ++calls;
    if (n == 1) return Reply::failure(10005, "busy");
    if (n == 2) return Reply::ok(QJsonObject());  // no info
    return infoReply(workJson("3", "", "new"));
  });
  auto logic = this->make("0", "2");
  logic->start();
  size_t polls = 0;
  this->tick(false, polls);
  this->tick(true, polls);  // time up
  EXPECT_EQ(logic->state.leftTime.get(), left(0, 0));
  EXPECT_TRUE(logic->isRetryPending());
  // Stopping one millisecond short and then adding it pins the delay to exactly 10 s.
  this->clock->advance(9'999);
  works_test::pumpFor(50);
  EXPECT_EQ(this->backend.requestCount(this->path()), 1u);
  this->clock->advance(1);
  ASSERT_TRUE(this->waitRequests(this->path(), 2));
  EXPECT_TRUE(logic->isRetryPending());
  this->clock->advance(10'000);
  ASSERT_TRUE(this->waitRequests(this->path(), 3));
  EXPECT_FALSE(logic->isRetryPending());
  EXPECT_EQ(logic->state.work.status, "3");
  EXPECT_EQ(logic->state.leftTime.get(), QString());
}

TYPED_TEST(CardLogicTest, WaitingTimeNotWholeCountsTenSeconds) {
  this->backend.on(this->path(), [&](const Request&) { return infoReply(workJson("1", "1.5", "new")); });
  for (const QString& waiting : {QString(), QStringLiteral("abc"), QStringLiteral("2.5")}) {
    auto logic = this->make("1", waiting);
    logic->start();
    EXPECT_EQ(logic->state.leftTime.get(), left(0, 10)) << waiting.toStdString();
    // Frees the tag for the next controller. The clock has not moved in this loop, so none of
    // these has polled and the count below starts from zero.
    registry().remove<TypeParam>(QStringLiteral("t"));
  }
  // a time-up answer whose waiting time is not whole counts 10 s again, then polls
  auto logic = this->make("1", "1");
  logic->start();
  size_t polls = 0;
  this->tick(true, polls);
  EXPECT_TRUE(logic->isCounting());
  EXPECT_EQ(logic->state.leftTime.get(), left(0, 10));
  for (int t = 1; t <= 10; ++t) this->tick(t % 6 == 0 || t == 10, polls);
  // One poll at the end of the 1 s wait, one quiet poll at tick 6 and one at time-up on tick 10.
  EXPECT_EQ(this->backend.requestCount(this->path()), 3u);
}

TYPED_TEST(CardLogicTest, EndTimeAlreadyPastPollsAtFirstTick) {
  this->backend.on(this->path(), [&](const Request&) { return infoReply(workJson("2", "", "new")); });
  auto logic = this->make("0", "30");
  // An end time in wall-clock seconds that the work already carries wins over its waiting time of
  // 30 s. Five seconds past shows as zero, not as a negative time.
  logic->state.work.waiting_end_time = double(this->clock->wallMs()) / 1000 - 5;
  logic->start();
  EXPECT_EQ(logic->state.leftTime.get(), left(0, 0));
  size_t polls = 0;
  this->tick(true, polls);
  EXPECT_EQ(logic->state.work.status, "2");
  EXPECT_FALSE(logic->isCounting());
}

TYPED_TEST(CardLogicTest, PollFlagOffSkipsQuietPollsButNotTimeUp) {
  this->backend.on(this->path(), [&](const Request&) { return infoReply(workJson("2", "", "new")); });
  // Eight seconds take the count past tick 6, where a quiet poll would go out, before time is up
  // on tick 8.
  auto logic = this->make("1", "8");
  logic->state.polling = false;
  logic->start();
  size_t polls = 0;
  for (int t = 1; t <= 7; ++t) this->tick(false, polls);
  works_test::pumpFor(50);
  EXPECT_EQ(this->backend.requestCount(this->path()), 0u);
  this->tick(true, polls);
  EXPECT_EQ(logic->state.work.status, "2");
}

TYPED_TEST(CardLogicTest, GoneViewPollsNoMoreAndLateAnswerDoesNotRestart) {
  auto gate = std::make_shared<localbackend::Gate>();
  this->backend.on(this->path(), [gate](const Request&) {
    Reply r = infoReply(workJson("1", "30", "new"));
    // The request arrives at once but its reply is held until the gate opens, so the card can go
    // while the poll is under way.
    r.gate = gate;
    return r;
  });
  using Record = typename TypeParam::Record;
  auto binding = std::make_unique<WorkCardBinding<TypeParam>>();
  binding->bind(Record::fromJson(workJson("1", "1", "old")), QStringLiteral("list"), {});
  // This reference keeps the controller alive once the binding is gone, so its state can still be
  // read.
  auto logic = binding->logic();
  ASSERT_TRUE(logic->isCounting());
  this->clock->advance(1000);  // time up: a poll goes out and is held
  // Counts requests that have arrived; waiting for an answer here would fail, as the gate is still
  // shut.
  ASSERT_TRUE(works_test::pumpUntil([&] { return this->backend.requestCount(this->path()) == 1; }));
  binding.reset();  // the card goes
  gate->open();
  ASSERT_TRUE(this->waitRequests(this->path(), 1));
  EXPECT_EQ(logic->state.work.waiting_time, "30");  // applied to the controller
  EXPECT_FALSE(logic->isCounting());
  EXPECT_FALSE(logic->isRetryPending());
  // A minute would cover a quiet poll, the end of the answer's 30 s wait and a 10 s retry, had one
  // of them been started.
  this->clock->advance(60'000);
  works_test::pumpFor(50);
  EXPECT_EQ(this->backend.requestCount(this->path()), 1u);
  // a card built again under the same tag takes the controller over and counts again
  WorkCardBinding<TypeParam> again;
  again.bind(Record::fromJson(workJson("1", "1", "old")), QStringLiteral("list"), {});
  EXPECT_EQ(again.logic(), logic);
  EXPECT_TRUE(logic->isCounting());
}

TYPED_TEST(CardLogicTest, QuietPollOnTheTimeUpTick) {
  this->backend.on(this->path(), [&](const Request&) { return infoReply(workJson("1", "30", "new")); });
  // With a 6 s wait the quiet poll and the end of the wait fall on the same tick.
  auto logic = this->make("1", "6");
  logic->start();
  size_t polls = 0;
  for (int t = 1; t <= 5; ++t) this->tick(false, polls);
  this->tick(true, polls);  // the quiet poll
  if (Kind<TypeParam>::quietPollEndsTick) {
    // the tool card's tick ends with its quiet poll; the next one finds the time up
    works_test::pumpFor(50);
    EXPECT_EQ(this->backend.requestCount(this->path()), 1u);
    this->tick(true, polls);
  } else {
    // The total still stands at one, so the second poll of this same tick is waited for by number,
    // without moving the clock.
    ASSERT_TRUE(this->waitRequests(this->path(), 2));
  }
  EXPECT_EQ(this->backend.requestCount(this->path()), 2u);
  EXPECT_TRUE(logic->isCounting());  // the time-up answer started a fresh 30 s wait
}

TYPED_TEST(CardLogicTest, QuietPollThatFindsItDoneStops) {
  this->backend.on(this->path(), [&](const Request&) { return infoReply(workJson("2", "", "new")); });
  // With 54 s still to go at tick 6, only the quiet answer can have stopped the count.
  auto logic = this->make("1", "60");
  logic->start();
  size_t polls = 0;
  for (int t = 1; t <= 6; ++t) this->tick(t == 6, polls);
  EXPECT_FALSE(logic->isCounting());
  EXPECT_EQ(logic->state.leftTime.get(), QString());
  ASSERT_EQ(this->updates.size(), 1u);
  EXPECT_EQ(this->updates.front().status, "2");
}

}  // namespace

// Texts and rebuilds that need no back end.
class CardTextTest : public WorksFixture {};

TEST_F(CardTextTest, RemainingTimeTexts) {
  auto logic = registry().put<VideoCardLogic>(std::make_shared<VideoCardLogic>(), "x");
  const double now = double(clock->wallMs()) / 1000;
  struct Row {
    const char* name;
    double remaining;
    QString text;
  };
  // 3725.4 s is 1 h 2 min 5.4 s. Fractions are dropped, not rounded, so 59.7 gives 59; the hours
  // are left out when there are none, and a past end time shows zero.
  const Row rows[] = {
      {"hours shown", 3725.4, QStringLiteral("预计剩余 1 小时 2 分 5 秒")},
      {"under a minute", 59.7, left(0, 59)},
      {"past", -3, left(0, 0)},
  };
  for (const Row& row : rows) {
    logic->state.endTime = now + row.remaining;
    logic->updateLeftTime();
    EXPECT_EQ(logic->state.leftTime.get(), row.text) << row.name;
  }
  // 65 s from start, one second later 64
  logic->state.work = VideoWorksInfo::fromJson(workJson("1", "65", "c"));
  logic->start();
  EXPECT_EQ(logic->state.leftTime.get(), left(1, 5));
  clock->advance(1000);
  EXPECT_EQ(logic->state.leftTime.get(), left(1, 4));
}

TEST_F(CardTextTest, RebuildWithChangedTagStartsAgain) {
  WorkCardBinding<ToolCardLogic> card;
  card.bind(ToolWorksInfo::fromJson(workJson("1", "30", "c")), "list", {});
  EXPECT_EQ(card.tag(), "aitool-w1-1-30-list");
  // The tag carries id, status, waiting time and list, so an equal work gives an equal tag and the
  // running count is left alone. A new status changes the tag, and the card moves to a controller
  // that has nothing to count.
  EXPECT_FALSE(card.rebind(ToolWorksInfo::fromJson(workJson("1", "30", "c")), "list"));
  EXPECT_TRUE(card.logic()->isCounting());
  EXPECT_TRUE(card.rebind(ToolWorksInfo::fromJson(workJson("2", "", "c")), "list"));
  EXPECT_EQ(card.logic()->state.leftTime.get(), QString());
  // The picture card orders its tag differently, with the list ahead of the last dash.
  EXPECT_EQ(PicCardLogic::cardTag(PaintWorksInfo::fromJson(workJson("2", "", "c")), "list"),
            "art-w1-2-list-");
}
