// Editing one shot as a user does, on a real X display against the local back end: from a
// finished storyboard's detail page to its editing page and a shot, a repaint painted over
// two polls, the new picture used, back to the storyboard showing it, the new render
// submitted; and the intercept page by its route name: its preview made, the continuation
// refused and retried on to the new work, a failed preview, and both themes at two sizes.
// Each step is checked on the screen's own picture (kept in E2E_SHOT_DIR).

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "app/core/prefs.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/storyboard/ai_video_cut_page.h"
#include "app/features/storyboard/ai_video_detail_logic.h"
#include "app/features/storyboard/ai_video_detail_page.h"
#include "app/features/storyboard/ai_video_intercept_logic.h"
#include "app/features/storyboard/ai_video_intercept_page.h"
#include "app/features/storyboard/ai_video_modify_footage_logic.h"
#include "app/features/storyboard/ai_video_modify_footage_page.h"
#include "app/features/storyboard/ai_video_modify_logic.h"
#include "app/features/storyboard/ai_video_modify_page.h"
#include "app/features/storyboard/sheet_input.h"
#include "app/shell/theme.h"
#include "app/widgets/controls/detail_action_button.h"
#include "app/widgets/controls/timed_progress_bar.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/media/net_image_view.h"
#include "tests/backend/storyboard_studio.h"
#include "tests/support/fake_audio_plugin.h"
#include "tests/support/pump.h"
#include "tests/support/studio_harness.h"

