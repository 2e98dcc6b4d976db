// The template tab: first fetch, card sizes, pages, columns, scrolling to a card, opening the
// pager, one page load at a time, one a refresh overtook, a download that never answers, and
// unreadable configuration.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QThread>
#include <QtNetwork/QTcpServer>
#include <atomic>
#include <chrono>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/log.h"
#include "app/core/units.h"
#include "app/features/lipsync_dance/dance_template_logic.h"
#include "app/features/lipsync_dance/dance_template_pager_logic.h"
#include "app/features/lipsync_dance/dance_template_pager_page.h"
#include "app/features/lipsync_dance/dance_template_tab.h"
#include "app/features/lipsync_dance/template_grid.h"
#include "app/features/works/credits_check.h"
#include "app/media/file_cache_manager.h"
#include "app/shell/app_logic.h"
#include "app/widgets/lists/refresh_list.h"
#include "tests/backend/dance_studio.h"
#include "tests/backend/held_pages.h"
#include "tests/dance_templates/dance_fixture.h"
#include "tests/support/pump.h"

namespace {

using localbackend::DanceStudio;
using localbackend::Reply;
using localbackend::Request;

// Holds a path's answers until released, then answers as the server would.
struct DanceGate {
  // The handler polls this in a sleeping loop while the test body sets it, so the two run on
  // different threads and the flag has to be atomic.
  std::atomic<bool> open{false};
  // Counts requests that have reached the handler and is not lowered when they are answered. Above
  // 0 therefore means "the server has got at least one", which is what the tests wait for before
  // they look at anything else.
  std::atomic<int> waiting{0};
  // The returned handler keeps a pointer to this gate, so the gate must live as long as requests
  // can still reach it. The base address is copied into the handler.
  localbackend::Handler handler(std::string base) {
    return [this, base](const Request& r) {
      ++waiting;
      // The hold gives up by itself after 1000 sleeps of 5 ms, about 5 seconds, and then answers
      // as if released. A test that ends early thus leaves no server thread stuck, but nothing may
      // rely on a hold longer than that.
      for (int i = 0; i < 1000 && !open; ++i) QThread::msleep(5);
      // A request the studio has no answer for becomes a failed reply instead of an empty one.
      return DanceStudio::answer(r, base).value_or(Reply::failure(10003, "gate"));
    };
  }
};

class DanceGridTest : public DanceFixture {};

// The order is proved by holding answers, not by measuring time. The configuration and the
// template list each have a gate, and every checkpoint looks at what has gone out while the next
// answer is still held back.
TEST_F(DanceGridTest, FirstFetchWaitsThenAsksConfigThenCostAndPageOneSideBySide) {
  DanceGate gate;
  backend.on("/tweetVideoDance/template", gate.handler(backend.baseUrl()));
  // The configuration is held too: what goes out while it is unanswered is what goes out
  // before it, however soon its answer would come.
  DanceGate config;
  backend.on("/tweetVideoDance/config", config.handler(backend.baseUrl()));
  // No waiting for the load here: with both answers held, that wait would last until the gates
  // gave up by themselves.
  DanceTemplateTab* tab = openTab(false);
  ASSERT_NE(tab, nullptr);
  // Stops more than one 16 ms frame short of the 200 ms, so rounding up to a whole frame cannot
  // reach the first request.
  advance(180);
  EXPECT_EQ(backend.requestCount(), 0u) << "nothing before 200 ms";
  ASSERT_TRUE(settleUntil([&] { return config.waiting > 0; }));
  advance(100);
  // sent() also counts requests still under way in the client, so one that has left but not yet
  // arrived fails this check too. The server's own count would miss it.
  EXPECT_EQ(sent("/credits/check") + sent("/tweetVideoDance/template"), 0) << "the cost and page 1 follow the configuration";
  config.open = true;
  ASSERT_TRUE(settleUntil([&] { return backend.requestCount("/tweetVideoDance/config") == 1; }));
  // Page 1 is held: the cost check goes out and is answered without waiting for it.
  ASSERT_TRUE(settleUntil([&] { return gate.waiting > 0 && backend.requestCount("/credits/check") == 1 &&
                                       DioApi::requestsUnderWay(QStringLiteral("/credits/check")) == 0; }));
  // The balance is written to two places, the tab's own state and the app-wide account, and both
  // have to agree after one check.
  EXPECT_EQ(tab->logic()->state.credits.total_credits, "520");
  EXPECT_EQ(AppLogic::ensureRegistered()->state.accountInfo.get().credits, "520");
  gate.open = true;
  ASSERT_TRUE(settleUntil([&] { return tab->logic()->state.templates->size() == DanceStudio::kTemplatesPerPage; }));
  const DanceTemplateState& s = tab->logic()->state;
  // page is the number of the next page to ask for, not of the last one loaded, so it is 2 as soon
  // as page 1 is in.
  EXPECT_EQ(s.page, 2);
  EXPECT_EQ(s.imageCrop, QStringList({"1:1", "3:4", "9:16"}));
  EXPECT_EQ(s.examples.size(), 3);
  EXPECT_EQ(backend.requestsTo("/tweetVideoDance/config").front().bodyObject().value("type").toString(), "video_dance");
  EXPECT_EQ(backend.requestsTo("/credits/check").front().bodyObject().value("credits_type").toString(), "video_dance_credits");
  // The tag is a fixed prefix plus the template's id, and the ids count from zero, so position 1
  // carries d01.
  EXPECT_EQ(s.templates->at(1).heroTag, "show-template-d01");
}

// The card keeps the width it is given and works out the height from the template's two text
// fields. At width 200, 480 x 270 gives 200 * 270 / 480 = 112.5. The portrait row gives 355.56,
// the same as the fallback, so the landscape row is the one that shows the sizes are really read,
// blanks included.
TEST(DanceCardSize, UnreadableOrZeroSizesGiveSixteenByNine) {
  struct Case {
    const char* name;
    QString width;
    QString height;
    double ratio;
  };
  // Ratios in this table are height over width, so the fallback is an upright card, 16 high for 9
  // wide.
  const double tall = 16.0 / 9.0;
  const Case cases[] = {
      {"portrait", "540", "960", 960.0 / 540.0},
      {"landscape with blanks", " 480 ", "270", 270.0 / 480.0},
      {"width 0", "0", "960", tall},
      {"height missing", "540", "", tall},
      {"width not a number", "abc", "960", tall},
      {"both 0", "0", "0", tall},
  };
  for (const Case& c : cases) {
    DanceTemplate t;
    t.width = c.width;
    t.height = c.height;
    const QSizeF size = templateCardSize(t, 200);
    EXPECT_DOUBLE_EQ(size.width(), 200) << c.name;
    EXPECT_NEAR(size.height(), 200 * c.ratio, 1e-9) << c.name;
  }
}

// The steps run on one controller and build on each other: the second brings the list from 10 to
// 20 templates, and the later ones check that it stays at 20. Their order therefore matters.
TEST_F(DanceGridTest, PagesThatFailOrCannotBeReadKeepTheirNumberAndAnAnswerWithoutListEndsTheList) {
  DanceTemplateTab* tab = openTab();
  ASSERT_NE(tab, nullptr);
  DanceTemplateLogic& logic = *tab->logic();
  ASSERT_EQ(logic.state.templates->size(), 10);
  // The first page's cards: missing, "0" and "abc" sizes are as high as 16/9 of their width.
  const double column = tab->grid()->columnWidth();
  for (int i : {3, 5, 7}) EXPECT_NEAR(tab->grid()->itemRect(i).height(), column * 16 / 9, 1.0) << i;

  struct Step {
    const char* name;
    // Written into the state before the load, which lets a step go straight to page 7 or 8 without
    // loading the pages between.
    int page;
    bool failAnswer;
    int templatesAfter;
    int pageAfter;
    LoadFooterState footer;
  };
  // What decides the number is whether the answer could be read. A failed or unreadable page keeps
  // its number so that it can be asked for again; an answer without a list counts as read, so page
  // 8 moves on to 9 and the footer closes the list.
  const Step steps[] = {
      {"a failed answer keeps the page", 2, true, 10, 2, LoadFooterState::idle},
      {"the same page again loads", 2, false, 20, 3, LoadFooterState::idle},
      {"a numeric width empties the page and keeps its number", 7, false, 20, 7, LoadFooterState::idle},
      {"no list: no more", 8, false, 20, 9, LoadFooterState::noMore},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.name);
    logic.state.page = st.page;
    if (st.failAnswer)
      backend.on("/tweetVideoDance/template", [](const Request&) { return Reply::failure(10010, "忙"); });
    LogCapture logs;
    // Taken before the load starts. Without it the wait below could end at once, because
    // isLoadingMore() is also false when nothing has begun.
    const size_t before = backend.requestCount("/tweetVideoDance/template");
    logic.loadMore();
    ASSERT_TRUE(settleUntil([&] { return !logic.isLoadingMore() && backend.requestCount("/tweetVideoDance/template") > before; }));
    // An empty handler takes the override away, so the next step gets the studio's own page 2
    // again.
    if (st.failAnswer) backend.on("/tweetVideoDance/template", {});
    EXPECT_EQ(logic.state.templates->size(), st.templatesAfter);
    EXPECT_EQ(logic.state.page, st.pageAfter);
    EXPECT_EQ(logic.state.refreshController->footerState(), st.footer);
    // An unchanged number marks the steps that went through the error path, and those must leave a
    // line in the log.
    if (st.pageAfter == st.page) {
      EXPECT_TRUE(logs.contains(QStringLiteral("视频舞蹈秀模板页面 _fetchData error ")));
    }
  }
  // The whole history of page requests: page 1 from opening the tab, page 2 twice because its
  // first answer failed, then the two pages set by hand.
  EXPECT_EQ(sentPages(), QStringList({"1", "2", "2", "7", "8"}));
}

