// The painting detail: its countdown and polls under FakeClock, the retry after a waiting
// time that is not a whole number or a failed poll at time-up, the answer's fields, the
// save address, and the page's views.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <atomic>
#include <mutex>
#include <vector>

#include "app/core/lifetime.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/units.h"
#include "app/features/painting/paint_detail_logic.h"
#include "app/features/painting/paint_detail_page.h"
#include "app/features/painting/paint_detail_parts.h"
#include "app/paint/colors.h"
#include "app/state/play_records.h"
#include "app/state/works_records.h"
#include "app/widgets/media/net_image_view.h"
#include "tests/backend/draw_studio.h"
#include "tests/painting_detail/paint_fixture.h"
#include "tests/support/local_client.h"
#include "tavrin/channels.h"

using namespace paint_test;
using localbackend::Reply;
using localbackend::Request;

namespace {

// Answers the polls from a script, one reply per poll (the last one repeats).
class Script {
 public:
  // Needs at least one reply: next() works with size() - 1, which wraps round to a huge number for
  // an empty list.
  explicit Script(std::vector<Reply> replies) : replies_(std::move(replies)) {}
  Reply next() {
    std::lock_guard lock(mutex_);
    // The count goes up on each call while the index stops at the last reply. With three replies,
    // calls 0, 1, 2 and 3 give replies 0, 1, 2 and 2.
    const size_t i = std::min(calls_++, replies_.size() - 1);
    return replies_[i];
  }

 private:
  // Guards calls_, so that two requests handled at the same time still take two different steps of
  // the script.
  std::mutex mutex_;
  std::vector<Reply> replies_;
  size_t calls_ = 0;
};

class PaintDetailTest : public PaintFixture {
 protected:
  // Registers a controller for the work under its own tag. The tests wait for the first poll
  // straight after this, with no further call to start it, so the script has to be in place before
  // open().
  std::shared_ptr<AiPaintDetailLogic> open(const QString& id, const QString& status,
                                           std::optional<QString> from = std::nullopt) {
    PaintWorksInfo art;
    art.works_id = id;
    art.status = status;
    auto logic = registry().put<AiPaintDetailLogic>(
        std::make_shared<AiPaintDetailLogic>(art, from), paintDetailTag(id));
    // Attached after put(), so updateCount leaves out whatever was announced while the controller
    // was being registered.
    logic->onUpdate(updates_, [this] { ++updateCount; });
    return logic;
  }
  void script(std::vector<Reply> replies) {
    // The handler outlives this function, so it shares ownership of the script. Calling script()
    // again installs a new one that starts from its first reply.
    auto s = std::make_shared<Script>(std::move(replies));
    backend.on("/draw/worksInfo", [s](const Request&) { return s->next(); });
  }
  // The total runs on until clearRequests(), so tests that loop over rows clear it first to count
  // each row from zero.
  size_t polls() const { return backend.requestCount("/draw/worksInfo"); }
  // Steps whole seconds, letting each poll's answer arrive. A poll counts from the moment the
  // controller asks, so a loaded machine that is slow to send it is waited for too.
  void seconds(int n) {
    for (int i = 0; i < n; ++i) {
      // One second at a time, with the answers let in after each, so that the controller has
      // handled a poll's reply before the next second is counted.
      clock->advance(1000);
      settlePolls();
    }
  }

