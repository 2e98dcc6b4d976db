// "/xingtuTask" against the local back end: the filters and their panels, paging (one load at a
// time, a load a refresh overtook, the cards a page adds), the empty texts, the guide action and
// the pager.

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "app/core/log.h"
#include "app/features/xingtu/xingtu_logic.h"
#include "app/state/storyboard_records.h"
#include "app/widgets/controls/toggle_switch.h"
#include "app/widgets/controls/xingtu_task_card.h"
#include "app/widgets/lists/empty_view.h"
#include "app/widgets/lists/refresh_list.h"
#include "tests/backend/held_pages.h"
#include "xingtu_fixture.h"

namespace xingtutest {
namespace {

using localbackend::Reply;

class XingtuListTest : public XingtuFixture {
 protected:
  // The screen with its first page of open tasks answered. The list asks for no page of its
  // own (its first page does not fill the window): these tests ask for the pages themselves.
  XingtuTaskListPage* openList() {
    page = open<XingtuPage>("/xingtuTask");
    if (!page) return nullptr;
    page->taskList()->list()->setLoadMoreEnabled(false);
    EXPECT_TRUE(settleUntil([&] { return !page->taskList()->logic()->state.loading; }));
    settle();
    return page->taskList();
  }
  std::vector<localbackend::Request> tasks() const { return requests("/tweetXiaoShuo/task"); }
  QString lastFilter() const { return form(tasks().back()).value("filter").toString(); }
  QString lastPage() const { return form(tasks().back()).value("page").toString(); }
  void click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton);
    settle();
  }
  XingtuPage* page = nullptr;
};

TEST_F(XingtuListTest, FirstLoadSkipsTheBadTaskAndTakesTheLaterRadioDefault) {
  XingtuTaskListPage* list = openList();
  ASSERT_TRUE(list);
  ASSERT_EQ(requests("/tweetXiaoShuo/filter").size(), 1u);
  EXPECT_EQ(lastFilter(), R"([{"field":"pay_type","value":"convert"}])");
  EXPECT_EQ(lastPage(), "1");
  // Four tasks came; the one with a numeric id is left out, not the page.
  ASSERT_EQ(list->cards().size(), 3);
  EXPECT_EQ(list->cards().at(1)->task().xiaoshuo_id, "xt2");
  EXPECT_EQ(list->cards().at(0)->task().labels, (QStringList{"星图咖啡", "按播放量付费"}));
  EXPECT_EQ(list->cards().at(0)->task().expiration_time, "2026-12-01");
  EXPECT_TRUE(list->filterBar()->isVisible());
  EXPECT_EQ(list->chipLabel(0), "按转化");
  EXPECT_EQ(list->chipLabel(1), "行业");
  // A card opens its detail with the task itself.
  click(list->cards().at(1));
  ASSERT_EQ(pushesTo("/xingtuTaskDetail").size(), 1u);
  EXPECT_EQ(pushesTo("/xingtuTaskDetail")[0].args.value("tast_info").value<XingtuTask>().xiaoshuo_id, "xt2");
}

