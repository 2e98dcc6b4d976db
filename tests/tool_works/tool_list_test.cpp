// The AI-tool works list: its tip line, the empty view's two titles, the 2 and 6 columns,
// load-more ending at an empty page, the works-tab events, a work deleted on its page leaving
// the grid, the mine page's sub-tab 3 built from the route table, and bad history answers.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtWidgets/QLabel>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/registry.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/features/account/mine_page.h"
#include "app/features/works/my_tools_list_page.h"
#include "app/features/works/tool_card.h"
#include "app/features/works/tool_detail_page.h"
#include "app/shell/app_logic.h"
#include "app/state/events.h"
#include "app/widgets/lists/empty_view.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/lists/refresh_list.h"
#include "tests/tool_works/tool_fixture.h"
#include "tests/support/local_client.h"

using namespace tool_test;
using localbackend::Reply;
using localbackend::Request;
using works_tips::TipPiece;

namespace {

// Builds one history answer out of a list of work ids. The tips key is left out altogether when
// none are given, so most tests also cover an answer without tips. historyPage({}) is a good
// answer whose list is empty, which the paging test uses as its last page.
Reply historyPage(const QStringList& ids, QJsonObject tips = {}) {
  QJsonArray list;
  for (const QString& id : ids) list.append(toolWork(id, "3"));
  QJsonObject data{{"list", list}};
  if (!tips.isEmpty()) data.insert("tips", tips);
  return Reply::ok(data);
}

class ToolListTest : public ToolFixture {
 protected:
  // Opens the list through its route on a new router. Returns null when another page is on top, so
  // callers assert the result before using it. The wait uses EXPECT because the ASSERT macros
  // return without a value and cannot stand in a function that returns a pointer.
  MyToolsListPage* openList(int width = 1200, int height = 800) {
    makeRouter(width, height);
    router->toNamed(QStringLiteral("/aiToolList"));
    advance(300, 20);
    auto* page = dynamic_cast<MyToolsListPage*>(router->top().widget);
    if (page) {
      EXPECT_TRUE(waitAnswered("/play/history", 1));
    }
    settle();
    return page;
  }
  // The page numbers asked for, in the order of the recorded requests. The number has to be sent
  // as text: a JSON number gives an empty string from toString() and would show up here as 0.
  std::vector<int> pagesAsked() const {
    std::vector<int> pages;
    for (const Request& r : backend.requests())
      if (r.path == "/play/history") pages.push_back(r.bodyObject().value("page").toString().toInt());
    return pages;
  }
};

TEST_F(ToolListTest, TipLine) {
  const QColor grey(136, 136, 136);
  struct Row {
    const char* name;
    QJsonObject tips;
    QList<TipPiece> pieces;
    bool shown;
  };
  // Text without the #value# mark is drawn whole in grey, while the mark is replaced by the value
  // in its own colour. QColor itself knows the name "red", so the last row pins that a colour name
  // falls back to grey.
  const Row rows[] = {
      {"no hash", {{"content", "作品保存30天"}, {"value", ""}, {"value_color", ""}},
       {{QStringLiteral("作品保存30天"), grey}}, true},
      {"only the value", {{"content", "#value#"}, {"value", "3"}, {"value_color", "#FF6A00"}},
       {{QStringLiteral("3"), QColor(0xFF, 0x6A, 0x00)}}, true},
      {"empty: no line", {{"content", ""}, {"value", "3"}, {"value_color", "#FF6A00"}}, {}, false},
      {"a colour name: grey", {{"content", "#value#"}, {"value", "3"}, {"value_color", "red"}},
       {{QStringLiteral("3"), grey}}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    script("/play/history", {historyPage({"t1"}, row.tips)});
    MyToolsListPage* page = openList();
    ASSERT_TRUE(page);
    QList<TipPiece> drawn = page->tipLine()->pieces();
    drawn.removeIf([](const TipPiece& p) { return p.text.isEmpty(); });  // empty parts draw nothing
    EXPECT_EQ(drawn, row.pieces);
    // isVisible() is true only if every parent is shown too, so the rows that expect a line also
    // need the page itself to be on screen.
    EXPECT_EQ(page->tipLine()->isVisible(), row.shown);
  }
}

TEST_F(ToolListTest, EmptyViewTitles) {
  // Shared between the test and the handler, which keeps its own copy of the pointer: the flag
  // stays valid if the handler is still waiting when the test body returns early.
  auto gate = std::make_shared<std::atomic<bool>>(false);
  backend.on("/play/history", [gate](const Request&) {
    // Holds the answer while the test looks at the page. The wait is bounded, 2000 rounds of 5 ms
    // or about 10 seconds, so a failed assertion before the gate opens cannot block the handler
    // for good.
    for (int i = 0; i < 2000 && !*gate; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return Reply::ok(QJsonObject{{"list", QJsonArray{}}});
  });
  makeRouter();
  router->toNamed(QStringLiteral("/aiToolList"));
  // The same 300 ms in steps of 20 as openList(), which cannot be used because it waits for the
  // first answer.
  for (int i = 0; i < 15; ++i) {  // the answer is held: no waiting for it here
    clock->advance(20);
    pumpFor(1);
  }
  auto* page = dynamic_cast<MyToolsListPage*>(router->top().widget);
  ASSERT_TRUE(page);
  // Looks the view up afresh on each call, so the second check reads whatever view the page has
  // after the answer.
  auto title = [&] {
    auto* view = dynamic_cast<EmptyView*>(page->emptyView());
    return view && view->title() ? *view->title() : QString();
  };
  ASSERT_TRUE(page->emptyView() && page->emptyView()->isVisible());
  EXPECT_EQ(title(), tr_("global_empty_title"));
  *gate = true;
  ASSERT_TRUE(waitAnswered("/play/history", 1));
  settle();
  EXPECT_EQ(title(), tr_("global_empty_image_title"));
  grabTo(window.get(), "list_empty");
}

TEST_F(ToolListTest, ColumnsAndCardWidths) {
  struct Row {
    const char* name;
    bool wide;
    int columns;
    double cardUnits;
  };
  // The width left after 60 units and the gaps of 22 is shared out: one gap gives (750 - 60 - 22)
  // / 2 = 334 units, five gaps give (750 - 60 - 110) / 6, about 96.7.
  const Row rows[] = {
      {"two columns", false, 2, (750 - 60 - 22) / 2.0},
      {"wide layout: six", true, 6, (750 - 60 - 110) / 6.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AppLogic::ensureRegistered()->state.isWideLayout = row.wide;
    script("/play/history", {historyPage({"t1", "t2", "t3"})});
    MyToolsListPage* page = openList(750, 1624);  // one design unit a pixel
    ASSERT_TRUE(page);
    // Pins the page to exactly 750 pixels, the width the expected card sizes are worked out from.
    page->resize(750, page->height());
    settle();
    EXPECT_EQ(page->columns(), row.columns);
    EXPECT_NEAR(page->grid()->columnWidth(), su(row.cardUnits), 1.0);
  }
  // The flag belongs to AppLogic and not to the page, so the last row's true is put back by hand.
  AppLogic::ensureRegistered()->state.isWideLayout = false;
}

TEST_F(ToolListTest, AnEmptyLoadMoreEndsPagingUntilARefresh) {
  QStringList ids;
  for (int i = 0; i < 12; ++i) ids << QStringLiteral("t%1").arg(i);
  script("/play/history", {historyPage(ids), historyPage({})});
  MyToolsListPage* page = openList();
  ASSERT_TRUE(page);
  // Stops 300 short before going to the end. On the second call the list already stands at the
  // end, where a single jump would not move it and so would prove nothing about further requests.
  auto scrollToEnd = [&] {
    page->list()->jumpTo(page->list()->maxScrollOffset() - 300);
    advance(60, 20);
    page->list()->jumpTo(page->list()->maxScrollOffset());
    advance(200, 20);
  };
  // Twelve works must overflow the view by more than 300, or the first jump in scrollToEnd would
  // aim above the top.
  ASSERT_GT(page->list()->maxScrollOffset(), 300);
  scrollToEnd();
  ASSERT_TRUE(waitAnswered("/play/history", 2));
  advance(100, 20);
  EXPECT_EQ(page->list()->footerState(), LoadFooterState::noMore);
  EXPECT_EQ(page->logic()->state.items.size(), 12);
  scrollToEnd();
  EXPECT_EQ(requests("/play/history"), 2u) << "no request past the end";
  page->logic()->refreshWorks();
  ASSERT_TRUE(waitAnswered("/play/history", 3));
  advance(100, 20);
  EXPECT_EQ(page->list()->footerState(), LoadFooterState::idle);
  // The refresh starts again at page 1 and does not go on to page 3.
  EXPECT_EQ(pagesAsked(), (std::vector<int>{1, 2, 1}));
}

TEST_F(ToolListTest, WorksTabEvents) {
  script("/play/history", {historyPage({"t1"})});
  MyToolsListPage* page = openList();
  ASSERT_TRUE(page);
  // The event for the other tab goes first: a reload it caused would be seen here as a second
  // request, before the matching event makes one of its own.
  appEventBus().fire(MineWorksTabEvent{MineWorksTab::paintings});
  advance(200, 20);
  EXPECT_EQ(requests("/play/history"), 1u) << "tab 1 is the paintings'";
  appEventBus().fire(MineWorksTabEvent{MineWorksTab::imageTools});
  ASSERT_TRUE(waitAnswered("/play/history", 2));
  // The event reloads from page 1; it does not load the next page.
  EXPECT_EQ(pagesAsked(), (std::vector<int>{1, 1}));
}

TEST_F(ToolListTest, ADeletedWorkLeavesTheGridWithoutARequest) {
  script("/play/history", {historyPage({"t1", "t2", "t3"})});
  script("/play/works", {infoReply(toolWork("t2", "3"))});
  MyToolsListPage* page = openList();
  ASSERT_TRUE(page);
  ASSERT_EQ(page->logic()->state.items.size(), 3);
  struct Row {
    const char* name;
    QVariant result;
    QStringList left;
  };
  // Both rows run on the same open list, so their order matters: the first must leave all three
  // works in place for index 1 to be t2 again in the second.
  const Row rows[] = {
      {"back without a result", QVariant(), {"t1", "t2", "t3"}},
      {"delete", QVariant(QStringLiteral("delete")), {"t1", "t3"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    page->openDetail(page->logic()->state.items.at(1));
    advance(300, 20);
    ASSERT_TRUE(dynamic_cast<AiToolDetailPage*>(router->top().widget));
    // Counted while the detail page is open, so the check after going back covers only what the
    // return itself asks for.
    const size_t lists = requests("/play/history");
    router->back(row.result);
    advance(300, 20);
    QStringList ids;
    for (const ToolWorksInfo& w : page->logic()->state.items) ids << w.works_id;
    EXPECT_EQ(ids, row.left);
    // The grid is checked besides the state, since a work could leave the items and still have its
    // card.
    EXPECT_EQ(page->grid()->itemCount(), row.left.size());
    EXPECT_EQ(requests("/play/history"), lists);
  }
}

TEST_F(ToolListTest, BadHistoryAnswers) {
  struct Row {
    const char* name;
    Reply reply;
    int items;
    bool tipsKept;
  };
  // One readable work, a bare number and an object whose works_id is a list: only the first may
  // become an item.
  QJsonArray mixed{toolWork("t1", "2"), QJsonValue(5), QJsonObject{{"works_id", QJsonArray{}}}};
  // Damage costs only the part it touches: tips of the wrong type or an unreadable waiting time
  // leave the work in the list, and only data that is no object at all gives no items.
  const Row rows[] = {
      {"data as text", Reply::ok(QJsonValue(QStringLiteral("oops"))), 0, false},
      {"tips as a list", Reply::ok(QJsonObject{{"tips", QJsonArray{}}, {"list", QJsonArray{toolWork("t1", "2")}}}), 1, false},
      {"bad entries skipped", Reply::ok(QJsonObject{{"list", mixed}}), 1, false},
      {"waiting_time abc kept", Reply::ok(QJsonObject{{"list", QJsonArray{toolWork("t1", "1", "abc")}}}), 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Drops the earlier rows' requests, so that each row starts from an empty record.
    backend.clearRequests();
    script("/play/history", {row.reply});
    MyToolsListPage* page = openList();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->logic()->state.items.size(), row.items);
    EXPECT_TRUE(page->logic()->state.cursor.tips.content.isEmpty());
  }
}

}  // namespace

namespace {

// The mine page's sub-tab 3 is this list in its embedded form, built from the route table.
TEST_F(ToolListTest, TheMinePagesFourthSubTab) {
  script("/play/history", {historyPage({"t1", "t2"})});
  makeRouter();
  auto mine = std::make_unique<MinePage>(3);
  mine->resize(1000, 800);
  mine->show();
  auto* list = dynamic_cast<MyToolsListPage*>(mine->subTabBody(3));
  ASSERT_TRUE(list);
  // The argument shows that the mine page asked for the embedded form and did not build the list
  // as a page of its own.
  EXPECT_TRUE(list->routeArgs().value(QStringLiteral("embedded")).toBool());
  EXPECT_TRUE(testsupport::settleInRealTime(*clock, [&] {
    return list->grid()->itemCount() == 2;
  }, 5000));
  // Two works from a single request: building and showing the sub-tab must not load the list
  // twice.
  EXPECT_EQ(requests("/play/history"), 1u);
  grabTo(mine.get(), "mine_tools_tab");
  mine.reset();
}

}  // namespace
