// The dance show as a user goes through it from the create tab, on a real X display against the
// local back end: the template card opens the entry on its template tab, a template card its
// pager, an example photo and the create button the work over the mine page; then the custom
// card opens the entry on its custom tab, where a clip the test makes is trimmed and prepared,
// a photo cropped, and the submission opens the work. Each step is checked on the screen's own
// picture, kept in E2E_SHOT_DIR.

#include <gtest/gtest.h>

#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QImage>
#include <QtWidgets/QPushButton>

#include "app/core/router.h"
#include "app/features/account/mine_page.h"
#include "app/features/inspiration/create_home_page.h"
#include "app/features/lipsync_dance/ai_video_show_page.h"
#include "app/features/lipsync_dance/custom_dance_logic.h"
#include "app/features/lipsync_dance/custom_dance_tab.h"
#include "app/features/lipsync_dance/dance_template_logic.h"
#include "app/features/lipsync_dance/dance_template_pager_logic.h"
#include "app/features/lipsync_dance/dance_template_pager_page.h"
#include "app/features/lipsync_dance/dance_template_tab.h"
#include "app/features/lipsync_dance/template_grid.h"
#include "app/features/lipsync_dance/upload_boxes.h"
#include "app/features/storyboard/ai_video_detail_page.h"
#include "app/features/storyboard/ai_video_list_page.h"
#include "app/media/media_source.h"
#include "app/shell/app_root.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/widgets/controls/example_button.h"
#include "app/widgets/controls/toggle_switch.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/media/image_crop_sheet.h"
#include "app/widgets/media/trim_sheet.h"
#include "app/widgets/media/video_preview.h"
#include "tavrin/texture_registry.h"
#include "tests/support/studio_harness.h"
#include "video_player/video_player_plugin.h"

namespace dance_show_e2e {
namespace {

using namespace studio_e2e;

// These follow the frame's tab order and the mine page's sub-tab order; expectWorkOnMinePage waits
// for this pair.
constexpr int kMineTab = 4;
constexpr int kVideoWorksSubTab = 0;
// Steps that wait on ffmpeg, an upload or a download: a loaded machine takes many times as long.
constexpr int kSlowStepMs = 45000;
// The tab's accent colour, (25, 115, 249), which the add box's frame and plus are compared with.
const QRgb kDanceBlue = qRgb(0x19, 0x73, 0xF9);

// Holds the two steps both halves of the walk share: opening the entry from a create card, and
// finding the finished work on the mine page.
class DanceShowE2e : public StudioHarness {
 protected:
  // The harness comes up first and the assets directory is set on top of it; TearDown undoes this
  // afterwards, so the setting does not reach later tests.
  void SetUp() override {
    StudioHarness::SetUp();
    setAssetsDirForTests(QStringLiteral(TAVRIN_SOURCE_DIR "/assets"));
  }
  void TearDown() override {
    StudioHarness::TearDown();
    setAssetsDirForTests(QString());
  }
  // Installs the whole entry page, so that both create cards lead to the same page type and only
  // its opening tab differs.
  void installPages() override {
    installVideoShowPage();
    installDanceTemplatePagerPage();
    installVideoDetailPage();
    installVideoListPage();
  }
  // Sum of the three channel differences, alpha left out, from 0 to 765. A pixel of (35, 125, 239)
  // is 30 away from the dance blue and passes the limit of 60 used for the add box.
  static int distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
  }
  // The create tab's card of `type`, scrolled into view and clicked; the entry it opens.
  AiVideoShowPage* openFromCreateTab(const QString& type) {
    // Null means that the card could not be clicked or that the entry never came up. The result of
    // the wait is not checked here, so each caller asserts on the returned pointer.
    if (!clickCreateCard(type)) return nullptr;
    AiVideoShowPage* page = nullptr;
    waitUntil([&] { return (page = topPage<AiVideoShowPage>()) != nullptr; });
    waitForRoutesAtRest();
    return page;
  }
  // Back on the frame with the mine tab on its video works, the work of `id` at their head.
  void expectWorkOnMinePage(const QString& id) {
    // Expects the work's detail page on top with the frame right below it, so that one step back
    // lands on the frame. A fatal failure in here ends only this helper, not the calling test.
    router()->back();
    MinePage* mine = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      mine = nav() ? dynamic_cast<MinePage*>(nav()->tabBody(kMineTab)) : nullptr;
      return router()->currentRouteName() == QLatin1String("/nav") && nav()->shownIndex() == kMineTab && mine &&
             mine->shownSubTab() == kVideoWorksSubTab;
    })) << "the mine tab on its video works";
    auto* works = dynamic_cast<AiVideoListPage*>(mine->subTabBody(kVideoWorksSubTab));
    ASSERT_NE(works, nullptr);
    // The frame can be showing before the list has loaded, so this waits for the id itself,
    // checking for an empty list before first() is used.
    ASSERT_TRUE(waitUntil([&] {
      const auto& items = works->logic()->state.items;
      return !items.isEmpty() && items.first().works_id == id;
    })) << "the new work heads the video works";
  }
};

