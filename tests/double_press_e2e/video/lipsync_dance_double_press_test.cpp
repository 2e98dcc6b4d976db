// A nervous user on the talking-head video, lip sync and dance: each create double-clicked,
// then pressed twice with Space on a fresh open, sends one submission, charges once and leaves
// the new work's page on top with nothing over it.

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPushButton>
#include <functional>
#include <string>

#include "app/features/lipsync_dance/ai_video_show_page.h"
#include "app/features/lipsync_dance/custom_dance_logic.h"
#include "app/features/lipsync_dance/custom_dance_tab.h"
#include "app/features/lipsync_dance/custom_lipsync_logic.h"
#include "app/features/lipsync_dance/custom_lipsync_page.h"
#include "app/features/lipsync_dance/dance_template_pager_logic.h"
#include "app/features/lipsync_dance/dance_template_pager_page.h"
#include "app/features/lipsync_dance/dance_template_tab.h"
#include "app/features/lipsync_dance/lipsync_create_logic.h"
#include "app/features/lipsync_dance/lipsync_create_page.h"
#include "app/features/lipsync_dance/lipsync_home_page.h"
#include "app/features/lipsync_dance/template_grid.h"
#include "app/features/talking_head/digital_human_page.h"
#include "app/features/talking_head/oral_create_image_logic.h"
#include "app/features/talking_head/oral_create_image_page.h"
#include "app/features/talking_head/oral_create_video_logic.h"
#include "app/features/talking_head/oral_create_video_page.h"
#include "app/media/media_source.h"
#include "app/widgets/animation/hero_flight_layer.h"
#include "app/widgets/controls/detail_action_button.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/lists/carousel.h"
#include "app/widgets/media/image_crop_sheet.h"
#include "tests/double_press_e2e/video/video_double_press.h"
#include "tests/support/studio_harness.h"

