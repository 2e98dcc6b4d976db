// The creation intercept page offscreen against the in-process local back end under
// FakeClock: a done preview keeps the work in preparation on screen while its bar fills, the
// bar's end continues the creation with the preview's audio and lands on the new work; a
// refused continuation shows its message, and the retry continues with the stored audio
// without a second preview; answers of the wrong kind end on the retry too.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/storyboard/ai_video_intercept_logic.h"
#include "app/features/storyboard/ai_video_intercept_page.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/controls/timed_progress_bar.h"
#include "tests/backend/storyboard_studio.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

using localbackend::Reply;
using localbackend::Request;

namespace {

const char* kPreview = "/tweetText2Video/submitPreview";
// The continuation's path depends on the module type: text2video posts to the first of these two,
// videomix to the second.
const char* kSubmitT2v = "/tweetText2Video/submitText2Video";
const char* kSubmitMix = "/tweetText2Video/submitVideoMix";

// Time comes from two sources here. The bar runs on FakeClock and moves when a test advances it,
// while the local back end's answers arrive when the event loop is pumped. A test can therefore
// hold the bar still while a request completes.
class InterceptTest : public ::testing::Test {
 protected:
  // The clock comes first so that whatever is created later already runs on it. The window has to
  // exist before the overlay host and the router, which are both built on it, and the router is
  // made global before the first route opens.
  void SetUp() override {
    clock = std::make_unique<FakeClock>();
    ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
    AppLogic::ensureRegistered();
    window = std::make_unique<QWidget>();
    window->resize(1000, 800);
    Units::setScale(0.5);
    OverlayHost::install(window.get());
    OverlayLook look;
    look.toast = [](const QString&) -> QWidget* { return new QWidget; };
    look.loading = [] { return new QWidget; };
    setOverlayLook(look);
    RouteTable table;
    // The intercept page is built by the app's own route entry, so the real arguments are read;
    // only its transition is dropped. The detail page is a plain one that records what it was
    // opened with.
    table.add("/nav", [](const RouteArgs& a) -> Page* { return new Page(a); }, Transition::none)
        .add("/aiVideoIntercept", appRoutes().find("/aiVideoIntercept")->build, Transition::none);
    table.add("/aiVideoDetail", [this](const RouteArgs& a) -> Page* {
      detailArgs.append(a);
      return new Page(a);
    }, Transition::none);
    router = std::make_unique<Router>(window.get(), std::move(table));
    setRouter(router.get());
    router->toNamed(QStringLiteral("/nav"));
    window->show();
  }
  void TearDown() override {
    // The pages go with the router, but widgets given to deleteLater go only when their
    // DeferredDelete events are delivered. That is done here, while the window and the clock still
    // exist for their destructors.
    router.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.reset();
    setRouter(nullptr);
    setOverlayLook({});
    testsupport::disconnectClient(backend);
    clock.reset();
  }

