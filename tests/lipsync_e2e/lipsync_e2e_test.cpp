// Lip sync as a user goes through it, on a real X display against the local back end: from
// the create tab's lip-sync card to the template grid, a card growing into its template page,
// a face picture picked, cropped, uploaded and submitted, and the mine page's video works.
// Each step is checked on the screen's own picture, which is kept in E2E_SHOT_DIR. A second
// case scrolls a catalogue of 300 templates and reports the covers asked for and frame times.

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QPushButton>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <algorithm>
#include <iostream>

#include "app/features/account/mine_page.h"
#include "app/features/inspiration/create_home_page.h"
#include "app/features/lipsync_dance/custom_lipsync_logic.h"
#include "app/features/lipsync_dance/custom_lipsync_page.h"
#include "app/features/lipsync_dance/lipsync_create_logic.h"
#include "app/features/lipsync_dance/lipsync_create_page.h"
#include "app/features/lipsync_dance/lipsync_home_logic.h"
#include "app/features/lipsync_dance/lipsync_home_page.h"
#include "app/features/lipsync_dance/template_grid.h"
#include "app/features/lipsync_dance/upload_boxes.h"
#include "app/features/storyboard/ai_video_detail_page.h"
#include "app/features/storyboard/ai_video_list_page.h"
#include "app/media/media_source.h"
#include "app/shell/app_root.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/widgets/animation/hero_flight_layer.h"
#include "app/widgets/controls/app_bar.h"
#include "app/widgets/controls/detail_action_button.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/lists/carousel.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/media/image_crop_editor.h"
#include "app/widgets/media/image_crop_sheet.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/media/trim_sheet.h"
#include "app/widgets/media/video_preview.h"
#include "tavrin/texture_registry.h"
#include "tests/backend/lipsync_studio.h"
#include "video_player/video_player_plugin.h"
#include "tests/support/studio_harness.h"