TEST_F(XingtuListTest, RadioReloadsAtOnceCheckboxOnConfirm) {
  XingtuTaskListPage* list = openList();
  ASSERT_TRUE(list);
  // Radio: a tap selects and reloads page 1, a second tap deselects and reloads.
  click(list->chip(0));
  ASSERT_TRUE(list->panel());
  EXPECT_EQ(list->resetButton(), nullptr);
  click(list->optionChips().at(2));
  ASSERT_TRUE(answered("/tweetXiaoShuo/task", 2));
  EXPECT_EQ(lastFilter(), R"([{"field":"pay_type","value":"fixed"}])");
  EXPECT_EQ(lastPage(), "1");
  EXPECT_FALSE(list->panel()) << "a radio choice closes the panel";
  click(list->chip(0));
  click(list->optionChips().at(2));
  ASSERT_TRUE(answered("/tweetXiaoShuo/task", 3));
  EXPECT_EQ(lastFilter(), "[]");
  EXPECT_EQ(list->chipLabel(0), "付费方式");

  // Checkbox: taps only choose; confirm reloads and closes.
  click(list->chip(1));
  click(list->optionChips().at(1));
  click(list->optionChips().at(0));
  settle(300);
  EXPECT_EQ(tasks().size(), 3u);
  click(list->confirmButton());
  ASSERT_TRUE(answered("/tweetXiaoShuo/task", 4));
  EXPECT_EQ(lastFilter(), R"([{"field":"industry","value":["beauty","food"]}])");
  EXPECT_FALSE(list->panel());

  // Reset keeps the panel open and reloads nothing.
  click(list->chip(1));
  click(list->resetButton());
  ASSERT_TRUE(list->panel());
  EXPECT_EQ(list->logic()->filterText(), "[]");
  // The barrier closes it, keeping the chip's new label, without a reload.
  click(list->optionChips().at(2));
  ASSERT_TRUE(list->barrier());
  click(list->barrier());
  EXPECT_FALSE(list->panel());
  EXPECT_EQ(list->chipLabel(1), "数码");
  settle(300);
  EXPECT_EQ(tasks().size(), 4u);

  // Another type: no buttons; its choice waits for the next refresh.
  click(list->chip(2));
  ASSERT_TRUE(list->panel());
  EXPECT_EQ(list->resetButton(), nullptr);
  EXPECT_EQ(list->confirmButton(), nullptr);
  click(list->optionChips().at(0));
  click(list->barrier());
  waitFor(list->logic()->onRefresh());
  EXPECT_EQ(lastFilter(), R"([{"field":"industry","value":["digital"]},{"field":"platform","value":["douyin"]}])");
}

TEST_F(XingtuListTest, PagingEndsOnAnEmptyPageAndAFailedPageIsAskedAgain) {
  XingtuTaskListPage* list = openList();
  ASSERT_TRUE(list);
  const auto logic = list->logic();
  const auto footer = [&] { return logic->state.refresher->footerState(); };
  waitFor(logic->onLoadMore());
  EXPECT_EQ(lastPage(), "2");
  EXPECT_EQ(list->cards().size(), 6);
  EXPECT_EQ(footer(), LoadFooterState::idle);
  waitFor(logic->onLoadMore());
  EXPECT_EQ(lastPage(), "3");
  EXPECT_EQ(footer(), LoadFooterState::noMore);
  waitFor(logic->onRefresh());
  EXPECT_EQ(lastPage(), "1");
  EXPECT_EQ(footer(), LoadFooterState::idle) << "a refresh allows more again";
  EXPECT_EQ(list->cards().size(), 3);

  // The "travel" filter has its page 2 refused: the footer stays idle and the next pull-up
  // asks for page 2 again.
  logic->toggleFilterOption(logic->state.filters.at(1), logic->state.filters.at(1)->choose.at(3));
  waitFor(logic->onRefresh());
  waitFor(logic->onLoadMore());
  EXPECT_EQ(lastPage(), "2");
  EXPECT_EQ(footer(), LoadFooterState::idle);
  EXPECT_EQ(list->cards().size(), 3);
  waitFor(logic->onLoadMore());
  EXPECT_EQ(lastPage(), "2") << "the refused page is asked for again";
}

TEST_F(XingtuListTest, EmptyTextsFollowTheLoadingFlag) {
  std::atomic<bool> hold{true};
  backend.on("/tweetXiaoShuo/filter", [&hold](const localbackend::Request&) {
    while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return Reply::ok(QJsonObject{{"filter", QJsonArray()}});
  });
  backend.on("/tweetXiaoShuo/task", [](const localbackend::Request&) { return Reply::ok(QJsonObject{{"list", QJsonArray()}}); });
  page = open<XingtuPage>("/xingtuTask");
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->taskList()->emptyView());
  EXPECT_EQ(page->taskList()->emptyView()->title(), tr_("global_empty_title"));
  hold = false;
  ASSERT_TRUE(settleUntil([&] {
    return !page->taskList()->logic()->state.loading && page->taskMine()->cards().size() == 2;
  }));
  settle();
  ASSERT_TRUE(page->taskList()->emptyView());
  EXPECT_EQ(page->taskList()->emptyView()->title(), tr_("global_empty_xingtu_task_title"));
  EXPECT_FALSE(page->taskList()->filterBar()->isVisible()) << "no filters, no bar";
  EXPECT_EQ(form(requests("/tweetXiaoShuo/task")[0]).value("filter").toString(), "[]");
  // My tasks: two, one ended.
  ASSERT_EQ(page->taskMine()->cards().size(), 2);
  EXPECT_TRUE(page->taskMine()->cards().at(1)->task().isEnded());
}