TEST_F(DanceShowE2e, FromTheCreateTabThroughBothTabsToTheWorks) {
  // Made in the harness's own folder, so the test brings no video along. Its 360 x 640 comes back
  // at the end as the submitted video_size.
  const QString clip = files.filePath(QStringLiteral("dance.mp4"));
  QProcess ffmpeg;
  // Six seconds at 30 frames give 180 frames of a moving test picture. If ffmpeg is not installed
  // the path is empty, the process does not start and the next check fails.
  ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
               {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=360x640:rate=30:duration=6", "-c:v", "libx264",
                "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip});
  // False covers both a process that did not start and one still running after a minute; a run
  // that ended with an error shows only in the exit code.
  ASSERT_TRUE(ffmpeg.waitForFinished(60000));
  ASSERT_EQ(ffmpeg.exitCode(), 0);
  tavrin::plugins::VideoPlayerPlugin player{tavrin::TextureRegistry::instance(), {true}};
  startStudio();

  // The template card: the entry on its template tab.
  AiVideoShowPage* show = openFromCreateTab(QStringLiteral("video_dance"));
  ASSERT_NE(show, nullptr) << "the create tab's dance card opens /aiVideoShow";
  EXPECT_EQ(show->openingTab(), 0);
  DanceTemplateTab* grid = show->templateTab();
  ASSERT_NE(grid, nullptr);
  // Ten items are the first page of the local back end's templates. The first item's widget is
  // awaited too, because it is the one clicked.
  ASSERT_TRUE(waitUntil([&] { return grid->grid()->itemCount() == 10 && grid->grid()->itemWidget(0); }))
      << "page 1 of the dance templates";
  auto* first = dynamic_cast<TemplateCard*>(grid->grid()->itemWidget(0));
  ASSERT_NE(first, nullptr);
  const QImage entry = screenshot(QStringLiteral("danceshow_01_templates"), [&](const QImage& s) {
    return colourCount(s, inWindow(first->cover())) > 20 && inked(s, inWindow(show->tabSwitch())) > 100;
  });
  EXPECT_GT(colourCount(entry, inWindow(first->cover())), 20) << "the drawn cover";
  EXPECT_GT(inked(entry, inWindow(show->tabSwitch())), 100) << "the switch's two labels";
  EXPECT_GT(inked(entry, inWindow(show->examplesButton())), 50) << "the examples button";

  click(first);
  DanceTemplatePagerPage* pager = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (pager = topPage<DanceTemplatePagerPage>()) != nullptr; }));
  // The thumbnails depend on data that arrives after the page has opened, so the second one is
  // awaited before it can be a click target.
  ASSERT_TRUE(waitUntil([&] { return pager->exampleThumb(1) != nullptr; }, kSlowStepMs));
  // Lets the page change finish first, so the thumbnail is clicked at its resting place.
  waitForRoutesAtRest();
  click(pager->exampleThumb(1));
  // The create button sends what submitData holds, so the choice must have arrived there before
  // the button is clicked.
  ASSERT_TRUE(waitUntil([&] { return pager->logic()->state.submitData.image_url.contains("dance-example-1"); }));
  screenshot(QStringLiteral("danceshow_02_pager"), [&](const QImage& s) {
    return colourCount(s, inWindow(pager->card(0))) > 20;
  });
  click(pager->createButton());
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == QLatin1String("/aiVideoDetail"); }, kSlowStepMs))
      << "top route " << router()->currentRouteName().toStdString();
  // Neither the pager nor the entry may remain: a step back from the work has to reach the frame
  // directly.
  EXPECT_EQ(router()->stackNames(), (QStringList{"/nav", "/aiVideoDetail"})) << "the dance pages are closed";
  // Copied out while the detail route is current; expectWorkOnMinePage goes back first, and the
  // arguments are then another route's.
  const VideoWorksInfo templateWork = router()->currentArgs().value("artinfo").value<VideoWorksInfo>();
  waitForRoutesAtRest();
  expectWorkOnMinePage(templateWork.works_id);
  screenshot(QStringLiteral("danceshow_03_mine"));

  // The custom card: the entry on its custom tab, the demo and the two blue add boxes.
  show = openFromCreateTab(QStringLiteral("video_dance_pro"));
  ASSERT_NE(show, nullptr) << "the custom card opens /aiVideoShow";
  // The same page type as before, opened by the other card: its type alone decides that tab 1
  // comes up instead of tab 0, and the switch has to agree.
  EXPECT_EQ(show->openingTab(), 1);
  EXPECT_EQ(show->tabSwitch()->index(), 1);
  CustomDanceTab* tab = show->customTab();
  ASSERT_NE(tab, nullptr);
  // A reference, so the waits below see each change as it happens. It belongs to the tab's logic
  // and is not read again once the create button has closed the show.
  const CustomDanceState& s = tab->logic()->state;
  // The boxes, the cost and the visible section come from separate steps, so all three are awaited
  // before the empty tab is photographed.
  ASSERT_TRUE(waitUntil([&] { return s.configLoaded && s.creditsKnown && tab->uploadSection()->isVisible(); }));
  const QImage empty = screenshot(QStringLiteral("danceshow_04_custom_empty"), [&](const QImage& shot) {
    return colourCount(shot, inWindow(tab->demo())) > 20 && tab->videoColumn()->exampleButton(0) &&
           colourCount(shot, inWindow(tab->videoColumn()->exampleButton(0))) > 10 &&
           colourCount(shot, inWindow(tab->pictureColumn()->exampleButton(0))) > 4;
  });
  EXPECT_GT(colourCount(empty, inWindow(tab->demo())), 20) << "the demo picture";
  EXPECT_GT(colourCount(empty, inWindow(tab->videoColumn()->exampleButton(0))), 10) << "an example clip's cover";
  EXPECT_GT(colourCount(empty, inWindow(tab->pictureColumn()->exampleButton(0))), 4) << "an example photo";
  // The add box's frame and plus are the blue of the tab.
  const QRect add = inWindow(tab->videoBox()->addBox());
  // A frame and a plus cover little of the box, so matching pixels are counted rather than one
  // point sampled. Steps of two look at about a quarter of the pixels.
  int blue = 0;
  for (int y = add.top(); y <= add.bottom(); y += 2)
    for (int x = add.left(); x <= add.right(); x += 2)
      if (distance(empty.pixel(x, y), kDanceBlue) < 60) ++blue;
  EXPECT_GT(blue, 40) << "the blue add box";

  // Queued before the click, because the click is what asks for a file.
  openAnswers << clip;
  click(tab->videoBox()->addBox());
  VideoTrimSheet* trim = nullptr;
  // A visible sheet is not yet usable: the clip must be loaded and the chosen range longer than
  // zero before confirming makes sense.
  ASSERT_TRUE(waitUntil([&] {
    trim = findWidget<VideoTrimSheet>(window.get());
    return trim && trim->isVisible() && trim->isReady() && trim->end() > trim->start();
  }, kSlowStepMs)) << "the trim sheet with the clip loaded";
  waitForRoutesAtRest();
  click(trim->confirmButton());
  // Both conditions are needed. Before the work starts nothing is uploading either, so only the
  // stored path shows that the clip went through.
  ASSERT_TRUE(waitUntil([&] { return !s.videoUploading.get() && !s.video.get().path.isEmpty(); }, 60000))
      << "the clip prepared and uploaded";

  // Red is 230 everywhere, green grows with x and blue with y, so the photo has many colours but
  // one known channel. At x = 360, green is 360 * 255 / 720 = 127.
  QImage photo(720, 1280, QImage::Format_RGB32);
  for (int y = 0; y < photo.height(); ++y)
    for (int x = 0; x < photo.width(); ++x) photo.setPixel(x, y, qRgb(230, x * 255 / 720, y * 255 / 1280));
  const QString photoPath = files.filePath(QStringLiteral("me.jpg"));
  ASSERT_TRUE(photo.save(photoPath, "JPEG", 90));
  openAnswers << photoPath;
  waitForRoutesAtRest();
  click(tab->pictureBox()->addBox());
  ImageCropSheet* sheet = shownCropSheet();
  ASSERT_TRUE(sheet) << "the crop sheet of the configuration's ratios";
  waitForRoutesAtRest();
  click(sheet->confirmButton());
  // The stored path shows that the crop was taken, and the entry on top shows that the sheet is
  // gone, so the next click reaches the tab.
  ASSERT_TRUE(waitUntil([&] { return !s.image.get().path.isEmpty() && topPage<AiVideoShowPage>() == show; }));
  waitForRoutesAtRest();

  const QImage filled = screenshot(QStringLiteral("danceshow_05_custom_filled"), [&](const QImage& shot) {
    return tab->videoBox()->preview() && colourCount(shot, inWindow(tab->videoBox()->preview())) > 6 &&
           colourCount(shot, inWindow(tab->pictureBox()->picture())) > 20;
  });
  ASSERT_NE(tab->videoBox()->preview(), nullptr);
  EXPECT_GT(colourCount(filled, inWindow(tab->videoBox()->preview())), 6) << "the prepared clip's preview";
  const QRect picture = inWindow(tab->pictureBox()->picture());
  EXPECT_GT(colourCount(filled, picture), 20) << "the cropped photo";
  // Sampled six pixels inside the lower left corner. The photo's red is 230 throughout, so 150
  // leaves room for JPEG loss and scaling and still tells the photo from a dark empty frame.
  EXPECT_GT(qRed(filled.pixel(picture.left() + 6, picture.bottom() - 6)), 150) << "the photo's own red";
  EXPECT_TRUE(tab->pictureBox()->previewButton()->isVisible());
  ASSERT_TRUE(tab->createButton()->isTapEnabled());

  // The create button is a composite widget; the click is aimed at the push button inside it.
  click(tab->createButton()->findChild<QPushButton*>());
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == QLatin1String("/aiVideoDetail"); }, kSlowStepMs))
      << "top route " << router()->currentRouteName().toStdString();
  const auto submit = backend.lastRequest("/tweetVideoDance/submitVideoDancePro");
  ASSERT_TRUE(submit.has_value());
  const QJsonObject body = submit->bodyObject();
  // QJsonObject gives its keys sorted, so this compares the exact set of fields whatever their
  // order when sent: an extra field fails as a missing one does.
  EXPECT_EQ(body.keys(), (QStringList{"image_size", "image_url", "type", "video_size", "video_url"}));
  EXPECT_EQ(body.value("type").toString(), "video_dance_pro");
  // The prepared clip keeps the made clip's size, written as width, comma, height.
  EXPECT_EQ(body.value("video_size").toString(), "360,640");
  // Shows that the cropped photo was uploaded first and its web address sent, not its local path.
  EXPECT_TRUE(body.value("image_url").toString().startsWith("http"));
  EXPECT_EQ(router()->stackNames(), (QStringList{"/nav", "/aiVideoDetail"})) << "the dance show is closed";
  const VideoWorksInfo customWork = router()->currentArgs().value("artinfo").value<VideoWorksInfo>();
  waitForRoutesAtRest();
  screenshot(QStringLiteral("danceshow_06_custom_work"));
  // Here the id is the custom work's, so the template work made earlier must have moved down from
  // the head of the list.
  expectWorkOnMinePage(customWork.works_id);
}

}  // namespace
}  // namespace dance_show_e2e
