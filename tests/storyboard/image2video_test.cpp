// The image-to-video controller against the local back end: the stored post data (never with
// its pictures), the configuration's music and intervals, the paintings page by page with the
// paging rule and one page at a time, and the submission's checks, body and landing on the
// detail page.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include "app/core/clock.h"
#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/storyboard/image2video_logic.h"
#include "app/features/storyboard/image2video_page.h"
#include "app/features/storyboard/sheet_select_list.h"
#include "app/shell/app_routes.h"
#include "app/widgets/forms/option_row.h"
#include "tests/support/fake_audio_plugin.h"
#include "app/shell/app_logic.h"
#include "app/state/events.h"
#include "app/widgets/lists/refresh_list.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

using localbackend::Reply;
using localbackend::Request;

namespace {

// `status` is a JSON value and goes into both status keys. Without a `url` the address is built
// from the id, so painting "A" ends in "A.png"; the submission test expects exactly those
// addresses in the body.
QJsonObject painting(const QString& id, const QJsonValue& status, const QString& url = QString()) {
  return {{"works_id", id},
          {"works_url", url.isEmpty() ? QStringLiteral("http://127.0.0.1/drawn/%1.png").arg(id) : url},
          {"works_status", status},
          {"status", status}};
}

// An empty array here makes the page that ends the paging.
Reply paintingsOf(QJsonArray list) { return Reply::ok(QJsonObject{{"list", list}}); }

// The order is kept, so comparisons of the result also check the order of pages and picks.
QStringList ids(const QList<PaintWorksInfoPtr>& works) {
  QStringList out;
  for (const auto& w : works) out << w->works_id;
  return out;
}

// Most tests drive the controller directly, without its page, and read the traces the fixture
// collects: toast texts in `toasts`, tab events in `mineTabs`, opened stub pages in `opened`. The
// post data lives in the preferences, which outlast a test, so `SetUp` clears its key.
class I2vTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_unique<FakeClock>();
    ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
    AppLogic::ensureRegistered();
    prefs().remove(AiVideoImage2VideoLogic::kPostDataKey);
    window = std::make_unique<QWidget>();
    window->resize(1200, 800);
    // At this fixed scale a tile of 180 x 320 units measures 90 x 160 pixels.
    Units::setScale(0.5);
    OverlayHost::install(window.get());
    OverlayLook look;
    // The toast text is recorded as it is shown, and a bare widget stands for the toast. The
    // lambda holds `this`, so `TearDown` has to put the look back before the fixture ends.
    look.toast = [this](const QString& text) -> QWidget* {
      toasts << text;
      return new QWidget;
    };
    look.loading = [] { return new QWidget; };
    setOverlayLook(look);
    // The subscription lasts as long as `lifetime`, which is released first in `TearDown` so that
    // no late event reaches the fixture.
    appEventBus().on<MineWorksTabEvent>(lifetime, [this](const MineWorksTabEvent& e) { mineTabs << e.tab.value; });
    RouteTable table;
    installAiVideoImageCreatePage();
    // The real page is registered under a name of its own. The app's usual name for it gets a stub
    // below, so a controller test can put that route on the stack without starting a second
    // controller.
    table.add("/aiVideoImageCreatePage", appRoutes().find("/aiVideoImageCreate")->build, Transition::none);
    for (const char* name : {"/nav", "/paintList", "/aiVideoImageCreate", "/aiVideoDetail"}) {
      const QString route = QString::fromLatin1(name);
      // `route` is captured by value because the builder runs long after the loop. Each opening is
      // recorded with its arguments before a plain page is returned.
      table.add(route, [this, route](const RouteArgs& a) -> Page* {
        opened.append({route, a});
        return new Page(a);
      }, Transition::none);
    }
    router = std::make_unique<Router>(window.get(), std::move(table));
    setRouter(router.get());
    router->toNamed(QStringLiteral("/nav"));
    window->show();
  }
  void TearDown() override {
    lifetime.release();
    router.reset();
    // Pages given to `deleteLater` are removed here, while the window they live in still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.reset();
    setRouter(nullptr);
    setOverlayLook({});
    testsupport::disconnectClient(backend);
    clock.reset();
  }
  // The controller comes back with blank post data and the module "create"; tests that need the
  // stored data or its `from` call `restoreLastData` themselves.
  std::shared_ptr<AiVideoImage2VideoLogic> logic() {
    auto l = std::make_shared<AiVideoImage2VideoLogic>();
    ModuleInfo m;
    m.type = QStringLiteral("image2video");
    m.from = QStringLiteral("create");
    l->state.moduleInfo = m;
    return l;
  }
  // Missing or unreadable text gives an empty object, so a check for a key's value then fails by
  // itself.
  QJsonObject stored() const {
    return QJsonDocument::fromJson(prefs().getText(AiVideoImage2VideoLogic::kPostDataKey).toUtf8()).object();
  }
  // Setting the handler again replaces the earlier one, so a test can serve several configurations
  // in turn. The data is copied into the handler.
  void serveConfig(QJsonObject data) {
    backend.on("/tweetImage2Video/config", [data](const Request&) { return Reply::ok(data); });
  }
  // Pages of "/draw/works" by call; past the list, empty pages.
  void servePages(QList<Reply> pages) {
    // Replies go by the number of the call, not by the page asked for, so a page that failed and
    // is asked again gets the next reply. The counter is shared, so copies of the handler go on
    // counting together.
    backend.on("/draw/works", [pages, n = std::make_shared<int>(0)](const Request&) {
      const int i = (*n)++;
      return i < pages.size() ? pages.at(i) : paintingsOf({});
    });
  }
  QStringList pagesAsked() const {
    QStringList out;
    // `toString` gives an empty text for a number, so the comparisons also check that the page is
    // sent as text.
    for (const Request& r : backend.requestsTo("/draw/works")) out << r.bodyObject().value("page").toString();
    return out;
  }

  struct Opened {
    QString route;
    RouteArgs args;
  };
  std::unique_ptr<FakeClock> clock;
  localbackend::LocalBackend backend;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
  QStringList toasts;
  QList<int> mineTabs;
  QList<Opened> opened;
  Lifetime lifetime;
};

}  // namespace

