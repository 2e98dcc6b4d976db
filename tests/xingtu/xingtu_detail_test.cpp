// "/xingtuTaskDetail" against the local back end: the tag, the order of its two requests, the
// works, the ended state, the figures row, the sections, the create dialog into the
// text-to-video creation, the release link.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <cstdlib>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>

#include "app/core/translations.h"
#include "app/features/works/video_work_card.h"
#include "app/features/xingtu/xingtu_create_dialog.h"
#include "app/features/xingtu/xingtu_task_detail_logic.h"
#include "app/paint/colors.h"
#include "app/state/storyboard_records.h"
#include "app/widgets/effects/frosted_panel.h"
#include "xingtu_fixture.h"

namespace xingtutest {
namespace {

// Drives the task detail page through the fixture's router and judges it by what leaves it: the
// requests the local back end recorded, the routes pushed, the addresses launched and the toasts
// shown. A test usually starts with openTask, which returns once the page has its answer and has
// stopped loading, so the checks after it read settled state. Network waits run in real time while
// delays run on the fake clock, so a test can stop just before a delayed step. The last test opens
// the route with no arguments, to show the page asks for nothing then.
class XingtuDetailTest : public XingtuFixture {
 protected:
  XingtuTaskDetailPage* openTask(const char* id) {
    XingtuTask t;
    t.xiaoshuo_id = QString::fromLatin1(id);
    // Counted before opening, because a test may open several tasks and earlier requests stay
    // recorded. With two already made, the wait below is for a third answer, not satisfied by the
    // old ones.
    const size_t before = requests("/tweetXiaoShuo/taskDetail").size();
    auto* page = open<XingtuTaskDetailPage>("/xingtuTaskDetail", {{"tast_info", QVariant::fromValue(t)}});
    if (!page) return nullptr;
    EXPECT_TRUE(answered("/tweetXiaoShuo/taskDetail", before + 1));
    // An answered request only means the back end has replied; the page still has to take the
    // reply in, which the loading flag shows.
    EXPECT_TRUE(settleUntil([&] { return !page->logic()->state.loading; }));
    settle();
    return page;
  }
  void back() {
    router->back();
    settle(300);
  }
};

TEST_F(XingtuDetailTest, WorksBeforeDetailAndTheirStatus) {
  XingtuTaskDetailPage* page = openTask("xt1");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->tag(), "#super-xingtu-task-d:xt1");
  EXPECT_TRUE(registry().isRegistered<XingtuTaskDetailLogic>(page->tag()));
  ASSERT_EQ(requests("/tweetXiaoShuo/myTweet").size(), 1u);
  // Both requests exist by now, so their sequence numbers can be compared: the works must be asked
  // for first.
  EXPECT_LT(requests("/tweetXiaoShuo/myTweet")[0].sequence, requests("/tweetXiaoShuo/taskDetail")[0].sequence);
  EXPECT_EQ(form(requests("/tweetXiaoShuo/myTweet")[0]).value("xiaoshuo_id").toString(), "xt1");
  const XingtuTaskDetailState& s = page->logic()->state;
  ASSERT_EQ(s.works.size(), 4);
  EXPECT_EQ(s.works.at(0).status, "2") << "no status, a cover: done";
  EXPECT_EQ(s.works.at(1).status, "0") << "no status, no cover: queued";
  // openTask passes a task holding nothing but its id, so a name here can only come from the
  // answer.
  EXPECT_EQ(s.task.xiaoshuo_name.left(4), "新品咖啡") << "the back end's record replaces the list's";
  ASSERT_EQ(page->workCards().size(), 4);
  EXPECT_EQ(page->workCards().at(0)->tag().contains("xingtu_task"), true);
  // The rule without content is left out; the others keep their order.
  EXPECT_EQ(page->sectionTitles(), (QStringList{"任务要求", "结算说明"}));
  ASSERT_TRUE(page->sectionsCard());
  EXPECT_TRUE(page->frost()->isVisible());
  EXPECT_DOUBLE_EQ(page->frost()->options().blur, 60);

