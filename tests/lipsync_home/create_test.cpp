// Lip sync from a template: loading, the create tap's pick-upload-submit, its answers, and
// the page's layout.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "app/backend/dio_api.h"
#include "app/core/registry.h"
#include "app/core/units.h"
#include "app/features/lipsync_dance/lipsync_create_logic.h"
#include "app/features/lipsync_dance/lipsync_create_page.h"
#include "app/shell/app_logic.h"
#include "app/widgets/animation/creating_animation.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/detail_action_button.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/media/video_preview.h"
#include "tests/lipsync_home/lipsync_home_fixture.h"
#include "tests/support/fake_video_plugin.h"
#include "tests/support/pump.h"

using localbackend::Reply;

namespace {

// The tests share one way to run a whole create tap: createWith supplies the picture, starts
// onCreate and returns once nothing more is under way, and lastSubmit then reads the request that
// reached the back end.
class LipSyncCreateTest : public LipSyncHomeFixture {
 protected:
  // Taps create with a picture of that size and waits until the submission is over.
  void createWith(LipSyncCreatePage* page, int width, int height) {
    // The picture is set before the tap starts, because onCreate asks the picker for it in its
    // course.
    nextPick = userPicture(width, height);
    const size_t before = backend.requestCount("/tweetLipsSync/submit");
    Task<> tap = page->onCreate();
    // Counting from `before` lets one page be tapped repeatedly: with one submission already sent,
    // the second call waits for two. A warning also counts as an end, so a test that provokes
    // warnings must clear the old ones first, or this wait could stop before the new request is
    // out.
    EXPECT_TRUE(settleUntil([&] {
      return tap.isDone() && (backend.requestCount("/tweetLipsSync/submit") > before || !warnings.isEmpty()) &&
             DioApi::requestsUnderWay(QStringLiteral("/tweetLipsSync/submit")) == 0;
    }));
  }
  // The result of lastRequest is dereferenced unchecked, so this may be called only after a
  // submission has reached the back end.
  QJsonObject lastSubmit() const { return backend.lastRequest("/tweetLipsSync/submit")->bodyObject(); }
};

}  // namespace

// The `from` value selects the configuration that the back end answers: "create" brings three crop
// ratios, the next two bring none. The last row uses "create" again but makes the request fail, so
// its empty ratios come from the failure alone. The cost check must succeed in all four.
TEST_F(LipSyncCreateTest, LoadingTakesTheCostAndTheCropRatios) {
  struct Row {
    const char* from;
    bool configFails;
    QStringList ratios;
  };
  const Row rows[] = {{"create", false, {"1:1", "3:4", "9:16"}}, {"no-crop", false, {}}, {"config-list", false, {}},
                      {"create", true, {}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.from);
    // The count of configuration requests below must start from zero in each row, or the request
    // of the row before would break the check that none has gone out yet.
    backend.clearRequests();
    toasts.clear();
    if (row.configFails)
      backend.on("/tweetLipsSync/config", [](const localbackend::Request&) { return Reply::failure(10500, "配置失败"); });
    auto* page = openCreateOf("t01", QString::fromLatin1(row.from));
    ASSERT_NE(page, nullptr);
    advance(150);
    // The configuration is not requested as soon as the page opens. This check has to come before
    // waitLoaded, which lets the request through.
    EXPECT_EQ(sent("/tweetLipsSync/config"), 0) << "200 ms after opening";
    waitLoaded();
    const auto& s = page->logic()->state;
    EXPECT_EQ(s.cropRatios, row.ratios);
    EXPECT_EQ(s.credits.total_credits, "520");
    EXPECT_EQ(AppLogic::ensureRegistered()->state.accountInfo.get().credits, "520");
    // Comparing with the flag tests both directions: the failing row must show the toast and the
    // other rows must not.
    EXPECT_EQ(toasts.contains("配置失败"), row.configFails);
    const QJsonObject credits = backend.lastRequest("/credits/check")->bodyObject();
    EXPECT_EQ(credits.value("credits_type").toString(), "lips_sync_credits");
    EXPECT_EQ(credits.value("type").toString(), "lips_sync");
    backend.off("/tweetLipsSync/config");
    router->back();
    // The next row may open its page only when home is alone on the stack, since the same route on
    // top would open nothing.
    ASSERT_TRUE(settleUntil([&] { return router->depth() == 1; }));
  }
}

