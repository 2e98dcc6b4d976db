// The first-run guide: its steps, their events, the end and the pages it draws.

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <algorithm>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/shell/guide_logic.h"
#include "app/shell/guide_page.h"
#include "app/shell/splash_logic.h"
#include "app/widgets/media/video_preview.h"
#include "tests/login_guide/studio.h"

namespace loginguide {
namespace {

const QString kTrackPrefix = QStringLiteral("事件统计: p: guide, e: ");

// The guide events reported so far, in the order they were reported.
QStringList guideEvents(const LogCapture& log) {
  QStringList events;
  for (const QString& line : log.lines()) {
    if (!line.startsWith(kTrackPrefix)) continue;
    events << line.mid(kTrackPrefix.size()).section(QLatin1Char(','), 0, 0);
  }
  return events;
}

class GuideTest : public StudioTest {
 protected:
  GuidePage* openGuide() {
    router_->offAllNamed(QStringLiteral("/guide"));
    settle();
    return guide();
  }
  GuidePage* guide() const {
    for (const RouteInfo& r : router_->stack())
      if (r.name == QLatin1String("/guide") && !r.leaving) return dynamic_cast<GuidePage*>(r.widget);
    return nullptr;
  }
  // The page the pager shows: the one at the left edge.
  int shownPage(GuidePage* g) const {
    int shown = -1;
    for (int i = 0; i < g->pageCount(); ++i)
      if (g->introPage(i)->isVisible() && g->introPage(i)->x() == 0) shown = i;
    return shown;
  }
  void pressNext(GuidePage* g) { tap(g->nextButton(shownPage(g))); }

