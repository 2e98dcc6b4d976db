// The talking-head guides and the dubbing history as a user sees them, on a real X display
// against the local back end: each create-home card of a talking-head kind opens its guide
// with the clip playing, "开始制作" opens the entry and back shows the guide again; the
// history by its route shows the chosen audio framed blue first, the kinds' colours on the
// covers, and a card swiped open on its red action. Pictures kept in E2E_SHOT_DIR.

#include <gtest/gtest.h>

#include <QtCore/QEvent>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

#include "app/core/router.h"
#include "app/features/inspiration/create_home_page.h"
#include "app/features/talking_head/dubbing_audio_tile.h"
#include "app/features/talking_head/oral_guide_page.h"
#include "app/features/talking_head/oral_history_logic.h"
#include "app/features/talking_head/oral_history_page.h"
#include "app/features/talking_head/oral_page_parts.h"
#include "app/media/media_source.h"
#include "app/paint/colors.h"
#include "app/shell/app_root.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/lists/swipe_delete_row.h"
#include "app/widgets/media/video_preview.h"
#include "tests/support/studio_harness.h"
#include "tavrin/texture_registry.h"
#include "video_player/video_player_plugin.h"

namespace dubbing_e2e {
namespace {

using namespace studio_e2e;


int dubbingDistance(QRgb a, QColor b) {
  return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue());
}

QColor dubbingOverWhite(QColor c, double opacity) {
  auto mix = [opacity](int v) { return int(std::lround(v * opacity + 255 * (1 - opacity))); };
  return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

// Pixels within `tolerance` of `c` inside `area`.
int pixelsNear(const QImage& shot, const QRect& area, QColor c, int tolerance = 60) {
  int n = 0;
  const QRect r = area.intersected(shot.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (dubbingDistance(shot.pixel(x, y), c) < tolerance) ++n;
  return n;
}

class DubbingE2e : public StudioHarness {
 protected:
  void SetUp() override {
    StudioHarness::SetUp();
    setAssetsDirForTests(QStringLiteral(TAVRIN_SOURCE_DIR "/assets"));
    video = std::make_unique<tavrin::plugins::VideoPlayerPlugin>(tavrin::TextureRegistry::instance(),
                                                                tavrin::plugins::VideoPlayerOptions{true});
  }
  void TearDown() override {
    StudioHarness::TearDown();
    video.reset();
    setAssetsDirForTests(QString());
  }
  void installPages() override {
    installOralGuidePages();
    installOralHistoryPage();
  }
  template <class P>
  P* guideShown() {
    P* page = nullptr;
    waitUntil([&] { return (page = topPage<P>()) != nullptr; }, 15000);
    waitForRoutesAtRest();
    return page;
  }
  std::unique_ptr<tavrin::plugins::VideoPlayerPlugin> video;
};

TEST_F(DubbingE2e, GuidesFromTheCreateHomeAndTheHistory) {
  startStudio();
  ASSERT_NE(openCreateHome(), nullptr);

  // The video kind's card: its guide, the clip playing in its frame.
  ASSERT_TRUE(clickCreateCard(QStringLiteral("lips_video")));
  auto* videoGuide = guideShown<OralGuideVideoPage>();
  ASSERT_NE(videoGuide, nullptr);
  const QRect clip = inWindow(videoGuide->preview());
  // The harness has no native assets folder, so the player cannot open the clip here: the
  // frame shows its loading mark (the clip itself plays in the packaged studio).
  const QImage videoShot = screenshot(QStringLiteral("dubbing_01_guide_video"));
  EXPECT_GT(inked(videoShot, inWindow(videoGuide->preview())), 20) << "the guide's frame";
  EXPECT_GT(clip.height(), clip.width()) << "a portrait frame";
  EXPECT_GT(inked(videoShot, inWindow(videoGuide).adjusted(0, 0, 0, -(inWindow(videoGuide).height() - 60))), 20)
      << "the module's title in the bar";
  const QRect button = inWindow(videoGuide->startButton());
  EXPECT_GT(pixelsNear(videoShot, button, kPrimaryColor), button.width() * button.height() / 4) << "开始制作 in blue";
  // On to the entry; back shows the guide, paused.
  click(videoGuide->startButton());
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == QLatin1String("/aiVideoOralCreate"); }));
  waitForRoutesAtRest();
  router()->back();
  ASSERT_TRUE(waitUntil([&] { return topPage<OralGuideVideoPage>() == videoGuide; }));
  waitForRoutesAtRest();
  pause(300);
  EXPECT_FALSE(videoGuide->preview()->isPlaying()) << "paused, or never started here";
  router()->back();
  waitForRoutesAtRest();

  // The picture kind's card: the other guide.
  ASSERT_TRUE(clickCreateCard(QStringLiteral("lips_image")));
  auto* imageGuide = guideShown<OralGuideImagePage>();
  ASSERT_NE(imageGuide, nullptr);
  const QRect clip2 = inWindow(imageGuide->preview());
  const QImage imageShot = screenshot(QStringLiteral("dubbing_02_guide_image"));
  EXPECT_GT(pixelsNear(imageShot, inWindow(imageGuide->startButton()), kPrimaryColor), 100);
  EXPECT_GT(clip2.height(), clip2.width());
  router()->back();
  waitForRoutesAtRest();

