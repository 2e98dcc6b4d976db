// The video work page's controller under FakeClock: the remaining-time text, the quiet polls,
// the time-up poll and the next countdown, the list's end time, the timers ending with the
// page, the 10 s retry, the answers' fields, the Xingtu lookup, delete and bad answers.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>

#include "app/core/event_bus.h"
#include "app/core/lifetime.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/features/storyboard/ai_video_detail_logic.h"
#include "app/state/events.h"
#include "app/state/works_records.h"
#include "tests/video_works/video_fixture.h"

using namespace video_test;
using localbackend::Reply;
using localbackend::Request;

namespace {

// Runs the video work page's logic without its page, on a fake clock and with scripted answers to
// "/tweet/worksInfo". A test scripts the replies, opens a logic in the registry under a tag made
// from the work's id, waits for the answer and settles, then moves the clock and checks the
// countdown, the polls and the state. The script has to be set before the logic is opened, because
// the first fetch follows with no further call. Closing removes the logic from the registry and
// must end its timers. The request count runs on through a test unless it is cleared.
class VideoDetailLogicTest : public VideoFixture {
 protected:
  // Each work gets its own registry entry through its tag, so logics for different ids can be open
  // together and close(id) finds the right one. The update callback is tied to updates_ and counts
  // the page rebuilds the logic asks for.
  std::shared_ptr<AiVideoDetailLogic> open(VideoWorksInfo art, std::optional<ModuleInfo> module = std::nullopt) {
    const QString tag = videoDetailHeroTag(art.works_id);
    auto logic = registry().put<AiVideoDetailLogic>(std::make_shared<AiVideoDetailLogic>(art, module), tag);
    logic->onUpdate(updates_, [this] { ++updateCount; });
    return logic;
  }
  std::shared_ptr<AiVideoDetailLogic> open(const QString& id, const QString& status) {
    VideoWorksInfo art;
    art.works_id = id;
    art.status = status;
    return open(art);
  }
  // Takes the logic out of the registry only. A test that still holds the shared pointer can go on
  // asking it whether its timers have stopped.
  void close(const QString& id) { registry().remove<AiVideoDetailLogic>(videoDetailHeroTag(id)); }
  void info(std::vector<Reply> replies) { script("/tweet/worksInfo", std::move(replies)); }
  size_t polls() const { return requests("/tweet/worksInfo"); }