TEST_F(I2vTest, RestoreDropsStoredPicturesAndTakesTheModulesOrigin) {
  // The stored record carries a picture and an older `from`. The picture has to be dropped and
  // `from` overwritten with the module's "create", while music and interval stay.
  prefs().setText(AiVideoImage2VideoLogic::kPostDataKey,
                  R"({"images":[{"works_id":"p1","works_url":"http://h/p1.png"}],"bgm_id":"ib2","bgm_volumex":"0.8","switch_time":"5","from":"old"})");
  auto l = logic();
  l->restoreLastData();
  EXPECT_TRUE(l->state.postData.images.isEmpty());
  EXPECT_EQ(l->state.postData.bgm_id, "ib2");
  EXPECT_EQ(l->state.postData.switch_time, "5");
  EXPECT_EQ(l->state.postData.from, "create");

  prefs().setText(AiVideoImage2VideoLogic::kPostDataKey, "不是JSON");
  auto fresh = logic();
  // The capture has to exist before the call, since it holds what is logged from then on.
  LogCapture logs;
  fresh->restoreLastData();
  EXPECT_EQ(fresh->state.postData.bgm_id, "");
  // The module's origin is set even though reading the stored text failed.
  EXPECT_EQ(fresh->state.postData.from, "create");
  EXPECT_TRUE(logs.contains("AiVideoImageCreate logic _restorelastData error "));
}

TEST_F(I2vTest, SwitchTimeTakesTheStoredOfferedValueElseThree) {
  struct Case {
    const char* name;
    const char* stored;
    int chosen;
  };
  // With 3, 5 and 8 on offer, a stored "5" is taken; "4" is not among them and gives 3, as does an
  // empty text.
  for (const Case& c : {Case{"offered", "5", 5}, Case{"not offered", "4", 3}, Case{"none stored", "", 3}}) {
    serveConfig({{"switch_time_config", QJsonArray{3, 5, 8}}});
    auto l = logic();
    l->state.postData.switch_time = c.stored;
    waitFor(l->fetchConfig());
    EXPECT_EQ(l->state.switchTime.get(), c.chosen) << c.name;
    EXPECT_EQ(l->state.switchOptions, (QList<int>{3, 5, 8})) << c.name;
    // The chosen interval is written back as text, also when it replaced a stored value that was
    // not offered.
    EXPECT_EQ(stored().value("switch_time").toString(), QString::number(c.chosen)) << c.name;
    EXPECT_EQ(stored().value("images").toArray(), QJsonArray()) << c.name;
  }
}

TEST_F(I2vTest, MusicIsChosenOnlyWhenTheStoredIdIsOffered) {
  const QJsonArray music{QJsonObject{{"bgm_id", "a"}, {"bgm_volumex", "0.7"}}, QJsonObject{{"bgm_id", "b"}}};
  serveConfig({{"bgm_config", music}});
  auto l = logic();
  l->state.postData.bgm_id = "gone";
  waitFor(l->fetchConfig());
  EXPECT_EQ(l->state.bgmOptions.size(), 2);
  // The selection holds an empty entry and not a null pointer, so its fields can be read without a
  // check.
  EXPECT_EQ(l->state.bgm.get()->bgm_id, "") << "nothing selected";
  // The unknown id is not cleared from the post data, although nothing is selected.
  EXPECT_EQ(l->state.postData.bgm_id, "gone") << "the stored id stays";

  auto m = logic();
  m->state.postData.bgm_id = "a";
  waitFor(m->fetchConfig());
  // Shared pointers are compared, so the selection must be the very object in the list. A change
  // of volume on one is then seen in the other.
  EXPECT_EQ(m->state.bgm.get(), m->state.bgmOptions.first()) << "the offered object itself";
  // The volume comes from the offered entry, as the post data held none.
  EXPECT_EQ(m->state.postData.bgm_volumex, "0.7");
  const QString text = prefs().getText(AiVideoImage2VideoLogic::kPostDataKey);
  // The text is compared from its start to pin the order of the keys and the empty picture list.
  EXPECT_TRUE(text.startsWith(R"({"images":[],"bgm_id":"a")")) << text.toStdString();
}

TEST_F(I2vTest, AChoiceStoresThePostDataWithoutPictures) {
  auto l = logic();
  // The picture is put in memory so that the stored text can differ from it: stored empty, kept
  // here.
  l->state.postData.images.append({{"works_id", "p1"}, {"works_url", "http://h/p1.png"}});
  auto music = std::make_shared<BgmOption>();
  music->bgm_id = "ib1";
  music->bgm_volumex = "1.2";
  l->bgmSelect(music);
  // The whole text is compared: keys that were never set are still written, as empty texts.
  EXPECT_EQ(prefs().getText(AiVideoImage2VideoLogic::kPostDataKey),
            R"({"images":[],"bgm_id":"ib1","bgm_volumex":"1.2","switch_time":"","from":""})");
  l->switchTimeSelect(8);
  EXPECT_EQ(stored().value("switch_time").toString(), "8");
  EXPECT_EQ(stored().value("images").toArray(), QJsonArray());
  EXPECT_EQ(l->state.postData.images.size(), 1) << "the post data in memory keeps them";
}

TEST_F(I2vTest, MalformedConfigurationPartsAreLoggedAndTheOtherPartApplies) {
  // One entry that is no map fails the whole music list, the good entry "a" included, while the
  // intervals are read on their own and give 3.
  serveConfig({{"bgm_config", QJsonArray{QJsonObject{{"bgm_id", "a"}}, "no map"}},
               {"switch_time_config", QJsonArray{3, 5}}});
  auto l = logic();
  LogCapture logs;
  waitFor(l->fetchConfig());
  EXPECT_TRUE(l->state.bgmOptions.isEmpty());
  EXPECT_TRUE(logs.contains("AiVideoImage2Video logic _updateDisplayBgm "));
  EXPECT_EQ(l->state.switchTime.get(), 3);

  // The volume is a number and not a text, and the second interval is no number, so both parts
  // fail this time.
  serveConfig({{"bgm_config", QJsonArray{QJsonObject{{"bgm_id", "a"}, {"bgm_volumex", 2}}}},
               {"switch_time_config", QJsonArray{3, "5秒"}}});
  auto m = logic();
  m->state.postData.switch_time = "9";
  logs.clear();
  waitFor(m->fetchConfig());
  EXPECT_TRUE(m->state.switchOptions.isEmpty()) << "a text in the intervals changes nothing";
  // The fallback to 3 belongs to a list that could be read; here the interval stays at its
  // starting 0.
  EXPECT_EQ(m->state.switchTime.get(), 0);
  EXPECT_TRUE(m->state.bgmOptions.isEmpty()) << "a volume that is no text fails its list";

  // When the request itself fails, neither part is applied and the error is logged.
  backend.on("/tweetImage2Video/config", [](const Request&) { return Reply::failure(10500, "忙"); });
  auto f = logic();
  logs.clear();
  waitFor(f->fetchConfig());
  EXPECT_TRUE(logs.contains("AiVideoImage2Video logic _fetchData error "));
  EXPECT_EQ(f->state.switchTime.get(), 0);
}

TEST_F(I2vTest, OnlyFinishedPaintingsAreKept) {
  servePages({paintingsOf({painting("a", "2"), painting("b", "1"), painting("c", "2")})});
  auto l = logic();
  const PaintWorksPage page = waitFor(l->fetchPaintWorks());
  EXPECT_EQ(ids(page.works), (QStringList{"a", "c"}));
  // `entries` counts what the back end sent, unfinished paintings included. It tells a page of
  // unfinished paintings from an empty one, and just the empty one ends the paging.
  EXPECT_EQ(page.entries, 3);
  EXPECT_FALSE(l->state.paintingsLoading);
  // The number held is that of the next page to ask for, so it is 2 after page 1.
  EXPECT_EQ(l->state.paintingsPage, 2);

  // A painting field of the wrong kind ends the page there; what was read before stays.
  servePages({paintingsOf({painting("d", "2"), QJsonObject{{"works_id", 7}, {"works_status", "2"}}, painting("e", "2")})});
  auto m = logic();
  LogCapture logs;
  EXPECT_EQ(ids(waitFor(m->fetchPaintWorks()).works), QStringList{"d"});
  EXPECT_TRUE(logs.contains("AiVideoImage2Video logic _fetchData error "));
}

TEST_F(I2vTest, PagingEndsOnlyOnAnEmptyBackEndPage) {
  // The first reply answers the fetch below and the other four the steps: page 2 has nothing
  // finished, page 3 fails, page 3 asked again brings "b", and page 4 is empty.
  servePages({paintingsOf({painting("a", "2")}), paintingsOf({painting("q", "0"), painting("r", "1")}),
              Reply::failure(10500, "忙"), paintingsOf({painting("b", "2")}), paintingsOf({})});
  auto l = logic();
  // The fetched page is put into the state by hand, so that the later loads have a list to append
  // to.
  l->state.paintings = waitFor(l->fetchPaintWorks()).works;
  RefreshController& footer = *l->state.paintingsRefresh;
  struct Step {
    const char* name;
    LoadFooterState footer;
    QStringList paintings;
  };
  // Neither an unfinished page nor a failure may set the footer to `noMore`, since the strip would
  // then stop asking while "b" is still to come.
  for (const Step& s : {Step{"unfinished only", LoadFooterState::idle, {"a"}},
                        Step{"failed request", LoadFooterState::idle, {"a"}},
                        Step{"finished again", LoadFooterState::idle, {"a", "b"}},
                        Step{"empty page", LoadFooterState::noMore, {"a", "b"}}}) {
    waitFor(l->loadMorePaintWorks());
    EXPECT_EQ(footer.footerState(), s.footer) << s.name;
    EXPECT_EQ(ids(l->state.paintings), s.paintings) << s.name;
  }
  // The page number moves on after an answer and stays after a failure, which is why "3" appears
  // twice.
  EXPECT_EQ(pagesAsked(), (QStringList{"1", "2", "3", "3", "4"})) << "a failed page is asked again";
}

// The strip's end reached again while page 2 is on its way: one request, one append.
TEST_F(I2vTest, ALoadMoreWhileOneRunsAsksAndAddsNothing) {
  // Just page 2 waits at the gate; page 1 is answered at once, so the list is filled before the
  // overlap begins.
  auto gate = std::make_shared<localbackend::Gate>();
  backend.on("/draw/works", [gate](const Request& r) {
    if (r.bodyObject().value("page").toString() != "2") return paintingsOf({painting("a", "2")});
    Reply reply = paintingsOf({painting("b", "2")});
    reply.gate = gate;
    return reply;
  });
  auto l = logic();
  l->state.paintings = waitFor(l->fetchPaintWorks()).works;
  Task<> first = l->loadMorePaintWorks();
  // The count of 2 is page 1 plus the held page 2. Waiting for it makes sure the first load is
  // really under way when the second starts.
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/draw/works") == 2; }));
  Task<> second = l->loadMorePaintWorks();
  gate->open();
  waitFor(std::move(first));
  waitFor(std::move(second));
  EXPECT_EQ(pagesAsked(), (QStringList{"1", "2"}));
  EXPECT_EQ(ids(l->state.paintings), (QStringList{"a", "b"}));
  // The page number rose once, from 2 to 3. Had both loads counted, page 3 would be skipped.
  EXPECT_EQ(l->state.paintingsPage, 3);
}

TEST_F(I2vTest, AFirstPageOfUnfinishedPaintingsLeadsOnToTheNext) {
  servePages({paintingsOf({painting("q", "0"), painting("r", "3")}), paintingsOf({painting("a", "2")})});
  auto l = logic();
  // Nobody scrolls in this test: with no tile to show, the controller has to ask for page 2 by
  // itself.
  l->onReady();
  ASSERT_TRUE(pumpUntil([&] { return !l->state.paintings.isEmpty(); }));
  EXPECT_EQ(ids(l->state.paintings), QStringList{"a"});
  EXPECT_EQ(pagesAsked(), (QStringList{"1", "2"}));
}

TEST_F(I2vTest, SubmitChecksInOrderAndPostsThePicksInPickingOrder) {
  auto l = logic();
  // This sets the post data's `from` to "create", which the submitted body is checked for further
  // down.
  l->restoreLastData();
  const auto a = std::make_shared<PaintWorksInfo>(PaintWorksInfo::fromJson(painting("A", "2")));
  const auto b = std::make_shared<PaintWorksInfo>(PaintWorksInfo::fromJson(painting("B", "2")));
  const auto c = std::make_shared<PaintWorksInfo>(PaintWorksInfo::fromJson(painting("C", "2")));
  struct Case {
    const char* name;
    QList<PaintWorksInfoPtr> picked;
    const char* toast;
  };
  // The cases follow the order of the checks: no picture, fewer than two, then no music. Each case
  // lacks music, so the first two show that the pictures are checked before it.
  for (const Case& k : {Case{"none", {}, "请选择画作"}, Case{"one without music", {a}, "至少选择2张图，才能生成视频"},
                        Case{"two without music", {a, b}, "请选择背景音乐"}}) {
    toasts.clear();
    l->state.selectedPaintings.set(k.picked);
    waitFor(l->submit());
    // The whole list is compared, so a submission stops at its first failed check with a single
    // toast.
    EXPECT_EQ(toasts, QStringList{k.toast}) << k.name;
  }
  EXPECT_EQ(backend.requestCount("/tweetImage2Video/submit"), 0u);

  auto music = std::make_shared<BgmOption>();
  music->bgm_id = "ib1";
  music->bgm_volumex = "0.8";
  l->bgmSelect(music);
  l->switchTimeSelect(5);
  l->state.selectedPaintings.set({});
  // The picks grow as C, then C B, then C B A; the second B takes it out, leaving C A, and the
  // third appends it again: C A B.
  for (const auto& p : {c, b, a, b, b}) l->togglePainting(p);  // B off and on again: last
  EXPECT_EQ(ids(l->state.selectedPaintings.get()), (QStringList{"C", "A", "B"}));

  // The held answer keeps the first submission running while the second is tried.
  auto gate = std::make_shared<localbackend::Gate>();
  backend.on("/tweetImage2Video/submit", [gate](const Request&) {
    Reply r = Reply::ok(QJsonObject{{"works_id", "v900"}});
    r.gate = gate;
    return r;
  });
  router->toNamed(QStringLiteral("/paintList"));
  router->toNamed(QStringLiteral("/aiVideoImageCreate"));
  Task<> first = l->submit();
  Task<> second = l->submit();  // a double tap
  // The second call ends at once, before the gate opens, because the controller is still busy with
  // the first.
  EXPECT_TRUE(second.isDone());
  gate->open();
  waitFor(std::move(first));
  ASSERT_EQ(backend.requestCount("/tweetImage2Video/submit"), 1u);
  const QJsonObject body = backend.lastRequest("/tweetImage2Video/submit")->bodyObject();
  // The pictures travel as a JSON text inside the body, not as an array, for which `toString`
  // would give an empty text. They stand in picking order with just the two keys.
  EXPECT_EQ(body.value("images").toString(),
            R"([{"works_id":"C","works_url":"http://127.0.0.1/drawn/C.png"},{"works_id":"A","works_url":"http://127.0.0.1/drawn/A.png"},{"works_id":"B","works_url":"http://127.0.0.1/drawn/B.png"}])");
  EXPECT_EQ(body.value("bgm_id").toString(), "ib1");
  EXPECT_EQ(body.value("bgm_volumex").toString(), "0.8");
  EXPECT_EQ(body.value("switch_time").toString(), "5");
  EXPECT_EQ(body.value("from").toString(), "create");

  ASSERT_TRUE(pumpUntil([&] { return router->currentRouteName() == QLatin1String("/aiVideoDetail"); }));
  // The detail page takes the place of the creation page, so going back from it leads to the
  // painting list and not to the finished form.
  EXPECT_EQ(router->stackNames(), (QStringList{"/nav", "/paintList", "/aiVideoDetail"}));
  EXPECT_EQ(mineTabs, QList<int>{0});
  const RouteArgs& args = opened.last().args;
  EXPECT_EQ(args.value("from").toString(), "create");
  // The detail page receives a work made from the returned id, with the status text "0".
  const VideoWorksInfo work = args.value("artinfo").value<VideoWorksInfo>();
  EXPECT_EQ(work.works_id, "v900");
  EXPECT_EQ(work.status, "0");
  EXPECT_EQ(args.value("module_info").value<ModuleInfo>().from, "create");
  EXPECT_FALSE(l->isBusy());
  EXPECT_EQ(stored().value("images").toArray(), QJsonArray()) << "the submission stores no pictures";
}

TEST_F(I2vTest, AFailedSubmissionShowsTheMessageAndFreesTheButton) {
  auto l = logic();
  auto music = std::make_shared<BgmOption>();
  music->bgm_id = "ib1";
  l->bgmSelect(music);
  const auto a = std::make_shared<PaintWorksInfo>(PaintWorksInfo::fromJson(painting("A", "2")));
  const auto b = std::make_shared<PaintWorksInfo>(PaintWorksInfo::fromJson(painting("B", "2")));
  // Its picture address is empty, so of the two picks just one counts and the check for two
  // pictures fails.
  const auto blank = std::make_shared<PaintWorksInfo>();
  l->state.selectedPaintings.set({a, blank});
  waitFor(l->submit());
  EXPECT_EQ(toasts, QStringList{"至少选择2张图，才能生成视频"}) << "a painting without picture is left out";
  toasts.clear();
  backend.on("/tweetImage2Video/submit", [](const Request&) { return Reply::failure(10010, "余额不足"); });
  l->state.selectedPaintings.set({a, b});
  waitFor(l->submit());
  // The back end's own message is shown unchanged.
  EXPECT_EQ(toasts, QStringList{"余额不足"});
  EXPECT_FALSE(l->isBusy());
  EXPECT_EQ(router->currentRouteName(), "/nav");
}

TEST_F(I2vTest, ThePageShowsLoadingThenTheEmptyTextAndClosesWithoutAModule) {
  // Holding the painting request keeps the page in its loading state long enough to read the text.
  auto gate = std::make_shared<localbackend::Gate>();
  backend.on("/draw/works", [gate](const Request&) {
    Reply r = paintingsOf({});
    r.gate = gate;
    return r;
  });
  ModuleInfo m;
  m.from = "create";
  router->toNamed(QStringLiteral("/aiVideoImageCreatePage"), {{"module_info", QVariant::fromValue(m)}});
  AiVideoImageCreatePage* page = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (page = dynamic_cast<AiVideoImageCreatePage*>(router->top().widget)) != nullptr; }));
  EXPECT_EQ(page->emptyText()->text(), "数据加载中...");
  gate->open();
  // Fake time has to move here for the page's first frame to come, so pumping the event loop alone
  // would not do.
  ASSERT_TRUE(testsupport::settleInRealTime(*clock, [&] {
    // the page starts its controller after its first frame
    return page->emptyText()->text() == QStringLiteral("您还未生成绘画，App会根据您生成的画作合成视频");
  }));
  // This test sets no configuration, so the 3 seconds come from the local back end's own data.
  EXPECT_TRUE(pumpUntil([&] { return page->switchRow()->value() == QStringLiteral("3秒"); }))
      << "the configuration's choice on its row";

  // Cancelling the music sheet after a slider move leaves the post data as it was.
  FakeAudioPlugin audio;
  auto l = page->logic();
  ASSERT_TRUE(pumpUntil([&] { return !l->state.bgmOptions.isEmpty(); }));
  // Choosing the entry copies its volume, "1", into the post data and stores it. This is the state
  // that cancelling must leave alone.
  l->bgmSelect(l->state.bgmOptions.first());
  const QString stored = prefs().getText(AiVideoImage2VideoLogic::kPostDataKey);
  // The task lasts until the sheet is closed, so it is kept and awaited only after `cancel`.
  Task<> sheetClosed = page->openBgmSheet();
  SheetSelectBgmList* sheet = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    for (QWidget* w : window->findChildren<QWidget*>())
      if (auto* s = dynamic_cast<SheetSelectBgmList*>(w)) sheet = s;
    return sheet != nullptr;
  }));
  // 1.42 becomes the text "1.4": the level is kept to one decimal place.
  waitFor(sheet->changeLevel(1.42));
  sheet->cancel();
  waitFor(std::move(sheetClosed));
  // The sheet works on the shared entry itself, so the moved value outlives the cancelling; the
  // post data holds a copy and keeps "1".
  EXPECT_EQ(l->state.bgm.get()->bgm_volumex, "1.4") << "the entry keeps the moved value";
  EXPECT_EQ(l->state.postData.bgm_volumex, "1") << "the post data does not";
  EXPECT_EQ(prefs().getText(AiVideoImage2VideoLogic::kPostDataKey), stored);

  router->back();
  ASSERT_TRUE(pumpUntil([&] { return router->currentRouteName() == QLatin1String("/nav"); }));
  router->toNamed(QStringLiteral("/aiVideoImageCreatePage"));
  // The depth of 1 shows that the page has left the stack and nothing else was opened.
  ASSERT_TRUE(pumpUntil([&] { return router->currentRouteName() == QLatin1String("/nav") && router->depth() == 1; }))
      << "without a module the page closes at once";
}