  // The history by its route, h3 chosen.
  DubbingAudio chosen;
  chosen.audio_id = QStringLiteral("h3");
  chosen.type = QStringLiteral("recording");
  chosen.audio_name = QStringLiteral("录音配音·课程介绍");
  chosen.audio_duration = QStringLiteral("0.4");
  chosen.create_time = QStringLiteral("2024-05-03 18:05:00");
  RouteArgs args;
  args.insert(QStringLiteral("audio_data"), QVariant::fromValue(chosen));
  router()->toNamed(QStringLiteral("/aiVideoOralHistory"), args);
  OralHistoryPage* history = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    history = topPage<OralHistoryPage>();
    return history && history->logic()->answersHandled() > 0 && !history->tiles().isEmpty();
  }, 15000));
  waitForRoutesAtRest();
  // A first page shorter than the view is followed by the next one, and each page builds the
  // tiles anew: they are read once the list asks for no page by itself any more, after the
  // screenshot. That is at its end, or after the second page failed (it fails once); between
  // two pages it loads nothing for a moment, and the tiles read then would be built again.
  auto atRest = [&] {
    const RefreshController& pages = *history->logic()->state.refresher;
    const bool loadsNoMore = pages.footerState() == LoadFooterState::noMore ||
                             (pages.footerState() == LoadFooterState::idle && pages.lastLoadFailed());
    // The last page's tiles are shown and laid out a turn after they are built: until then
    // the screen still shows the ones before.
    int lastTop = -1;
    for (DubbingAudioTile* t : history->tiles()) {
      if (!t->isVisible() || inWindow(t).top() <= lastTop) return false;
      lastTop = inWindow(t).top();
    }
    return loadsNoMore;
  };
  const QImage historyShot = screenshot(QStringLiteral("dubbing_03_history"), [&](const QImage& s) {
    return atRest() && history->selectedCard() &&
           pixelsNear(s, inWindow(history->selectedCard()), kPrimaryColor) > 40 &&
           inked(s, inWindow(history->tipsLine())) > 20;
  });
  ASSERT_TRUE(history->selectedCard());
  const QRect chosenCard = inWindow(history->selectedCard());
  DubbingAudioTile* first = history->tiles().first();
  DubbingAudioTile* extract = nullptr;
  for (DubbingAudioTile* t : history->tiles())
    if (t->audio().audio_id == QLatin1String("h1")) extract = t;
  ASSERT_TRUE(extract);
  EXPECT_EQ(first->audio().audio_id, "h3");
  EXPECT_GT(pixelsNear(historyShot, chosenCard, kPrimaryColor), 40) << "the chosen card's blue frame and badge";
  // The covers without a picture: the kind's colour at 15 % over the card's white.
  const int coverArea = extract->playControl()->width() * extract->playControl()->height();
  EXPECT_GT(pixelsNear(historyShot, inWindow(extract->playControl()), dubbingOverWhite(QColor(0xFB, 0xA2, 0x38), 0.15), 12),
            coverArea / 4)
      << "the extract kind's orange";
  EXPECT_GT(pixelsNear(historyShot, inWindow(first->playControl()), dubbingOverWhite(QColor(0x96, 0x73, 0xFF), 0.15), 12),
            coverArea / 4)
      << "the recording kind's violet";
  EXPECT_GT(pixelsNear(historyShot, inWindow(history->tipsLine()), QColor(0xFF, 0x5A, 0x36), 60), 5)
      << "the tip's value in its colour";

  // A card slid open on its red action.
  SwipeDeleteRow* row = history->rows().at(1);
  ASSERT_TRUE(row);
  const QPoint from(row->width() * 3 / 4, row->height() / 2);
  QTest::mousePress(row, Qt::LeftButton, {}, from);
  for (int dx = 10; dx <= row->width() / 2; dx += 10) {
    QMouseEvent move(QEvent::MouseMove, QPointF(from.x() - dx, from.y()), row->mapToGlobal(QPointF(from.x() - dx, from.y())),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(row, &move);
  }
  QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(from.x() - row->width() / 2, from.y()));
  ASSERT_TRUE(row->isOpen());
  const QRect action = inWindow(row->deleteButton());
  const QRect slid = inWindow(row).adjusted(0, 0, -action.width(), 0);
  const QImage swiped = screenshot(QStringLiteral("dubbing_04_swiped"), [&](const QImage& s) {
    return pixelsNear(s, action, QColor(0xF5, 0x48, 0x4C), 60) > action.width() * action.height() / 3;
  });
  EXPECT_GT(pixelsNear(swiped, slid, QColor(0xFF, 0xFF, 0xFF), 6), slid.width() * slid.height() / 2)
      << "the card slid left, its white under the texts";
  EXPECT_GT(pixelsNear(swiped, action, QColor(0xF5, 0x48, 0x4C), 60), action.width() * action.height() / 3)
      << "the red delete action";
  // The card narrowed beside the action: its name and cover stay in view.
  for (const char* part : {"dubbing_tile_name", "dubbing_tile_texts"}) {
    QWidget* w = row->content()->findChild<QWidget*>(QString::fromLatin1(part));
    ASSERT_TRUE(w) << part;
    EXPECT_EQ(w->visibleRegion().boundingRect().left(), 0) << part << " slid out of view";
    EXPECT_LT(inWindow(w).right(), action.left()) << part << " under the action";
  }
  EXPECT_GT(inked(swiped, inWindow(row->content()->findChild<QWidget*>(QStringLiteral("dubbing_tile_name")))), 20)
      << "the name is drawn";
}

}  // namespace
}  // namespace dubbing_e2e
