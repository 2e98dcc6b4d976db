// The lip-sync home: start-up, paging with its mend, one load-more at a time and one a refresh
// overtook, the custom entry, card sizes, the end of the grid and the examples' return.

#include <QtCore/QJsonArray>
#include <atomic>
#include <chrono>
#include <thread>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "app/backend/dio_api.h"
#include "app/core/log.h"
#include "app/core/units.h"
#include "app/features/lipsync_dance/lipsync_create_page.h"
#include "app/features/lipsync_dance/lipsync_home_logic.h"
#include "app/features/lipsync_dance/lipsync_home_page.h"
#include "app/features/lipsync_dance/template_grid.h"
#include "app/shell/app_logic.h"
#include "app/widgets/animation/hero_flight_layer.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/media/video_preview.h"
#include "tests/backend/held_pages.h"
#include "tests/backend/lipsync_studio.h"
#include "tests/lipsync_home/lipsync_home_fixture.h"
#include "tests/support/pump.h"

using localbackend::Reply;

namespace {

// Adds nothing to the fixture; the separate type gives these tests their own GoogleTest suite
// name.
class LipSyncHomeTest : public LipSyncHomeFixture {};

}  // namespace

TEST_F(LipSyncHomeTest, WithoutModuleItClosesSendingNothing) {
  router->toNamed(QStringLiteral("/aiVideoLipSync"));
  // Well past the 200 ms after which a home with a module sends its first requests, so the zero
  // counts below mean that nothing was sent rather than not yet.
  advance(600);
  EXPECT_EQ(router->stackNames(), QStringList{"/home"});
  EXPECT_EQ(sent("/tweetLipsSync/config"), 0);
  EXPECT_EQ(sent("/tweetLipsSync/template"), 0);
}

TEST_F(LipSyncHomeTest, ConfigurationAndPageOneLeaveTogether200msAfterTheFirstFrame) {
  auto* page = openHome(QStringLiteral("create"), false);
  ASSERT_NE(page, nullptr);
  // The time limit below counts from here, after openHome has returned. Within this test the name
  // hides the fixture's list of opened routes.
  const qint64 opened = clock->nowMs();
  advance(180);
  EXPECT_EQ(sent("/tweetLipsSync/config"), 0) << "before the 200 ms";
  EXPECT_EQ(sent("/tweetLipsSync/template"), 0);
  // Stops at the first request of either kind. Waiting for both would also succeed if they left
  // several frames apart, and the two counts of 1 would then prove nothing about leaving together.
  advance(100, [&] { return sent("/tweetLipsSync/config") > 0 || sent("/tweetLipsSync/template") > 0; });
  EXPECT_EQ(sent("/tweetLipsSync/config"), 1) << "both in the same frame";
  EXPECT_EQ(sent("/tweetLipsSync/template"), 1);
  EXPECT_LE(clock->nowMs() - opened, 200 + 3 * Clock::kFrameMs);
  ASSERT_TRUE(settleUntil([&] { return page->logic()->state.templates.size() == 8; }));
  EXPECT_EQ(backend.lastRequest("/tweetLipsSync/config")->bodyObject().value("from").toString(), "create");
  EXPECT_EQ(sentPages(), QStringList{"1"});
  EXPECT_EQ(page->grid()->itemCount(), 8);
}