TEST_F(LipSyncCreateTest, AFailedCostCheckLeavesTheBalance) {
  // A known balance is put in place first, so a failed check that overwrote it would show. The
  // page's own total, by contrast, reads "0".
  AppLogic::ensureRegistered()->updateAccountInfo(QStringLiteral("120"));
  backend.on("/credits/check", [](const localbackend::Request&) { return Reply::failure(10500, "忙"); });
  auto* page = openCreateOf("t01");
  ASSERT_NE(page, nullptr);
  waitLoaded();
  EXPECT_EQ(AppLogic::ensureRegistered()->state.accountInfo.get().credits, "120");
  EXPECT_EQ(page->logic()->state.credits.total_credits, "0");
}

TEST_F(LipSyncCreateTest, ASuccessOpensTheWorkOverTheMineVideoWorks) {
  auto* page = openCreateOf("t01", QStringLiteral("no-crop"));
  ASSERT_NE(page, nullptr);
  waitLoaded();
  createWith(page, 600, 800);
  const QJsonObject body = lastSubmit();
  // QJsonObject returns its keys sorted, so the alphabetical list pins the exact set: a missing or
  // an additional key fails. The video address is part of the body even though it is empty here.
  EXPECT_EQ(body.keys(), (QStringList{"from", "image_url", "template_id", "video_url"}));
  EXPECT_EQ(body.value("video_url").toString(), "");
  EXPECT_TRUE(body.value("image_url").toString().startsWith("http"));
  EXPECT_EQ(body.value("template_id").toString(), "t01");
  EXPECT_EQ(body.value("from").toString(), "no-crop");
  EXPECT_EQ(backend.lastRequest("/upload/preSign")->bodyObject().value("scene").toString(), "lips_sync");
  // The work's route is recorded when it is built, while the transition may still be running, so
  // the stack is compared only after both conditions hold.
  ASSERT_TRUE(settleUntil([&] { return !opened.empty() && !router->isTransitioning(); }));
  EXPECT_EQ(opened.back().route, "/aiVideoDetail");
  EXPECT_EQ(router->stackNames(), (QStringList{"/home", "/aiVideoDetail"})) << "every route closed first";
  EXPECT_EQ(minePageTabs, std::vector<int>{0});
  VideoWorksInfo expected;
  // The back end chooses the id, so it is copied from the answer into the expected value.
  // Comparing whole structs then proves that only the id and the status were filled. The copied id
  // would match even if empty, which is why it is checked separately.
  expected.works_id = opened.back().args.value("artinfo").value<VideoWorksInfo>().works_id;
  expected.status = "0";
  EXPECT_FALSE(expected.works_id.isEmpty());
  EXPECT_EQ(opened.back().args.value("artinfo").value<VideoWorksInfo>(), expected);
  EXPECT_EQ(opened.back().args.value("module_info").value<ModuleInfo>().type, "lips_sync");
  EXPECT_EQ(opened.back().args.value("from").toString(), "");
  EXPECT_FALSE(loadingUp);
}