TEST_F(DanceGridTest, TwoColumnsOrFiveInTheWideLayoutFillingTheWindowBetweenTheMargins) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "wide" : "narrow");
    // Set before the tab is opened, so each pass checks a grid built for its own layout.
    AppLogic::ensureRegistered()->state.isWideLayout = wide;
    DanceTemplateTab* tab = openTab();
    ASSERT_NE(tab, nullptr);
    const int columns = wide ? 5 : 2;
    EXPECT_EQ(tab->grid()->columns(), columns);
    // The columns share what is left after two side margins and the gaps between them: one gap
    // with two columns, four with five.
    const double expected = (tab->width() - su(30) - su(30) - (columns - 1) * su(22)) / columns;
    EXPECT_NEAR(tab->grid()->columnWidth(), expected, 1.0);
    EXPECT_NEAR(tab->grid()->itemRect(0).left(), su(30), 1.0);
    // Leaves the tab so that the next pass opens a new one instead of looking at this one.
    router->back();
    ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/home"); }));
  }
}

TEST_F(DanceGridTest, ScrollToTemplateCentresALaidOutCardAndIgnoresOthers) {
  DanceTemplateTab* tab = openTab();
  ASSERT_NE(tab, nullptr);
  DanceTemplateLogic& logic = *tab->logic();
  for (int n = 0; n < 2; ++n) {
    logic.loadMore();
    // Both conditions are needed: a loadMore() called while one is running joins it, so the second
    // round must not start before the first has ended. The list goes from 10 to 20, then to 30.
    ASSERT_TRUE(settleUntil([&] { return !logic.isLoadingMore() && logic.state.templates->size() == 20 + 10 * n; }));
  }
  advance(50);
  RefreshList* list = tab->list();
  int built = -1;
  // Cards 0 and 1 are the first row of the two-column grid, too near the top to be sure of
  // reaching the middle of the view, so the search starts at 2.
  for (int i = 2; i < 10 && built < 0; ++i)
    if (tab->grid()->itemWidget(i)) built = i;
  ASSERT_GE(built, 2) << "a card below the first row is laid out";
  logic.scrollToTemplate(built);
  const QRectF card = tab->grid()->itemRect(built);
  // Centring puts the card's middle at half the list's height. A card whose middle lies at 900 in
  // a list 600 high needs an offset of 900 - 300 = 600.
  EXPECT_NEAR(list->scrollOffset(), card.center().y() - list->height() / 2.0, 1.5);

  const double at = list->scrollOffset();
  const int last = int(logic.state.templates->size()) - 1;
  ASSERT_EQ(tab->grid()->itemWidget(last), nullptr) << "the last card is not laid out";
  // Three ways to miss, with 30 templates: -1 before the list, 30 past its end, and 29, a real
  // template whose card has not been built. The offset must not move at all, hence the exact
  // comparison.
  for (int i : {-1, last + 1, last}) {
    logic.scrollToTemplate(i);
    EXPECT_DOUBLE_EQ(list->scrollOffset(), at) << i;
  }
}