namespace {

// The page's strip: one tile per finished painting, 180 x 320 units, 20 apart after a 40-unit
// inset; a tap picks and unpicks; a page loaded at the end appends and keeps the tiles shown.
TEST_F(I2vTest, TheStripShowsOneTileOfFixedSizePerFinishedPainting) {
  // Page 1 gives tiles for a, c and d, at 0, 1 and 2; "b" is unfinished and takes no place. Page 2
  // waits for the later load.
  servePages({paintingsOf({painting("a", "2"), painting("b", "1"), painting("c", "2"), painting("d", "2")}),
              paintingsOf({painting("e", "2")})});
  ModuleInfo m;
  m.type = QStringLiteral("image2video");
  m.from = "create";
  router->toNamed(QStringLiteral("/aiVideoImageCreatePage"), {{"module_info", QVariant::fromValue(m)}});
  AiVideoImageCreatePage* page = nullptr;
  ASSERT_TRUE(testsupport::settleInRealTime(*clock, [&] {
    page = dynamic_cast<AiVideoImageCreatePage*>(router->top().widget);
    // The third tile is the last one page 1 yields, so its presence means the strip is complete.
    return page && page->tileAt(2) != nullptr;
  }));
  const auto tileCount = [&] {
    // The count relies on `tileAt` giving null for the first index past the end.
    int n = 0;
    while (page->tileAt(n)) ++n;
    return n;
  };
  EXPECT_EQ(tileCount(), 3) << "the unfinished painting has no tile";
  QWidget* first = page->tileAt(0);
  const QSize tile(suRounded(180), suRounded(320));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(page->tileAt(i)->size(), tile) << i;
  EXPECT_EQ(first->size(), QSize(90, 160)) << "at scale 0.5";
  EXPECT_EQ(first->x(), suRounded(40));
  // `right()` is the last column inside the tile, hence the extra 1. With the first tile at 20 and
  // 90 wide it is 109; the next starts at 120, and 120 - 109 - 1 = 10 pixels are the 20 units.
  EXPECT_EQ(page->tileAt(1)->x() - first->geometry().right() - 1, suRounded(20));

  auto l = page->logic();
  // The tile at 2 is painting "d", picked before "a" to tell picking order from strip order.
  QTest::mouseClick(page->tileAt(2), Qt::LeftButton);
  QTest::mouseClick(first, Qt::LeftButton);
  EXPECT_EQ(ids(l->state.selectedPaintings.get()), (QStringList{"d", "a"})) << "in picking order";
  QTest::mouseClick(page->tileAt(2), Qt::LeftButton);
  EXPECT_EQ(ids(l->state.selectedPaintings.get()), QStringList{"a"});

  // The load is started on the controller, so the new tile shows that the page follows the
  // controller's list without being told.
  waitFor(l->loadMorePaintWorks());
  ASSERT_TRUE(testsupport::settleInRealTime(*clock, [&] {
    return tileCount() == 4;
  }));
  // The same widget is expected, not an equal one: rebuilding the strip on each load would fail
  // here.
  EXPECT_EQ(page->tileAt(0), first) << "the tiles shown stay";
  EXPECT_EQ(page->tileAt(3)->size(), tile);
  EXPECT_EQ(ids(l->state.selectedPaintings.get()), QStringList{"a"}) << "the pick stays";
}

}  // namespace