  int updateCount = 0;
  Lifetime updates_;
};

TEST_F(PaintDetailTest, CountsDownAndPollsEverySixthSecond) {
  // A single reply repeats for every poll. It says 125 seconds each time, which is 2 minutes 5
  // seconds, and so would put the countdown back if a quiet poll were allowed to restart it.
  script({infoReply(work("w1", "1", "125"))});
  auto logic = open("w1", "0", QStringLiteral("create"));
  EXPECT_EQ(logic->state.from, "create");
  ASSERT_TRUE(waitAnswered("/draw/worksInfo", 1));
  EXPECT_EQ(logic->state.leftTime.get(), "预计还需 2分5秒");
  EXPECT_FALSE(logic->state.done);
  EXPECT_TRUE(logic->isCounting());
  const double end = logic->endTime();

  seconds(1);
  EXPECT_EQ(logic->state.leftTime.get(), "预计还需 2分4秒");
  seconds(4);
  EXPECT_EQ(polls(), 1u) << "no poll before the 6th second";
  seconds(1);
  EXPECT_EQ(polls(), 2u) << "the 6th second polls";
  // Six seconds in, 125 - 6 = 119 seconds are left, shown as 1 minute 59. Had the poll's new 125
  // been taken over, the text would be back at 2 minutes 5 and the end time would have moved.
  EXPECT_DOUBLE_EQ(logic->endTime(), end) << "a quiet poll keeps the countdown";
  EXPECT_EQ(logic->state.leftTime.get(), "预计还需 1分59秒");
  seconds(5);
  EXPECT_EQ(polls(), 2u);
  seconds(1);
  EXPECT_EQ(polls(), 3u) << "the 12th second polls";
  EXPECT_DOUBLE_EQ(logic->endTime(), end);
}

TEST_F(PaintDetailTest, MinutesPastAnHourAreNotHours) {
  script({infoReply(work("w1", "1", "3700"))});
  auto logic = open("w1", "1");
  ASSERT_TRUE(waitAnswered("/draw/worksInfo", 1));
  // 3700 seconds are 61 * 60 + 40, so the minutes run past 59 and no hour part appears.
  EXPECT_EQ(logic->state.leftTime.get(), "预计还需 61分40秒");
}

TEST_F(PaintDetailTest, TimeUpPollsAfter300msAndStartsTheNextCountdown) {
  script({infoReply(work("w1", "1", "3")), infoReply(work("w1", "1", "30")),
          infoReply(work("w1", "2", ""))});
  auto logic = open("w1", "0");
  ASSERT_TRUE(waitAnswered("/draw/worksInfo", 1));
  // The three seconds of the first answer run out. The countdown has stopped at zero, but the next
  // poll is only scheduled, which is the state the two flags tell apart.
  seconds(3);
  EXPECT_EQ(logic->state.leftTime.get(), "预计还需 0分0秒");
  EXPECT_FALSE(logic->isCounting());
  EXPECT_TRUE(logic->isTimeUpFetchPending());
  // Stops 1 ms short of the delay; the single millisecond after it completes the 300 and sets off
  // the poll.
  advance(299, 299);
  EXPECT_EQ(polls(), 1u) << "not before 300 ms";
  advance(1, 1);
  ASSERT_TRUE(waitAnswered("/draw/worksInfo", 2));
  EXPECT_TRUE(logic->isCounting()) << "still running: a new countdown";
  EXPECT_EQ(logic->state.leftTime.get(), "预计还需 0分30秒");
  // The end is kept in seconds of wall time, so the clock's milliseconds are divided by 1000
  // before the 30 are added. The exact match relies on the clock not having moved since the answer
  // came in.
  EXPECT_DOUBLE_EQ(logic->endTime(), double(clock->wallMs()) / 1000 + 30);

  seconds(6);  // the quiet poll answers done
  ASSERT_EQ(polls(), 3u);
  EXPECT_TRUE(logic->state.done);
  EXPECT_FALSE(logic->isCounting());
  // Longer than the 30-second countdown, so a leftover six-second poll and a leftover time-up poll
  // would both have shown up by now.
  seconds(40);
  EXPECT_EQ(polls(), 3u) << "a done work is not asked again";
}

// The mend: a poll at time-up that fails does not leave the page at zero for good; it asks
// again 10 s later.
TEST_F(PaintDetailTest, FailedTimeUpPollAsksAgainTenSecondsLater) {
  struct Row {
    const char* name;
    Reply failed;
  };
  // Three ways to fail: the back end refuses with an error code, it reports success but carries no
  // info, or the reply isn't JSON at all. Each has to lead to the same retry.
  const Row rows[] = {
      {"refused", Reply::failure(10005, "busy")},
      {"no info in the answer", Reply::ok(QJsonObject())},
      {"server error", Reply::raw("bad gateway", "text/plain", 502)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row opens the same work, and so uses the same tag. The earlier controller is dropped
    // and the request count set back before the new script starts.
    backend.clearRequests();
    registry().clear();
    script({infoReply(work("w1", "1", "2")), row.failed, infoReply(work("w1", "2"))});
    auto logic = open("w1", "0");
    ASSERT_TRUE(waitAnswered("/draw/worksInfo", 1));
    advance(2300, 100);  // time-up at 2 s, the poll 300 ms later
    ASSERT_TRUE(waitAnswered("/draw/worksInfo", 2));
    EXPECT_EQ(logic->state.leftTime.get(), "预计还需 0分0秒");
    // The text stays at zero while the retry waits, so only this flag shows that the page has not
    // given up.
    EXPECT_TRUE(logic->isRetryPending());
    // The retry is counted from the failed answer: 9900 ms bring nothing, and the last 100 ms make
    // up the full 10 seconds.
    advance(9900, 100);
    EXPECT_EQ(polls(), 2u) << "nothing before 10 s";
    advance(100, 100);
    ASSERT_TRUE(waitAnswered("/draw/worksInfo", 3));
    EXPECT_EQ(logic->state.info.status, "2");
    EXPECT_TRUE(logic->state.done);
    EXPECT_FALSE(logic->isRetryPending());
    advance(30000, 1000);
    EXPECT_EQ(polls(), 3u) << "done: no more polls";
  }
}

// A work deleted elsewhere answers "not found": the page ends as failed and asks no more,
// whether the first poll or a later one says so.
TEST_F(PaintDetailTest, AWorkThatIsGoneEndsAsFailedAndIsNotAskedAgain) {
  // With 1 the very first poll finds the work gone. With 2 the first answer gives a two-second
  // countdown, and the poll at time-up finds it gone.
  for (int goneAt : {1, 2}) {
    SCOPED_TRACE(goneAt);
    backend.clearRequests();
    registry().clear();
    // The code decides what happens next: 12002 ends the work for good, whereas 10005 in the other
    // tests leaves the controller asking again.
    const Reply gone = Reply::failure(12002, "作品不存在");
    if (goneAt == 1) script({gone});
    else script({infoReply(work("w1", "1", "2")), gone});
    auto logic = open("w1", "1");
    ASSERT_TRUE(waitAnswered("/draw/worksInfo", 1));
    if (goneAt == 2) {
      advance(2300, 100);
      ASSERT_TRUE(waitAnswered("/draw/worksInfo", 2));
    }
    // The reply carries no info, so the controller itself must set the failed status "3"; the work
    // was opened with "1".
    EXPECT_EQ(logic->state.info.status, "3");
    EXPECT_FALSE(logic->state.done);
    EXPECT_FALSE(logic->isRetryPending());
    const size_t asked = polls();
    // Well past the 10 seconds after which an ordinary failure would have been asked again.
    advance(30000, 1000);
    EXPECT_EQ(polls(), asked) << "no poll after the work is gone";
  }
}

TEST_F(PaintDetailTest, QuietPollFailureKeepsCounting) {
  // Twenty seconds leave room for the quiet polls at the 6th and 12th second, so time-up plays no
  // part. The refused poll neither stops the countdown nor brings the next one forward.
  script({infoReply(work("w1", "1", "20")), Reply::failure(10005, "busy"),
          infoReply(work("w1", "1", "20"))});
  auto logic = open("w1", "0");
  ASSERT_TRUE(waitAnswered("/draw/worksInfo", 1));
  seconds(6);
  ASSERT_EQ(polls(), 2u);
  EXPECT_TRUE(logic->isCounting());
  EXPECT_FALSE(logic->isRetryPending()) << "only the time-up poll is asked again";
  seconds(6);
  EXPECT_EQ(polls(), 3u);
}

// The mend: a waiting time that is not a whole number still refreshes the page, counts 10 s
// and asks again.
TEST_F(PaintDetailTest, NonWholeWaitingTimeCountsTenSecondsThenPolls) {
  // A fraction, a word and an empty text: none is a whole number, and all three have to fall back
  // to ten seconds.
  for (const char* waiting : {"1.5", "abc", ""}) {
    SCOPED_TRACE(waiting);
    backend.clearRequests();
    registry().clear();
    // The counter belongs to the fixture and would carry over from the row before.
    updateCount = 0;
    const QString w = QString::fromLatin1(waiting);
    script({infoReply(work("w1", "1", w)), infoReply(work("w1", "1", w)),
            infoReply(work("w1", "1", "30"))});
    auto logic = open("w1", "0");
    ASSERT_TRUE(waitAnswered("/draw/worksInfo", 1));
    EXPECT_EQ(updateCount, 1) << "the page is refreshed";
    EXPECT_EQ(logic->state.info.waiting_time, w);
    EXPECT_EQ(logic->state.leftTime.get(), "预计还需 0分10秒");
    // The quiet poll in the 6th second gets the same unusable time and leaves the countdown alone.
    // Four more seconds therefore complete the ten, and the time-up poll follows 300 ms later as
    // the third request, this time with a proper 30.
    seconds(6);
    EXPECT_EQ(polls(), 2u);  // the quiet poll
    seconds(4);
    EXPECT_TRUE(logic->isTimeUpFetchPending());
    advance(300, 100);
    ASSERT_TRUE(waitAnswered("/draw/worksInfo", 3));
    EXPECT_TRUE(logic->isCounting());
    EXPECT_EQ(logic->state.leftTime.get(), "预计还需 0分30秒");
  }
}

TEST_F(PaintDetailTest, FailedWorkIsNotFetchedAgain) {
  script({infoReply(work("w1", "3"))});
  auto logic = open("w1", "0");
  ASSERT_TRUE(waitAnswered("/draw/worksInfo", 1));
  // Done stands for a finished picture, not for any final status: a failed work is not done, yet
  // it isn't counted down or polled either.
  EXPECT_FALSE(logic->state.done);
  EXPECT_FALSE(logic->isCounting());
  seconds(30);
  EXPECT_EQ(polls(), 1u);
}

TEST_F(PaintDetailTest, ReadsTheAnswersFields) {
  QJsonObject module;
  module.insert(QStringLiteral("type"), QStringLiteral("play_hires_fix"));
  QJsonObject params;
  params.insert(QStringLiteral("prompt"), QStringLiteral("雪山"));
  struct Row {
    const char* name;
    QJsonValue allow;
    bool allowAgain;
    QJsonValue hd;
    bool hasHd;
  };
  // Only the number 1 allows another submit; the text "1" does not. In the same way a button's
  // module has to be an object, and a list holding that object counts as none.
  const Row rows[] = {
      {"number 1 and an object", 1, true, module, true},
      {"text 1 and a list", QStringLiteral("1"), false, QJsonArray{module}, false},
      {"number 0 and absent", 0, false, QJsonValue(), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    registry().clear();
    QJsonObject extra;
    extra.insert(QStringLiteral("allow_again_submit"), row.allow);
    // A null value marks the row where the key is left out of the answer altogether, rather than
    // sent as null.
    if (!row.hd.isNull()) extra.insert(QStringLiteral("hd_btn"), row.hd);
    extra.insert(QStringLiteral("params"), params);
    extra.insert(QStringLiteral("tweet_module"), QJsonArray());
    script({infoReply(work("w1", "2"), extra)});
    backend.clearRequests();
    auto logic = open("w1", "0");
    ASSERT_TRUE(waitAnswered("/draw/worksInfo", 1));
    EXPECT_EQ(logic->state.allowAgain, row.allowAgain);
    EXPECT_EQ(logic->state.hdModule.has_value(), row.hasHd);
    EXPECT_FALSE(logic->state.tweetModule.has_value()) << "a list is no module";
    ASSERT_TRUE(logic->state.params.has_value());
    EXPECT_EQ(logic->state.params->value(QStringLiteral("prompt")).toString(), "雪山");
    EXPECT_TRUE(logic->state.done);
  }
}

TEST_F(PaintDetailTest, SaveAddressTable) {
  struct Row {
    const char* name;
    const char* download;
    const char* url;
    const char* original;
    bool watermark;
    const char* expected;
  };
  // With the watermark on, the download address comes first and works_url stands in for it. With
  // it off, the original comes first, again with works_url as the fallback. When all are empty the
  // result is empty too.
  const Row rows[] = {
      {"download preferred", "https://x/d.png", "https://x/u.png", "https://x/o.png", true,
       "https://x/d.png"},
      {"no download: works_url", "", "https://x/u.png", "https://x/o.png", true, "https://x/u.png"},
      {"watermark off: original", "https://x/d.png", "https://x/u.png", "https://x/o.png", false,
       "https://x/o.png"},
      {"watermark off, no original", "", "https://x/u.png", "", false, "https://x/u.png"},
      {"nothing to save", "", "", "", true, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Needs no registry and no poll, since the choice depends only on the three addresses and the
    // flag filled in here.
    AiPaintDetailLogic logic;
    logic.state.info.download_works_url = QString::fromLatin1(row.download);
    logic.state.info.works_url = QString::fromLatin1(row.url);
    logic.state.info.works_original_url = QString::fromLatin1(row.original);
    logic.state.saveWatermark = row.watermark;
    EXPECT_EQ(logic.saveAddress(), QString::fromLatin1(row.expected));
  }
}

// Saving through the save-as dialog (answered by a fake file selector): the setting picks the
// watermarked or the original picture, and that picture is what lands in the file.
TEST_F(PaintDetailTest, SavesThePictureTheSettingPicks) {
  QTemporaryDir out;
  QString chosen;
  tavrin::ChannelRegistry::instance().setMethodHandler(
      QStringLiteral("file_selector"),
      [&](const QString& method, const QVariant&, tavrin::MethodResult result) {
        result(method == QLatin1String("getSavePath") ? tavrin::ChannelReply::success(chosen)
                                                     : tavrin::ChannelReply::notImplemented());
      });
  makeRouter();
  const QString base = QString::fromStdString(backend.baseUrl());
  struct Row {
    const char* name;
    std::optional<bool> setting;
    const char* expectedPicture;
  };
  const Row rows[] = {
      {"never stored: with watermark", std::nullopt, "marked"},
      {"kept on", true, "marked"},
      {"turned off: the original", false, "original"},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Removed first so that the row without a setting really meets an absent key, not a value left
    // by an earlier test or row.
    prefs().remove(QString::fromLatin1(PAINT_SAVE_WATERMARK));
    if (row.setting) prefs().setBool(QString::fromLatin1(PAINT_SAVE_WATERMARK), *row.setting);
    auto logic = std::make_shared<AiPaintDetailLogic>();  // the state reads the setting now
    logic->state.info.status = QStringLiteral("2");
    logic->state.info.works_url = base + QStringLiteral("drawn/marked.png");
    logic->state.info.works_original_url = base + QStringLiteral("drawn/original.png");
    // A new name for each row, saved1.png to saved3.png, so a file from an earlier row can't be
    // taken for this one's result.
    chosen = out.filePath(QStringLiteral("saved%1.png").arg(++n));
    std::optional<bool> saved;
    auto run = [&]() -> Task<> {
      const bool ok = co_await logic->saveWork();
      saved = ok;
    };
    Task<> t = run();
    // The save needs both real time, for the download, and clock time, so both move on together
    // until the coroutine has stored its result.
    ASSERT_TRUE(testsupport::settleInRealTime(*clock, [&] { return saved.has_value(); }, 40000));
    EXPECT_TRUE(*saved);
    const QImage file(chosen);
    // The expected picture is drawn afresh from the same name as the address, which ties the saved
    // file to the chosen address.
    const QImage expected = QImage::fromData(
        QByteArray::fromStdString(localbackend::DrawStudio::drawPng(row.expectedPicture)), "PNG");
    ASSERT_FALSE(file.isNull());
    // QImage's comparison is false for images of different formats, so both are converted to one
    // format and only size and pixels decide.
    EXPECT_EQ(file.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
  }
  // The handler refers to locals of this test, so it is taken out before they go.
  tavrin::ChannelRegistry::instance().setMethodHandler(QStringLiteral("file_selector"), {});
}

TEST_F(PaintDetailTest, WatermarkSettingIsReadWhenTheStateIsMade) {
  EXPECT_TRUE(AiPaintDetailState().saveWatermark) << "true when never stored";
  prefs().setBool(QString::fromLatin1(PAINT_SAVE_WATERMARK), false);
  // Made while the setting is off. Turning the setting on afterwards leaves this state as it was,
  // and only a newly made one sees the change.
  AiPaintDetailState off;
  EXPECT_FALSE(off.saveWatermark);
  prefs().setBool(QString::fromLatin1(PAINT_SAVE_WATERMARK), true);
  EXPECT_FALSE(off.saveWatermark) << "read once";
  EXPECT_TRUE(AiPaintDetailState().saveWatermark);
}

TEST_F(PaintDetailTest, NoArtinfoMakesNoRequest) {
  makeRouter();
  auto* page = new AiPaintDetailPage(RouteArgs(), window.get());
  page->resize(1200, 760);
  page->show();
  // Gives a request time to go out, so that the zero below means none was made rather than none
  // yet.
  pumpFor(50);
  EXPECT_EQ(polls(), 0u);
  EXPECT_TRUE(page->deleteAction()->isHidden());
  // This page was made by hand and not by the router, so the test has to dispose of it and delete
  // it itself.
  page->dispose();
  delete page;
}

// Pushes the page for a work and waits for its first answer.
class PaintDetailPageTest : public PaintDetailTest {
 protected:
  // Opens another page first, so the detail has a route beneath it to return to. The result is
  // null if the top route holds some other page, hence the assert in the callers. They also wait
  // for the first answer themselves.
  AiPaintDetailPage* push(const QJsonObject& art) {
    makeRouter();
    router->toNamed(QStringLiteral("/setting"));
    advance(300, 20);
    RouteArgs args;
    args.insert(QStringLiteral("artinfo"), QVariant::fromValue(PaintWorksInfo::fromJson(art)));
    router->toNamed(QStringLiteral("/paintDetail"), args);
    advance(300, 20);
    auto* page = dynamic_cast<AiPaintDetailPage*>(router->top().widget);
    return page;
  }
};

TEST_F(PaintDetailPageTest, ViewsFollowTheStatus) {
  QJsonObject running = work("w1", "1", "125");
  // An empty width leaves no proportions to work from, so the picture box takes its fixed height
  // of 1100 units, which su() converts for the current window scale.
  running.insert(QStringLiteral("width"), QString());
  script({infoReply(running)});
  AiPaintDetailPage* page = push(running);
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitAnswered("/draw/worksInfo", 1));
  EXPECT_TRUE(page->deleteAction()->isHidden()) << "no delete while it is made";
  EXPECT_EQ(page->pictureArea()->shows(), paint_detail::PictureArea::Shows::creating);
  EXPECT_DOUBLE_EQ(page->pictureBoxSize().height(), su(1100)) << "no width: 1100 units";
  EXPECT_TRUE(page->promptBox()->isHidden());
  EXPECT_FALSE(page->saveButton()->isActive());
  EXPECT_EQ(page->pictureArea()->leftTime(), "预计还需 2分5秒");
  seconds(1);
  EXPECT_EQ(page->pictureArea()->leftTime(), "预计还需 2分4秒");
  grabTo(window.get(), QStringLiteral("detail_counting"));
}

TEST_F(PaintDetailPageTest, TheArtInfoLinesShowThePicturesWithoutTheirSignedQueries) {
  QJsonObject done = work("w7", "2");
  const QString picture = QString::fromStdString(backend.baseUrl()) + QStringLiteral("drawn/w7.png");
  const QString signedQuery = QStringLiteral("?sign=5d41402abc4b2a76b9719d911017c592&expires=1700003600");
  // All four addresses get the query, so one that is logged uncut is caught whichever field it
  // comes from.
  for (const char* key : {"works_url", "works_original_url", "download_works_url", "video_cover_url"})
    done.insert(QLatin1String(key), picture + signedQuery);
  script({infoReply(done)});
  // Capturing starts before the page is pushed, because the lines looked for are written while it
  // opens and loads.
  LogCapture logs;
  ASSERT_TRUE(push(done));
  ASSERT_TRUE(waitAnswered("/draw/worksInfo", 1));
  const QStringList artInfo = logs.lines().filter(QStringLiteral("artInfo: "));
  ASSERT_EQ(artInfo.size(), 2) << "the page's line and the controller's";
  for (const QString& line : artInfo) EXPECT_TRUE(line.contains(picture + QStringLiteral("?…"))) << line.toStdString();
  // Checks every captured line, not only the two above, so the signature may not slip out through
  // some other message either.
  for (const QString& line : logs.lines()) EXPECT_FALSE(line.contains(QStringLiteral("sign="))) << line.toStdString();
}

TEST_F(PaintDetailPageTest, FailureTextsAndTheRenewButton) {
  struct Row {
    const char* name;
    const char* status;
    const char* desc;
    const char* expected;
  };
  // A reason from the server is shown as it is. Without one the status picks the text: "4" asks
  // for the content to be changed, "3" to try again later.
  const Row rows[] = {
      {"refused, no reason", "4", "", "内容涉嫌违规，生成失败，请修改后重试"},
      {"failed, no reason", "3", "", "生成失败，请稍后重试"},
      {"failed with reason", "3", "排队超时", "排队超时"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The earlier row's router goes before the registry is cleared, so its page is not kept while
    // its controller is taken away; push() then makes a new router.
    router.reset();
    registry().clear();
    backend.clearRequests();
    QJsonObject failed = work("w1", QString::fromLatin1(row.status));
    failed.insert(QStringLiteral("status_desc"), QString::fromUtf8(row.desc));
    QJsonObject extra;
    extra.insert(QStringLiteral("allow_again_submit"), QStringLiteral("1"));
    script({infoReply(failed, extra)});
    // Pushed as "0" while the answer says failed, so the failure view can only come from the poll
    // and not from the route's argument.
    AiPaintDetailPage* page = push(work("w1", "0"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitAnswered("/draw/worksInfo", 1));
    EXPECT_EQ(page->pictureArea()->shows(), paint_detail::PictureArea::Shows::failure);
    EXPECT_EQ(page->pictureArea()->failureText(), QString::fromUtf8(row.expected));
    EXPECT_FALSE(page->deleteAction()->isHidden());
    EXPECT_TRUE(page->renewButton()->isHidden()) << "the text \"1\" shows no renew button";
    if (row.status[0] == '4') grabTo(window.get(), QStringLiteral("detail_refused"));
  }
}

TEST_F(PaintDetailPageTest, FinishedWorkShowsItsPictureAndDeletes) {
  QJsonObject done = work("w9", "2");
  done.insert(QStringLiteral("works_url"),
              QString::fromStdString(backend.baseUrl()) + QStringLiteral("drawn/w9.png"));
  QJsonObject extra;
  extra.insert(QStringLiteral("allow_again_submit"), 1);
  QJsonObject module;
  module.insert(QStringLiteral("type"), QStringLiteral("play_hires_fix"));
  extra.insert(QStringLiteral("hd_btn"), module);
  extra.insert(QStringLiteral("video_btn"), module);
  script({infoReply(done, extra)});
  // The handler may run on another thread than the test, so the count is atomic and the text has
  // its own lock.
  std::atomic<int> deletes{0};
  std::string deletedIds;
  std::mutex m;
  backend.on("/draw/delWorks", [&](const Request& r) {
    std::lock_guard lock(m);
    deletedIds = r.bodyObject().value(QStringLiteral("works_ids")).toString().toStdString();
    // Raised after the ids are stored, so once the test sees a count of 1 the ids are there to
    // read.
    ++deletes;
    return Reply::ok();
  });
  makeRouter();
  // the page that opened the detail (the bottom route is never closed)
  router->toNamed(QStringLiteral("/setting"));
  advance(300, 20);
  RouteArgs args;
  args.insert(QStringLiteral("artinfo"), QVariant::fromValue(PaintWorksInfo::fromJson(done)));
  // Kept because this task ends when the route closes and then carries the page's result, which
  // the last lines read.
  Task<QVariant> closed = router->toNamed(QStringLiteral("/paintDetail"), args);
  advance(300, 20);
  auto* page = dynamic_cast<AiPaintDetailPage*>(router->top().widget);
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitAnswered("/draw/worksInfo", 1));
  EXPECT_EQ(page->pictureArea()->shows(), paint_detail::PictureArea::Shows::picture);
  EXPECT_FALSE(page->renewButton()->isHidden());
  EXPECT_FALSE(page->hdButton()->isHidden());
  EXPECT_FALSE(page->videoButton()->isHidden());
  EXPECT_TRUE(page->saveButton()->isActive());
  EXPECT_FALSE(page->promptBox()->isHidden());
  // The picture arrives over the local connection after the page is already up, so the grabs have
  // to wait until it has been decoded.
  ASSERT_TRUE(pumpUntil([&] { return !page->pictureArea()->picture()->image().isNull(); }, 5000));
  pumpFor(50);
  grabTo(window.get(), QStringLiteral("detail_finished"));
  setDarkTheme(true);
  window->update();
  const QImage dark = window->grab().toImage();
  grabTo(window.get(), QStringLiteral("detail_finished_dark"));
  // the page and the icon buttons follow the theme
  EXPECT_EQ(dark.pixelColor(5, dark.height() / 2), pickThemeColor(colorPageBackground));
  // A point 3 pixels in from the left and bottom edges, meant to hit the button's fill and not its
  // icon or text.
  const QPoint hd = page->hdButton()->mapTo(window.get(), QPoint(3, page->hdButton()->height() - 3));
  EXPECT_EQ(dark.pixelColor(hd), pickThemeColor(paint_detail::kIconButtonFill));
  setDarkTheme(false);

  ASSERT_FALSE(page->deleteAction()->isHidden());
  QTest::mouseClick(page->deleteAction(), Qt::LeftButton);
  advance(300, 20);
  QAbstractButton* confirm = nullptr;
  for (QWidget* w : window->findChildren<QWidget*>(QStringLiteral("confirm_card")))
    if (w->isVisible()) confirm = w->findChild<QAbstractButton*>(QStringLiteral("confirm_confirm"));
  ASSERT_TRUE(confirm) << "the delete action asks first";
  grabTo(window.get(), QStringLiteral("detail_delete_confirm"));
  // Nothing may be sent until the question is confirmed.
  EXPECT_EQ(deletes.load(), 0);
  QTest::mouseClick(confirm, Qt::LeftButton);
  advance(400, 20);  // the button's callback runs once the dialog has closed
  ASSERT_TRUE(pumpUntil([&] { return deletes.load() == 1; }));
  {
    std::lock_guard lock(m);
    EXPECT_EQ(deletedIds, "w9");
  }
  pumpFor(50);
  advance(400, 20);
  ASSERT_TRUE(closed.isDone());
  // A successful delete closes the page with this word as the route's result, which tells the page
  // beneath what happened.
  EXPECT_EQ(closed.result().toString(), "delete");
}

TEST_F(PaintDetailPageTest, RenewAndHdOpenTheirPages) {
  QJsonObject done = work("w9", "2");
  done.insert(QStringLiteral("works_url"), QStringLiteral("https://cdn.example/w9.png"));
  QJsonObject params;
  params.insert(QStringLiteral("prompt"), QStringLiteral("雪山"));
  params.insert(QStringLiteral("size_id"), QStringLiteral("3"));
  QJsonObject hd;
  hd.insert(QStringLiteral("type"), QStringLiteral("play_photo_enhance"));
  QJsonObject extra;
  extra.insert(QStringLiteral("allow_again_submit"), 1);
  extra.insert(QStringLiteral("params"), params);
  extra.insert(QStringLiteral("hd_btn"), hd);
  script({infoReply(done, extra)});
  AiPaintDetailPage* page = push(work("w9", "2"));
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitAnswered("/draw/worksInfo", 1));

  QTest::mouseClick(page->renewButton(), Qt::LeftButton);
  advance(300, 20);
  ASSERT_EQ(router->currentRouteName(), "/paintCreate");
  const RouteArgs args = router->currentArgs();
  const ModuleInfo module = args.value(QStringLiteral("module_info")).value<ModuleInfo>();
  EXPECT_EQ(module.type, "text2image") << "no tweet_module: text-to-image";
  EXPECT_EQ(module.title, "AI绘画");
  // The work's parameters are handed on unchanged, so the create page can start from the same
  // prompt and size.
  EXPECT_EQ(args.value(QStringLiteral("renew_data")).value<QJsonObject>(), params);
  router->back();
  advance(300, 20);

  QTest::mouseClick(page->hdButton(), Qt::LeftButton);
  advance(300, 20);
  EXPECT_EQ(router->currentRouteName(), "/aiToolHiresFix");
  const QVariant renew = router->currentArgs().value(QStringLiteral("renew_data"));
  // The type is checked first, since reading a QVariant as another type gives a default record,
  // and the address check would then fail without showing why.
  ASSERT_EQ(renew.metaType(), QMetaType::fromType<PlayPostData>());
  EXPECT_EQ(renew.value<PlayPostData>().image_url, "https://cdn.example/w9.png");
}

TEST_F(PaintDetailPageTest, UnfinishedWorkIgnoresRenewAndSave) {
  QJsonObject extra;
  extra.insert(QStringLiteral("allow_again_submit"), 1);
  script({infoReply(work("w1", "1", "60"), extra)});
  AiPaintDetailPage* page = push(work("w1", "0"));
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitAnswered("/draw/worksInfo", 1));
  // The number 1 makes the button appear even for a running work; it is the status that keeps it
  // inactive. Clicking renew or save must therefore leave the route as it was.
  ASSERT_FALSE(page->renewButton()->isHidden());
  EXPECT_FALSE(page->renewButton()->isActive());
  QTest::mouseClick(page->renewButton(), Qt::LeftButton);
  QTest::mouseClick(page->saveButton(), Qt::LeftButton);
  advance(300, 20);
  EXPECT_EQ(router->currentRouteName(), "/paintDetail");
}

TEST_F(PaintDetailPageTest, FailedDeleteKeepsThePage) {
  script({infoReply(work("w9", "2"))});
  backend.on("/draw/delWorks", [](const Request&) { return Reply::failure(10010, "删除失败"); });
  AiPaintDetailPage* page = push(work("w9", "2"));
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitAnswered("/draw/worksInfo", 1));
  // Called directly, past the confirming dialog, because only the server's refusal matters here.
  page->logic()->deleteWork();
  ASSERT_TRUE(waitAnswered("/draw/delWorks", 1));
  // Time enough for the page to have closed if the refusal had been taken as a success.
  advance(400, 20);
  EXPECT_EQ(router->currentRouteName(), "/paintDetail");
}

}  // namespace