  // The segment editor's submit body for `title`, its cut signed by the local back end.
  static QVariantMap submitBody(const QString& title, const QString& type = QStringLiteral("text2video")) {
    return localbackend::StoryboardStudio::acceptedSubmission(title, type).toVariantMap();
  }
  // Opens the page and waits for the preview's answer to change its status (`answered`), or
  // only for the preview to be sent.
  AiVideoInterceptPage* open(const QVariantMap& body, const QString& type = QStringLiteral("text2video"),
                             bool answered = true) {
    ModuleInfo module;
    module.type = type;
    module.title = QStringLiteral("AI文字成片");
    // The work shown while the creation is being prepared. Its id is a local one, and its cover
    // and sizes are expected to reach the detail page unchanged.
    VideoWorksInfo work;
    work.works_id = QStringLiteral("local");
    work.video_cover_url = QStringLiteral("http://127.0.0.1/cover.png");
    work.video_width = work.img_width = QStringLiteral("1080");
    work.video_height = work.img_height = QStringLiteral("1920");
    // Counted before the push so that a test can open several pages: the wait requires exactly one
    // more preview than before.
    const size_t before = backend.requestCount(kPreview);
    router->toNamed(QStringLiteral("/aiVideoIntercept"), {{"postData", body},
                                                          {"module_info", QVariant::fromValue(module)},
                                                          {"local_artInfo", QVariant::fromValue(work)}});
    AiVideoInterceptPage* page = nullptr;
    EXPECT_TRUE(pumpUntil([&] {
      page = dynamic_cast<AiVideoInterceptPage*>(router->top().widget);
      return page && backend.requestCount(kPreview) == before + 1 &&
             (!answered || page->logic()->state.previewStatus != MusicCardStatus::generating);
    }));
    return page;
  }
  // Moves the clock in frames until `done` holds (at most `ms`).
  bool advanceUntil(const std::function<bool()>& done, int ms = 60000) {
    for (int t = 0; t < ms; t += 16) {
      if (done()) return true;
      clock->advance(16);
      QCoreApplication::processEvents();
    }
    return pumpUntil(done, 2000);
  }
  // A failure has to show in three places at once: the preview status, the work's own status "3"
  // and the views. The message may be empty, which is then expected on the label too.
  static void expectFailedWith(AiVideoInterceptPage* page, const QString& message) {
    const AiVideoInterceptState& s = page->logic()->state;
    EXPECT_EQ(s.previewStatus, MusicCardStatus::unavailable);
    EXPECT_EQ(s.work.status, "3");
    EXPECT_EQ(s.errorText.get(), message);
    EXPECT_TRUE(page->failedView()->isVisible());
    EXPECT_FALSE(page->creatingView()->isVisible());
    EXPECT_EQ(page->errorLabel()->text(), message);
    EXPECT_FALSE(page->progressBar()) << "no bar under the failure";
  }

  std::unique_ptr<FakeClock> clock;
  localbackend::LocalBackend backend;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
  QList<RouteArgs> detailArgs;
};

}  // namespace

// ---- done, then the continuation

TEST_F(InterceptTest, ADonePreviewFillsTheBarAndContinuesToTheNewWork) {
  const struct {
    const char* type;
    const char* path;
  } cases[] = {{"text2video", kSubmitT2v}, {"videomix", kSubmitMix}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Both cases run in one fixture, so the recorded arguments and requests are emptied to let the
    // counts below start from zero.
    detailArgs.clear();
    backend.clearRequests();
    const QVariantMap body = submitBody(QStringLiteral("夜景"), c.type);
    AiVideoInterceptPage* page = open(body, c.type);
    ASSERT_TRUE(page);
    // A reference to the page's live state: later reads see what the answers have changed since.
    const AiVideoInterceptState& s = page->logic()->state;
    ASSERT_EQ(s.previewStatus, MusicCardStatus::ready);
    EXPECT_EQ(s.work.status, "2");
    EXPECT_TRUE(s.audioUrl.contains("song.wav?preview=")) << s.audioUrl.toStdString();
    // Done looks like working: the work in preparation stays, its bar not yet full.
    EXPECT_TRUE(page->creatingView()->isVisible());
    EXPECT_FALSE(page->failedView()->isVisible());
    TimedProgressAnimation* bar = page->progressBar();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_LT(bar->progress.get(), 1.0);
    EXPECT_EQ(backend.requestCount(c.path), 0u) << "no continuation before the bar ends";

    // Stops on the first frame that shows 100%. The end is reported after a further delay, so at
    // this point nothing may have been posted yet.
    ASSERT_TRUE(advanceUntil([&] { return bar->percentText() == "100%"; }));
    EXPECT_EQ(backend.requestCount(c.path), 0u) << "the end follows the full bar";
    EXPECT_TRUE(page->creatingView()->isVisible());
    ASSERT_TRUE(advanceUntil([&] { return !detailArgs.isEmpty(); }));

    ASSERT_EQ(backend.requestCount(c.path), 1u);
    // The whole object is compared, so a field that is dropped, changed or added along the way
    // fails, not just a wrong audio address.
    QJsonObject wanted = QJsonObject::fromVariantMap(body);
    wanted.insert("audio_url", s.audioUrl);
    EXPECT_EQ(backend.requestsTo(c.path).back().bodyObject(), wanted) << "the body as it came, with the audio";
    EXPECT_EQ(backend.requestCount(kPreview), 1u);
    const RouteArgs& args = detailArgs.back();
    // Merged from two sources: the cover and sizes are those given to open(), while xiaoshuo_id
    // was not set there and has to come from the exchange with the back end. Status "0" marks the
    // work as in progress again.
    const VideoWorksInfo made = args.value("artinfo").value<VideoWorksInfo>();
    EXPECT_FALSE(made.works_id.isEmpty());
    EXPECT_EQ(made.status, "0");
    EXPECT_EQ(made.xiaoshuo_id, "x7");
    EXPECT_EQ(made.video_cover_url, "http://127.0.0.1/cover.png");
    EXPECT_EQ(made.video_height, "1920");
    EXPECT_EQ(made.img_width, "1080");
    EXPECT_EQ(args.value("from").toString(), "create");
    EXPECT_EQ(args.value("module_info").value<ModuleInfo>().type, c.type);
    // A depth of 2 is the home route and the detail page: the intercept page was replaced and not
    // covered, so one back() is enough to return for the next case.
    ASSERT_TRUE(pumpUntil([&] { return !dynamic_cast<AiVideoInterceptPage*>(router->top().widget) &&
                                       router->depth() == 2; }));
    router->back();
    pumpFor(20);
  }
}