namespace storyboard_e2e {
namespace {

using namespace studio_e2e;

// The first test walks from the detail page to the editing page and on to the shot's page, then
// lands on a new detail page; the other two open the intercept page directly. All four pages are
// therefore installed, and the pixel counters below let the tests judge what is really drawn.
class ShotEditE2e : public StudioHarness {
 protected:
  void installPages() override {
    installVideoDetailPage();
    installAiVideoModifyPage();
    installAiVideoModifyFootagePage();
    installAiVideoInterceptPage();
  }
  // Counts the pixels of the blue used for borders, bars and buttons: (40, 120, 255) counts, (40,
  // 200, 255) is too green. The area is first cut to the image, so parts outside it are not read
  // and an area wholly outside gives 0.
  static int shotBluePixels(const QImage& img, const QRect& area) {
    int n = 0;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = img.pixelColor(x, y);
        if (c.blue() > 200 && c.red() < 90 && c.green() > 80 && c.green() < 160) ++n;
      }
    return n;
  }
  // Saturated pixels in `area`: a drawn picture rather than a white or grey box.
  static int shotColoured(const QImage& img, const QRect& area) {
    // Saturation runs from 0 to 255 and is 0 for white, grey and black, so the limit of 60 also
    // leaves out faint tints. Callers compare the count with a third of the tile's area.
    int n = 0;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (img.pixelColor(x, y).hsvSaturation() > 60) ++n;
    return n;
  }
  // Opens the intercept page with the segment editor's submit body for `title`, its cut
  // signed by the back end.
  void openIntercept(const QString& title) {
    // The title also steers the back end: the tests put a tag such as [busy], [fail] or [silent]
    // in front of it to choose how the preview or the continuation turns out.
    const QVariantMap body = localbackend::StoryboardStudio::acceptedSubmission(title, "text2video").toVariantMap();
    ModuleInfo module;
    module.type = QStringLiteral("text2video");
    module.title = QStringLiteral("AI文字成片");
    // Sizes are passed as strings, the same for video and image, and describe a portrait work of
    // 1080 x 1920.
    VideoWorksInfo work;
    work.video_width = work.img_width = QStringLiteral("1080");
    work.video_height = work.img_height = QStringLiteral("1920");
    router()->toNamed(QStringLiteral("/aiVideoIntercept"), {{"postData", body},
                                                            {"module_info", QVariant::fromValue(module)},
                                                            {"local_artInfo", QVariant::fromValue(work)}});
  }
  FakeAudioPlugin audio;
};

TEST_F(ShotEditE2e, RepaintAShotUseItAndSubmit) {
  prefs().setBool(kAiPrivacyAgreedKey, true);
  startStudio();
  VideoWorksInfo work;
  // The id matters at the end as well: the new work's page is recognised by having an id other
  // than v206.
  work.works_id = QStringLiteral("v206");
  work.status = QStringLiteral("2");
  work.type = QStringLiteral("text2video");
  router()->toNamed(QStringLiteral("/aiVideoDetail"), {{"artinfo", QVariant::fromValue(work)}, {"from", "list"}});
  AiVideoDetailPage* detail = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    detail = topPage<AiVideoDetailPage>();
    return detail && detail->logic()->state.done && detail->modifyButton()->isVisible();
  }, 15000));
  waitForRoutesAtRest();
  click(detail->modifyButton());
  AiVideoModifyPage* modify = nullptr;
  // Waiting for all four shot blocks makes sure that the storyboard has loaded and that block 0
  // exists before it is used.
  ASSERT_TRUE(waitUntil([&] {
    modify = topPage<AiVideoModifyPage>();
    return modify && modify->shotBlockCount() == 4;
  }, 15000));
  waitForRoutesAtRest();
  QWidget* block = modify->shotBlock(0);
  // The block is scrolled into view before it is clicked. The point is in the block's own
  // coordinates, right of and below its middle: a block of 400 x 150 is hit at (300, 100).
  bringIntoView(block);
  QTest::mouseClick(block, Qt::LeftButton, {}, QPoint(block->width() * 3 / 4, block->height() * 2 / 3));

  AiVideoModifyFootagePage* page = nullptr;
  // Two candidates are expected at the start, at indexes 0 and 1, so the repaint made below will
  // show up as tile 2.
  ASSERT_TRUE(waitUntil([&] {
    page = topPage<AiVideoModifyFootagePage>();
    return page && page->candidateTileCount() == 2 && page->shotTile(0);
  }, 15000));
  waitForRoutesAtRest();
  auto l = page->logic();
  // This points to the footage that the page's logic works on, not to a copy, so the waits below
  // see the repaint, the picture's use and the new text arrive in it. It is also compared with the
  // reloaded shot after the return.
  const FootagePtr d1 = l->state.current;
  ASSERT_EQ(d1->detail_id, "d1");
  const QImage opened = screenshot(QStringLiteral("amf_01_shot"), [&](const QImage& s) {
    return shotBluePixels(s, inWindow(page->shotTile(0))) > 30 && colourCount(s, inWindow(page->preview())) > 20;
  });
  EXPECT_GT(shotBluePixels(opened, inWindow(page->shotTile(0))), 30) << "the current shot's border";
  EXPECT_GT(colourCount(opened, inWindow(page->preview())), 20) << "the preview's picture";
  EXPECT_FALSE(page->useButton()) << "the picture in use, signed or not, needs no use button";

  click(page->candidateTile(0));  // r12, painted
  // Clicking a candidate only previews it. The use button appears because the previewed picture is
  // now a different one from the picture in use.
  ASSERT_TRUE(waitUntil([&] { return l->currentPreview() && l->currentPreview()->repaint_id == "r12"; }));
  ASSERT_TRUE(waitUntil([&] { return page->useButton() && page->useButton()->isVisible(); }));
  click(page->rerunButton());
  SheetInput* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    sheet = findWidget<SheetInput>(window.get());
    return sheet && sheet->isVisible();
  }, 15000));
  waitForRoutesAtRest();
  // The prompt sheet allows 200 characters. The sheet for the shot's text has another limit, which
  // is how the two are told apart further down.
  EXPECT_EQ(sheet->segment().max_length, 200);
  click(sheet->textBox());
  // type() is given no widget, so the box must be in editing before the keys are sent.
  ASSERT_TRUE(waitUntil([&] { return sheet->editing(); }));
  type(QStringLiteral("，雨夜"));
  ASSERT_TRUE(waitUntil([&] { return sheet->textValue().endsWith(QStringLiteral("雨夜")); }));
  const QImage sheetShot = screenshot(QStringLiteral("amf_02_repaint_sheet"), [&](const QImage& s) {
    return inked(s, inWindow(sheet)) > 800;
  });
  EXPECT_GT(inked(sheetShot, inWindow(sheet)), 800) << "the prompt, its counter and the button";
  click(sheet->actionButton()->findChild<QPushButton*>());
  // A submitted repaint is added to the shot's list as its fourth entry, and the shot goes to
  // status 1 while it is being painted; status 2 marks the end.
  ASSERT_TRUE(waitUntil([&] { return d1->paint_list.size() == 4 && d1->status == "1"; }, 15000));
  // A copy of the entry, so a later poll that finishes the painting can't change what is checked
  // here.
  const FootageRepaint fresh = d1->paint_list.last();
  EXPECT_EQ(fresh.painting_status, "1");
  // Painted over two polls of 5 s.
  ASSERT_TRUE(waitUntil([&] { return d1->status == "2"; }, 30000));
  waitForRoutesAtRest();
  // The rectangle is taken once the routes are at rest and the third tile exists. For a tile of 90
  // x 120, more than 3600 of its 10800 pixels must be coloured, which an empty box would not
  // reach.
  const QRect freshTile = inWindow(page->candidateTile(2));
  const QImage painted = screenshot(QStringLiteral("amf_03_painted"), [&](const QImage& s) {
    return shotColoured(s, freshTile) > freshTile.width() * freshTile.height() / 3;
  });
  EXPECT_GT(shotColoured(painted, freshTile), freshTile.width() * freshTile.height() / 3) << "the new candidate's picture";

  click(page->candidateTile(2));
  ASSERT_TRUE(waitUntil([&] { return page->useButton() && page->useButton()->isVisible(); }));
  click(page->useButton());
  // Two things must hold: the newest repaint is the selected one, and the shot's address ends in
  // .png, so an address with a query after it doesn't pass.
  ASSERT_TRUE(waitUntil([&] { return d1->painting_url.endsWith(QStringLiteral(".png")) && d1->paint_selected->repaint_id == d1->paint_list.last().repaint_id; }, 15000));
  // With the new picture in use, the preview and the current picture are the same again and the
  // button goes away.
  ASSERT_TRUE(waitUntil([&] { return !page->useButton(); }));
  // Both rectangles are measured after the change, since using a picture can rearrange the tiles.
  const QRect currentTile = inWindow(page->currentTile());
  const QRect stripTile = inWindow(page->shotTile(0));
  const QImage used = screenshot(QStringLiteral("amf_04_used"), [&](const QImage& s) {
    return shotColoured(s, currentTile) > currentTile.width() * currentTile.height() / 3 &&
           shotColoured(s, stripTile) > stripTile.width() * stripTile.height() / 3;
  });
  EXPECT_GT(shotColoured(used, currentTile), currentTile.width() * currentTile.height() / 3) << "the used picture is current";
  EXPECT_GT(shotColoured(used, stripTile), stripTile.width() * stripTile.height() / 3) << "and the shot's own";

  click(page->textModifyButton());
  SheetInput* textSheet = nullptr;
  // The repaint sheet may still exist, so being a SheetInput is not enough: the sheet must be
  // visible and have the default limit. The pointer is cleared on each poll so that a match from
  // an earlier one is not kept.
  ASSERT_TRUE(waitUntil([&] {
    textSheet = nullptr;
    for (SheetInput* w : findWidgets<SheetInput>(window.get()))
      if (w->isVisible() && w->segment().max_length == SheetInput::kDefaultMaxLength) textSheet = w;
    return textSheet != nullptr;
  }, 15000));
  waitForRoutesAtRest();
  click(textSheet->textBox());
  ASSERT_TRUE(waitUntil([&] { return textSheet->editing(); }));
  type(QStringLiteral("雨"));
  ASSERT_TRUE(waitUntil([&] { return textSheet->textValue().endsWith(QStringLiteral("雨")); }));
  const QImage textShot = screenshot(QStringLiteral("amf_05_text_sheet"), [&](const QImage& s) {
    return inked(s, inWindow(textSheet)) > 800;
  });
  EXPECT_GT(inked(textShot, inWindow(textSheet)), 800) << "the shot's text, its counter and the save button";
  // Kept before saving, because the sheet closes afterwards. Both the shot and the label on the
  // page must then show exactly this text.
  const QString edited = textSheet->textValue();
  click(textSheet->actionButton()->findChild<QPushButton*>());
  ASSERT_TRUE(waitUntil([&] { return d1->text == edited && page->shotText()->text() == edited; }, 15000));
  waitForRoutesAtRest();

  router()->back();
  // The same editing page is on top again, but its first shot is another object than d1. The list
  // was therefore loaded anew, and the repaint_ address in it comes from there and not from the
  // object edited above.
  ASSERT_TRUE(waitUntil([&] {
    return topPage<AiVideoModifyPage>() == modify && modify->logic()->state.footages->at(0) != d1 &&
           modify->logic()->state.footages->at(0)->painting_url.contains(QStringLiteral("repaint_"));
  }, 15000));
  waitForRoutesAtRest();
  EXPECT_TRUE(modify->logic()->state.submitActive.get()) << "a shot changed";
  const QImage back = screenshot(QStringLiteral("amf_06_back"), [&](const QImage& s) {
    return colourCount(s, inWindow(modify->shotBlock(0))) > 20;
  });
  EXPECT_GT(colourCount(back, inWindow(modify->shotBlock(0))), 20);

  click(modify->submitBar()->findChild<QPushButton*>());
  AiVideoDetailPage* created = nullptr;
  // The old and the new work use the same page type, so the type alone would not show that the
  // submit led anywhere; the differing id does.
  ASSERT_TRUE(waitUntil([&] {
    created = topPage<AiVideoDetailPage>();
    return created && created->logic()->state.work.works_id != QLatin1String("v206");
  }, 15000));
  waitForRoutesAtRest();
  const QImage landed = screenshot(QStringLiteral("amf_07_new_work"), [&](const QImage& s) {
    return inked(s, inWindow(created)) > 500;
  });
  EXPECT_GT(inked(landed, inWindow(created)), 500);
}