namespace lipsync_e2e {
namespace {

using namespace studio_e2e;
using localbackend::Reply;

// Both numbers are positions: the first in the nav page's tabs, the second in the mine page's sub
// tabs. They have to follow if either order changes.
constexpr int kMineTab = 4;
constexpr int kVideoWorksSubTab = 0;

// Adds to the studio harness what the three cases share: the assets folder, the pages they pass
// through, the way to the lip-sync home and a picture taken without waiting. A case sets up its
// special answers or clips first, then calls startStudio() and goes on by clicks.
class LipSyncE2e : public StudioHarness {
 protected:
  // The lip-sync home's pictures are files of the source tree's assets folder.
  void SetUp() override {
    StudioHarness::SetUp();
    // The macro has to be a quoted string, as it is joined to "/assets" by the compiler.
    setAssetsDirForTests(QStringLiteral(TAVRIN_SOURCE_DIR "/assets"));
  }
  void TearDown() override {
    // The harness is torn down first, so the assets folder stays set for as long as its pages may
    // still draw from it.
    StudioHarness::TearDown();
    setAssetsDirForTests(QString());
  }
  // Pages reached by later clicks belong here as well: the first two cases end on the work's
  // detail page, and the first goes back to the video works list.
  void installPages() override {
    installLipSyncHomePage();
    installLipSyncCreatePage();
    installCustomLipSyncPage();
    installVideoDetailPage();
    installVideoListPage();
  }
  LipSyncHomePage* openLipSyncHome() {
    return openCreateCard<LipSyncHomePage>(QStringLiteral("lips_sync"));
  }
  // The window's picture as the X server holds it now, saved as `name`.png.
  QImage grabNow(const QString& name) {
    // The grab is of the whole screen, cut to the window's rectangle, hence the global position.
    // Unlike screenshot() it takes no condition and looks once, which is what a picture in the
    // middle of a flight needs. The result is read in window coordinates, so one picture pixel has
    // to be one window pixel.
    const QPoint at = window->mapToGlobal(QPoint(0, 0));
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, at.x(), at.y(), window->width(), window->height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    // Without the variable no file is written, and the picture is still returned for the checks.
    const QByteArray dir = qgetenv("E2E_SHOT_DIR");
    if (!dir.isEmpty()) shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
    return shot;
  }
  // The sum of the three channel differences, from 0 for equal colours to 765 for black against
  // white; alpha is left out.
  static int distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
  }
};

// Each step starts from where the one before it ended. ASSERT therefore guards the pages and
// pointers that later steps use, and EXPECT the looks and values that can fail on their own.
TEST_F(LipSyncE2e, FromTheCreateTabToTheMineVideoWorks) {
  startStudio();
  LipSyncHomePage* home = openLipSyncHome();
  ASSERT_NE(home, nullptr) << "the create tab's lip-sync card opens /aiVideoLipSync";
  // The count alone is not enough: the grid can know of 8 items before it has built the widget for
  // the first, and that widget is clicked below.
  ASSERT_TRUE(waitUntil([&] { return home->grid()->itemCount() == 8 && home->grid()->itemWidget(0); }))
      << "page 1 of the templates";
  auto* first = dynamic_cast<TemplateCard*>(home->grid()->itemWidget(0));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(home->customEntry(), nullptr);
  // A plain placeholder has few colours, so more than 20 tells that the cover's picture is
  // painted. The same limits are checked again on the returned picture, so that a failure names
  // the part that is lacking.
  const QImage homeShot = screenshot(QStringLiteral("lipsync_01_home"), [&](const QImage& s) {
    return colourCount(s, inWindow(first->cover())) > 20 && colourCount(s, inWindow(home->customEntry())) > 6;
  });
  EXPECT_GT(colourCount(homeShot, inWindow(first->cover())), 20) << "the drawn cover is on screen";
  EXPECT_GT(inked(homeShot, inWindow(home->customEntry())), 500) << "the custom entry card";
  EXPECT_GT(inked(homeShot, inWindow(first->titleView())), 50) << "the card's title";
  EXPECT_EQ(home->appBar()->titleText(), "AI对口型");

  // The card grows into its template page: caught halfway.
  HeroFlightLayer* layer = nullptr;
  bool caught = false;
  for (int attempt = 0; attempt < 4 && !caught; ++attempt) {
    // A loaded machine can pass the whole flight between two looks: back, and fly again.
    if (attempt > 0) {
      // The missed flight has to land before going back, and the way back has to end on the very
      // same home page, because `first` points at a card in its grid.
      ASSERT_TRUE(waitUntil([&] { return topPage<LipSyncCreatePage>() && !layer->isFlying(); }));
      waitForRoutesAtRest();
      router()->back();
      ASSERT_TRUE(waitUntil([&] { return topPage<LipSyncHomePage>() == home && !layer->isFlying(); }));
      waitForRoutesAtRest();
    }
    click(first);
    caught = waitUntil([&] {
      layer = HeroFlightLayer::ensureFor(*router());
      // Before 0.35 the page has hardly grown from its card, and after 0.9 it could land before
      // the screen is grabbed. The range leaves time for the grab and makes both size checks below
      // meaningful.
      return layer->isFlying() && layer->value() >= 0.35 && layer->value() < 0.9;
    }, 3000);
  }
  ASSERT_TRUE(caught) << "a flight starts";
  // Painted at once instead of on the next event. From here to the grab no events are processed,
  // so the rectangle and the value read in between belong to the picture that is saved.
  layer->repaint();
  // The flight's rectangle is in the layer's own coordinates and in fractions; its corner is moved
  // into the window's, to fit the pixels of the grab.
  const QRect flight = QRect(layer->mapTo(window.get(), layer->flightRect().topLeft().toPoint()),
                             layer->flightRect().size().toSize());
  const double value = layer->value();
  const QImage mid = grabNow(QStringLiteral("lipsync_02_mid_flight"));
  std::cout << "mid-flight value " << value << " rect " << flight.x() << "," << flight.y() << " " << flight.width()
            << "x" << flight.height() << "\n";
  EXPECT_LT(value, 0.9) << "grabbed while flying";
  EXPECT_GT(flight.width(), first->cover()->width());
  EXPECT_LT(flight.width(), window->width());
  // One pixel inside the rectangle still lies outside the rounded corner, so it should show what
  // the home page had there. The limit of 40 allows for some blending: channels that are each off
  // by 10 give 30 and pass, each off by 15 give 45 and fail.
  const QPoint corner = flight.topLeft() + QPoint(1, 1);
  EXPECT_LT(distance(mid.pixel(corner), homeShot.pixel(corner)), 40) << "the rounded corner shows the home below";
  EXPECT_GT(inked(mid, QRect(flight.topLeft(), QSize(flight.width(), flight.height() / 4))), 100)
      << "the flying page's bar and title";

  LipSyncCreatePage* create = nullptr;
  // The layer has to be at rest too, since until then the flight is drawn in place of the page
  // that gets clicked and measured.
  ASSERT_TRUE(waitUntil([&] { return (create = topPage<LipSyncCreatePage>()) && !layer->isFlying(); }));
  // The ratios have to be in before a picture is picked, as the crop sheet below is expected to
  // offer three of them.
  ASSERT_TRUE(waitUntil([&] { return !create->logic()->state.cropRatios.isEmpty(); })) << "the configuration's crop";
  const QImage templ = screenshot(QStringLiteral("lipsync_03_template"), [&](const QImage& s) {
    return colourCount(s, inWindow(create->preview())) > 20;
  });
  EXPECT_GT(colourCount(templ, inWindow(create->preview())), 20) << "cover or clip in the preview";
  EXPECT_GT(inked(templ, inWindow(create->createButton())), 300) << "the create button";
  // The key ends in the template's id, the same "t00" that the submission has to carry further
  // down.
  EXPECT_EQ(create->heroKey(), "lip-sync-home-t00");

  // Own picture: the picker, the crop sheet, then upload and submission in one go.
  QImage face(900, 1200, QImage::Format_RGB32);
  // Red grows to the right and green downwards, so any part the crop keeps has plenty of colours
  // for the check on the editor.
  for (int y = 0; y < face.height(); ++y)
    for (int x = 0; x < face.width(); ++x) face.setPixel(x, y, qRgb(x * 255 / 900, y * 255 / 1200, 160));
  const QString facePath = files.filePath(QStringLiteral("face.jpg"));
  ASSERT_TRUE(face.save(facePath, "JPEG", 90));
  // The answer is queued before the click, because the file picker asks for it while the click is
  // being handled.
  openAnswers << facePath;
  click(create->createButton());
  ImageCropSheet* sheet = shownCropSheet();
  ASSERT_TRUE(sheet) << "the crop sheet shows the picked picture";
  const QImage crop = screenshot(QStringLiteral("lipsync_04_crop_sheet"), [&](const QImage& s) {
    return colourCount(s, inWindow(sheet->editor())) > 6;
  });
  EXPECT_GT(colourCount(crop, inWindow(sheet->editor())), 6);
  EXPECT_EQ(sheet->ratioTiles().size(), 3);
  click(sheet->confirmButton());

  // The longer limit covers all that follows from the one click on confirm: the crop, the upload
  // and the submission.
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == QLatin1String("/aiVideoDetail"); }, 15000))
      << "top route " << router()->currentRouteName().toStdString();
  const auto submit = backend.lastRequest("/tweetLipsSync/submit");
  ASSERT_TRUE(submit.has_value());
  EXPECT_EQ(submit->bodyObject().value("template_id").toString(), "t00");
  EXPECT_TRUE(submit->bodyObject().value("image_url").toString().startsWith("http"));
  // With a template the clip is named by its id, so the field is sent but empty. The custom case
  // sends a clip's address and no template id.
  EXPECT_EQ(submit->bodyObject().value("video_url").toString(), "");
  EXPECT_EQ(router()->stackNames(), (QStringList{"/nav", "/aiVideoDetail"})) << "the lip-sync pages are closed";
  // Taken as a copy, since its id is still needed once the detail page has been closed.
  const VideoWorksInfo work = router()->currentArgs().value("artinfo").value<VideoWorksInfo>();
  EXPECT_FALSE(work.works_id.isEmpty());
  EXPECT_EQ(work.status, "0");
  EXPECT_NE(topPage<AiVideoDetailPage>(), nullptr) << "the new work's page";
  waitForRoutesAtRest();

  // Back from the work: the mine page's video works, as they stand.
  router()->back();
  MinePage* mine = nullptr;
  // The flow set out from the create tab, yet going back has to show the mine tab, so the tab and
  // its sub tab are part of the condition. The pointers are looked up anew at each try, as the
  // tab's body may not be built at first.
  ASSERT_TRUE(waitUntil([&] {
    mine = nav() ? dynamic_cast<MinePage*>(nav()->tabBody(kMineTab)) : nullptr;
    return router()->currentRouteName() == QLatin1String("/nav") && nav()->shownIndex() == kMineTab && mine &&
           mine->shownSubTab() == kVideoWorksSubTab;
  })) << "the mine tab on its video works";
  auto* works = dynamic_cast<AiVideoListPage*>(mine->subTabBody(kVideoWorksSubTab));
  ASSERT_NE(works, nullptr);
  // Waits for the first item to be this very work: the list may still hold what it had before the
  // submission, so a list that is merely not empty would prove nothing.
  ASSERT_TRUE(waitUntil([&] {
    const auto& items = works->logic()->state.items;
    return !items.isEmpty() && items.first().works_id == work.works_id;
  })) << "the new work heads the video works";
  EXPECT_EQ(works->logic()->state.items.first().module_title, "对口型");
  const QImage mineShot = screenshot(QStringLiteral("lipsync_05_mine_video_works"), [&](const QImage& s) {
    return inked(s, inWindow(works)) > 2000;
  });
  std::cout << "mine video works: " << works->logic()->state.items.size() << " works, inked "
            << inked(mineShot, inWindow(works)) << "\n";
  EXPECT_GT(inked(mineShot, inWindow(works)), 2000) << "the works' cards are drawn";
}