TEST_F(InterceptTest, ARefusedContinuationRetriesWithTheStoredAudio) {
  // "[busy]": the back end refuses this preview's first continuation.
  AiVideoInterceptPage* page = open(submitBody(QStringLiteral("[busy]夜景")));
  ASSERT_TRUE(page);
  const AiVideoInterceptState& s = page->logic()->state;
  // A copy and not a reference, because `s` follows the live state and the comparison below would
  // otherwise prove nothing.
  const QString audio = s.audioUrl;
  ASSERT_FALSE(audio.isEmpty());
  ASSERT_TRUE(advanceUntil([&] { return page->failedView()->isVisible(); }));
  expectFailedWith(page, QStringLiteral("排队人数较多，请稍后重试"));
  EXPECT_EQ(s.audioUrl, audio) << "the audio is kept for the retry";

  qobject_cast<QAbstractButton*>(page->retryButton())->click();
  // Read right after the click without pumping, so the reset has to happen within the click itself
  // and cannot wait for an answer.
  EXPECT_EQ(s.previewStatus, MusicCardStatus::generating);
  EXPECT_EQ(s.work.status, "0");
  EXPECT_TRUE(s.errorText.get().isEmpty());
  EXPECT_TRUE(page->creatingView()->isVisible());
  ASSERT_TRUE(page->progressBar()) << "a new bar";
  EXPECT_LT(page->progressBar()->progress.get(), 0.1);
  // The clock is not advanced here, so the bar stands still: the retry posts at once instead of
  // waiting for the bar's end as the first continuation did.
  ASSERT_TRUE(pumpUntil([&] { return !detailArgs.isEmpty(); }));
  EXPECT_EQ(backend.requestCount(kPreview), 1u) << "no second preview";
  const std::vector<Request> sent = backend.requestsTo(kSubmitT2v);
  // The refused request and the retry. Both were preceded by the single preview counted above.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent.back().bodyObject().value("audio_url").toString(), audio);
}