// A failed page keeps its number and leaves the footer idle, so the next load asks again;
// only an empty page means "no more".
TEST_F(LipSyncHomeTest, PagesFailureKeepsTheNumberAndRefreshGoesBackToOne) {
  auto* page = openHome();
  ASSERT_NE(page, nullptr);
  auto logic = page->logic();
  // A reference, not a copy, so each check below reads the state as the last load left it. Its
  // page field is the number to ask next: 2 after page 1 has come in, 3 after page 2.
  const auto& s = logic->state;
  ASSERT_EQ(s.templates.size(), 8);
  waitFor(logic->loadMore());
  EXPECT_EQ(s.templates.size(), 16);
  EXPECT_EQ(s.templates.at(8).template_id, "t08") << "appended after page 1";
  EXPECT_EQ(page->grid()->itemCount(), 16);

  // Replaces the normal answer for every template request until off() brings it back, so the load
  // after that gets the real page 3 and the list grows from 16 to 24.
  backend.on("/tweetLipsSync/template", [](const localbackend::Request&) { return Reply::failure(10500, "服务繁忙"); });
  waitFor(logic->loadMore());
  EXPECT_EQ(s.page, 3) << "the failed page is asked again";
  EXPECT_EQ(s.templates.size(), 16);
  EXPECT_EQ(s.refresher->footerState(), LoadFooterState::idle);
  backend.off("/tweetLipsSync/template");
  waitFor(logic->loadMore());
  EXPECT_EQ(s.templates.size(), 24);

  // The backend has 24 templates in pages of 8, so page 4 is the first empty one.
  waitFor(logic->loadMore());
  EXPECT_EQ(s.refresher->footerState(), LoadFooterState::noMore) << "an empty page";
  waitFor(logic->refreshTemplates());
  EXPECT_EQ(s.templates.size(), 8) << "replaced";
  EXPECT_EQ(s.page, 2);
  EXPECT_EQ(s.refresher->footerState(), LoadFooterState::idle);
  EXPECT_EQ(page->grid()->itemCount(), 8);
  // Page 3 appears twice, first failed and then repeated. The 4 is the empty page and the last 1
  // is the refresh.
  EXPECT_EQ(sentPages(), (QStringList{"1", "2", "3", "3", "4", "1"}));
}

// A second load-more while a page is on its way asks and adds nothing; a refresh that overtakes
// one keeps the old list's page out and the paging on the refreshed list.
TEST_F(LipSyncHomeTest, OneLoadMoreAtATimeAndARefreshOvertakesOne) {
  auto held = std::make_shared<localbackend::HeldPages>();
  const std::string base = backend.baseUrl();
  // Gives the studio's usual answer but passes it through held first, so one chosen page can be
  // kept back while the others go out. The captures are copies, so the handler does not depend on
  // this test's locals.
  backend.on("/tweetLipsSync/template", [held, base](const localbackend::Request& r) {
    Reply reply = *localbackend::LipSyncStudio::answer(r, base);
    held->apply(localbackend::HeldPages::pageOf(r), reply);
    return reply;
  });
  auto* page = openHome();
  ASSERT_NE(page, nullptr);
  auto logic = page->logic();
  const auto& s = logic->state;
  const auto ids = [&] {
    QStringList out;
    for (const LipSyncTemplate& t : s.templates) out << t.template_id;
    return out;
  };
  const QStringList page1 = ids();
  ASSERT_EQ(page1.size(), 8);

  // The hold is set before the load starts; otherwise page 2 could be answered before the second
  // call is made.
  std::shared_ptr<localbackend::Gate> gate = held->hold(2);
  Task<> first = logic->loadMore();
  Task<> second = logic->loadMore();
  // The count includes page 1, so 2 means that page 2 has reached the backend and is waiting at
  // the gate.
  ASSERT_TRUE(settleUntil([&] { return backend.requestCount("/tweetLipsSync/template") >= 2; }));
  gate->open();
  ASSERT_TRUE(settleUntil([&] { return first.isDone() && second.isDone(); }));
  EXPECT_EQ(sentPages(), (QStringList{"1", "2"})) << "page 2 asked once";
  QStringList twoPages;
  // Pads the number to two digits, so 7 becomes t07 and the list runs from t00 to t15.
  for (int n = 0; n < 16; ++n) twoPages << QStringLiteral("t%1").arg(n, 2, 10, QLatin1Char('0'));
  EXPECT_EQ(ids(), twoPages) << "and added once";
  EXPECT_EQ(s.page, 3);

  // Only page 3 is held, so the refresh can fetch page 1 and finish while the older load still
  // waits. Opening the gate after that makes the old answer arrive last, which is the order under
  // test.
  gate = held->hold(3);
  Task<> stale = logic->loadMore();
  ASSERT_TRUE(settleUntil([&] { return backend.requestCount("/tweetLipsSync/template") >= 3; }));
  waitFor(logic->refreshTemplates());
  gate->open();
  ASSERT_TRUE(settleUntil([&] { return stale.isDone(); }));
  EXPECT_EQ(ids(), page1) << "the old list's page stays out";
  // The refresh set the number to 2, and the late page 3 must not move it. Otherwise the next load
  // would skip templates the refreshed list does not have yet.
  EXPECT_EQ(s.page, 2);
  EXPECT_EQ(s.refresher->footerState(), LoadFooterState::idle);
  waitFor(logic->loadMore());
  EXPECT_EQ(sentPages().last(), "2") << "the paging goes on from the refreshed list";
}

