// The digital-human entry's video tab as a user goes through it, on a real X display against
// the local back end: from the create home's video card to the tab's empty box, the pick
// sheet, a clip the test makes trimmed in the real sheet, the ring while its upload is held,
// then the prepared clip in the box's preview with its close mark and the recent tile. Each
// step is checked on the screen's own picture, kept in E2E_SHOT_DIR.

#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QImage>
#include <QtWidgets/QPushButton>

#include "app/core/prefs.h"
#include "app/features/inspiration/create_home_page.h"
#include "app/features/talking_head/digital_human_page.h"
#include "app/features/talking_head/oral_create_video_logic.h"
#include "app/features/talking_head/oral_create_video_page.h"
#include "app/features/talking_head/oral_tab_parts.h"
#include "app/media/media_source.h"
#include "app/shell/app_root.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/media/trim_sheet.h"
#include "app/widgets/media/video_preview.h"
#include "app/widgets/sheets/media_guide_sheet.h"
#include "tavrin/texture_registry.h"
#include "tests/support/studio_harness.h"
#include "video_player/video_player_plugin.h"

namespace oral_video_e2e {
namespace {

using namespace studio_e2e;
using localbackend::LocalBackend;


class OralVideoE2e : public StudioHarness {
 protected:
  void installPages() override { installDigitalHumanPage(); }
  // The pick sheet's example pictures are files of the source tree's assets folder.
  void SetUp() override {
    StudioHarness::SetUp();
    setAssetsDirForTests(QStringLiteral(TAVRIN_SOURCE_DIR "/assets"));
  }
  void TearDown() override {
    backend.setUploadMode(LocalBackend::UploadMode::Accept);
    StudioHarness::TearDown();
    setAssetsDirForTests(QString());
  }
  OralCreateVideoPage* openVideoTab() {
    if (!clickCreateCard(QStringLiteral("lips_video"))) return nullptr;
    DigitalHumanPage* page = nullptr;
    if (!waitUntil([&] { return (page = topPage<DigitalHumanPage>()) != nullptr; })) return nullptr;
    auto* tab = dynamic_cast<OralCreateVideoPage*>(page->tab(0));
    if (!tab || !waitUntil([&] { return tab->logic()->reloadsEnded() > 0; })) return nullptr;
    return tab;
  }
};

TEST_F(OralVideoE2e, FromTheCreateHomeCardToThePreparedClip) {
  const QString clip = files.filePath(QStringLiteral("person.mp4"));
  QProcess ffmpeg;
  ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
               {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=480x360:rate=25:duration=12", "-f", "lavfi",
                "-i", "sine=duration=12", "-ac", "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                "-c:a", "aac", "-shortest", clip});
  ASSERT_TRUE(ffmpeg.waitForFinished(60000));
  ASSERT_EQ(ffmpeg.exitCode(), 0);
  // The trim sheet and the box's preview play the clip through the player plugin.
  tavrin::plugins::VideoPlayerPlugin player{tavrin::TextureRegistry::instance(), {true}};
  startStudio();
  // The video guide was passed before.
  prefs().setBool(QLatin1String(kOralHideGuideKey), true);
  OralCreateVideoPage* tab = openVideoTab();
  ASSERT_NE(tab, nullptr) << "the create home's video card opens the entry on its video tab";
  waitForRoutesAtRest();
  const OralCreateVideoState& s = tab->logic()->state;
  OralUploadBox* box = tab->uploadBox();
  EXPECT_EQ(box->mode(), OralUploadBox::Mode::empty);
  EXPECT_EQ(box->placeholder(), "支持 mp4/mov 格式，时长 10-300 秒，单人正脸视频效果最佳");
  const QImage empty = screenshot(QStringLiteral("oral_video_01_empty"), [&](const QImage& shot) {
    return inked(shot, inWindow(box)) > 200 && inked(shot, inWindow(tab->voiceCards().first())) > 200;
  });
  EXPECT_GT(inked(empty, inWindow(box)), 200) << "the add icon and the placeholder";
  EXPECT_GT(inked(empty, inWindow(tab->voiceCards().first())), 200) << "the voice cards";
  EXPECT_FALSE(tab->historySection()->isVisible());

  // The pick sheet's button, the dialog, the real trim sheet; the upload held.
  backend.setUploadMode(LocalBackend::UploadMode::Stall);
  openAnswers << clip;
  click(box);
  MediaGuideSheet* guide = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (guide = findWidget<MediaGuideSheet>(window.get())) && guide->isVisible(); }))
      << "the pick sheet";
  waitForRoutesAtRest();
  click(guide->selectButton());
  VideoTrimSheet* trim = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    trim = findWidget<VideoTrimSheet>(window.get());
    return trim && trim->isVisible() && trim->isReady() && trim->end() > trim->start();
  }, 15000)) << "the trim sheet with the clip loaded";
  waitForRoutesAtRest();
  click(trim->confirmButton());
  ASSERT_TRUE(waitUntil([&] { return s.uploading.get() && s.progress.get() >= 0.9 - 1e-9; }, 60000))
      << "transcoded and every byte sent";
  waitForRoutesAtRest();
  EXPECT_EQ(box->mode(), OralUploadBox::Mode::uploading);
  const QImage ring = screenshot(QStringLiteral("oral_video_02_ring"), [&](const QImage& shot) {
    return inked(shot, inWindow(box)) > 300;
  });
  EXPECT_GT(inked(ring, inWindow(box)), 300) << "the ring and its text";
  ASSERT_TRUE(tab->historySection()->isVisible()) << "the placeholder tile";
  ASSERT_EQ(tab->thumbs().size(), 1);
  EXPECT_TRUE(tab->thumbs()[0]->isLoading());

  backend.setUploadMode(LocalBackend::UploadMode::Accept);
  ASSERT_TRUE(waitUntil([&] { return !s.uploading.get() && !s.picked.get().video.isEmpty(); }, 60000))
      << "uploaded";
  ASSERT_TRUE(waitUntil([&] { return box->videoPreview() && box->videoPreview()->isInitialised(); }, 15000))
      << "the prepared clip in the preview";
  waitForRoutesAtRest();
  const QImage filled = screenshot(QStringLiteral("oral_video_03_preview"), [&](const QImage& shot) {
    return colourCount(shot, inWindow(box)) > 20 && colourCount(shot, inWindow(tab->thumbs()[0])) > 6;
  });
  EXPECT_GT(colourCount(filled, inWindow(box)), 20) << "the clip's frame";
  EXPECT_GT(inked(filled, inWindow(box->closeMark())), 20) << "the close mark";
  EXPECT_GT(colourCount(filled, inWindow(tab->thumbs()[0])), 6) << "the recent tile's cover";
  EXPECT_TRUE(tab->thumbs()[0]->isSelected());
  EXPECT_FALSE(box->videoPreview()->isPlaying()) << "it does not play by itself";
  // The 4:3 clip fits the wide box whole.
  const QRectF shown = box->videoPreview()->videoBox();
  EXPECT_LE(shown.height(), box->height() + 1.0);
  EXPECT_NEAR(shown.width() / shown.height(), 480.0 / 360.0, 0.02);
}

}  // namespace
}  // namespace oral_video_e2e