TEST_F(XingtuListTest, GuideActionAndPager) {
  page = open<XingtuPage>("/xingtuTask");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->guideAction(), nullptr) << "no guid, no action";
  router->back();
  settle();

  XingtuGuide web{QStringLiteral("web"), QStringLiteral("https://www.example.com/xingtu/guide")};
  page = open<XingtuPage>("/xingtuTask", {{"guid", QVariant::fromValue(web)}});
  ASSERT_TRUE(page && page->guideAction());
  QTest::mouseClick(page->guideAction(), Qt::LeftButton);
  ASSERT_TRUE(settleUntil([&] { return !launched.isEmpty(); }));
  ASSERT_EQ(pushesTo("/webview").size(), 1u);
  EXPECT_EQ(pushesTo("/webview")[0].args.value("url").toString(), web.url);
  EXPECT_EQ(launched, QStringList{web.url});
  while (router->currentRouteName() != QLatin1String("/nav")) {
    router->back();
    settle();
  }

  XingtuGuide video{QStringLiteral("video"), QStringLiteral("https://www.example.com/xingtu/guide.mp4")};
  page = open<XingtuPage>("/xingtuTask", {{"guid", QVariant::fromValue(video)}});
  ASSERT_TRUE(page);
  const int depth = router->depth();
  QTest::mouseClick(page->guideAction(), Qt::LeftButton);
  ASSERT_TRUE(settleUntil([&] { return router->depth() == depth + 1; })) << "the video view opens";
  router->back();
  settle(400);

  // The switch slides the pager to my tasks in 260 ms.
  ASSERT_EQ(top<XingtuPage>(), page);
  page->switcher()->switchTo(1);
  clock.advance(130);
  EXPECT_GT(page->pagerPosition(), 0.1);
  EXPECT_LT(page->pagerPosition(), 1.0);
  clock.advance(140);
  EXPECT_NEAR(page->pagerPosition(), 1.0, 1e-3);
  EXPECT_EQ(page->taskMine()->geometry().left(), 0);
  page->switcher()->switchTo(0);
  clock.advance(270);
  EXPECT_NEAR(page->pagerPosition(), 0.0, 1e-3);
}

// Both task lists over pages of two tasks ("<t or m><page>-<n>", three pages, then none), an
// answer of a chosen path and page held until its gate opens.
class XingtuPagingTest : public XingtuListTest {
 protected:
  static constexpr const char* kOpen = "/tweetXiaoShuo/task";
  static constexpr const char* kMine = "/tweetXiaoShuo/myTask";

  void servePages(const char* path) {
    const QString letter = std::string(path) == kMine ? "m" : "t";
    backend.on(path, [held = held_[path], letter](const localbackend::Request& r) {
      const int asked = localbackend::HeldPages::pageOf(r);
      QJsonArray list;
      for (int i = 0; asked >= 1 && asked <= 3 && i < 2; ++i)
        list.append(QJsonObject{{"xiaoshuo_id", QStringLiteral("%1%2-%3").arg(letter).arg(asked).arg(i)},
                                {"xiaoshuo_name", "任务"}});
      Reply reply = Reply::ok(QJsonObject{{"list", list}});
      held->apply(asked, reply);
      return reply;
    });
  }
  // The next answer of `page` of `path` waits for the gate.
  std::shared_ptr<localbackend::Gate> hold(const char* path, int page) { return held_[path]->hold(page); }
  // Both lists with their first page in; neither asks for a page of its own.
  void openBoth() {
    servePages(kOpen);
    servePages(kMine);
    const auto firstOpen = hold(kOpen, 1), firstMine = hold(kMine, 1);
    page = open<XingtuPage>("/xingtuTask");
    ASSERT_TRUE(page);
    page->taskList()->list()->setLoadMoreEnabled(false);
    page->taskMine()->list()->setLoadMoreEnabled(false);
    firstOpen->open();
    firstMine->open();
    ASSERT_TRUE(settleUntil([&] { return page->taskList()->cards().size() == 2 && page->taskMine()->cards().size() == 2; }));
  }
  static QStringList ids(const XingtuTaskPagesState& s) {
    QStringList out;
    for (const XingtuTask& t : s.tasks) out << t.xiaoshuo_id;
    return out;
  }
  QStringList pagesAsked(const char* path) const {
    QStringList out;
    for (const auto& r : requests(path)) out << form(r).value("page").toString();
    return out;
  }