// Only a real boolean false hides the entry. The text "false", the number 1, a missing field, a
// configuration of the wrong shape and a failed request all leave it shown.
TEST_F(LipSyncHomeTest, CustomEntryFollowsTheConfiguration) {
  struct Row {
    const char* name;
    // Sent with the configuration request, where it selects which configuration the backend
    // answers with.
    const char* from;
    bool failure;
    bool shown;
  };
  const Row rows[] = {
      {"open true", "create", false, true},       {"open false", "custom-off", false, false},
      {"open \"false\"", "custom-text", false, true}, {"open 1", "custom-number", false, true},
      {"no custom", "custom-missing", false, true}, {"config a list", "config-list", false, true},
      {"a failure", "create", true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Cleared for each row, so the toast check sees only what this row's opening caused.
    toasts.clear();
    if (row.failure)
      backend.on("/tweetLipsSync/config", [](const localbackend::Request&) { return Reply::failure(10500, "配置失败"); });
    auto* page = openHome(QString::fromLatin1(row.from));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->customEntry() != nullptr, row.shown);
    EXPECT_EQ(page->grid()->headerHeight() > 0, row.shown);
    // Without the header the grid starts at the top.
    page->grid()->updateVisibleItems();
    const double firstTop = page->grid()->itemRect(0).top();
    EXPECT_EQ(firstTop > su(200), row.shown) << firstTop;
    EXPECT_EQ(toasts.contains("配置失败"), row.failure);
    backend.off("/tweetLipsSync/config");
    router->back();
    // Depth 1 leaves only the root route, so the next row opens a new home that asks for its
    // configuration again.
    ASSERT_TRUE(settleUntil([&] { return router->depth() == 1; }));
  }
}

TEST_F(LipSyncHomeTest, CardSizeIsSquareWithoutReadableSizes) {
  struct Row {
    const char* width;
    const char* height;
    double ratio;
  };
  // The height is the given width times height over width: at 200 wide, 540x960 gives about 355.6
  // and 480x270 gives 112.5. If either side is zero, empty or not a number, the card is 200x200.
  const Row rows[] = {{"540", "960", 960.0 / 540}, {"480", "270", 270.0 / 480}, {"0", "960", 1},
                      {"540", "0", 1},             {"", "960", 1},              {"abc", "12", 1}};
  for (const Row& row : rows) {
    LipSyncTemplate t;
    t.width = row.width;
    t.height = row.height;
    const QSizeF size = lipSyncCardSize(t, 200);
    EXPECT_DOUBLE_EQ(size.width(), 200) << row.width << "x" << row.height;
    EXPECT_DOUBLE_EQ(size.height(), 200 * row.ratio) << row.width << "x" << row.height;
  }
}

