// "/xingtuTask" whose next page is refused, as the real screen pages by itself at 1200 x 800:
// the list's footer says the page failed (also under tasks too few to fill the view), is not
// asked for in a loop, and a tap on it asks again and adds the page.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtTest/QTest>
#include <atomic>

#include "app/features/xingtu/xingtu_logic.h"
#include "app/widgets/controls/xingtu_task_card.h"
#include "app/widgets/lists/refresh_list.h"
#include "xingtu_fixture.h"

namespace xingtutest {
namespace {

using localbackend::Reply;

class XingtuFailedPageTest : public XingtuFixture {
 protected:
  static constexpr const char* kTasks = "/tweetXiaoShuo/task";

  // Two tasks on pages 1 and 2, none after; page 2 refused (10001 with a message of its own,
  // as the service sends under some filters) while `refusing`.
  void servePages() {
    backend.on(kTasks, [this](const localbackend::Request& r) {
      const int asked = r.bodyObject().value("page").toString().toInt();
      if (asked == 2 && refusing) return Reply::failure(10001, "服务繁忙");
      QJsonArray list;
      for (int i = 0; asked <= 2 && i < 2; ++i)
        list.append(QJsonObject{{"xiaoshuo_id", QStringLiteral("p%1-%2").arg(asked).arg(i)}, {"xiaoshuo_name", "任务"}});
      return Reply::ok(QJsonObject{{"list", list}});
    });
  }
  QStringList pagesAsked() const {
    QStringList out;
    for (const auto& r : requests(kTasks)) out << form(r).value("page").toString();
    return out;
  }
  QStringList shownIds(XingtuTaskListPage* list) const {
    QStringList out;
    for (XingtuTaskCard* card : list->cards()) out << card->task().xiaoshuo_id;
    return out;
  }

  std::atomic<bool> refusing{true};
};

TEST_F(XingtuFailedPageTest, ARefusedPageShowsTheFailureFooterAndATapAddsIt) {
  servePages();
  XingtuPage* page = open<XingtuPage>("/xingtuTask");
  ASSERT_TRUE(page);
  XingtuTaskListPage* tasks = page->taskList();
  RefreshList* list = tasks->list();
  // Page 1 does not fill the window, so the list asks for page 2 by itself; it is refused.
  ASSERT_TRUE(settleUntil([&] { return list->controller()->showsLoadFailure(); }));
  settle(300);
  EXPECT_EQ(pagesAsked(), (QStringList{"1", "2"})) << "a refused page is not asked for in a loop";
  EXPECT_EQ(shownIds(tasks), (QStringList{"p1-0", "p1-1"}));
  EXPECT_EQ(tasks->logic()->state.page, 2) << "the refused page keeps its number";
  EXPECT_LT(list->contentHeight(), list->height()) << "short content, which used to hide the footer";
  EXPECT_TRUE(list->isFooterShown());
  ASSERT_TRUE(list->footerWidget()->isVisible());
  EXPECT_EQ(list->footerText(), "加载失败，点击重试");

  // A tap asks again; refused again, the footer says so again.
  QTest::mouseClick(list->footerWidget(), Qt::LeftButton);
  ASSERT_TRUE(settleUntil([&] { return pagesAsked().size() == 3 && list->controller()->showsLoadFailure(); }));
  EXPECT_EQ(pagesAsked().last(), "2");
  EXPECT_EQ(list->footerText(), "加载失败，点击重试");

  // Answered this time: its tasks go under the shown ones and the paging goes on to the end.
  refusing = false;
  QTest::mouseClick(list->footerWidget(), Qt::LeftButton);
  ASSERT_TRUE(settleUntil([&] { return tasks->cards().size() == 4; }));
  EXPECT_EQ(shownIds(tasks), (QStringList{"p1-0", "p1-1", "p2-0", "p2-1"}));
  ASSERT_TRUE(settleUntil([&] { return list->footerState() == LoadFooterState::noMore; }));
  EXPECT_EQ(pagesAsked(), (QStringList{"1", "2", "2", "2", "3"}));
  EXPECT_FALSE(list->controller()->showsLoadFailure());
}

// The stand-in's own refusal: the "travel" industry has its page 2 refused. A pull-down
// starts over from page 1 and leaves the old failure behind until page 2 is refused again.
TEST_F(XingtuFailedPageTest, ARefreshStartsOverAndThePageFailsVisiblyAgain) {
  XingtuPage* page = open<XingtuPage>("/xingtuTask");
  ASSERT_TRUE(page);
  XingtuTaskListPage* tasks = page->taskList();
  RefreshList* list = tasks->list();
  auto logic = tasks->logic();
  ASSERT_TRUE(settleUntil([&] { return !logic->state.loading; }));
  ASSERT_GE(logic->state.filters.size(), 2);
  logic->toggleFilterOption(logic->state.filters.at(1), logic->state.filters.at(1)->choose.at(3));
  ASSERT_TRUE(logic->filterText().contains("travel"));
  Task<> refreshed = logic->onRefresh();
  ASSERT_TRUE(settleUntil([&] { return refreshed.isDone() && list->controller()->showsLoadFailure(); }));
  EXPECT_EQ(list->footerText(), "加载失败，点击重试");

  list->jumpTo(0);
  for (int i = 0; i < 30; ++i) list->dragBy(10);
  list->releaseDrag();
  ASSERT_EQ(list->headerState(), RefreshHeaderState::refreshing);
  EXPECT_FALSE(list->controller()->showsLoadFailure()) << "the list starts over";
  ASSERT_TRUE(settleUntil([&] { return list->headerState() != RefreshHeaderState::refreshing; }));
  EXPECT_EQ(list->headerText(), "刷新完成") << "page 1 came";
  ASSERT_TRUE(settleUntil([&] { return list->controller()->showsLoadFailure(); }));
  EXPECT_EQ(list->footerText(), "加载失败，点击重试") << "and page 2 failed again, visibly";
}

}  // namespace
}  // namespace xingtutest