  std::map<std::string, std::shared_ptr<localbackend::HeldPages>> held_{
      {kOpen, std::make_shared<localbackend::HeldPages>()}, {kMine, std::make_shared<localbackend::HeldPages>()}};
};

// A second pull-up while a page is on its way asks nothing and adds nothing; a refresh that
// overtakes a pull-up keeps its page out of the new list and its number out of the paging.
TEST_F(XingtuPagingTest, OneLoadMoreAtATimeAndARefreshOvertakesOne) {
  openBoth();
  struct Case {
    const char* path;
    XingtuTaskPagesLogic* logic;
    QString letter;  // of the ids
  };
  const Case cases[] = {{kOpen, page->taskList()->logic().get(), "t"}, {kMine, page->taskMine()->logic().get(), "m"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    XingtuTaskPagesState& s = c.logic->pages();
    std::shared_ptr<localbackend::Gate> gate = hold(c.path, 2);
    Task<> first = c.logic->onLoadMore();
    Task<> second = c.logic->onLoadMore();
    ASSERT_TRUE(settleUntil([&] { return requests(c.path).size() >= 2; }));
    gate->open();
    ASSERT_TRUE(settleUntil([&] { return first.isDone() && second.isDone(); }));
    EXPECT_EQ(pagesAsked(c.path), (QStringList{"1", "2"})) << "page 2 asked once";
    EXPECT_EQ(ids(s), (QStringList{c.letter + "1-0", c.letter + "1-1", c.letter + "2-0", c.letter + "2-1"})) << "and added once";
    EXPECT_EQ(s.page, 3);
    EXPECT_EQ(s.refresher->footerState(), LoadFooterState::idle);

    // Page 3 is held while a refresh brings page 1.
    gate = hold(c.path, 3);
    Task<> stale = c.logic->onLoadMore();
    ASSERT_TRUE(settleUntil([&] { return requests(c.path).size() >= 3; }));
    waitFor(c.logic->onRefresh());
    gate->open();
    ASSERT_TRUE(settleUntil([&] { return stale.isDone(); }));
    EXPECT_EQ(ids(s), (QStringList{c.letter + "1-0", c.letter + "1-1"})) << "the old list's page stays out";
    EXPECT_EQ(s.page, 2);
    EXPECT_EQ(s.refresher->footerState(), LoadFooterState::idle);
    waitFor(c.logic->onLoadMore());
    EXPECT_EQ(pagesAsked(c.path).last(), "2") << "the paging goes on from the refreshed list";
  }
}

// A loaded page adds its own cards under the shown ones, which stay as they are; a refresh
// builds them anew, even from the same tasks.
TEST_F(XingtuPagingTest, APageAddsItsCardsAndARefreshBuildsThemAnew) {
  openBoth();
  XingtuTaskListPage* list = page->taskList();
  const auto shownIds = [&] {
    QStringList out;
    for (XingtuTaskCard* card : list->cards()) out << card->task().xiaoshuo_id;
    return out;
  };
  QList<QPointer<XingtuTaskCard>> firstCards;
  for (XingtuTaskCard* card : list->cards()) firstCards << card;
  ASSERT_EQ(firstCards.size(), 2);

  waitFor(list->logic()->onLoadMore());
  EXPECT_EQ(shownIds(), (QStringList{"t1-0", "t1-1", "t2-0", "t2-1"}));
  for (int i = 0; i < firstCards.size(); ++i) {
    ASSERT_TRUE(firstCards.at(i)) << "card " << i << " was built again";
    EXPECT_EQ(list->cards().at(i), firstCards.at(i).data());
  }
  EXPECT_TRUE(settleUntil([&] { return list->cards().at(2)->y() > list->cards().at(1)->y(); }))
      << "the new cards go under the shown ones";

  waitFor(list->logic()->onRefresh());
  EXPECT_EQ(shownIds(), (QStringList{"t1-0", "t1-1"}));
  for (const QPointer<XingtuTaskCard>& card : firstCards) EXPECT_FALSE(card) << "a refresh builds the cards anew";
}

class XingtuBannerTest : public XingtuListTest {
 protected:
  void SetUp() override {
    realTextVideo = true;
    XingtuListTest::SetUp();
  }
};

TEST_F(XingtuBannerTest, TextVideoBannerOpensTheTasksWithTheGuide) {
  ModuleInfo module;
  module.type = QStringLiteral("text2video");
  auto* avtc = open<AVTCPage>("/aiVideoTextCreate", {{"module_info", QVariant::fromValue(module)}});
  ASSERT_TRUE(avtc);
  QWidget* banner = nullptr;
  ASSERT_TRUE(settleUntil([&] {
    banner = avtc->findChild<QWidget*>(QStringLiteral("avtc_banner_picture"));
    return banner && banner->isVisibleTo(avtc);
  })) << "the configuration turns the banner on";
  click(banner);
  ASSERT_TRUE(settleUntil([&] { return top<XingtuPage>() != nullptr; }));
  const XingtuGuide guide = pushesTo("/xingtuTask")[0].args.value("guid").value<XingtuGuide>();
  EXPECT_EQ(guide.type, "web");
  EXPECT_TRUE(guide.url.endsWith("static/guide"));
  EXPECT_TRUE(top<XingtuPage>()->guideAction());
}

}  // namespace
}  // namespace xingtutest

