// The tool work page's controller under FakeClock: the remaining-time text, the quiet polls,
// the time-up poll, the end time the list computed, the 10 s retry after a waiting time that
// is no whole number or a failed time-up poll, the timers ending with the page, the answers'
// fields and the bad answers.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>

#include "app/core/lifetime.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/features/works/tool_detail_logic.h"
#include "app/state/works_records.h"
#include "tests/tool_works/tool_fixture.h"

using namespace tool_test;
using localbackend::Reply;

namespace {

// Opens controllers through the registry as a page would, and counts their requests and their
// update calls. The scripted answers drive each case, and time moves when a test advances it.
class ToolDetailLogicTest : public ToolFixture {
 protected:
  std::shared_ptr<AiToolDetailLogic> open(ToolWorksInfo art) {
    const QString tag = toolDetailTag(art.works_id);
    // The tag comes from the works id, and close() builds the same tag to find the controller
    // again.
    auto logic = registry().put<AiToolDetailLogic>(std::make_shared<AiToolDetailLogic>(art), tag);
    // The callback captures the fixture, so its registration is tied to `updates_`.
    logic->onUpdate(updates_, [this] { ++updateCount; });
    return logic;
  }
  std::shared_ptr<AiToolDetailLogic> open(const QString& id, const QString& status) {
    ToolWorksInfo art;
    art.works_id = id;
    art.status = status;
    return open(art);
  }
  // This drops the registry's entry, but a test that still holds the shared pointer can go on
  // asking the controller about its timers.
  void close(const QString& id) { registry().remove<AiToolDetailLogic>(toolDetailTag(id)); }
  void works(std::vector<Reply> replies) { script("/play/works", std::move(replies)); }
  // Counts from the last clearRequests() and includes the request made on opening, so the first
  // quiet poll makes it 2.
  size_t polls() const { return requests("/play/works"); }