TEST_F(DanceGridTest, ACardOpensThePagerWithTheEightArgumentsAndTheTabsOwnList) {
  DanceTemplateTab* tab = openTab();
  ASSERT_NE(tab, nullptr);
  // The grid builds its cards when its layout runs, which may come after the list arrived.
  ASSERT_TRUE(settleUntil([&] { return tab->grid()->itemWidget(2) != nullptr; })) << "card 2 laid out";
  auto* card = dynamic_cast<TemplateCard*>(tab->grid()->itemWidget(2));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->data().heroTag, "show-template-d02");
  card->tap();
  ASSERT_TRUE(settleUntil([&] { return top<DanceTemplatePagerPage>() != nullptr; }));
  const RouteArgs args = router->top().args;
  for (const char* key : {"module_info", "account_credits", "example_list", "image_crop", "list_data", "initial_page",
                          "load_more", "turn_page"})
    EXPECT_TRUE(args.contains(QString::fromLatin1(key))) << key;
  // Together with the loop above this shows that the eight keys are there and nothing else is.
  EXPECT_EQ(args.size(), 8);
  const DanceTemplatePagerState& pager = top<DanceTemplatePagerPage>()->logic()->state;
  // Sharing one list is what lets the pager see pages the tab appends later; a copy would stay at
  // ten templates.
  EXPECT_EQ(pager.templates.get(), tab->logic()->state.templates.get()) << "the very list, not a copy";
  EXPECT_EQ(pager.currentIndex, 2);
  EXPECT_EQ(pager.currentTemplate.template_id, "d02");
  EXPECT_EQ(pager.credits.total_credits, "520");
  EXPECT_EQ(pager.examples.size(), 3);
  EXPECT_EQ(pager.imageCrop.size(), 3);
}