  // A work's page returns: the works are asked for again.
  page->openWork(2);
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == "/aiVideoDetail"; }));
  EXPECT_EQ(pushesTo("/aiVideoDetail")[0].args.value("artinfo").value<VideoWorksInfo>().works_id, "v202");
  back();
  // The first answer belongs to opening the page, so a second one proves that returning asked
  // again.
  ASSERT_TRUE(answered("/tweetXiaoShuo/myTweet", 2));
}

TEST_F(XingtuDetailTest, FiguresRowAndSections) {
  struct Row {
    const char* id;
    bool commission, settlement, divider, sections;
  };
  const Row rows[] = {
      {"xt1", true, true, true, true},     // both figures, rules and works
      {"xt2", true, false, false, false},  // only the commission, nothing for the sections
      {"xt3", false, false, false, false},
      {"xt4", false, true, false, false},
  };
  // Each round goes back before the next opens, so the pages do not pile up. An empty rectangle
  // stands for a block that is not shown.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    XingtuTaskDetailPage* page = openTask(row.id);
    ASSERT_TRUE(page);
    const QRect c = page->commissionBlock();
    const QRect st = page->settlementBlock();
    EXPECT_EQ(!c.isEmpty(), row.commission);
    EXPECT_EQ(!st.isEmpty(), row.settlement);
    EXPECT_EQ(page->dividerShown(), row.divider);
    EXPECT_EQ(page->sectionsCard() != nullptr, row.sections);
    const int w = suRounded(276);
    if (row.commission && row.settlement) {
      EXPECT_EQ(c.width(), w);
      EXPECT_GT(c.left(), 0) << "two blocks are spread";
      // QRect::right() is left + width - 1, so this rules out overlap but allows touching: a block
      // at 10 that is 100 wide ends at 109, and the next may start at 110.
      EXPECT_GT(st.left(), c.right());
    } else if (row.commission || row.settlement) {
      EXPECT_EQ((row.commission ? c : st).left(), 0) << "a single block starts at the left";
    }
    back();
  }
}

TEST_F(XingtuDetailTest, EndedTaskReleasesNothingButCreates) {
  XingtuTaskDetailPage* page = openTask("xt8");
  ASSERT_TRUE(page);
  const QRect stamp = page->stampRect();
  ASSERT_FALSE(stamp.isEmpty());
  EXPECT_EQ(stamp.width(), suPx(138));
  EXPECT_EQ(stamp.top(), -suRounded(8));
  // The stamp is drawn over the card's corner; the release button is dimmed (its blue mixed
  // with the bar under it).
  const QImage shot = page->grab().toImage();
  // The stamp's rectangle is in the header card's coordinates and the picture is of the whole
  // page, so it is mapped before pixels are read.
  const QRect onPage(page->headerCard()->mapTo(page, stamp.topLeft()), stamp.size());
  int drawn = 0;
  // Looks at every third pixel both ways, and takes a channel that is less than 30 off: red 0xA0
  // is 160, so 131 to 189 count. The margin leaves room for blended edges.
  for (int y = onPage.top(); y < onPage.bottom(); y += 3)
    for (int x = onPage.left(); x < onPage.right(); x += 3)
      if (const QRgb c = shot.pixel(x, y); std::abs(qRed(c) - 0xA0) < 30 && std::abs(qGreen(c) - 0xA4) < 30 &&
                                          std::abs(qBlue(c) - 0xAB) < 30)
        ++drawn;  // the stamp's grey
  EXPECT_GT(drawn, 10) << "no stamp drawn";
  const QPoint inRelease = page->releaseButton()->mapTo(page, QPoint(4, page->releaseButton()->height() / 2));
  // The mask drops alpha, so only the colours are compared.
  EXPECT_NE(shot.pixel(inRelease) & 0xFFFFFF, kPrimaryColor.rgb() & 0xFFFFFF);
  EXPECT_FALSE(page->releaseButton()->isEnabled()) << "a dimmed button reads as an inactive one";
  QTest::mouseClick(page->releaseButton(), Qt::LeftButton);
  // Gives a late launch or toast time to appear before both are checked to be absent.
  settle(300);
  EXPECT_TRUE(launched.isEmpty());
  EXPECT_TRUE(toasts.isEmpty());
  QTest::mouseClick(page->createButton(), Qt::LeftButton);
  settle(300);
  ASSERT_TRUE(overlayHost());
  EXPECT_EQ(overlayHost()->openOverlays().size(), 1) << "create still opens the dialog";
}