// A creation has two requests: submitPreview makes the audio, submitText2Video continues from it.
// Here the first succeeds and the second is refused once, so the retry has to repeat only the
// second.
TEST_F(ShotEditE2e, InterceptContinuesARefusedCreationOnRetry) {
  startStudio();
  // "[busy]": the back end refuses the first continuation of this preview.
  openIntercept(QStringLiteral("[busy]夜景"));
  AiVideoInterceptPage* page = nullptr;
  // Ready means that the preview is done, but the page keeps showing its progress until the bar
  // has filled and the continuation is answered. The checks that follow look at this stage.
  ASSERT_TRUE(waitUntil([&] {
    page = topPage<AiVideoInterceptPage>();
    return page && page->logic()->state.previewStatus == MusicCardStatus::ready;
  }, 15000));
  ASSERT_TRUE(page->progressBar());
  const QImage making = screenshot(QStringLiteral("amf_08_intercept"), [&](const QImage& s) {
    return inked(s, inWindow(page->creatingView())) > 300 && shotBluePixels(s, inWindow(page->progressBar())) > 30;
  });
  EXPECT_GT(shotBluePixels(making, inWindow(page->progressBar())), 30) << "the bar's fill and tag";
  EXPECT_FALSE(page->failedView()->isVisible()) << "a done preview still shows the work in preparation";

  // The bar fills, the continuation is refused: the message and the retry.
  ASSERT_TRUE(waitUntil([&] { return page->failedView()->isVisible(); }, 15000));
  const QImage failed = screenshot(QStringLiteral("amf_09_intercept_failed"), [&](const QImage& s) {
    return shotBluePixels(s, inWindow(page->retryButton())) > 100 && inked(s, inWindow(page->errorLabel())) > 50;
  });
  EXPECT_GT(shotBluePixels(failed, inWindow(page->retryButton())), 100) << "the retry button";
  EXPECT_GT(inked(failed, inWindow(page->errorLabel())), 50) << "the message";
  EXPECT_EQ(page->errorLabel()->text(), QStringLiteral("排队人数较多，请稍后重试"));

  click(page->retryButton());
  AiVideoDetailPage* made = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    made = topPage<AiVideoDetailPage>();
    return made && !made->logic()->state.work.works_id.isEmpty();
  }, 15000));
  waitForRoutesAtRest();
  EXPECT_EQ(backend.requestCount("/tweetText2Video/submitPreview"), 1u) << "the retry kept the preview's audio";
  // One refused request and the accepted one from the retry.
  EXPECT_EQ(backend.requestCount("/tweetText2Video/submitText2Video"), 2u);
  EXPECT_FALSE(topPage<AiVideoInterceptPage>());
  const QImage landed = screenshot(QStringLiteral("amf_10_intercept_work"), [&](const QImage& s) {
    return inked(s, inWindow(made)) > 500;
  });
  EXPECT_GT(inked(landed, inWindow(made)), 500);

  // A failed preview shows its own message.
  openIntercept(QStringLiteral("[fail]夜景"));
  ASSERT_TRUE(waitUntil([&] {
    // The page is looked up again, as the pointer still refers to the one that the finished
    // creation left.
    page = topPage<AiVideoInterceptPage>();
    return page && page->failedView()->isVisible();
  }, 15000));
  const QImage previewFailed = screenshot(QStringLiteral("amf_11_intercept_preview_failed"), [&](const QImage& s) {
    return shotBluePixels(s, inWindow(page->retryButton())) > 100;
  });
  EXPECT_GT(shotBluePixels(previewFailed, inWindow(page->retryButton())), 100);
  // This text differs from the one for a refused continuation, so the page tells the user which of
  // the two steps went wrong.
  EXPECT_EQ(page->errorLabel()->text(), QStringLiteral("预制作失败，请稍后重试"));
}