TEST_F(LipSyncHomeTest, GridColumnsAndCards) {
  auto* page = openHome();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->grid()->columns(), 2);
  const double column = page->grid()->columnWidth();
  // The page width less su(60) and the one su(22) gap between two columns, halved. The wide layout
  // further down has five columns and therefore four gaps.
  EXPECT_NEAR(column, (page->width() - su(60) - su(22)) / 2, 1);
  // The answer is in once no request is under way; the grid takes it a turn of the loop later.
  TemplateCard* card = nullptr;
  // Each try runs a layout pass, because an item has a widget only once the grid has built it.
  ASSERT_TRUE(settleUntil([&] {
    page->grid()->updateVisibleItems();
    card = dynamic_cast<TemplateCard*>(page->grid()->itemWidget(0));
    return card != nullptr;
  }));
  EXPECT_EQ(heroTagOf(card->cover()), "lip-sync-home-t00");
  // The first template is taller than wide, 480 to 270, so a column of 270 would give a cover 480
  // high.
  EXPECT_NEAR(card->cover()->height(), column * 480 / 270, 1);
  // The assertion on the width guards the test data: this item has to be one without a usable
  // size, or the square height below would not be what is tested. The item's height also includes
  // its title, hence heightFor().
  const LipSyncTemplate t03 = page->logic()->state.templates.at(3);
  ASSERT_EQ(t03.width, "0");
  EXPECT_NEAR(page->grid()->itemRect(3).height(), TemplateCard::heightFor(QSizeF(column, column), t03.title), 1)
      << "a square card";

  // This state belongs to the application, not to this page, so it is set back at the end. Only
  // EXPECT checks stand in between; a failing ASSERT would return early and leave the wide layout
  // on for whatever runs next.
  AppLogic::ensureRegistered()->state.isWideLayout = true;
  page->logic()->update();
  EXPECT_EQ(page->grid()->columns(), 5);
  EXPECT_NEAR(page->grid()->columnWidth(), (page->width() - su(60) - 4 * su(22)) / 5, 1);
  AppLogic::ensureRegistered()->state.isWideLayout = false;
}

TEST_F(LipSyncHomeTest, TheEndLoadsOnceNeverWhileLoadingOrAfterNoMore) {
  // Page 2 is held until the test lets it go; page 3 is empty.
  std::atomic<bool> release{false};
  backend.on("/tweetLipsSync/template", [&](const localbackend::Request& r) {
    const QString p = r.bodyObject().value("page").toString();
    if (p == "2")
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QJsonArray list;
    // Ids are the page number followed by the index, so page 1 gives 10 to 17 and page 2 gives 20
    // to 27, with no duplicates between them.
    if (p != "3")
      for (int i = 0; i < 8; ++i)
        list.append(QJsonObject{{"template_id", p + QString::number(i)}, {"title", "t"}, {"width", "9"}, {"height", "16"}});
    return Reply::ok(QJsonObject{{"list", list}});
  });
  auto* page = openHome();
  ASSERT_NE(page, nullptr);
  RefreshList* list = page->list();
  // Until the cards are laid out the list has no scroll range, and jumping to its end would not
  // move it.
  ASSERT_TRUE(settleUntil([&] { return list->maxScrollOffset() > 0; }));
  // Reaches the end, leaves it by one pixel and reaches it again while page 2 is still held, so a
  // second load would show up as a second request under way.
  list->jumpTo(list->maxScrollOffset());
  list->jumpTo(list->maxScrollOffset() - 1);
  list->jumpTo(list->maxScrollOffset());
  advance(100);
  EXPECT_EQ(DioApi::requestsUnderWay(QStringLiteral("/tweetLipsSync/template")), 1) << "one load while the footer is loading";
  EXPECT_EQ(list->footerState(), LoadFooterState::loading);
  const auto shortEnd = list->maxScrollOffset();
  release = true;
  ASSERT_TRUE(settleUntil([&] { return page->logic()->state.templates.size() == 16; }));
  EXPECT_EQ(sentPages(), (QStringList{"1", "2"}));
  // The new end once the grid has laid page 2 out: the old one is no longer the end.
  ASSERT_TRUE(settleUntil([&] { return list->footerState() == LoadFooterState::idle && list->maxScrollOffset() > shortEnd; }));
  list->jumpTo(list->maxScrollOffset());
  ASSERT_TRUE(settleUntil([&] { return list->footerState() == LoadFooterState::noMore; }));
  // Going to the top and back makes reaching the end a fresh event; staying there would not show
  // that the footer blocks another load.
  list->jumpTo(0);
  list->jumpTo(list->maxScrollOffset());
  advance(100);
  EXPECT_EQ(sentPages(), (QStringList{"1", "2", "3"})) << "nothing after no more";
}