TEST_F(XingtuDetailTest, ReleaseOpensOnlyWhatTheLauncherTakes) {
  XingtuTaskDetailPage* page = openTask("xt2");
  ASSERT_TRUE(page);
  QTest::mouseClick(page->releaseButton(), Qt::LeftButton);
  ASSERT_TRUE(settleUntil([&] { return !launched.isEmpty(); }));
  EXPECT_EQ(launched, QStringList{"https://www.example.com/xingtu/task/xt2"});
  launcherTakes = false;
  QTest::mouseClick(page->releaseButton(), Qt::LeftButton);
  ASSERT_TRUE(settleUntil([&] { return !toasts.isEmpty(); }));
  EXPECT_EQ(toasts, QStringList{tr_("global_not_installed_douyin")});
  // The list is not cleared between the clicks, so a size still at 1 means the second click
  // launched nothing.
  EXPECT_EQ(launched.size(), 1);
}

TEST_F(XingtuDetailTest, VideomixClosesTheDialogThenOpensTheCreation) {
  // Puts the task list under the detail page, so the stack check below shows that both are closed,
  // not just the top one.
  router->toNamed(QStringLiteral("/xingtuTask"));
  settle();
  XingtuTaskDetailPage* page = openTask("xt1");
  ASSERT_TRUE(page);
  QTest::mouseClick(page->createButton(), Qt::LeftButton);
  settle(300);
  QWidget* tile = window->findChild<QWidget*>(QStringLiteral("xingtu_create_tile_videomix"));
  ASSERT_TRUE(tile);
  QTest::mouseClick(tile, Qt::LeftButton);
  EXPECT_EQ(XingtuCreateDialog::selectedType(), "videomix");
  EXPECT_TRUE(overlayHost()->openOverlays().isEmpty()) << "the dialog closes at once";
  // The clock is stepped by hand to bracket the delay: nothing is pushed 290 ms after the click,
  // and the creation is there by 310 ms.
  clock.advance(290);
  EXPECT_EQ(router->currentRouteName(), "/xingtuTaskDetail");
  EXPECT_TRUE(pushesTo("/aiVideoTextCreate").empty());
  clock.advance(20);
  settle();
  ASSERT_EQ(pushesTo("/aiVideoTextCreate").size(), 1u);
  QStringList stack;
  for (const RouteInfo& r : router->stack()) stack << r.name;
  EXPECT_EQ(stack, (QStringList{"/nav", "/aiVideoTextCreate"})) << "every route above /nav closed first";
  const RouteArgs args = pushesTo("/aiVideoTextCreate")[0].args;
  EXPECT_EQ(args.value("module_info").value<ModuleInfo>().type, "videomix");
  // The creation is handed the task as prefilled data: its id and its text, with the title left
  // empty.
  const auto renew = args.value("renew_data").value<AVTCPostDataPtr>();
  ASSERT_TRUE(renew);
  EXPECT_EQ(renew->xiaoshuo_id, "xt1");
  EXPECT_EQ(renew->text.left(4), "新品咖啡");
  EXPECT_TRUE(renew->title.isEmpty());
  EXPECT_EQ(args.value("tag").toString(), "#super-text2video-t:videomix-d:xt1");
}

TEST_F(XingtuDetailTest, WithoutATaskNothingIsAsked) {
  auto* page = open<XingtuTaskDetailPage>("/xingtuTaskDetail");
  ASSERT_TRUE(page);
  // Loading has to end even though no answer will come. Waiting for it first gives the empty
  // request lists below their meaning, since the page has finished starting by then.
  ASSERT_TRUE(settleUntil([&] { return !page->logic()->state.loading; }));
  EXPECT_EQ(page->tag(), "#super-xingtu-task-d:");
  EXPECT_TRUE(requests("/tweetXiaoShuo/myTweet").empty());
  EXPECT_TRUE(requests("/tweetXiaoShuo/taskDetail").empty());
  EXPECT_TRUE(page->createButton()->isVisible());
}

}  // namespace
}  // namespace xingtutest