// Every row must leave the create page on top with nothing submitting and no overlay. Code 11005
// goes to the warning dialog and 10010 to a toast, while a success without a usable works_id shows
// neither.
TEST_F(LipSyncCreateTest, FailedSubmissionsLeaveThePageOpen) {
  struct Row {
    const char* name;
    const char* templateId;
    bool warning;
    bool toast;
  };
  const Row rows[] = {{"11005", "warn", true, false},
                      {"another failure", "deny", false, true},
                      {"list data", "list", false, false},
                      {"no works_id", "t05", false, false}};
  // One handler serves all the rows and picks its answer by the template id in the request, so the
  // id a row opens with decides its outcome.
  backend.on("/tweetLipsSync/submit", [](const localbackend::Request& r) {
    if (r.bodyObject().value("template_id").toString() == "t05") return Reply::ok(QJsonObject{{"id", "x"}});
    if (r.bodyObject().value("template_id").toString() == "warn") return Reply::failure(11005, "次数已用完");
    if (r.bodyObject().value("template_id").toString() == "deny") return Reply::failure(10010, "模板已下架");
    return Reply::ok(QJsonArray{QJsonObject{{"works_id", "w1"}}});
  });
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // createWith takes any warning as the end of a submission, so the warning of the first row
    // must not survive into the next.
    warnings.clear();
    toasts.clear();
    auto* page = openCreateOf(QString::fromLatin1(row.templateId));
    ASSERT_NE(page, nullptr);
    waitLoaded();
    createWith(page, 500, 500);
    EXPECT_EQ(warnings.contains("次数已用完"), row.warning);
    EXPECT_EQ(toasts.contains("模板已下架"), row.toast);
    EXPECT_EQ(router->currentRouteName(), "/aiVideoLipSyncCreate");
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(page->logic()->isSubmitting());
    EXPECT_FALSE(loadingUp);
    router->back();
    ASSERT_TRUE(settleUntil([&] { return router->depth() == 1; }));
  }
}

// Both taps go through the same page, which therefore has to stay open after the first submission.
// A cached upload address would show up here as a missing PUT or as equal addresses.
TEST_F(LipSyncCreateTest, TwoPicturesInARowAreTwoUploads) {
  auto* page = openCreateOf("deny");
  ASSERT_NE(page, nullptr);
  waitLoaded();
  createWith(page, 400, 400);
  const QString first = lastSubmit().value("image_url").toString();
  ++picks;  // another file name
  createWith(page, 640, 480);
  const QString second = lastSubmit().value("image_url").toString();
  size_t puts = 0;
  for (const auto& r : backend.requests())
    if (r.method == "PUT") ++puts;
  EXPECT_EQ(puts, 2u);
  EXPECT_FALSE(first.isEmpty());
  EXPECT_NE(first, second) << "the second submission carries the second picture";
  EXPECT_EQ(page->logic()->state.pickedImage.get().image_width, 640);
}

TEST_F(LipSyncCreateTest, ASecondSubmissionWhileOneRunsSendsNothing) {
  auto* page = openCreateOf("deny");
  ASSERT_NE(page, nullptr);
  waitLoaded();
  auto logic = page->logic();
  // Setting the address directly skips the picker and the upload, so only the guard inside submit
  // is tested.
  logic->state.postData.image_url = QStringLiteral("https://cdn.example/face.jpg");
  Task<> first = logic->submit();
  // The second call starts before the first has been waited for. It must finish on its own without
  // a request, hence one submission for two finished tasks.
  Task<> second = logic->submit();
  ASSERT_TRUE(settleUntil([&] { return first.isDone() && second.isDone(); }));
  EXPECT_EQ(backend.requestCount("/tweetLipsSync/submit"), 1u);
  EXPECT_FALSE(logic->isSubmitting());
}

TEST_F(LipSyncCreateTest, RefusedConsentOpensNoPickerAndTheVideoPausesFirst) {
  // The fake plugin records player calls by name, and it has to be in place before the page
  // creates its player.
  FakeVideoPlugin video;
  auto* page = openCreateOf("t01", QStringLiteral("no-crop"),
                            QString::fromStdString(backend.baseUrl()) + "static/lipsync/template_0.mp4");
  ASSERT_NE(page, nullptr);
  waitLoaded();
  ASSERT_NE(page->video(), nullptr);
  ASSERT_TRUE(settleUntil([&] { return !router->isTransitioning(); }));
  ASSERT_TRUE(settleUntil([&] { return page->video()->isPlaying(); }));

  AppLogic::ensureRegistered()->state.isAudit = true;
  int asked = 0;
  setAiPrivacyAsker([&]() -> Task<bool> {
    ++asked;
    co_return false;
  });
  waitFor(page->onCreate());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(picks, 0);
  // The video stays paused even though consent was refused and no picker followed.
  EXPECT_FALSE(page->video()->isPlaying());

  setAiPrivacyAsker({});
  AppLogic::ensureRegistered()->state.isAudit = false;
  // The refused tap left the video paused. It must play again, or the second tap would have
  // nothing to pause.
  page->video()->play();
  ASSERT_TRUE(settleUntil([&] { return page->video()->isPlaying(); }));
  // Starting at -1 makes the comparison below fail if the picker never opens, since -1 is never
  // greater than a count.
  int pausesAtPick = -1;
  onPick = [&] { pausesAtPick = video.named("pause").size(); };
  const int pausesBefore = video.named("pause").size();
  nextPick.clear();  // cancelled
  Task<> tap = page->onCreate();
  ASSERT_TRUE(settleUntil([&] { return tap.isDone(); }));
  EXPECT_EQ(picks, 1);
  EXPECT_GT(pausesAtPick, pausesBefore) << "paused before the picker opened";
  EXPECT_EQ(backend.requestCount("/tweetLipsSync/submit"), 0u);
}