// The page being made and failed in both themes, in the 1200 x 800 window and maximised.
TEST_F(ShotEditE2e, InterceptInBothThemesAndSizes) {
  startStudio();
  for (const char* mode : {"light", "dark"}) {
    // The theme is set before the pages of this round are opened, so they are built in it. Two
    // themes and two sizes make four rounds, with the mode and size in the trace and in the
    // picture names.
    applyThemeMode(QString::fromLatin1(mode));
    for (const bool maximised : {false, true}) {
      const QString size = maximised ? QStringLiteral("max") : QStringLiteral("1200");
      SCOPED_TRACE((QString::fromLatin1(mode) + " " + size).toStdString());
      if (maximised) {
        window->showMaximized();
        // Maximising is up to the window manager and takes effect later, so the width is waited
        // for. The screen must be wider than 1200 for this to succeed.
        ASSERT_TRUE(waitUntil([&] { return window->width() > 1200; }, 15000)) << "the window manager maximises";
        root->setGeometry(window->rect());  // as the program's window does for its root
      }
      // "[silent]": no audio comes, so the page stays in preparation.
      openIntercept(QStringLiteral("[silent]夜景"));
      AiVideoInterceptPage* page = nullptr;
      // The count is tested as more than 0, not as exactly 1, because requests add up over the
      // rounds of this test.
      ASSERT_TRUE(waitUntil([&] {
        page = topPage<AiVideoInterceptPage>();
        return page && page->progressBar() && backend.requestCount("/tweetText2Video/submitPreview") > 0;
      }, 15000));
      const QImage making = screenshot(QStringLiteral("amf_12_intercept_making_%1_%2").arg(mode, size),
                                       [&](const QImage& s) {
                                         return inked(s, inWindow(page->creatingView())) > 300 &&
                                                shotBluePixels(s, inWindow(page->progressBar())) > 30;
                                       });
      EXPECT_GT(inked(making, inWindow(page->creatingView())), 300) << "texts and the turning mark";
      EXPECT_GT(shotBluePixels(making, inWindow(page->progressBar())), 30);
      // Centres are whole pixels, so an even and an odd width can differ by one even when the bar
      // is centred; less than 3 px allows for such rounding.
      const QRect bar = inWindow(page->progressBar());
      EXPECT_LT(std::abs(bar.center().x() - inWindow(page).center().x()), 3) << "the bar is centred";
      router()->back();
      // The next page has the same type, so this one must be gone first, or the following lookup
      // could return it.
      ASSERT_TRUE(waitUntil([&] { return !topPage<AiVideoInterceptPage>(); }));

      openIntercept(QStringLiteral("[fail]夜景"));
      ASSERT_TRUE(waitUntil([&] {
        page = topPage<AiVideoInterceptPage>();
        return page && page->failedView()->isVisible();
      }, 15000));
      const QImage failed = screenshot(QStringLiteral("amf_13_intercept_failed_%1_%2").arg(mode, size),
                                       [&](const QImage& s) {
                                         return inked(s, inWindow(page->errorLabel())) > 50 &&
                                                shotBluePixels(s, inWindow(page->retryButton())) > 100;
                                       });
      EXPECT_GT(inked(failed, inWindow(page->errorLabel())), 50) << "the message reads on the page";
      router()->back();
      ASSERT_TRUE(waitUntil([&] { return !topPage<AiVideoInterceptPage>(); }));
      // Back to 1200 x 800 before the next theme, whose first round expects the normal size. The
      // root is fitted to the window by hand here too, once the new width has arrived.
      if (maximised) {
        window->showNormal();
        window->resize(1200, 800);
        ASSERT_TRUE(waitUntil([&] { return window->width() == 1200; }, 15000));
        root->setGeometry(window->rect());
      }
    }
  }
  // The theme is set outside the fixture, so it is put back to light for tests that run later in
  // the same process.
  applyThemeMode(QStringLiteral("light"));
}

}  // namespace
}  // namespace storyboard_e2e