// Own media: the home's custom entry, a clip the test makes (the trim sheet confirmed by a
// click), a picture cropped in its sheet, both boxes filled on screen, the submission and the
// work's page.
TEST_F(LipSyncE2e, CustomFromTheHomeEntryToTheWork) {
  // The clip is generated: six seconds of a moving test picture with a tone, in H.264 and AAC. The
  // yuv420p format is asked for because many decoders take no other, and -shortest ends the file
  // with the shorter of the two streams.
  const QString clip = files.filePath(QStringLiteral("talk.mp4"));
  QProcess ffmpeg;
  ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
               {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=6", "-f", "lavfi", "-i",
                "sine=duration=6", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                "-shortest", clip});
  // False if ffmpeg could not be started, for one because it is not installed, or if it ran past a
  // minute. A run that ended in an error still counts as finished, so the exit code is checked
  // separately.
  ASSERT_TRUE(ffmpeg.waitForFinished(60000));
  ASSERT_EQ(ffmpeg.exitCode(), 0);
  // The trim sheet and the box's preview play the clip through the player plugin.
  tavrin::plugins::VideoPlayerPlugin player{tavrin::TextureRegistry::instance(), {true}};
  startStudio();
  LipSyncHomePage* home = openLipSyncHome();
  ASSERT_NE(home, nullptr);
  // Laid out too: shown before the header has its place, the entry has no region to click.
  ASSERT_TRUE(waitUntil([&] {
    return home->customEntry() && home->customEntry()->isVisible() &&
           !home->customEntry()->visibleRegion().isEmpty();
  }));
  // A page in transition is still moving, and a click goes to the place its widget has at that
  // moment. Hence the waits for rest before the clicks of this case.
  waitForRoutesAtRest();
  click(home->customEntry());
  CustomLipSyncPage* page = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (page = topPage<CustomLipSyncPage>()) && page->logic()->state.configLoaded; }))
      << "the custom entry opens /aiVideoLipSyncCustom";
  waitForRoutesAtRest();
  // A reference to the page's live state, so the waits below see its changes. It must not be read
  // after the submission, which closes the page.
  const CustomLipSyncState& s = page->logic()->state;
  EXPECT_TRUE(page->demo()->isVisible()) << "the configuration's demo clip";
  EXPECT_EQ(page->videoColumn()->exampleCount(), 3);
  screenshot(QStringLiteral("lipsync_07_custom_empty"), [&](const QImage& shot) {
    return colourCount(shot, inWindow(page->demo())) > 20;
  });

  openAnswers << clip;
  click(page->videoBox()->addBox());
  VideoTrimSheet* trim = nullptr;
  // Confirming makes sense only with a range to cut, so besides the sheet being ready its end has
  // to lie after its start.
  ASSERT_TRUE(waitUntil([&] {
    trim = findWidget<VideoTrimSheet>(window.get());
    return trim && trim->isVisible() && trim->isReady() && trim->end() > trim->start();
  }, 15000)) << "the trim sheet with the clip loaded";
  waitForRoutesAtRest();
  screenshot(QStringLiteral("lipsync_08_custom_trim"));
  click(trim->confirmButton());
  // `uploading` is also false before the upload begins, so the picked clip's path has to be there
  // as well. Preparing and uploading a video takes longer than the other steps, hence the 60000.
  ASSERT_TRUE(waitUntil([&] { return !s.uploading.get() && !s.pickedVideo.get().path.isEmpty(); }, 60000))
      << "the clip prepared and uploaded";

  QImage face(900, 1200, QImage::Format_RGB32);
  // Red is 220 throughout while green and blue vary. Wherever the crop falls, its centre has that
  // red, and the variation gives the colour count something to find.
  for (int y = 0; y < face.height(); ++y)
    for (int x = 0; x < face.width(); ++x) face.setPixel(x, y, qRgb(220, x * 255 / 900, y * 255 / 1200));
  const QString facePath = files.filePath(QStringLiteral("face.jpg"));
  ASSERT_TRUE(face.save(facePath, "JPEG", 90));
  openAnswers << facePath;
  waitForRoutesAtRest();
  click(page->pictureBox()->addBox());
  ImageCropSheet* sheet = shownCropSheet();
  ASSERT_TRUE(sheet) << "the crop sheet of the configuration's ratios";
  waitForRoutesAtRest();
  click(sheet->confirmButton());
  // The picture alone is not enough: the sheet has to be gone and the same page back on top before
  // its boxes are measured.
  ASSERT_TRUE(waitUntil([&] { return !s.pickedImage.get().path.isEmpty() && topPage<CustomLipSyncPage>() == page; }));
  waitForRoutesAtRest();

  const QImage filled = screenshot(QStringLiteral("lipsync_09_custom_filled"), [&](const QImage& shot) {
    // The preview is null until the box has built it, so it is tested before it is measured; &&
    // keeps that order.
    return page->videoBox()->preview() && colourCount(shot, inWindow(page->videoBox()->preview())) > 6 &&
           colourCount(shot, inWindow(page->pictureBox()->picture())) > 20;
  });
  ASSERT_NE(page->videoBox()->preview(), nullptr);
  EXPECT_GT(colourCount(filled, inWindow(page->videoBox()->preview())), 6) << "the prepared clip's preview";
  const QRect picture = inWindow(page->pictureBox()->picture());
  EXPECT_GT(colourCount(filled, picture), 20) << "the cropped face";
  // One pixel from the middle tells the picked face from a placeholder. The limit of 150 leaves a
  // wide margin below 220 for the JPEG and the scaling.
  const QRgb middle = filled.pixel(picture.center());
  EXPECT_GT(qRed(middle), 150) << "the face's own red";
  EXPECT_TRUE(page->videoBox()->removeButton()->isVisible());
  EXPECT_TRUE(page->pictureBox()->previewButton()->isVisible());
  // Stops here if the button is off, since the click would then do nothing and the failure would
  // show only after the next wait had run out.
  ASSERT_TRUE(page->createButton()->isTapEnabled());

  click(page->createButton()->findChild<QPushButton*>());
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == QLatin1String("/aiVideoDetail"); }, 15000))
      << "top route " << router()->currentRouteName().toStdString();
  const auto submit = backend.lastRequest("/tweetLipsSync/submit");
  ASSERT_TRUE(submit.has_value());
  const QJsonObject body = submit->bodyObject();
  // keys() comes sorted, so the list is written in alphabetical order. Comparing the full list
  // also shows that no template id is sent along with the user's own media.
  EXPECT_EQ(body.keys(), (QStringList{"from", "image_url", "video_url"}));
  EXPECT_TRUE(body.value("video_url").toString().startsWith("http"));
  EXPECT_TRUE(body.value("image_url").toString().startsWith("http"));
  EXPECT_EQ(router()->stackNames(), (QStringList{"/nav", "/aiVideoDetail"})) << "the lip-sync pages are closed";
  EXPECT_EQ(router()->currentArgs().value("artinfo").value<VideoWorksInfo>().status, "0");
  waitForRoutesAtRest();
  screenshot(QStringLiteral("lipsync_10_custom_work"));
}