  int updateCount = 0;
  Lifetime updates_;
};

TEST(VideoDetailLeftTime, Text) {
  struct Row {
    double left;
    const char* expected;
  };
  // 3725.4 loses its fraction and splits into 1 × 3600 + 2 × 60 + 5. 59.9 gives 59 and is not
  // rounded up to a minute, hours appear from 3600 on, and a time already past reads as zero.
  const Row rows[] = {
      {3725.4, "预计剩余 1 小时 2 分 5 秒"},
      {59.9, "预计剩余 0 分 59 秒"},
      {3600, "预计剩余 1 小时 0 分 0 秒"},
      {0, "预计剩余 0 分 0 秒"},
      {-12, "预计剩余 0 分 0 秒"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(AiVideoDetailLogic::leftTimeText(row.left), QString::fromUtf8(row.expected)) << row.left;
}

TEST_F(VideoDetailLogicTest, CountsFromNowPlusTheWaitingTime) {
  info({infoReply(videoWork("v1", "1", "3725"))});
  // The work is opened with status "0"; it is the answer's status "1" and its waiting time that
  // start the countdown.
  auto logic = open("v1", "0");
  ASSERT_TRUE(waitAnswered("/tweet/worksInfo", 1));
  settle();
  EXPECT_TRUE(logic->isCounting());
  EXPECT_EQ(logic->state.leftTime.get(), QString::fromUtf8("预计剩余 1 小时 2 分 5 秒"));
  seconds(1);
  EXPECT_EQ(logic->state.leftTime.get(), QString::fromUtf8("预计剩余 1 小时 2 分 4 秒"));
}

TEST_F(VideoDetailLogicTest, QuietFetchesOnEverySixthTickKeepTheCountdown) {
  // 125 s outlasts the 12 s looked at here, so every further request is a quiet one and none comes
  // from the countdown reaching zero.
  info({infoReply(videoWork("v1", "1", "125"))});
  auto logic = open("v1", "0");
  ASSERT_TRUE(waitAnswered("/tweet/worksInfo", 1));
  settle();
  const double end = logic->endTime();
  for (int second : {6, 12}) {
    SCOPED_TRACE(second);
    seconds(5);
    // In the first round 5 s have passed and 6 / 6 = 1 request is known, the opening one. The
    // sixth second makes it 2. The second round expects 2 after 11 s and 3 after 12 s.
    EXPECT_EQ(polls(), size_t(second / 6)) << "nothing before the sixth tick";
    seconds(1);
    EXPECT_EQ(polls(), size_t(second / 6 + 1)) << "counted at the back end";
    // The answer still says 125. Counting from now again would push the end 6 s further at each
    // quiet fetch, and the countdown would never reach zero.
    EXPECT_DOUBLE_EQ(logic->endTime(), end) << "a quiet fetch keeps the end time";
    EXPECT_TRUE(logic->isCounting());
    // The tick counter starts over after each quiet fetch, which is what spaces the fetches six
    // ticks apart.
    EXPECT_EQ(logic->ticks(), 0);
  }
}

TEST_F(VideoDetailLogicTest, AtZeroAFetch300msLaterStartsANewCountdown) {
  // Three answers in order: a 2 s wait that runs out, a fresh 60 s wait for the time-up fetch,
  // then a finished work for the quiet fetch after it.
  info({infoReply(videoWork("v1", "1", "2")), infoReply(videoWork("v1", "1", "60")),
        infoReply(videoWork("v1", "2"))});
  auto logic = open("v1", "0");
  ASSERT_TRUE(waitAnswered("/tweet/worksInfo", 1));
  settle();
  seconds(2);
  EXPECT_FALSE(logic->isCounting()) << "the timer stops at zero";
  EXPECT_TRUE(logic->isTimeUpFetchPending());
  // One step to 1 ms short of the delay; the single millisecond after it must trigger the fetch.
  advance(299, 299);
  EXPECT_EQ(polls(), 1u);
  advance(1, 1);
  ASSERT_TRUE(waitAnswered("/tweet/worksInfo", 2));
  settle();
  EXPECT_TRUE(logic->isCounting()) << "a running answer counts again";
  // Unlike a quiet fetch, the time-up fetch sets a new end time from now.
  EXPECT_NEAR(logic->endTime(), worksNow() + 60, 0.001);
  EXPECT_EQ(logic->ticks(), 0);
  // Six ticks into the new countdown the quiet fetch brings the finished work, with 54 s still to
  // run. Done has to stop the countdown early.
  seconds(6);
  ASSERT_TRUE(waitAnswered("/tweet/worksInfo", 3));
  settle();
  EXPECT_TRUE(logic->state.done);
  EXPECT_FALSE(logic->isCounting());
  // Long enough for five quiet polls, had the timer kept running.
  seconds(30);
  EXPECT_EQ(polls(), 3u) << "a done work is not asked for again";
}

TEST_F(VideoDetailLogicTest, AnUnchangedWaitingTimeKeepsTheListsEndTime) {
  VideoWorksInfo art;
  art.works_id = QStringLiteral("v1");
  art.status = QStringLiteral("1");
  art.waiting_time = QStringLiteral("100");
  art.waiting_end_time = worksNow() + 40;  // the list counted 60 s already
  info({infoReply(videoWork("v1", "1", "100"))});
  auto logic = open(art);
  ASSERT_TRUE(waitAnswered("/tweet/worksInfo", 1));
  settle();
  // The answer repeats the list's estimate of 100, so the list's own end time holds and 40 s are
  // left. Starting again from 100 would make the page disagree with the list.
  EXPECT_DOUBLE_EQ(logic->endTime(), art.waiting_end_time);
  EXPECT_EQ(logic->state.leftTime.get(), QString::fromUtf8("预计剩余 0 分 40 秒"));
  // Ends the first countdown, so that none of its polls is counted along with those of v2.
  close("v1");

  art.works_id = QStringLiteral("v2");
  // The same 100 s estimate and the same end time are handed over, but the answer now says 90. The
  // given end time is dropped and the new one is now + 90.
  info({infoReply(videoWork("v2", "1", "90"))});
  auto other = open(art);
  ASSERT_TRUE(waitAnswered("/tweet/worksInfo", 2));
  settle();
  EXPECT_DOUBLE_EQ(other->endTime(), worksNow() + 90) << "a changed estimate counts from now";
}

TEST_F(VideoDetailLogicTest, AFirstDoneAnswerStartsNothing) {
  info({infoReply(videoWork("v1", "2"))});
  auto logic = open("v1", "0");
  ASSERT_TRUE(waitAnswered("/tweet/worksInfo", 1));
  settle();
  EXPECT_TRUE(logic->state.done);
  EXPECT_FALSE(logic->isCounting());
  // Covers three quiet-poll intervals and the 10 s retry, so either timer would show up in the
  // count.
  seconds(20);
  EXPECT_EQ(polls(), 1u);
}

// Fault mended: the countdown used to poll on after its page had closed.
TEST_F(VideoDetailLogicTest, NoRequestAfterThePageClosed) {
  info({infoReply(videoWork("v1", "1", "3"))});
  auto logic = open("v1", "0");
  ASSERT_TRUE(waitAnswered("/tweet/worksInfo", 1));
  settle();
  ASSERT_TRUE(logic->isCounting());
  seconds(2);
  // One second of the three is left. The test still holds the logic, so it is the closing that has
  // to stop the timer, not the object's destruction.
  close("v1");
  EXPECT_FALSE(logic->isCounting());
  // Long enough for the time-up fetch, the quiet polls and the retry to have come due.
  seconds(60);
  EXPECT_EQ(polls(), 1u) << "nothing polls for a closed page";
  EXPECT_FALSE(logic->isRetryPending());
}

// Fault mended: a failed time-up fetch, or a waiting time that is no whole number, left a
// running work at zero for good.
TEST_F(VideoDetailLogicTest, AsksAgainTenSecondsLaterWhileThePageIsOpen) {
  struct Row {
    const char* name;
    std::vector<Reply> replies;
    int secondsToRetry;  // until the retry is armed
  };
  // In the first row a 1 s countdown runs out and its time-up fetch fails, so the retry is armed
  // after that second answer. In the second "abc" starts no countdown at all, and the first answer
  // arms the retry. Both scripts end with a done work, which ends the retrying.
  const Row rows[] = {
      {"the time-up fetch failed",
       {infoReply(videoWork("v1", "1", "1")), Reply::failure(10001, "busy"), infoReply(videoWork("v1", "2"))},
       1},
      {"waiting_time abc", {infoReply(videoWork("v1", "1", "abc")), infoReply(videoWork("v1", "2"))}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share the id v1 and count their requests from 1, so the earlier row's requests must
    // go.
    backend.clearRequests();
    info(row.replies);
    auto logic = open("v1", "0");
    ASSERT_TRUE(waitAnswered("/tweet/worksInfo", 1));
    settle();
    if (row.secondsToRetry > 0) {
      seconds(row.secondsToRetry);
      // Passes the 300 ms between zero and the time-up fetch.
      advance(300, 100);
      ASSERT_TRUE(waitAnswered("/tweet/worksInfo", 2));
      settle();
    }
    EXPECT_FALSE(logic->isCounting());
    ASSERT_TRUE(logic->isRetryPending());
    const size_t before = polls();
    advance(9900, 100);
    EXPECT_EQ(polls(), before) << "not before 10 s";
    advance(100, 100);
    ASSERT_TRUE(waitAnswered("/tweet/worksInfo", before + 1));
    settle();
    EXPECT_TRUE(logic->state.done);
    EXPECT_FALSE(logic->isRetryPending());
    close("v1");
  }
}

TEST_F(VideoDetailLogicTest, AppliesTheAnswersFields) {
  ModuleInfo given;
  given.type = QStringLiteral("sora_mendian");
  const QJsonObject module{{"type", "sora_daihuo"}, {"title", "带货视频"}};
  const QJsonObject params{{"prompt", "咖啡"}, {"image_url", "https://cdn.example/a.png"}};
  struct Row {
    const char* name;
    QJsonObject data;
    std::optional<ModuleInfo> moduleArg;
    bool allowModify, allowAgain;
    const char* moduleType;
    bool rebuilt;
  };
  QJsonObject cover = videoWork("v1", "2");
  cover.insert("video_cover_url", "");
  // The flags count only as the number 1; the text "1" leaves them off. An answered module always
  // replaces the module, while moduleType takes the answer's type only when the page was opened
  // without one. So the fourth row ends with module type sora_daihuo and moduleType sora_mendian.
  const Row rows[] = {
      {"numbers 1 allow", {{"allow_modify", 1}, {"allow_again_submit", 1}, {"info", videoWork("v1", "2")}},
       std::nullopt, true, true, "sora_daihuo", true},
      {"texts \"1\" do not", {{"allow_modify", "1"}, {"allow_again_submit", "1"}, {"info", videoWork("v1", "2")}},
       std::nullopt, false, false, "sora_daihuo", true},
      {"tweet_module replaces the module; its type comes in when none was given",
       {{"tweet_module", module}, {"info", cover}}, std::nullopt, false, false, "sora_daihuo", true},
      {"a given type stays", {{"tweet_module", module}, {"info", videoWork("v1", "2")}}, given, false, false,
       "sora_mendian", true},
      {"no info: flags, params and module, no rebuild",
       {{"allow_again_submit", 1}, {"params", params}, {"tweet_module", module}}, std::nullopt, false, true,
       "sora_daihuo", false},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString id = QStringLiteral("v%1").arg(++n);
    QJsonObject data = row.data;
    // Each row is a work of its own, so the answer's works_id is rewritten to match the id the
    // logic was opened with.
    if (data.contains("info")) {
      QJsonObject i = data.value("info").toObject();
      i.insert("works_id", id);
      data.insert("info", i);
    }
    data.insert("params", row.data.contains("params") ? row.data.value("params") : QJsonValue(params));
    info({Reply::ok(data)});
    VideoWorksInfo art;
    art.works_id = id;
    art.status = QStringLiteral("0");
    art.video_cover_url = QStringLiteral("https://cdn.example/old.png");
    updateCount = 0;
    auto logic = open(art, row.moduleArg);
    // Requests are not cleared between rows, so the n-th row waits for the n-th answer in all.
    ASSERT_TRUE(waitAnswered("/tweet/worksInfo", size_t(n)));
    settle();
    const AiVideoDetailState& s = logic->state;
    EXPECT_EQ(s.allowModify, row.allowModify);
    EXPECT_EQ(s.allowAgain, row.allowAgain);
    EXPECT_EQ(s.moduleType, QString::fromUtf8(row.moduleType));
    if (row.data.contains("tweet_module")) {
      ASSERT_TRUE(s.module);
      EXPECT_EQ(s.module->type, "sora_daihuo") << "the module itself is the answer's";
    }
    ASSERT_TRUE(s.params);
    EXPECT_EQ(s.params->value("prompt").toString(), QString::fromUtf8("咖啡"));
    // Only an answer with "info" asks the page to rebuild; flags, params and module alone change
    // the state silently.
    EXPECT_EQ(updateCount > 0, row.rebuilt);
    if (row.rebuilt) { EXPECT_EQ(s.work.video_cover_url, "https://cdn.example/old.png") << "an empty cover keeps the old one"; }
    close(id);
  }
}

TEST_F(VideoDetailLogicTest, XingtuLookupOnlyForARealId) {
  struct Row {
    const char* id;
    size_t lookups;
    bool found;
  };
  // An empty id and "0" both mean that there is no task, so nothing is asked. "nope" and "x4" are
  // asked for but leave the task unset.
  const Row rows[] = {{"", 0, false}, {"0", 0, false}, {"x1", 1, true}, {"nope", 1, false},
                      {"x4", 1, false}};  // x4's task has a numeric id: refused, logged
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    backend.clearRequests();
    const QString id = QStringLiteral("v%1").arg(++n);
    QJsonObject w = videoWork(id, "2");
    w.insert("xiaoshuo_id", QString::fromLatin1(row.id));
    info({infoReply(w)});
    VideoWorksInfo art;
    art.works_id = id;
    // The id is in the given work and again in the answer, yet one lookup is expected, not two.
    art.xiaoshuo_id = QString::fromLatin1(row.id);
    auto logic = open(art);
    ASSERT_TRUE(waitAnswered("/tweet/worksInfo", 1));
    settle();
    if (row.lookups) { ASSERT_TRUE(waitAnswered("/tweetXiaoShuo/taskDetail", row.lookups)); }
    settle();
    // The wait above shows that enough lookups came; this exact count also catches one too many.
    EXPECT_EQ(requests("/tweetXiaoShuo/taskDetail"), row.lookups);
    EXPECT_EQ(logic->state.xingtuTask.has_value(), row.found);
    if (row.found) {
      EXPECT_EQ(logic->state.xingtuTask->labels, (QStringList{"星图品牌", "按播放量付费"}));
      EXPECT_EQ(logic->state.xingtuTask->expiration_time, "2026-12-01");
      EXPECT_EQ(logic->state.xingtuTask->expiration_time_end, "2026-12-31");
    }
    close(id);
  }
}

TEST_F(VideoDetailLogicTest, DeletePostsTheIdAndShowsTheVideoTab) {
  QJsonObject body;
  backend.on("/tweet/delWorks", [&](const Request& r) {
    body = r.bodyObject();
    return Reply::ok();
  });
  QList<int> tabs;
  Lifetime listening;
  appEventBus().on<MineWorksTabEvent>(listening, [&](const MineWorksTabEvent& e) { tabs << e.tab.value; },
                                      QStringLiteral("test"));
  info({infoReply(videoWork("v9", "2"))});
  makeRouter();
  auto logic = open("v9", "2");
  settle();
  Task<bool> deleted = logic->deleteWork();
  ASSERT_TRUE(waitAnswered("/tweet/delWorks", 1));
  settle();
  ASSERT_TRUE(pumpUntil([&] { return deleted.isDone(); }));
  EXPECT_TRUE(deleted.result());
  // Compared as a whole object, so any extra field in the request would fail the test.
  EXPECT_EQ(body, (QJsonObject{{"works_ids", "v9"}}));
  EXPECT_EQ(tabs, QList<int>{0});

  backend.on("/tweet/delWorks", [](const Request&) { return Reply::failure(10010, "删除失败"); });
  Task<bool> refused = logic->deleteWork();
  ASSERT_TRUE(waitAnswered("/tweet/delWorks", 2));
  settle();
  ASSERT_TRUE(pumpUntil([&] { return refused.isDone(); }));
  EXPECT_FALSE(refused.result());
  EXPECT_EQ(toasts, QStringList{QString::fromUtf8("删除失败")});
  // Still the single event of the first delete: a refused one shows the server's message and
  // switches no tab.
  EXPECT_EQ(tabs, QList<int>{0});
}

// Bad answers: logged, nothing crashes, the page keeps what it had.
TEST_F(VideoDetailLogicTest, BadAnswers) {
  struct Row {
    const char* name;
    QJsonObject data;
    bool workReplaced;
    bool paramsKept;  // params still the earlier ones
  };
  const QJsonObject good = videoWork("v1", "2");
  QJsonObject badWidth = videoWork("v1", "2");
  badWidth.insert("video_width", "abc");
  // Bad params are skipped and the work beside them is still taken. A tweet_module that is no map
  // costs the whole update: the good info next to it is not applied either.
  const Row rows[] = {
      {"info as a list", {{"info", QJsonArray{good}}}, false, true},
      {"params as a list: kept as they were", {{"params", QJsonArray{1}}, {"info", good}}, true, true},
      {"tweet_module as text", {{"tweet_module", "sora"}, {"info", good}}, false, true},
      {"video_width abc: read, sized by default", {{"info", badWidth}}, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VideoWorksInfo art;
    art.works_id = QStringLiteral("v1");
    art.status = QStringLiteral("0");
    // Built outside the registry and fed by hand, so only applyWorksInfo is under test, with no
    // request to wait for.
    auto logic = std::make_shared<AiVideoDetailLogic>(art);
    logic->state.work = art;
    logic->state.params = QJsonObject{{"prompt", "before"}};
    logic->applyWorksInfo(row.data, false);
    // The given work has status "0" and the good answers "2", so the status tells whether the work
    // was replaced.
    EXPECT_EQ(logic->state.work.status == QLatin1String("2"), row.workReplaced);
    ASSERT_TRUE(logic->state.params);
    EXPECT_EQ(logic->state.params->value("prompt").toString() == QLatin1String("before"), row.paramsKept);
  }
}

}  // namespace