TEST_F(DanceGridTest, OnePageLoadAtATimeAndAJoinedLoadIsToldWhenItEnds) {
  DanceTemplateTab* tab = openTab();
  ASSERT_NE(tab, nullptr);
  DanceTemplateLogic& logic = *tab->logic();
  DanceGate gate;
  // Set up after the tab has loaded, so page 1 was answered normally and the hold applies from
  // page 2 on.
  backend.on("/tweetVideoDance/template", gate.handler(backend.baseUrl()));
  const RouteArgs args = logic.pagerArgs(0);
  const DanceLoadMore pagerLoad = args.value("load_more").value<DanceLoadMore>();
  int told = 0;
  qsizetype toldSize = 0;
  // This call starts the request. The pager's call and the third one find it running and join it,
  // so three calls make one request.
  logic.loadMore();  // the pull-up
  pagerLoad.fn([&](const DanceTemplateList& l) {
    ++told;
    toldSize = l->size();
  });
  logic.loadMore();  // the grid's end
  ASSERT_TRUE(settleUntil([&] { return gate.waiting > 0; }));
  // Gives a second request time to leave if a joined call had started one of its own.
  advance(100);
  EXPECT_EQ(backend.requestCount("/tweetVideoDance/template"), 2u) << "page 1 and one page 2";
  EXPECT_EQ(told, 0);
  gate.open = true;
  ASSERT_TRUE(settleUntil([&] { return told == 1; }));
  EXPECT_EQ(toldSize, 20);
  EXPECT_EQ(logic.state.templates->size(), 20) << "page 2 appended once";
  EXPECT_EQ(sentPages(), QStringList({"1", "2"}));
  // A page appended twice would repeat its tags, and the set would then hold fewer than 20.
  QSet<QString> tags;
  for (const DanceTemplate& t : *logic.state.templates) tags.insert(t.heroTag);
  EXPECT_EQ(tags.size(), 20) << "no hero tag twice";
}