namespace xingtutest {
namespace {

// A hostile answer of tens of thousands of tasks, and a filter of as many options: each list
// keeps a bounded first part (logged), so the screen shows at once and answers a click.
TEST_F(XingtuListTest, AHugeAnswerIsCutAndTheScreenStillAnswersAClick) {
  constexpr int kHuge = 50000;
  QJsonArray tasks, options;
  for (int i = 0; i < kHuge; ++i) {
    tasks.append(QJsonObject{{"xiaoshuo_id", QStringLiteral("h%1").arg(i)}, {"title", QStringLiteral("任务%1").arg(i)}});
    options.append(QJsonObject{{"name", QStringLiteral("选项%1").arg(i)}, {"value", QString::number(i)}});
  }
  const QJsonObject page1{{"list", tasks}};
  backend.on("/tweetXiaoShuo/task", [page1](const localbackend::Request& r) {
    if (r.bodyObject().value("page").toString() != "1") return Reply::ok(QJsonObject{{"list", QJsonArray()}});
    return Reply::ok(page1);
  });
  const QJsonObject filter{{"filter", QJsonArray{QJsonObject{{"name", "行业"}, {"field", "industry"}, {"type", "checkbox"},
                                                             {"choose", options}}}}};
  backend.on("/tweetXiaoShuo/filter", [filter](const localbackend::Request&) { return Reply::ok(filter); });
  LogCapture logs;
  QElapsedTimer shown;
  shown.start();
  XingtuTaskListPage* list = openList();
  ASSERT_TRUE(list);
  ASSERT_TRUE(settleUntil([&] { return list->cards().size() == 200; }));
  const qint64 shownMs = shown.elapsed();
  EXPECT_TRUE(logs.contains("XingtuTaskPages shows the first 200 of 50000"));
  EXPECT_TRUE(logs.contains("XingtuFilterOptions shows the first 200 of 50000"));
  ASSERT_EQ(list->logic()->state.filters.size(), 1);
  EXPECT_EQ(list->logic()->state.filters.at(0)->choose.size(), 200);

  // A click on a card opens its detail within a second; so does a tap on the filter chip.
  QElapsedTimer clicked;
  clicked.start();
  QTest::mouseClick(list->cards().at(150), Qt::LeftButton);
  ASSERT_TRUE(settleUntil([&] { return pushesTo("/xingtuTaskDetail").size() == 1; }));
  const qint64 cardMs = clicked.elapsed();
  EXPECT_EQ(pushesTo("/xingtuTaskDetail")[0].args.value("tast_info").value<XingtuTask>().xiaoshuo_id, "h150");
  router->back();
  settle(300);
  clicked.restart();
  QTest::mouseClick(list->chip(0), Qt::LeftButton);
  ASSERT_TRUE(settleUntil([&] { return list->panel() != nullptr; }));
  const qint64 chipMs = clicked.elapsed();
  EXPECT_EQ(list->optionChips().size(), 200);
  std::printf("[ MEASURED ] 50000 tasks: shown in %lld ms, a card click answered in %lld ms, the filter in %lld ms\n",
              static_cast<long long>(shownMs), static_cast<long long>(cardMs), static_cast<long long>(chipMs));
  EXPECT_LT(cardMs, 1000);
  EXPECT_LT(chipMs, 1000);
}

}  // namespace
}  // namespace xingtutest
