// The dance templates as a user goes through them, on a real X display against the local back
// end: the template grid, a card opening the pager with its playing template, an example
// photo chosen, the create button, and the mine page's video works with the new work. Each
// step is checked on the screen's own picture, kept in E2E_SHOT_DIR.

#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <iostream>

#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/account/mine_page.h"
#include "app/features/lipsync_dance/dance_template_logic.h"
#include "app/features/lipsync_dance/dance_template_pager_logic.h"
#include "app/features/lipsync_dance/dance_template_pager_page.h"
#include "app/features/lipsync_dance/dance_template_tab.h"
#include "app/features/lipsync_dance/template_grid.h"
#include "app/features/storyboard/ai_video_detail_page.h"
#include "app/features/storyboard/ai_video_list_page.h"
#include "app/media/media_source.h"
#include "app/shell/app_root.h"
#include "app/shell/app_routes.h"
#include "app/shell/nav_page.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/lists/carousel.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/media/video_preview.h"
#include "tavrin/texture_registry.h"
#include "tests/support/studio_harness.h"
#include "video_player/video_player_plugin.h"

namespace dance_e2e {
namespace {

using namespace studio_e2e;

// Both indexes must match the frame's tab order and the mine page's sub-tab order; the last step
// waits for exactly this pair.
constexpr int kMineTab = 4;
constexpr int kVideoWorksSubTab = 0;
// The dance show's route, holding the template tab alone (the entry page has its own case).
const QString kTabRoute = QStringLiteral("/aiVideoShow");

// The title given here is the text the last step expects as the new work's module_title, so the
// two have to change together.
ModuleInfo danceE2eModule() {
  ModuleInfo m;
  m.type = QStringLiteral("video_dance");
  m.title = QStringLiteral("视频舞蹈秀");
  return m;
}

// Adds to the studio harness the app's real assets and the pages this walk passes through.
class DanceE2e : public StudioHarness {
 protected:
  // The assets directory is set after the harness is up and reset after it is down, so the setting
  // does not carry over to later tests in the same process.
  void SetUp() override {
    StudioHarness::SetUp();
    setAssetsDirForTests(QStringLiteral(TAVRIN_SOURCE_DIR "/assets"));
  }
  void TearDown() override {
    StudioHarness::TearDown();
    setAssetsDirForTests(QString());
  }
  // The tab's route ignores its arguments and builds the template tab from the fixed module, so
  // the test can open it by name without going through the create tab.
  void installPages() override {
    installDanceTemplatePagerPage();
    installVideoDetailPage();
    installVideoListPage();
    setRoutePage(kTabRoute, [](const RouteArgs&) -> Page* { return new DanceTemplateTab(danceE2eModule()); });
  }
  // Sums the differences of red, green and blue and ignores alpha: 0 for equal colours, 765 at
  // most. The tag's blue (25, 115, 249) against white gives 230 + 140 + 6 = 376, far above the
  // limit of 90 used below.
  static int distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
  }
};

// One long walk in which each step needs the state the step before left behind, hence the fatal
// ASSERTs wherever a later line would use a page or widget that did not appear.
TEST_F(DanceE2e, GridCardPagerExampleCreateMinePage) {
  // Created before the studio starts and, being a local, destroyed before TearDown takes the
  // harness down.
  tavrin::plugins::VideoPlayerPlugin player{tavrin::TextureRegistry::instance(),
                                            tavrin::plugins::VideoPlayerOptions{true}};
  startStudio();
  router()->toNamed(kTabRoute);
  DanceTemplateTab* tab = nullptr;
  // The count alone is not enough: the item's widget can still be null when the data has arrived,
  // and the next step needs the widget itself.
  ASSERT_TRUE(waitUntil([&] {
    tab = topPage<DanceTemplateTab>();
    return tab && tab->grid()->itemCount() == 10 && tab->grid()->itemWidget(0);
  })) << "page 1 of the dance templates";
  auto* first = dynamic_cast<TemplateCard*>(tab->grid()->itemWidget(0));
  ASSERT_NE(first, nullptr);
  // The condition tells when the picture is worth judging. The expectations below repeat its
  // limits one by one, so a failure names the part that was not drawn.
  const QImage grid = screenshot(QStringLiteral("dance_01_grid"), [&](const QImage& s) {
    return colourCount(s, inWindow(first->cover())) > 20 && colourCount(s, inWindow(tab->banner())) > 20;
  });
  EXPECT_GT(colourCount(grid, inWindow(first->cover())), 20) << "the drawn cover";
  EXPECT_GT(colourCount(grid, inWindow(tab->banner())), 20) << "the banner's demo picture";
  // The title sits in white on the dark band at the card's foot.
  const QRect titleBox = inWindow(first->titleView());
  // Looks at every second pixel both ways, about a quarter of the box, and counts those with all
  // three channels above 220; five hits are enough for thin glyph strokes.
  int whiteish = 0;
  for (int y = titleBox.top(); y <= titleBox.bottom(); y += 2)
    for (int x = titleBox.left(); x <= titleBox.right(); x += 2)
      if (qRed(grid.pixel(x, y)) > 220 && qGreen(grid.pixel(x, y)) > 220 && qBlue(grid.pixel(x, y)) > 220) ++whiteish;
  EXPECT_GT(whiteish, 4) << "the white title on the cover";

  click(first);
  DanceTemplatePagerPage* pager = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (pager = topPage<DanceTemplatePagerPage>()) != nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return pager->card(0) && pager->card(0)->isVideoReady(); }, 15000))
      << "the template video is ready";
  // exampleThumb(0) is tested for null before it is measured, as the thumbnails may come later
  // than the card.
  const QImage pagerShot = screenshot(QStringLiteral("dance_02_pager"), [&](const QImage& s) {
    return colourCount(s, inWindow(pager->card(0))) > 20 && pager->exampleThumb(0) &&
           colourCount(s, inWindow(pager->exampleThumb(0))) > 10;
  });
  EXPECT_GT(colourCount(pagerShot, inWindow(pager->card(0))), 20) << "the playing template";
  EXPECT_FALSE(pager->card(0)->video()->isHeld()) << "the card on show may play";
  // The neighbour is checked only if the pager has built it; a missing second card is no failure
  // here.
  if (pager->card(1)) EXPECT_TRUE(pager->card(1)->video()->isHeld()) << "its neighbour stays paused";
  // The first example is chosen at start: the blue tag in its thumbnail's corner.
  const QRect thumb0 = inWindow(pager->exampleThumb(0));
  const int tag = qRound(su(36));
  // Samples near the right edge, half a tag's height below the top. If su(36) came to 18 pixels,
  // the point would lie 9 rows down.
  auto tagPixel = [&](const QImage& s, const QRect& r) { return s.pixel(r.right() - 2, r.top() + tag / 2); };
  EXPECT_LT(distance(tagPixel(pagerShot, thumb0), qRgb(0x19, 0x73, 0xF9)), 90);

  click(pager->exampleThumb(1));
  // Waits for the choice to reach the submission data, not just the screen, because the create
  // button sends what is stored there.
  ASSERT_TRUE(waitUntil([&] { return pager->logic()->state.submitData.image_url.contains("dance-example-1"); }));
  const QRect thumb1 = inWindow(pager->exampleThumb(1));
  const QImage exampleShot = screenshot(QStringLiteral("dance_03_example"), [&](const QImage& s) {
    return distance(tagPixel(s, thumb1), qRgb(0x19, 0x73, 0xF9)) < 90;
  });
  EXPECT_LT(distance(tagPixel(exampleShot, thumb1), qRgb(0x19, 0x73, 0xF9)), 90);
  // The tag has to leave the first thumbnail as well; without this, two examples marked at once
  // would pass.
  EXPECT_GT(distance(tagPixel(exampleShot, thumb0), qRgb(0x19, 0x73, 0xF9)), 90);

  click(pager->createButton());
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == QLatin1String("/aiVideoDetail"); }, 15000))
      << "top route " << router()->currentRouteName().toStdString();
  // The request is an optional, so its presence is asserted before the body is read; d00 shows
  // that the tapped card's template was submitted.
  const auto submit = backend.lastRequest("/tweetVideoDance/submitVideoDance");
  ASSERT_TRUE(submit.has_value());
  EXPECT_EQ(submit->bodyObject().value("template_id").toString(), "d00");
  EXPECT_EQ(submit->bodyObject().value("image_size").toString(), "540,960");
  EXPECT_EQ(router()->stackNames(), (QStringList{"/nav", "/aiVideoDetail"})) << "the dance pages are closed";
  // Taken by value now, since going back makes another route current and its arguments would no
  // longer hold this work.
  const VideoWorksInfo work = router()->currentArgs().value("artinfo").value<VideoWorksInfo>();
  waitForRoutesAtRest();

  router()->back();
  MinePage* mine = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    mine = nav() ? dynamic_cast<MinePage*>(nav()->tabBody(kMineTab)) : nullptr;
    return router()->currentRouteName() == QLatin1String("/nav") && nav()->shownIndex() == kMineTab && mine &&
           mine->shownSubTab() == kVideoWorksSubTab;
  })) << "the mine tab on its video works";
  auto* works = dynamic_cast<AiVideoListPage*>(mine->subTabBody(kVideoWorksSubTab));
  ASSERT_NE(works, nullptr);
  // The list loads on its own time, so the wait is for the id at its head; the emptiness check
  // must come first, as first() needs an item.
  ASSERT_TRUE(waitUntil([&] {
    const auto& items = works->logic()->state.items;
    return !items.isEmpty() && items.first().works_id == work.works_id;
  })) << "the new work heads the video works";
  EXPECT_EQ(works->logic()->state.items.first().module_title, "视频舞蹈秀");
  const QImage mineShot = screenshot(QStringLiteral("dance_04_mine"), [&](const QImage& s) {
    return inked(s, inWindow(works)) > 2000;
  });
  EXPECT_GT(inked(mineShot, inWindow(works)), 2000) << "the works' cards are drawn";
}

}  // namespace
}  // namespace dance_e2e