TEST_F(LipSyncHomeTest, AnEmptyFirstPageShowsOnlyTheHeader) {
  backend.on("/tweetLipsSync/template", [](const localbackend::Request&) { return Reply::ok(QJsonObject{{"list", QJsonArray{}}}); });
  auto* page = openHome();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->grid()->itemCount(), 0);
  EXPECT_NE(page->customEntry(), nullptr);
  QList<QWidget*> shown;
  // Looks at direct children only, so the parts inside the header are not counted. isVisibleTo()
  // tells whether a child would show within the grid, whatever the state of the windows above it.
  for (QWidget* w : page->grid()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w->isVisibleTo(page->grid())) shown << w;
  EXPECT_EQ(shown, QList<QWidget*>{page->customEntry()}) << "no grid, no placeholder";
}

TEST_F(LipSyncHomeTest, AnExampleOpensTheTemplateOrTheCustomPage) {
  auto* page = openHome();
  ASSERT_NE(page, nullptr);
  auto* layer = HeroFlightLayer::ensureFor(*router);
  const int flightsBefore = layer->flights();

  // With a template id: the template is looked up and its page opens without a hero.
  page->onExampleReturned(QVariantMap{{"renew_data", R"({"template_id":"ls2","image_url":"https://x/a.jpg"})"}});
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == "/aiVideoLipSyncCreate" && !router->isTransitioning(); }));
  auto* create = top<LipSyncCreatePage>();
  ASSERT_NE(create, nullptr);
  EXPECT_TRUE(create->heroKey().isEmpty());
  EXPECT_FALSE(router->currentArgs().contains("hreo_key"));
  EXPECT_EQ(create->registryTag(), "#super-video-lip-sync:ls2");
  EXPECT_EQ(layer->flights(), flightsBefore) << "a plain fade";
  router->back();
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == "/aiVideoLipSync"; }));

  // Without one: the custom page with the example as its renew data.
  page->onExampleReturned(QVariantMap{{"renew_data", R"({"video_url":"https://x/v.mp4","image_url":"https://x/a.jpg"})"}});
  ASSERT_TRUE(settleUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(opened.back().route, "/aiVideoLipSyncCustom");
  const QJsonObject renew = opened.back().args.value("renew_data").toJsonObject();
  EXPECT_EQ(renew.value("video_url").toString(), "https://x/v.mp4");
  EXPECT_EQ(renew.value("template_id").toString(), "");
  router->back();
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == "/aiVideoLipSync"; }));

  // Text that is no JSON, no renew data, a renew map that is a list: logged, nothing opens.
  const size_t openedBefore = opened.size();
  // Made before the calls so that it sees their lines. Two of the four returns below must log the
  // error, and none may open a route.
  LogCapture logs;
  page->onExampleReturned(QVariantMap{{"renew_data", "not json"}});
  page->onExampleReturned(QVariantMap{{"other", "x"}});
  page->onExampleReturned(QVariantMap{{"renew_data", "[1,2]"}});
  page->onExampleReturned(QVariant());
  // Gives a route opened by mistake time to appear; checking at once could miss it.
  advance(100);
  EXPECT_EQ(router->currentRouteName(), "/aiVideoLipSync");
  EXPECT_EQ(opened.size(), openedBefore);
  EXPECT_EQ(logs.lines().filter("示例返回 创作同款 error ").size(), 2);
}

TEST_F(LipSyncHomeTest, ExamplesAndCustomEntryOpenTheirRoutes) {
  auto* page = openHome();
  ASSERT_NE(page, nullptr);
  page->openExamples();
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == "/inspireList"; }));
  EXPECT_EQ(opened.back().args.value("module_info").value<ModuleInfo>().type, "lips_sync");
  LogCapture logs;
  // Here the example's data comes back as the route's result, through the router, instead of by a
  // direct call to onExampleReturned(). The home then opens the custom page by itself.
  router->back(QVariantMap{{"renew_data", R"({"image_url":"https://x/b.jpg"})"}});
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == "/aiVideoLipSyncCustom"; }));
  EXPECT_TRUE(logs.contains("示例返回: "));
  router->back();
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == "/aiVideoLipSync"; }));
  page->openCustom();
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == "/aiVideoLipSyncCustom"; }));
  // The custom entry starts with nothing to renew, unlike the same page reached from an example.
  EXPECT_FALSE(opened.back().args.contains("renew_data"));
}