// The controllers are registered under a prefix plus the template id, so two create pages on one
// stack each keep their own state and each load their own configuration.
TEST_F(LipSyncCreateTest, TwoTemplatesTwoControllersAndTheBarePrefix) {
  auto* a = openCreateOf("t01");
  router->toNamed("/inspireList");  // the same route on top would open nothing
  auto* b = openCreateOf("t02");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a->logic(), b->logic());
  EXPECT_EQ(registry().find<LipSyncCreateLogic>("#super-video-lip-sync:t01"), a->logic());
  EXPECT_EQ(registry().find<LipSyncCreateLogic>("#super-video-lip-sync:t02"), b->logic());
  waitLoaded();
  EXPECT_EQ(backend.requestsTo("/tweetLipsSync/config").size(), 2u);
  router->toNamed("/aiVideoDetail");

  // Without a template: the bare prefix and no preview.
  RouteArgs noDemo;
  noDemo.insert("module_info", QVariant::fromValue(lipSyncModule()));
  auto* bare = openCreate(noDemo);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->registryTag(), "#super-video-lip-sync:");
  EXPECT_EQ(bare->preview(), nullptr);
  EXPECT_EQ(bare->appBar()->titleText(), "AI对口型");
  router->toNamed("/aiVideoLipSyncCustom");

  // Without a module: back at once, asking nothing.
  const int depth = router->depth();
  RouteArgs noModule;
  LipSyncTemplate t;
  t.template_id = "t09";
  noModule.insert("demo_info", QVariant::fromValue(t));
  openCreate(noModule);
  // This gives a configuration request time to go out if the page wrongly made one. The total must
  // stay at three.
  advance(400);
  EXPECT_EQ(router->depth(), depth);
  EXPECT_EQ(router->currentRouteName(), "/aiVideoLipSyncCustom");
  EXPECT_EQ(sent("/tweetLipsSync/config"), 3) << "the two templates and the bare page";
}

TEST_F(LipSyncCreateTest, PreviewAndButtonAreAtMost1024UnitsWide) {
  struct Row {
    int width;
    int height;
  };
  for (const Row row : {Row{1200, 800}, Row{2400, 800}, Row{420, 1500}}) {
    SCOPED_TRACE(row.width);
    window->resize(row.width, row.height);
    // The scale is set by hand after the resize and before the page opens, because su(1024) below
    // depends on it.
    Units::setScale(Units::scaleFor(row.width, row.height));
    auto* page = openCreateOf("t01");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(settleUntil([&] { return !router->isTransitioning() && page->width() == row.width; }));
    const double expected = std::min(detailContentWidth(double(row.width)), su(1024));
    EXPECT_NEAR(page->preview()->width(), expected, 1);
    // The height follows from the width at the ratio 270 to 480: a preview 540 wide must be 960
    // high.
    EXPECT_NEAR(page->preview()->height(), expected * 480 / 270, 1);
    EXPECT_NEAR(page->createButton()->width(), expected, 1);
    EXPECT_NEAR(page->preview()->geometry().center().x(), row.width / 2.0, 1) << "centred";
    // The button's lower edge is translated into page coordinates, so the check holds however
    // deeply the button is nested: it must not hang below the page, even in a window 800 high.
    EXPECT_LE(page->createButton()->mapTo(page, QPoint(0, page->createButton()->height())).y(), page->height());
    router->back();
    ASSERT_TRUE(settleUntil([&] { return router->depth() == 1; }));
  }
}
