// What a pull-to-refresh list says when a page fails: the footer names the failure, below
// content of any length, and a tap on it (only then) asks for the page again; a refresh starts
// over without it.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <memory>

#include "app/core/clock.h"
#include "app/widgets/lists/refresh_list.h"
#include "tests/widgets/lists_support.h"

using lists::Block;

namespace {

class RefreshFailureTest : public ::testing::Test {
 protected:
  void build(int contentHeight) {
    window = std::make_unique<QWidget>();
    window->resize(400, 600);
    list = new RefreshList(window.get());
    list->setGeometry(0, 0, 400, 600);
    content = new Block(contentHeight);
    list->setContent(content);
    list->onRefresh([this]() -> Task<> {
      ++refreshes;
      co_return;
    });
    list->onLoadMore([this]() -> Task<> {
      ++loads;
      co_return;
    });
    window->show();
    lists::posted();
  }
  void tapFooter() {
    QTest::mouseClick(list->footerWidget(), Qt::LeftButton);
    lists::posted();
  }

  FakeClock clock;
  std::unique_ptr<QWidget> window;
  RefreshList* list = nullptr;
  Block* content = nullptr;
  int refreshes = 0;
  int loads = 0;
};

TEST_F(RefreshFailureTest, AFailedPageIsShownBelowAnyContentAndATapAsksAgain) {
  struct Case {
    const char* name;
    int contentHeight;
  };
  for (const Case c : {Case{"short content", 250}, Case{"a full view", 2000}}) {
    SCOPED_TRACE(c.name);
    loads = 0;
    build(c.contentHeight);
    if (c.contentHeight > 600) {
      list->jumpTo(list->maxScrollOffset());  // the end: the list asks for the next page
      lists::posted();
    }
    ASSERT_EQ(loads, 1);
    ASSERT_EQ(list->footerState(), LoadFooterState::loading);
    // Nothing to tap while a page is on its way.
    EXPECT_FALSE(list->retryLoad());

    list->controller()->failLoad();
    lists::posted();
    lists::frames(clock, 20);
    EXPECT_EQ(loads, 1) << "not asked for again by itself";
    EXPECT_EQ(list->footerState(), LoadFooterState::idle);
    EXPECT_TRUE(list->controller()->showsLoadFailure());
    EXPECT_TRUE(list->isFooterShown());
    ASSERT_TRUE(list->footerWidget()->isVisible());
    EXPECT_EQ(list->footerText(), "加载失败，点击重试");
    EXPECT_GE(list->footerWidget()->geometry().top(), content->geometry().bottom()) << "under the content";

    tapFooter();
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(list->footerState(), LoadFooterState::loading);
    EXPECT_EQ(list->footerText(), "正在加载…");
    tapFooter();
    EXPECT_EQ(loads, 2) << "a tap on the busy footer asks nothing";

    list->finishLoad();
    lists::posted();
    EXPECT_FALSE(list->controller()->showsLoadFailure());
    EXPECT_NE(list->footerText(), "加载失败，点击重试");
  }
}

TEST_F(RefreshFailureTest, ARefreshLeavesTheFailureBehindAndItsOwnFailureIsNamed) {
  build(250);
  ASSERT_EQ(loads, 1);
  list->controller()->failLoad();
  lists::posted();
  ASSERT_TRUE(list->controller()->showsLoadFailure());

  // A pull-down at the top of short content asks for no page; the refresh starts over.
  for (int i = 0; i < 30; ++i) list->dragBy(10);
  EXPECT_EQ(loads, 1);
  list->releaseDrag();
  ASSERT_EQ(list->headerState(), RefreshHeaderState::refreshing);
  EXPECT_EQ(list->headerText(), "正在刷新…");
  EXPECT_FALSE(list->controller()->showsLoadFailure());
  EXPECT_FALSE(list->retryLoad());
  list->finishRefresh(false);
  EXPECT_EQ(list->headerText(), "刷新失败");

  // The English texts.
  list->setTexts(RefreshTexts::english());
  EXPECT_EQ(list->headerText(), "Refresh failed");
  list->controller()->failLoad();
  EXPECT_EQ(list->footerText(), "Load failed, tap to retry");
}

}  // namespace