// A missing list is read as an empty page, which moves the number on and ends the paging. A wrong
// type anywhere, even a numeric width where text is expected, fails the whole page: the number
// stays, the footer goes idle and the error is logged.
TEST_F(LipSyncHomeTest, BadTemplatePagesAreFailuresNotCrashes) {
  struct Row {
    const char* name;
    const char* data;  // JSON text of the answer's data
    bool read;         // an empty page read
  };
  const Row rows[] = {
      {"numeric width", R"({"list":[{"template_id":"a","width":540}]})", false},
      {"no list", R"({})", true},
      {"list not a list", R"({"list":"x"})", false},
      {"a template not a map", R"({"list":[1]})", false},
      {"data a list", R"([{}])", false},
  };
  auto* page = openHome();
  ASSERT_NE(page, nullptr);
  auto logic = page->logic();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QJsonDocument doc = QJsonDocument::fromJson(row.data);
    // A parsed document holds either an array or an object, and the answer's data must keep that
    // shape for the last row to test a list.
    const QJsonValue data = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    backend.on("/tweetLipsSync/template", [data](const localbackend::Request&) { return Reply::ok(data); });
    waitFor(logic->refreshTemplates());
    // Read after the refresh, which gets the same bad answer and may itself change the number. The
    // log capture also starts after it, so only the lines of loadMore() count.
    const int pageBefore = logic->state.page;
    LogCapture logs;
    waitFor(logic->loadMore());
    EXPECT_EQ(logic->state.page, row.read ? pageBefore + 1 : pageBefore);
    EXPECT_EQ(logic->state.refresher->footerState(), row.read ? LoadFooterState::noMore : LoadFooterState::idle);
    EXPECT_EQ(logs.contains("AI对口型 _fetchData error "), !row.read);
  }
}

// Addresses from the back end reach the pictures only through the remote entry.
TEST_F(LipSyncHomeTest, ALocalPathFromTheBackEndIsNoPicture) {
  backend.on("/tweetLipsSync/template", [](const localbackend::Request&) {
    // Two forms of local address: a bare path for the cover and a file URL for the video.
    return Reply::ok(QJsonObject{{"list", QJsonArray{QJsonObject{{"template_id", "p1"}, {"title", "路径"},
                                                                 {"cover_url", "/etc/hosts"}, {"video_url", "file:///etc/hosts"},
                                                                 {"width", "1"}, {"height", "1"}}}}});
  });
  auto* page = openHome();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(settleUntil([&] { return page->grid()->itemWidget(0) != nullptr; }));
  auto* card = dynamic_cast<TemplateCard*>(page->grid()->itemWidget(0));
  ASSERT_NE(card, nullptr);
  // An empty cache key shows that the cover took no address at all, which says more than the
  // picture not having loaded yet.
  EXPECT_TRUE(card->cover()->cacheKey().isEmpty());
  EXPECT_NE(card->cover()->state(), PictureState::loaded);
  card->tap();
  ASSERT_TRUE(settleUntil([&] { return top<LipSyncCreatePage>() != nullptr && !router->isTransitioning(); }));
  auto* create = top<LipSyncCreatePage>();
  // Leaves the page time to start its preview, so that a video not playing is a result and not
  // just an early look.
  advance(600);
  ASSERT_NE(create->video(), nullptr);
  EXPECT_FALSE(create->video()->isPlaying());
  // A bare path could also be resolved against the backend's own address, so the backend must not
  // have been asked for it either.
  EXPECT_EQ(backend.requestCount("/etc/hosts"), 0u);
}