namespace video_double_press {
namespace {
// Steps that wait on ffmpeg, an upload or a download: a loaded machine takes many times as long.
constexpr int kSlowStepMs = 45000;

using namespace studio_e2e;

// The pages' example pictures are files of the source tree's assets folder.
struct LipSyncDanceAssets {
  // The assets folder is a process-wide setting, so it is tied to this object's life: the
  // destructor calls the setter again even when a failed ASSERT leaves the test body early.
  LipSyncDanceAssets() { setAssetsDirForTests(QStringLiteral(TAVRIN_SOURCE_DIR "/assets")); }
  ~LipSyncDanceAssets() { setAssetsDirForTests(QString()); }
};

// One create button, on a page opened fresh: the button to press, ready, and its cost.
struct LipSyncDanceReady {
  // A null button is how an open step reports failure. Each early `return {}` leaves it null, and
  // the loop's ASSERT on it then ends the test before anything is pressed.
  QWidget* button = nullptr;
  qint64 cost = 0;
};

// Each open step runs twice, once per way of pressing, so it has to work from the nav route again
// after a finished run. The callables hold references to the test's locals and must not outlive
// its body.
struct LipSyncDanceRow {
  const char* name;
  const char* submitPath;
  std::function<LipSyncDanceReady()> open;
  // After the press: what must happen before the submission goes (a sheet to confirm).
  std::function<bool()> afterPress;
};

}  // namespace

// Five rows share one check loop and run twice each, ten creations in all. What differs between
// the pages stays in the row: how to reach a ready button, and what must be confirmed after the
// press. A new create page needs only a new row.
TEST_F(VideoDoublePress, LipSyncDanceCreate) {
  LipSyncDanceAssets assets;
  QImage face(900, 1200, QImage::Format_RGB32);
  face.fill(QColor(210, 170, 150));
  const QString facePath = files.filePath(QStringLiteral("face.jpg"));
  ASSERT_TRUE(face.save(facePath, "JPEG", 90));
  startStudio();
  // The first row expects its create card to lead straight to DigitalHumanPage, so this flag is
  // set before any card is clicked.
  prefs().setBool(QLatin1String(kOralHideGuideKey), true);
  // The paths joined to this below start without a slash, so the base URL has to end in one.
  const QString base = QString::fromStdString(backend.baseUrl());

  // A widget's place in the window unchanged over several looks: a sheet that slid in.
  auto waitStill = [this](QWidget* w) {
    // The start value lies far off any real place, so the first look counts as a move. Looks at y
    // = 300, 250, 250, 250, 250 give same = 0, 0, 1, 2, 3 and end the wait; one more move would
    // set it back to 0. The place is taken in window coordinates because a button keeps its own
    // position inside a sheet that is sliding.
    QPoint last(-100000, -100000);
    int same = 0;
    return waitUntil([&] {
      const QPoint at = w->mapTo(window.get(), QPoint(0, 0));
      same = at == last ? same + 1 : 0;
      last = at;
      return same >= 3;
    });
  };
  auto pushButtonOf = [](QWidget* bar) -> QWidget* {
    // The inner button is what must take the focus for the Space presses. A bar without such a
    // child is pressed itself.
    if (auto* b = bar->findChild<QPushButton*>()) return b;
    return bar;
  };

  const LipSyncDanceRow rows[] = {
      {"talking-head oral video", "/tweetLipsVideo/submitVideoTranslation",
       [&]() -> LipSyncDanceReady {
         auto* entry = openCreateCard<DigitalHumanPage>(QStringLiteral("lips_video"));
         if (!entry) return {};
         auto* tab = dynamic_cast<OralCreateVideoPage*>(entry->tab(0));
         if (!tab) return {};
         OralCreateVideoLogic& logic = *tab->logic();
         auto* imageTab = dynamic_cast<OralCreateImagePage*>(entry->tab(1));
         // Both tabs must have finished loading: a credits request from the image tab arriving
         // later would change the cost the back end charges for this one.
         if (!imageTab || !waitUntil([&] {
               return logic.reloadsEnded() > 0 && logic.state.creditsKnown && imageTab->logic()->reloadsEnded() > 0;
             }))
           return {};
         // The local back end charges the cost it told last: the image tab asked after this one.
         const size_t checks = backend.requestCount("/credits/check");
         logic.fetchCredits();
         if (!waitUntil([&] { return backend.requestCount("/credits/check") > checks; })) return {};
         // The clip and the voice as an earlier upload left them: the press is what is tested.
         PickedVideo clip;
         clip.video = base + QStringLiteral("static/oral/person.mp4");
         clip.video_width = 480;
         clip.video_height = 360;
         clip.duration = std::chrono::seconds(12);
         logic.setPickedVideo(clip);
         DubbingAudio voice;
         voice.audio_id = QStringLiteral("a1");
         voice.audio_url = base + QStringLiteral("static/oral/voice.mp3");
         voice.audio_name = QStringLiteral("配音");
         logic.selectAudio(voice);
         if (!waitUntil([&] { return logic.state.canSubmit.get(); })) return {};
         waitForRoutesAtRest();
         // The cost is read last, after the clip, the voice and the fresh credits check have had
         // their effect on the state.
         return {pushButtonOf(tab->createButton()), logic.state.credits.credits};
       },
       {}},
      {"lip sync from a template", "/tweetLipsSync/submit",
       [&]() -> LipSyncDanceReady {
         auto* home = openCreateCard<LipSyncHomePage>(QStringLiteral("lips_sync"));
         if (!home || !waitUntil([&] { return home->grid()->itemCount() > 0 && home->grid()->itemWidget(0); }))
           return {};
         waitForRoutesAtRest();
         click(home->grid()->itemWidget(0));
         LipSyncCreatePage* page = nullptr;
         // The page can be on top while the tile's picture is still flying to it, so the wait
         // below also asks this layer. The page is looked up anew at each look because it does not
         // exist yet at the click.
         HeroFlightLayer* layer = HeroFlightLayer::ensureFor(*router());
         if (!waitUntil([&] {
               page = topPage<LipSyncCreatePage>();
               return page && !layer->isFlying() && !page->logic()->state.cropRatios.isEmpty() &&
                      page->logic()->state.credits.credits > 0;
             }))
           return {};
         waitForRoutesAtRest();
         // Queued for the picture the create button asks for after the press; the step after the
         // press checks that it was taken.
         openAnswers << facePath;
         return {page->createButton(), page->logic()->state.credits.credits};
       },
       // The create picks the face: one crop sheet, at rest, confirmed.
       [&]() -> bool {
         ImageCropSheet* sheet = shownCropSheet();
         if (!sheet) return false;
         waitForRoutesAtRest();
         // Routes at rest say nothing of a button still moving with its sheet. A click aimed at
         // its earlier place could miss it, so its own position has to settle too.
         if (!waitStill(sheet->confirmButton())) return false;
         int sheets = 0;
         // The sheet found above is a single pointer and would not reveal a second one under or
         // over it, so the visible sheets in the window are counted.
         for (QWidget* w : window->findChildren<QWidget*>())
           if (dynamic_cast<ImageCropSheet*>(w) && w->isVisible()) ++sheets;
         EXPECT_EQ(sheets, 1) << "one crop sheet";
         EXPECT_TRUE(openAnswers.isEmpty()) << "the picture asked for once";
         // The EXPECT above does not stop the test, so an answer left over is dropped here before
         // the keyboard run queues its own.
         openAnswers.clear();
         click(sheet->confirmButton());
         return true;
       }},
      {"custom lip sync", "/tweetLipsSync/submit",
       [&]() -> LipSyncDanceReady {
         auto* home = openCreateCard<LipSyncHomePage>(QStringLiteral("lips_sync"));
         if (!home || !waitUntil([&] {
               // A widget scrolled out of its viewport still counts as visible in Qt, but its
               // visible region is empty. Both are asked because the click needs a spot on screen.
               return home->customEntry() && home->customEntry()->isVisible() &&
                      !home->customEntry()->visibleRegion().isEmpty();
             }))
           return {};
         waitForRoutesAtRest();
         click(home->customEntry());
         CustomLipSyncPage* page = nullptr;
         if (!waitUntil([&] {
               page = topPage<CustomLipSyncPage>();
               // Example 0 is chosen in both lists right after this, so neither may be empty.
               return page && page->logic()->state.configLoaded && page->logic()->state.creditsKnown &&
                      !page->logic()->state.exampleVideos.isEmpty() && !page->logic()->state.exampleImages.isEmpty();
             }))
           return {};
         waitForRoutesAtRest();
         page->logic()->chooseExampleVideo(0);
         page->logic()->chooseExampleImage(0);
         if (!waitUntil([&] { return page->logic()->state.canSubmit.get(); }, kSlowStepMs)) return {};
         waitForRoutesAtRest();
         QWidget* button = pushButtonOf(page->createButton());
         // Done last, once the examples are chosen and the page rests: a mouse press needs the
         // button inside the scrolled view.
         bringIntoView(button);
         return {button, page->logic()->state.credits.credits};
       },
       {}},
      {"custom dance", "/tweetVideoDance/submitVideoDancePro",
       [&]() -> LipSyncDanceReady {
         if (!clickCreateCard(QStringLiteral("video_dance_pro"))) return {};
         AiVideoShowPage* show = nullptr;
         if (!waitUntil([&] { return (show = topPage<AiVideoShowPage>()) != nullptr && show->customTab(); }))
           return {};
         CustomDanceTab* tab = show->customTab();
         CustomDanceLogic& logic = *tab->logic();
         if (!waitUntil([&] {
               return logic.state.configLoaded && logic.state.creditsKnown && !logic.state.videoExamples.isEmpty() &&
                      !logic.state.imageExamples.isEmpty();
             }))
           return {};
         waitForRoutesAtRest();
         logic.chooseExampleVideo(0);
         logic.chooseExampleImage(0);
         // Both flags are needed: the button counts as ready only when submitting is active and no
         // video upload is still running.
         if (!waitUntil([&] { return logic.state.submitActive.get() && !logic.state.videoUploading.get(); }, kSlowStepMs))
           return {};
         waitForRoutesAtRest();
         QWidget* button = pushButtonOf(tab->createButton());
         bringIntoView(button);
         return {button, logic.state.credits.credits};
       },
       {}},
      {"dance show template", "/tweetVideoDance/submitVideoDance",
       [&]() -> LipSyncDanceReady {
         if (!clickCreateCard(QStringLiteral("video_dance"))) return {};
         AiVideoShowPage* show = nullptr;
         if (!waitUntil([&] {
               show = topPage<AiVideoShowPage>();
               return show && show->templateTab() && show->templateTab()->grid()->itemWidget(0);
             }))
           return {};
         waitForRoutesAtRest();
         click(show->templateTab()->grid()->itemWidget(0));
         DanceTemplatePagerPage* pager = nullptr;
         if (!waitUntil([&] {
               pager = topPage<DanceTemplatePagerPage>();
               // The picture's address has to be in the submit data before the press. It gets the
               // long limit, unlike the same wait for the show page above.
               return pager && pager->exampleThumb(0) && !pager->logic()->state.submitData.image_url.isEmpty() &&
                      pager->logic()->state.credits.credits > 0;
             }, kSlowStepMs))
           return {};
         waitForRoutesAtRest();
         return {pushButtonOf(pager->createButton()), pager->logic()->state.credits.credits};
       },
       {}},
  };

  for (const LipSyncDanceRow& row : rows) {
    for (const bool keyboard : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (keyboard ? ": Space twice" : ": double click"));
      const LipSyncDanceReady ready = row.open();
      ASSERT_TRUE(ready.button) << "the page ready to create";
      // With a cost of 0 the charge check below would pass even if nothing were charged.
      ASSERT_GT(ready.cost, 0);
      // The back end's counters run on through the whole test, and both lip sync rows use the same
      // path, so only differences are compared. The custom lip sync row starts with 2 submissions
      // already counted and expects 3. Both values are taken after the page is ready, which keeps
      // the opening requests out.
      const size_t sent = backend.requestCount(row.submitPath);
      const int64_t credits = backend.creditsBalance();
      pressNervously(ready.button, keyboard);
      // Set for the template lip sync alone, where the submission waits for the crop sheet. In the
      // other rows the press itself submits.
      if (row.afterPress) ASSERT_TRUE(row.afterPress());
      // The counts are read only after the detail page is up and the routes rest, so a submission
      // sent by the second press in the meantime is counted as well.
      ASSERT_TRUE(waitForNewDetail()) << "the work's page";
      EXPECT_EQ(backend.requestCount(row.submitPath), sent + 1) << "one submission";
      // An exact match, not just a lower balance: at a cost of 30, a doubled submission would show
      // as 60.
      EXPECT_EQ(credits - backend.creditsBalance(), ready.cost) << "one charge";
      // The whole stack is compared, so a creating page left underneath, or a detail page opened
      // twice, fails here.
      EXPECT_EQ(router()->stackNames(), (QStringList{"/nav", "/aiVideoDetail"})) << "the creating pages closed";
      EXPECT_TRUE(nothingOpenOver());
      // The next open step clicks a card on the create home, so each run has to end on the nav
      // route.
      backToNav();
    }
  }
}

}  // namespace video_double_press