// A refresh that overtakes a load-more: the refreshed list stays without the old list's page,
// its paging goes on from page 2, and the pager joined to the load gets the list as it is.
TEST_F(DanceGridTest, ARefreshOvertakingALoadKeepsItsPageAndItsNumberOut) {
  DanceTemplateTab* tab = openTab();
  ASSERT_NE(tab, nullptr);
  DanceTemplateLogic& logic = *tab->logic();
  // Shared with the handler, which may still be called after this test body has let go of its own
  // reference.
  auto held = std::make_shared<localbackend::HeldPages>();
  const std::string base = backend.baseUrl();
  backend.on("/tweetVideoDance/template", [held, base](const Request& r) {
    // The answer is made first and then passed to HeldPages with its page number. Only page 2 is
    // put on hold, so the refresh's page 1 gets through while the older load is stuck.
    Reply reply = DanceStudio::answer(r, base).value_or(Reply::failure(10003, "none"));
    held->apply(localbackend::HeldPages::pageOf(r), reply);
    return reply;
  });
  const auto ids = [&] {
    QStringList out;
    for (const DanceTemplate& t : *logic.state.templates) out << t.template_id;
    return out;
  };
  const QStringList page1 = ids();
  ASSERT_EQ(page1.size(), DanceStudio::kTemplatesPerPage);
  std::shared_ptr<localbackend::Gate> gate = held->hold(2);
  // The task is kept so that the test can tell when the overtaken load has really ended, not just
  // when its answer was released.
  Task<> stale = logic.loadMore();
  int told = 0;
  QStringList toldIds;
  logic.pagerArgs(0).value("load_more").value<DanceLoadMore>().fn([&](const DanceTemplateList& l) {
    ++told;
    for (const DanceTemplate& t : *l) toldIds << t.template_id;
  });
  // Page 2 must have reached the server before the refresh starts; otherwise the refresh could go
  // first and nothing would be overtaken.
  ASSERT_TRUE(settleUntil([&] { return backend.requestCount("/tweetVideoDance/template") == 2; }));
  waitFor(logic.refreshTemplates());
  ASSERT_EQ(ids(), page1);
  gate->open();
  ASSERT_TRUE(settleUntil([&] { return stale.isDone() && told == 1; }));
  EXPECT_EQ(ids(), page1) << "the old list's page stays out";
  // The late page must not move the number either. At 3, the next load would skip page 2 of the
  // refreshed list.
  EXPECT_EQ(logic.state.page, 2);
  EXPECT_EQ(logic.state.refreshController->footerState(), LoadFooterState::idle);
  EXPECT_EQ(toldIds, page1);
  EXPECT_FALSE(logic.isLoadingMore());
  waitFor(logic.loadMore());
  EXPECT_EQ(sentPages(), (QStringList{"1", "2", "1", "2"})) << "the paging goes on from the refreshed list";
}

TEST_F(DanceGridTest, ALoadCallbackWhoseControllerHasGoneDoesNothing) {
  DanceTemplateTab* tab = openTab();
  ASSERT_NE(tab, nullptr);
  // Both callbacks are taken out while the tab lives and called after it has gone, as a pager that
  // outlasts its tab would do.
  const DanceLoadMore pagerLoad = tab->logic()->pagerArgs(0).value("load_more").value<DanceLoadMore>();
  const DanceTurnPage turn = tab->logic()->pagerArgs(0).value("turn_page").value<DanceTurnPage>();
  router->back();
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/home"); }));
  const int before = sent("/tweetVideoDance/template");
  bool called = false;
  pagerLoad.fn([&](const DanceTemplateList&) { called = true; });
  turn.fn(3);
  advance(200);
  EXPECT_EQ(sent("/tweetVideoDance/template"), before);
  // The caller gets no answer at all in this case, so whoever hands in a callback must not depend
  // on it being called.
  EXPECT_FALSE(called);
}