  int updateCount = 0;
  // Declared after `updateCount`, so it is destroyed before the counter that the callback writes
  // to.
  Lifetime updates_;
};

TEST_F(ToolDetailLogicTest, RemainingTimeText) {
  struct Row {
    const char* name;
    const char* waiting;
    const char* expected;
  };
  // 3725 is 3600 + 2 * 60 + 5. Hours are left out when they are zero, while minutes and seconds
  // stay even at zero.
  const Row rows[] = {
      {"hours, minutes and seconds", "3725", "预计剩余 1 小时 2 分 5 秒"},
      {"under an hour: no hours", "59", "预计剩余 0 分 59 秒"},
      {"nothing left", "0", "预计剩余 0 分 0 秒"},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString id = QStringLiteral("t%1").arg(++n);
    works({infoReply(toolWork(id, "1", row.waiting))});
    // Without this the requests of earlier rows would already satisfy the wait for the first
    // answer.
    backend.clearRequests();
    auto logic = open(id, "0");
    ASSERT_TRUE(waitAnswered("/play/works", 1));
    EXPECT_EQ(logic->state.leftTime.get(), QString::fromUtf8(row.expected));
    close(id);
  }
}

TEST_F(ToolDetailLogicTest, AnEndInThePastShowsZero) {
  ToolWorksInfo art;
  art.works_id = QStringLiteral("t1");
  art.status = QStringLiteral("1");
  art.waiting_time = QStringLiteral("30");
  // The answer repeats the waiting time of 30, so this end is kept. The remainder is then -100
  // seconds, which must show as zero and not as a negative time.
  art.waiting_end_time = worksNow() - 100;
  works({infoReply(toolWork("t1", "1", "30"))});
  auto logic = open(art);
  ASSERT_TRUE(waitAnswered("/play/works", 1));
  EXPECT_EQ(logic->state.leftTime.get(), QString::fromUtf8("预计剩余 0 分 0 秒"));
}

TEST_F(ToolDetailLogicTest, QuietPollsEverySixthTickKeepTheCountdown) {
  // 125 seconds outlast the 18 that the test runs, so the time-up poll cannot mix with the quiet
  // ones.
  works({infoReply(toolWork("t1", "1", "125"))});
  auto logic = open("t1", "0");
  ASSERT_TRUE(waitAnswered("/play/works", 1));
  const double end = logic->endTime();
  ASSERT_TRUE(logic->isCounting());
  for (int second : {6, 12, 18}) {
    SCOPED_TRACE(second);
    seconds(5);
    // After 5 seconds the opening request stands alone (6 / 6 = 1), and the sixth tick brings the
    // count to 2. The later rounds go from 2 to 3 and from 3 to 4.
    EXPECT_EQ(polls(), size_t(second / 6)) << "nothing before the sixth tick";
    seconds(1);
    EXPECT_EQ(polls(), size_t(second / 6 + 1));
    // The answer still says 125. Counting from it anew at each poll would push the end back and
    // the countdown would never finish.
    EXPECT_DOUBLE_EQ(logic->endTime(), end) << "a quiet poll keeps the end time";
    EXPECT_TRUE(logic->isCounting());
  }
}

TEST_F(ToolDetailLogicTest, ZeroAtTheFirstTickPolls300msLater) {
  works({infoReply(toolWork("t1", "1", "0")), infoReply(toolWork("t1", "2"))});
  auto logic = open("t1", "0");
  ASSERT_TRUE(waitAnswered("/play/works", 1));
  seconds(1);
  EXPECT_FALSE(logic->isCounting()) << "the timer stops at zero";
  EXPECT_TRUE(logic->isTimeUpFetchPending());
  // Stopping one millisecond short and then adding it pins the delay to 300 ms on both sides.
  advance(299, 299);
  EXPECT_EQ(polls(), 1u);
  advance(1, 1);
  ASSERT_TRUE(waitAnswered("/play/works", 2));
  settle();
  EXPECT_TRUE(logic->state.done);
  EXPECT_FALSE(logic->isCounting());
  // 20 seconds cover both the sixth-tick poll and the 10 s retry, so either one left running would
  // show up as a third request.
  seconds(20);
  EXPECT_EQ(polls(), 2u) << "a done work is not asked for again";
}

TEST_F(ToolDetailLogicTest, AnUnchangedWaitingTimeKeepsTheListsEndTime) {
  ToolWorksInfo art;
  art.works_id = QStringLiteral("t1");
  art.status = QStringLiteral("1");
  art.waiting_time = QStringLiteral("100");
  art.waiting_end_time = worksNow() + 40;  // the list counted 60 s already
  works({infoReply(toolWork("t1", "1", "100"))});
  auto logic = open(art);
  ASSERT_TRUE(waitAnswered("/play/works", 1));
  // The answer's 100 equals the work's own waiting time, so the end stays 40 seconds away instead
  // of jumping back to 100.
  EXPECT_DOUBLE_EQ(logic->endTime(), art.waiting_end_time);
  EXPECT_EQ(logic->state.leftTime.get(), QString::fromUtf8("预计剩余 0 分 40 秒"));

  // A changed waiting time counts from now.
  works({infoReply(toolWork("t2", "1", "90"))});
  // The copy still carries a waiting time of 100 and the end 40 seconds away; the answer's 90
  // differs from that 100, so the old end is given up.
  art.works_id = QStringLiteral("t2");
  auto other = open(art);
  // The requests were not cleared, so the second work's first answer is number two.
  ASSERT_TRUE(waitAnswered("/play/works", 2));
  EXPECT_DOUBLE_EQ(other->endTime(), worksNow() + 90);
}

// Fault mended: either case used to leave the page at zero, never asking again.
TEST_F(ToolDetailLogicTest, AsksAgainTenSecondsLaterInsteadOfStoppingForGood) {
  struct Row {
    const char* name;
    std::vector<Reply> replies;
    // Zero where the first answer itself arms the retry. The third row needs 2 seconds: its single
    // second runs out, and the time-up poll follows 300 ms later and fails.
    int secondsBeforeRetry;  // until the retry is armed
  };
  const Row rows[] = {
      {"waiting time no whole number", {infoReply(toolWork("t1", "1", "abc")), infoReply(toolWork("t1", "2"))}, 0},
      {"empty waiting time", {infoReply(toolWork("t2", "1", "")), infoReply(toolWork("t2", "2"))}, 0},
      {"failed time-up poll",
       {infoReply(toolWork("t3", "1", "1")), Reply::failure(10500, "busy"), infoReply(toolWork("t3", "2"))},
       2},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString id = QStringLiteral("t%1").arg(++n);
    works(row.replies);
    backend.clearRequests();
    auto logic = open(id, "0");
    ASSERT_TRUE(waitAnswered("/play/works", 1));
    if (row.secondsBeforeRetry) {
      seconds(row.secondsBeforeRetry);
      ASSERT_TRUE(waitAnswered("/play/works", 2)) << "the time-up poll";
      settle();
    }
    EXPECT_FALSE(logic->isCounting());
    ASSERT_TRUE(logic->isRetryPending());
    // One request for the first two rows and two for the third, so the checks below count from
    // here.
    const size_t before = polls();
    // Nine quiet seconds and then one more place the retry at ten.
    seconds(9);
    EXPECT_EQ(polls(), before);
    seconds(1);
    ASSERT_TRUE(waitAnswered("/play/works", before + 1));
    settle();
    EXPECT_TRUE(logic->state.done);
    EXPECT_FALSE(logic->isRetryPending());
    close(id);
  }
}

TEST_F(ToolDetailLogicTest, NoTimerRunsAfterThePageCloses) {
  struct Row {
    const char* name;
    const char* waiting;
  };
  // One row for each kind of timer: 100 starts the countdown, and abc, being no number, arms the
  // retry.
  for (const Row& row : {Row{"counting", "100"}, Row{"retry armed", "abc"}}) {
    SCOPED_TRACE(row.name);
    works({infoReply(toolWork("t1", "1", row.waiting))});
    backend.clearRequests();
    auto logic = open("t1", "0");
    ASSERT_TRUE(waitAnswered("/play/works", 1));
    EXPECT_TRUE(logic->isCounting() || logic->isRetryPending());
    close("t1");
    // `logic` still holds the controller after the close, so the timers must stop through the
    // removal itself and not through the destructor.
    EXPECT_FALSE(logic->isCounting());
    EXPECT_FALSE(logic->isRetryPending());
    // Long enough for several sixth-tick polls or retries; the one request counted is the one from
    // opening.
    seconds(30);
    EXPECT_EQ(polls(), 1u);
  }
}

TEST_F(ToolDetailLogicTest, ReadsTheAnswer) {
  QJsonObject module{{"type", "play_remove_bg"}, {"page", "cutout"}, {"title", "AI抠图"}};
  QJsonObject hd{{"type", "play_photo_enhance"}, {"title", "变高清"}};
  struct Row {
    const char* name;
    QJsonObject info;
    QJsonObject extra;
    bool allowAgain;
    bool hasTweet;
    bool hasHd;
    bool hasVideo;
    const char* imgWidth;
    const char* imgHeight;
    const char* videoWidth;
  };
  QJsonObject emptySizes = toolWork("t1", "2");
  emptySizes.insert("img_width", "");
  emptySizes.insert("img_height", "");
  emptySizes.insert("video_width", "");
  // The sizes sit in a JSON text inside the answer, one as text and one as a number. Both are
  // expected in the same form, 768.0 and 1024.0.
  emptySizes.insert("params", R"({"image_width":"768","image_height":1024})");
  // The height stays empty here, so the row shows that each size is filled on its own and that
  // given ones keep their text without a decimal.
  QJsonObject givenSizes = emptySizes;
  givenSizes.insert("img_width", "500");
  givenSizes.insert("video_width", "400");
  // The type counts as much as the value: the number 1 allows another submit and the text does
  // not. An empty list in place of a module object reads as no module. An empty video width takes
  // the image width from the params.
  const Row rows[] = {
      {"the number 1 allows again", toolWork("t1", "2"), {{"allow_again_submit", 1}}, true, false,
       false, false, "", "", ""},
      {"the text \"1\" does not", toolWork("t1", "2"), {{"allow_again_submit", "1"}}, false, false,
       false, false, "", "", ""},
      {"modules", toolWork("t1", "2"),
       {{"tweet", module}, {"hd_btn", hd}, {"video_btn", hd}}, false, true, true, true, "", "", ""},
      {"lists are no modules", toolWork("t1", "2"),
       {{"tweet", QJsonArray{}}, {"hd_btn", QJsonArray{}}}, false, false, false, false, "", "", ""},
      {"params fill empty sizes", emptySizes, {}, false, false, false, false, "768.0", "1024.0",
       "768.0"},
      {"params leave given sizes", givenSizes, {}, false, false, false, false, "500", "1024.0",
       "400"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    works({infoReply(row.info, row.extra)});
    backend.clearRequests();
    auto logic = open("t1", "0");
    ASSERT_TRUE(waitAnswered("/play/works", 1));
    settle();
    const AiToolDetailState& s = logic->state;
    EXPECT_FALSE(s.loading);
    EXPECT_TRUE(s.done);
    EXPECT_EQ(s.allowAgain, row.allowAgain);
    EXPECT_EQ(s.module.has_value(), row.hasTweet);
    if (row.hasTweet) {
      EXPECT_EQ(s.moduleType, "play_remove_bg");
      EXPECT_EQ(s.modulePage, "cutout");
    }
    EXPECT_EQ(s.hdModule.has_value(), row.hasHd);
    EXPECT_EQ(s.videoModule.has_value(), row.hasVideo);
    EXPECT_EQ(s.work.img_width, QString::fromLatin1(row.imgWidth));
    EXPECT_EQ(s.work.img_height, QString::fromLatin1(row.imgHeight));
    EXPECT_EQ(s.work.video_width, QString::fromLatin1(row.videoWidth));
    close("t1");
  }
}

TEST_F(ToolDetailLogicTest, AnAnswerWithoutInfoOrAFailureRebuildsNothing) {
  ToolWorksInfo art;
  art.works_id = QStringLiteral("t1");
  art.status = QStringLiteral("2");
  art.works_url = QStringLiteral("https://cdn.example/t1.png");
  art.video_cover_url = QStringLiteral("https://cdn.example/cover.png");
  struct Row {
    const char* name;
    Reply reply;
  };
  const Row rows[] = {
      {"no info", Reply::ok(QJsonObject{{"allow_again_submit", 1}})},
      {"a failure", Reply::failure(10500, "busy")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    works({row.reply});
    backend.clearRequests();
    // Set back for each row, because the counter belongs to the fixture and outlives the
    // controllers.
    updateCount = 0;
    auto logic = open(art);
    ASSERT_TRUE(waitAnswered("/play/works", 1));
    settle();
    EXPECT_FALSE(logic->state.loading) << "loading clears on every answer";
    EXPECT_EQ(updateCount, 0);
    // The whole work is compared, so a field changed by a failed answer would be noticed.
    EXPECT_EQ(logic->state.work, art) << "the route's work stays";
    close("t1");
  }
  // A new video_cover_url that is empty keeps the old one.
  works({infoReply(toolWork("t1", "2"))});
  backend.clearRequests();
  auto logic = open(art);
  ASSERT_TRUE(waitAnswered("/play/works", 1));
  settle();
  // The last row left the counter at 0, so exactly one update comes from this good answer.
  EXPECT_EQ(updateCount, 1);
  EXPECT_EQ(logic->state.work.video_cover_url, art.video_cover_url);
}

TEST_F(ToolDetailLogicTest, BadAnswersAreLoggedAndSurvived) {
  QJsonObject paramsText = toolWork("t1", "2");
  paramsText.insert("params", "{not json");
  QJsonObject paramsList = toolWork("t1", "2");
  paramsList.insert("params", "[1,2]");
  QJsonObject widthAbc = toolWork("t1", "2");
  widthAbc.insert("img_width", "");
  widthAbc.insert("params", R"({"image_width":"abc"})");
  QJsonObject infoTyped = toolWork("t1", "2");
  // The status is expected as text; a list makes reading the info fail as a whole, so the opened
  // work must stay.
  infoTyped.insert("status", QJsonArray{1});
  struct Row {
    const char* name;
    Reply reply;
    const char* logged;
    // Read from the status: each row opens with 0 and the answers carry 2, so a 2 afterwards means
    // the answer was taken over.
    bool applied;  // the work was replaced
    bool hasParams;
  };
  const Row rows[] = {
      {"info as a list", Reply::ok(QJsonObject{{"info", QJsonArray{}}}), "info is not an object",
       false, false},
      {"data as text", Reply::ok(QJsonValue(QStringLiteral("oops"))), "data is not an object",
       false, false},
      {"params no JSON", infoReply(paramsText), "解析 param 失败", true, false},
      {"params a JSON list", infoReply(paramsList), "解析 param 失败", true, false},
      {"image_width abc", infoReply(widthAbc), nullptr, true, true},
      {"a field of the wrong type", infoReply(infoTyped), "_fetchData error", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    works({row.reply});
    backend.clearRequests();
    // Created before the controller so that it catches everything logged on opening, and anew in
    // each row so that an earlier message cannot satisfy a later check.
    LogCapture logs;
    auto logic = open("t1", "0");
    ASSERT_TRUE(waitAnswered("/play/works", 1));
    settle();
    // A null text means that the row makes no claim about the log.
    if (row.logged) {
      EXPECT_FALSE(logs.lines().filter(QString::fromUtf8(row.logged)).isEmpty());
    }
    EXPECT_EQ(logic->state.work.status == "2", row.applied);
    // Params that parse are kept even if a value in them is useless: abc gives no width, yet the
    // params are present.
    EXPECT_EQ(logic->state.params.has_value(), row.hasParams);
    if (row.hasParams) {
      EXPECT_EQ(logic->state.work.img_width, "") << "abc fills nothing";
    }
    close("t1");
  }
}

TEST_F(ToolDetailLogicTest, WithoutAWorksIdNothingIsAsked) {
  auto empty = open(QString(), "0");
  // Runs the event loop for a while, since a request sent late would slip past a check made at
  // once.
  pumpFor(50);
  EXPECT_EQ(polls(), 0u);
  // Loading clears when an answer comes, and here none is asked for.
  EXPECT_TRUE(empty->state.loading);
}

}  // namespace