  LogCapture log_;
};

TEST_F(GuideTest, FivePressesWalkTheSixPagesAndTheSixthEndsTheGuide) {
  GuidePage* g = openGuide();
  ASSERT_TRUE(g);
  EXPECT_EQ(guideEvents(log_), QStringList{QStringLiteral("show_guide1_page")});
  EXPECT_EQ(shownPage(g), 0);

  const QStringList expected[] = {
      {"click_guide1_btn", "show_guide2_page"}, {"click_guide2_btn", "show_guide3_page"},
      {"click_guide3_btn", "show_guide4_page"}, {"click_guide4_btn", "show_guide5_page"},
      {"click_guide5_btn"},
  };
  for (int press = 0; press < 5; ++press) {
    log_.clear();
    pressNext(g);
    EXPECT_TRUE(g->logic()->isBusy()) << "press " << press + 1;
    EXPECT_EQ(guideEvents(log_), expected[press]) << "press " << press + 1;
    settle();
    EXPECT_FALSE(g->logic()->isBusy()) << "press " << press + 1;
    EXPECT_EQ(g->logic()->state.pageIndex, press + 1) << "press " << press + 1;
    EXPECT_EQ(shownPage(g), press + 1) << "press " << press + 1;
    EXPECT_TRUE(log_.contains(QStringLiteral("当前页数: %1").arg(press + 1)));
  }

  log_.clear();
  ASSERT_FALSE(prefs().getBool(QString::fromLatin1(kIsShowedGuideKey)));
  pressNext(g);
  EXPECT_TRUE(guideEvents(log_).isEmpty());
  EXPECT_TRUE(prefs().getBool(QString::fromLatin1(kIsShowedGuideKey)));
  EXPECT_FALSE(g->logic()->isBusy());
  EXPECT_TRUE(log_.contains(QStringLiteral("GuideLogic stepIndex 5 5")));

  clock_.advance(GuideLogic::kNavDelayMs - 1);
  EXPECT_EQ(router_->currentRouteName(), QStringLiteral("/guide"));
  clock_.advance(1);
  EXPECT_EQ(router_->currentRouteName(), QStringLiteral("/nav"));
  settle();
  EXPECT_EQ(router_->stackNames(), QStringList{QStringLiteral("/nav")}) << "the guide is replaced";

  // Every event went to the tracking service.
  EXPECT_TRUE(pump([&] { return backend_.requestCount("/track/event") == 10; }));
  QStringList posted;
  for (const auto& r : backend_.requestsTo("/track/event")) {
    EXPECT_EQ(r.bodyObject().value("page_id").toString(), QStringLiteral("guide"));
    posted << r.bodyObject().value("event_id").toString();
  }
  posted.sort();
  QStringList all = {"show_guide1_page"};
  for (const QStringList& step : expected) all << step;
  all.sort();
  EXPECT_EQ(posted, all);
}

TEST_F(GuideTest, PressesDuringAMoveAreDropped) {
  GuidePage* g = openGuide();
  ASSERT_TRUE(g);
  log_.clear();
  pressNext(g);
  pressNext(g);  // the same frame
  clock_.advance(100);
  ASSERT_TRUE(g->logic()->state.pagerController->isMoving());
  g->logic()->nextView();  // mid-move
  settle();
  EXPECT_EQ(g->logic()->state.pageIndex, 1);
  EXPECT_EQ(shownPage(g), 1);
  EXPECT_EQ(guideEvents(log_), (QStringList{"click_guide1_btn", "show_guide2_page"}));

  // Once the move has ended the next press goes on.
  pressNext(g);
  settle();
  EXPECT_EQ(g->logic()->state.pageIndex, 2);
}

TEST_F(GuideTest, TwoQuickPressesOnTheLastPageStillOpenNavOnce) {
  GuidePage* g = openGuide();
  ASSERT_TRUE(g);
  for (int i = 0; i < 5; ++i) {
    pressNext(g);
    settle();
  }
  ASSERT_EQ(g->logic()->state.pageIndex, 5);
  pressNext(g);
  pressNext(g);
  settle(GuideLogic::kNavDelayMs + 400);
  EXPECT_EQ(router_->stackNames(), QStringList{QStringLiteral("/nav")});
}

TEST_F(GuideTest, GuideLeftBeforeTheEndIsNotRemembered) {
  GuidePage* g = openGuide();
  ASSERT_TRUE(g);
  pressNext(g);
  settle();
  router_->offAllNamed(QStringLiteral("/home"));
  settle(1000);
  EXPECT_FALSE(prefs().getBool(QString::fromLatin1(kIsShowedGuideKey)));
  EXPECT_EQ(router_->stackNames(), QStringList{QStringLiteral("/home")});
}

// Six players at once reserved about 10 GB of address space and a hundred threads: only the
// page in view and the one being turned to hold one, the others are released.
TEST_F(GuideTest, OnlyThePageInViewAndTheOneTurnedToHoldAPlayer) {
  GuidePage* g = openGuide();
  ASSERT_TRUE(g);
  auto players = [g] {
    QList<int> held;
    for (int i = 0; i < g->pageCount(); ++i)
      if (g->mediaView(i)) held << i;
    return held;
  };
  EXPECT_EQ(players(), QList<int>{0});
  for (int press = 0; press < 5; ++press) {
    SCOPED_TRACE(press + 1);
    pressNext(g);
    int most = 0;
    for (int frame = 0; frame < 120 && g->logic()->isBusy(); ++frame) {
      clock_.advance(Clock::kFrameMs);
      QCoreApplication::processEvents();
      const QList<int> held = players();
      most = std::max(most, int(held.size()));
      for (int i : held) EXPECT_TRUE(i == press || i == press + 1) << "page " << i << " holds a player";
    }
    EXPECT_LE(most, 2);
    settle();
    EXPECT_EQ(players(), QList<int>{press + 1});
    ASSERT_TRUE(g->mediaView(press + 1));
    EXPECT_TRUE(g->mediaView(press + 1)->isVisible());
  }
}

// The page as drawn: dark background, the clip at the top fitted to the width over its
// cover, the blue next button over the dark bottom panel.
TEST_F(GuideTest, PageDrawsClipPanelAndButton) {
  GuidePage* g = openGuide();
  ASSERT_TRUE(g);
  pressNext(g);
  settle();
  ASSERT_EQ(shownPage(g), 1);
  VideoPreview* clip = g->mediaView(1);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->options().url, QStringLiteral("assets/media/vindera_new_guid_5.mp4"));
  EXPECT_TRUE(clip->options().looping);
  EXPECT_TRUE(clip->options().autoplay);
  EXPECT_DOUBLE_EQ(clip->options().visibleThreshold, 0.2);
  EXPECT_EQ(clip->options().initDelayMs, 200);
  EXPECT_TRUE(clip->options().headers.isEmpty());
  EXPECT_EQ(clip->geometry(), QRect(0, 0, g->width(), qRound(g->width() * GuidePage::kClipHeight / GuidePage::kClipWidth)));
  EXPECT_EQ(g->coverView(1)->geometry(), clip->geometry());
  for (const GuideIntroItem& item : guideIntroItems())
    for (const QString& asset : {item.video, item.cover})
      EXPECT_TRUE(QFileInfo::exists(QStringLiteral(TAVRIN_SOURCE_DIR "/") + asset)) << asset.toStdString();

  const QImage shot = window_->grab().toImage();
  if (qEnvironmentVariableIsSet("TAVRIN_SCREENSHOT_DIR"))
    shot.save(qEnvironmentVariable("TAVRIN_SCREENSHOT_DIR") + QStringLiteral("/guide_page_1.png"));
  const QRect button = inWindow(g->nextButton(1));
  EXPECT_EQ(shot.pixelColor(button.center().x(), button.top() + 2), QColor(0x19, 0x73, 0xF9));
  // Just under the button the panel is opaque black.
  EXPECT_EQ(shot.pixelColor(button.center().x(), button.bottom() + 4), QColor(Qt::black));
  // The cover of page 1 (asset 5, orange and black) fills the top; the page's own grey
  // background shows nowhere up there.
  const QRect page = inWindow(g);
  const QColor corner = shot.pixelColor(page.left() + 3, page.top() + 3);
  EXPECT_NE(corner, QColor(0x2C, 0x2C, 0x2C));
  EXPECT_GT(corner.red(), corner.blue()) << "orange or black, not the grey page";
}

}  // namespace
}  // namespace loginguide
