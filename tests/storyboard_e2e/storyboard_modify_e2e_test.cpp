// Editing a finished storyboard as a user does, on a real X display against the local back
// end: from the work's detail page to the editing page, a new title and music, one shot
// deleted, the style sheet looked at, the new render submitted, and the new work's detail
// page on top. Each step is checked on the screen's own picture (kept in E2E_SHOT_DIR).

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/storyboard/ai_video_detail_logic.h"
#include "app/features/storyboard/ai_video_detail_page.h"
#include "app/features/storyboard/ai_video_modify_logic.h"
#include "app/features/storyboard/ai_video_modify_page.h"
#include "app/features/storyboard/sheet_select_list.h"
#include "app/features/storyboard/sheet_ss.h"
#include "app/widgets/controls/detail_action_button.h"
#include "app/widgets/effects/themed_parts.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/option_row.h"
#include "tests/support/fake_audio_plugin.h"
#include "tests/support/pump.h"
#include "tests/support/studio_harness.h"

namespace storyboard_e2e {
namespace {

using namespace studio_e2e;

// Drives the real detail and editing pages with mouse and keyboard, checking the editing page's
// logic state, its widgets and the colours counted in screenshots. The fixture installs both
// pages, and its helpers find a visible button by name and count blue pixels. Steps build on each
// other: the title, the music and the deleted shot collect in one editing page, whose pointer
// serves from the first picture to the submit. After a route or sheet opens or closes, the test
// waits for the routes to rest before it goes on.
class StoryboardModifyE2e : public StudioHarness {
 protected:
  void installPages() override {
    installVideoDetailPage();
    installAiVideoModifyPage();
  }
  // Hidden buttons bearing the same name are passed over, and with no visible match the result is
  // nullptr.
  QAbstractButton* buttonNamed(QWidget* in, const QString& name) {
    for (QAbstractButton* b : in->findChildren<QAbstractButton*>())
      if (b->objectName() == name && b->isVisible()) return b;
    return nullptr;
  }
  // Blue (#1973F9-like) pixels in `area`.
  static int bluePixels(const QImage& img, const QRect& area) {
    int n = 0;
    // Clipping keeps pixelColor inside the image for a widget that is partly off screen. With no
    // overlap the rectangle is empty, the loops don't run and the count is 0.
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = img.pixelColor(x, y);
        // For #1973F9, blue 249, red 25 and green 115 all pass. A grey has three equal channels,
        // so it can't have blue above 200 and red below 90 at once.
        if (c.blue() > 200 && c.red() < 90 && c.green() > 80 && c.green() < 160) ++n;
      }
    return n;
  }
  FakeAudioPlugin audio;
};

TEST_F(StoryboardModifyE2e, ChangeTitleAndMusicDeleteAShotAndSubmit) {
  prefs().setBool(kAiPrivacyAgreedKey, true);
  // This key holds caption styles saved per size; clearing it before the start keeps styles from
  // an earlier run out of this one.
  prefs().remove(QStringLiteral("AI_VIDEO_STYLE_DATA"));
  startStudio();
  VideoWorksInfo work;
  work.works_id = QStringLiteral("v206");
  work.status = QStringLiteral("2");
  work.type = QStringLiteral("text2video");
  router()->toNamed(QStringLiteral("/aiVideoDetail"), {{"artinfo", QVariant::fromValue(work)}, {"from", "list"}});
  AiVideoDetailPage* detail = nullptr;
  // The pointer is looked up afresh on each poll, because the page on top changes while the route
  // opens.
  ASSERT_TRUE(waitUntil([&] {
    detail = topPage<AiVideoDetailPage>();
    return detail && detail->logic()->state.done && detail->modifyButton()->isVisible();
  }, 15000));
  waitForRoutesAtRest();
  click(detail->modifyButton());

  AiVideoModifyPage* page = nullptr;
  // Tiles come from the configuration and blocks from the work's shots, so this waits for both
  // answers; work v206 has four shots.
  ASSERT_TRUE(waitUntil([&] {
    page = topPage<AiVideoModifyPage>();
    return page && page->sizeTile(0) && page->shotBlockCount() == 4;
  }, 15000));
  waitForRoutesAtRest();
  auto l = page->logic();
  // Nothing has been edited yet, so there must be nothing to submit.
  EXPECT_FALSE(l->state.submitActive.get()) << "the work as it was made";
  const QImage first = screenshot(QStringLiteral("avm_01_page"), [&](const QImage& s) {
    return bluePixels(s, inWindow(page->sizeTile(0))) > 20 && colourCount(s, inWindow(page->shotBlock(0))) > 20;
  });
  EXPECT_GT(bluePixels(first, inWindow(page->sizeTile(0))), 20) << "the work's size tile is highlighted";
  EXPECT_EQ(bluePixels(first, inWindow(page->sizeTile(1))), 0) << "the others are grey";
  EXPECT_GT(colourCount(first, inWindow(page->shotBlock(0))), 20) << "the shot's picture is drawn";

  click(page->titleEdit());
  // Selecting everything makes the typed text replace the loaded title instead of being added to
  // it.
  page->titleEdit()->selectAll();
  type(QStringLiteral("夜色之城"));
  ASSERT_TRUE(waitUntil([&] { return l->state.postData.title == QStringLiteral("夜色之城"); }));

  click(page->bgmRow());
  SheetSelectBgmList* music = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    music = findWidget<SheetSelectBgmList>(window.get());
    return music && music->isVisible();
  }));
  waitForRoutesAtRest();
  const QImage sheet = screenshot(QStringLiteral("avm_02_music_sheet"), [&](const QImage& s) {
    return inked(s, inWindow(music)) > 1500;
  });
  EXPECT_GT(inked(sheet, inWindow(music)), 1500) << "the music rows are on screen";
  ThemedText* quiet = nullptr;
  // The text inside the row is what gets clicked; its music has the id b2, which the next wait
  // looks for.
  for (ThemedText* t : findWidgets<ThemedText>(music))
    if (t->text() == QStringLiteral("安静")) quiet = t;
  ASSERT_TRUE(quiet);
  click(quiet);
  // A tap makes the row the sheet's preview. The page takes the music over after the confirm
  // button, which the wait on the row's value shows.
  ASSERT_TRUE(waitUntil([&] { return music->previewId() == QLatin1String("b2"); }));
  click(buttonNamed(music, QStringLiteral("sheet_confirm")));
  ASSERT_TRUE(waitUntil([&] { return page->bgmRow()->value() == QStringLiteral("安静"); }));
  waitForRoutesAtRest();

  QWidget* shot = page->shotBlock(1);
  bringIntoView(shot);
  // The click goes to a point near the block's upper right corner, where the delete action is. The
  // offsets scale with the window: at a scale of 0.5 it is 26 pixels in from the right edge and 18
  // down.
  QTest::mouseClick(shot, Qt::LeftButton, {}, QPoint(shot->width() - suRounded(40) - 6, suRounded(36)));
  // The mark is set once the back end has answered, so it has to be waited for.
  ASSERT_TRUE(waitUntil([&] { return l->state.footages->at(1)->is_delete == QLatin1String("1"); }));
  EXPECT_TRUE(l->state.submitActive.get());
  const QImage deleted = screenshot(QStringLiteral("avm_03_shot_deleted"), [&](const QImage& s) {
    return bluePixels(s, inWindow(shot)) > 10;
  });
  EXPECT_GT(bluePixels(deleted, inWindow(shot)), 10) << "the blue restore action";

  click(page->styleRow());
  SheetSS* styles = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    styles = findWidget<SheetSS>(window.get());
    return styles && styles->isVisible();
  }));
  waitForRoutesAtRest();
  const QImage styleShot = screenshot(QStringLiteral("avm_04_style_sheet"), [&](const QImage& s) {
    return inked(s, inWindow(styles)) > 1500;
  });
  EXPECT_GT(inked(styleShot, inWindow(styles)), 1500) << "the preview and the controls";
  // The sheet is left without its confirm button, so this visit chooses no new styles.
  router()->back();
  // The same page object must be on top again, since page and l are used for the submit.
  ASSERT_TRUE(waitUntil([&] { return topPage<AiVideoModifyPage>() == page; }));
  waitForRoutesAtRest();

  click(page->submitBar()->findChild<QPushButton*>());
  AiVideoDetailPage* created = nullptr;
  // The page left behind is of the same type, so the type alone proves nothing; the work's id has
  // to differ from v206.
  ASSERT_TRUE(waitUntil([&] {
    created = topPage<AiVideoDetailPage>();
    return created && created->logic()->state.work.works_id != QLatin1String("v206");
  }, 15000));
  // This must stop the test when it fails, as the next line dereferences the last request.
  ASSERT_EQ(backend.requestCount("/tweetText2Video/submitRepaintText2video"), 1u);
  const QJsonObject body = backend.lastRequest("/tweetText2Video/submitRepaintText2video")->bodyObject();
  EXPECT_EQ(body.value("title").toString(), "夜色之城");
  EXPECT_EQ(body.value("bgm_id").toString(), "b2");
  EXPECT_EQ(router()->stackNames(), (QStringList{"/nav", "/aiVideoDetail"})) << "the old pages closed";
  waitForRoutesAtRest();
  const QImage landed = screenshot(QStringLiteral("avm_05_new_work"), [&](const QImage& s) {
    return inked(s, inWindow(created)) > 500;
  });
  EXPECT_GT(inked(landed, inWindow(created)), 500);
}

}  // namespace
}  // namespace storyboard_e2e