// 300 templates in pages of 30: covers asked for at the server while scrolling to the end,
// and the time of each scroll step's frame.
TEST_F(LipSyncE2e, ScrollingThreeHundredTemplates) {
  // Registered before startStudio(), so the first page of templates already comes from here. The
  // page number arrives as text: 1 to 10 give 30 templates each, numbered (page - 1) × 30 + i, so
  // page 2 starts at 30 and page 10 ends at 299. Any other page gives an empty list, which is how
  // the catalogue ends.
  backend.on("/tweetLipsSync/template", [this](const localbackend::Request& r) {
    const int page = r.bodyObject().value("page").toString().toInt();
    QJsonArray list;
    for (int i = 0; page >= 1 && page <= 10 && i < 30; ++i) {
      QJsonObject t = localbackend::LipSyncStudio::catalogueTemplate((page - 1) * 30 + i, backend.baseUrl());
      t.insert("template_id", QStringLiteral("s%1").arg((page - 1) * 30 + i));
      // The base address is joined without a slash, so it has to end in one. The number in the
      // name makes each cover's address its own, so one cover's request cannot stand for
      // another's.
      t.insert("cover_url", QString::fromStdString(backend.baseUrl()) +
                                QStringLiteral("drawn/cover-s%1.png?w=270&h=480").arg((page - 1) * 30 + i));
      list.append(t);
    }
    return Reply::ok(QJsonObject{{"list", list}});
  });
  // Each cover its own address, answered (and counted) by the server.
  QImage cover(270, 480, QImage::Format_RGB32);
  cover.fill(qRgb(90, 200, 200));
  QByteArray png;
  {
    // The inner block closes the buffer before the bytes are read from `png`.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    cover.save(&buffer, "PNG");
  }
  const std::string pngBytes = png.toStdString();
  // One picture serves all 300 addresses; each handler holds its own copy of the bytes and so does
  // not depend on this function's locals.
  for (int i = 0; i < 300; ++i)
    backend.on(QStringLiteral("/drawn/cover-s%1.png").arg(i).toStdString(),
               [pngBytes](const localbackend::Request&) { return Reply::raw(pngBytes, "image/png"); });
  startStudio();
  LipSyncHomePage* home = openLipSyncHome();
  ASSERT_NE(home, nullptr);
  // Exactly the first page: the count of covers at the start is compared with these 30.
  ASSERT_TRUE(waitUntil([&] { return home->grid()->itemCount() == 30; }));
  waitForRoutesAtRest();
  RefreshList* list = home->list();
  // Counts requests, not different addresses, so a cover asked for twice counts twice. rfind()
  // from position 0 is a test for the beginning of the path.
  auto covers = [&] {
    int n = 0;
    for (const auto& r : backend.requests())
      if (r.method == "GET" && r.path.rfind("/drawn/cover-s", 0) == 0) ++n;
    return n;
  };
  // The first request shows that loading has begun, and the pause gives the rest of the first
  // batch time to arrive before the count is taken.
  waitUntil([&] { return covers() > 0; });
  pause(300);
  const int atStart = covers();
  std::vector<qint64> frames;
  QElapsedTimer timer;
  // Scrolling ends when the list says there are no more pages. The cap of 4000 steps keeps a list
  // that never says so from running for ever; the item count below would then show it.
  while (home->logic()->state.refresher->footerState() != LoadFooterState::noMore && frames.size() < 4000) {
    // Only the jump and the repaint, which paints at once, are timed. Events, and with them the
    // arriving pages and covers, are handled after the reading, so they are not part of the frame.
    // The figures are in microseconds.
    timer.start();
    list->jumpTo(list->scrollOffset() + 120);
    window->repaint();
    frames.push_back(timer.nsecsElapsed() / 1000);
    QCoreApplication::processEvents();
  }
  // Covers asked for by the last steps may still be on their way to the server.
  pause(300);
  const int atEnd = covers();
  std::sort(frames.begin(), frames.end());
  // The times are sorted, so a position is a percentile: of 200 steps the median is at index 100
  // and the 95th percentile at 190. For any list that is not empty both stay below its size.
  const qint64 median = frames.empty() ? 0 : frames[frames.size() / 2];
  const qint64 p95 = frames.empty() ? 0 : frames[frames.size() * 95 / 100];
  const qint64 worst = frames.empty() ? 0 : frames.back();
  // The times are only printed. They depend on the machine, so no limit is set on them; the checks
  // below are on counts.
  std::cout << "templates " << home->grid()->itemCount() << ", covers asked at the start " << atStart
            << ", after scrolling to the end " << atEnd << "; scroll steps " << frames.size() << ", frame us median "
            << median << " p95 " << p95 << " worst " << worst << ", cards built " << home->grid()->builderCalls()
            << ", alive " << home->grid()->builtIndexes().size() << "\n";
  screenshot(QStringLiteral("lipsync_06_scrolled"));
  EXPECT_EQ(home->grid()->itemCount(), 300);
  EXPECT_LT(atStart, 30) << "only the cards in view and ahead, not the whole page";
  EXPECT_LE(atEnd, 300) << "each cover once, also after its card was recycled";
  // Compared with the 300 items in the grid, this shows that the number of live cards follows the
  // view and not the length of the list.
  EXPECT_LT(int(home->grid()->builtIndexes().size()), 30) << "cards out of view are recycled";
}

}  // namespace
}  // namespace lipsync_e2e