TEST_F(InterceptTest, BadContinuationAnswersEndOnTheRetry) {
  const QString server = tr_("global_server_error");
  // Two groups. A refusal shows the back end's own message, even an empty one. A success that
  // cannot be used shows the general server error; a list as data is logged like a missing
  // works_id, while one of the wrong type is logged as an error.
  const struct {
    const char* name;
    Reply reply;
    QString shown;
    const char* logged;
  } cases[] = {
      {"refused", Reply::failure(10010, "余额不足"), QStringLiteral("余额不足"), "继续创作 失败: 余额不足"},
      {"refused without a message", Reply::failure(10010, ""), QString(), "继续创作 失败: "},
      {"no works_id", Reply::ok(QJsonObject{{"id", "w1"}}), server, "AiVideoIntercept continue answer without works_id "},
      {"data a list", Reply::ok(QJsonArray{"w1"}), server, "AiVideoIntercept continue answer without works_id "},
      {"works_id a number", Reply::ok(QJsonObject{{"works_id", 7}}), server, "AiVideoIntercept continue error "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler gets its own copy because it stays installed and may be called at any time until
    // off() removes it.
    const Reply reply = c.reply;
    backend.on(kSubmitT2v, [reply](const Request&) { return reply; });
    // Set up before the page opens and dropped at the end of the round, so a line logged for one
    // case cannot satisfy the next.
    LogCapture logs;
    AiVideoInterceptPage* page = open(submitBody(QStringLiteral("夜景")));
    ASSERT_TRUE(page);
    ASSERT_TRUE(advanceUntil([&] { return page->failedView()->isVisible(); }));
    expectFailedWith(page, c.shown);
    EXPECT_TRUE(logs.contains(c.logged)) << logs.lines().join("\n").toStdString();
    EXPECT_TRUE(detailArgs.isEmpty());
    // The flag blocks a second post while one is under way, so it has to be cleared on every
    // failing path; left set, the retry button would do nothing.
    EXPECT_FALSE(page->logic()->isContinuing()) << "the next retry may post";
    router->back();
    pumpFor(20);
    backend.off(kSubmitT2v);
  }
}

// ---- guards

TEST_F(InterceptTest, OneContinuationAtATimeAndOnlyWithAudio) {
  // The reply is held back until the gate opens, which keeps the continuation under way for as
  // long as the test needs. The gate is shared with the handler and with the reply that waits on
  // it.
  auto gate = std::make_shared<localbackend::Gate>();
  backend.on(kSubmitT2v, [gate](const Request&) {
    Reply r = Reply::ok(QJsonObject{{"works_id", "w-held"}});
    r.gate = gate;
    return r;
  });
  // A preview without audio: nothing to continue with, and nothing to retry yet.
  AiVideoInterceptPage* silent = open(submitBody(QStringLiteral("[silent]夜景")), "text2video", false);
  ASSERT_TRUE(silent);
  auto logic = silent->logic();
  waitFor(logic->submitPreview());  // a second silent answer, handled once this returns
  EXPECT_EQ(logic->state.previewStatus, MusicCardStatus::generating);
  // Neither call may post: there is no audio to continue with, and a retry needs a page that has
  // failed. The two previews counted below are the opening's and the explicit one above.
  logic->continueCreation();
  logic->retry();
  pumpFor(30);
  EXPECT_EQ(backend.requestCount(kSubmitT2v), 0u);
  EXPECT_EQ(backend.requestCount(kPreview), 2u) << "a page that has not failed does not retry";
  router->back();
  pumpFor(20);

  AiVideoInterceptPage* page = open(submitBody(QStringLiteral("夜景")));
  ASSERT_TRUE(page);
  logic = page->logic();
  // Called twice without a pump in between, so the first call has to mark itself as under way
  // before it waits for anything; otherwise the second would post as well.
  logic->continueCreation();
  logic->continueCreation();
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount(kSubmitT2v) == 1; }));
  EXPECT_TRUE(logic->isContinuing());
  // The bar's own end while the first is under way posts nothing either.
  ASSERT_TRUE(advanceUntil([&] { return page->progressBar()->percentText() == "100%"; }));
  // Exactly the delay between the full bar and its reported end, so the bar's own continuation is
  // triggered now and has to give way to the one still held.
  clock->advance(TimedProgressAnimation::kEndDelayMs);
  pumpFor(30);
  EXPECT_EQ(backend.requestCount(kSubmitT2v), 1u);

  // Leaving while it is under way: the answer opens nothing.
  router->back();
  ASSERT_TRUE(pumpUntil([&] { return !dynamic_cast<AiVideoInterceptPage*>(router->top().widget); }));
  // Opened only after the page has left. The answer is a valid one with a works_id, so nothing but
  // the page's absence can keep the detail route from opening.
  gate->open();
  pumpFor(100);
  EXPECT_TRUE(detailArgs.isEmpty());
}