// A download left hanging by a server that took the connection and never answers (one test's
// back end stopped under a loaded machine once did) must not stop the tab's own fetch.
TEST_F(DanceGridTest, ADownloadThatNeverAnswersLeavesTheTabLoading) {
  // Listening is enough for the connection to be made; nothing here ever writes a reply, so the
  // download stays open.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  FileCacheManager& cache = FileCacheManager::instance();
  cache.getFile(QStringLiteral("http://127.0.0.1:%1/never.png").arg(silent.serverPort()));  // not waited for
  // The download must be running before the tab opens, or the two would not compete.
  ASSERT_TRUE(pumpUntil([&] { return cache.runningDownloads() > 0; }));
  DanceTemplateTab* tab = openTab();
  ASSERT_NE(tab, nullptr);
  EXPECT_FALSE(tab->logic()->state.templates->isEmpty());
  EXPECT_GT(cache.runningDownloads(), 0) << "the silent download is still under way";
}

TEST_F(DanceGridTest, ConfigurationAndCostAnswersOfTheWrongKind) {
  DanceTemplateTab* tab = openTab();
  ASSERT_NE(tab, nullptr);
  DanceTemplateLogic& logic = *tab->logic();
  struct Case {
    const char* name;
    ApiResult answer;
    QStringList crop;
    QStringList examples;
  };
  const QStringList crop{"1:1", "3:4", "9:16"};
  const QStringList examples = logic.state.examples;
  // Wraps data as a successful answer, so the rows differ only in what the data looks like.
  auto ok = [](QJsonValue data) { return ApiResult{true, data, {}, 10000}; };
  // The rows show two levels of tolerance. When config itself is missing or no map, both lists
  // stay as they were. When it is a map, each key is read separately, and a value that is no list
  // empties its own list: image_crop given as the text "1:1" yields no crops, while the five
  // examples beside it are still taken and turned into text.
  const Case cases[] = {
      {"config is a list: nothing changes", ok(QJsonObject{{"config", QJsonArray{QJsonObject{}}}}), crop, examples},
      {"no config: nothing changes", ok(QJsonObject{}), crop, examples},
      {"data is a list", ok(QJsonArray{1, 2}), crop, examples},
      {"failed answer", ApiResult{false, {}, "配置失败", 10010}, crop, examples},
      {"items that are not text are written as text",
       ok(QJsonObject{{"config", QJsonObject{{"image_crop", "1:1"},
                                             {"example", QJsonArray{5, QJsonObject{{"a", 1}}, true, QJsonValue(), "https://x/e.png"}}}}}),
       {}, {"5", "{\"a\":1}", "true", "null", "https://x/e.png"}},
      {"the custom tab's shape: example lists in a map give no examples",
       ok(QJsonObject{{"config", QJsonObject{{"image_crop", QJsonArray{"1:1"}},
                                             {"example", QJsonObject{{"video", QJsonArray{}}, {"image", QJsonArray{"https://x/e.png"}}}}}}}),
       {"1:1"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both lists are put back before each row, so "nothing changes" can be told from a leftover of
    // the row before.
    logic.state.imageCrop = crop;
    logic.state.examples = examples;
    logic.applyConfig(c.answer);
    EXPECT_EQ(logic.state.imageCrop, c.crop);
    EXPECT_EQ(logic.state.examples, c.examples);
  }
  // Of all the rows, the failed answer alone shows its message, and shows it once.
  EXPECT_EQ(toasts.count(QStringLiteral("配置失败")), 1);

  // A failed cost check leaves the balance shown.
  CreditsCheck failed;
  // A default-made check counts as failed, and its blank balance must not replace the 520 in
  // either place.
  logic.onCredits(failed);
  EXPECT_EQ(logic.state.credits.total_credits, "520");
  EXPECT_EQ(AppLogic::ensureRegistered()->state.accountInfo.get().credits, "520");
}

}  // namespace
