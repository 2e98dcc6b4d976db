// The image-to-video chooser as a user goes through it, on a real X display against the
// local back end: the create tab's first/last-frame card opens the chooser on "首尾帧", two
// frames are picked and cropped, a prompt typed and create reaches the detail page; the
// "AI图生视频" card opens it on "普通模式", where "拼图" takes a pair to its detail page.
// Screenshots of both tabs are probed for the selected tab and the filled slots.

#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include "app/features/generators/controllers/ai_video_image_ai_video_logic.h"
#include "app/features/generators/pages/ai_video_image_ai_video_pages.h"
#include "app/features/generators/pages/sora_form_sections.h"
#include "app/features/generators/pages/sora_picture_pager.h"
#include "app/features/inspiration/create_home_page.h"
#include "app/features/storyboard/ai_video_detail_page.h"
#include "app/shell/app_root.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/widgets/controls/toggle_switch.h"
#include "app/widgets/controls/type_tab_bar.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/lists/carousel.h"  // create_home_page.h holds a QPointer to one
#include "app/widgets/lists/code_pager.h"
#include "app/widgets/media/image_crop_sheet.h"
#include "tests/support/studio_harness.h"

namespace image_video_e2e {
namespace {

using namespace studio_e2e;


// Both tests write two portrait pictures, open the chooser from a create card, put one picture in
// each slot through pickAndCrop() and press create, then read the submission from the local back
// end's log. They differ in the crop rule: on the frames tab both slots are offered two ratios,
// while on the image tab the first crop leaves only one for the second. The tab's state is read up
// to the click on create and not after it. Each picture is a flat colour with a darker block
// inside, so a filled slot shows several colours in the screenshots.
QString writeImageVideoPicture(const QString& path, const QColor& colour) {
  QImage image(900, 1200, QImage::Format_RGB32);
  image.fill(colour);
  QPainter p(&image);
  p.fillRect(200, 300, 500, 600, colour.darker(160));
  p.end();
  image.save(path, "PNG");
  return path;
}

class ImageVideoE2e : public StudioHarness {
 protected:
  void installPages() override {
    installAiVideoImageAiVideoPage();
    installVideoDetailPage();
  }

  // The card's type decides the tab: "sora_image2frame" starts on tab 1 and "sora" on tab 0 of the
  // same page class. Callers check the result for null before using it.
  AiVideoImageAiVideoPage* openFromCard(const char* type) {
    return openCreateCard<AiVideoImageAiVideoPage>(QLatin1String(type));
  }

  // Confirms with whatever ratio the sheet has preselected. False means that the sheet did not
  // appear or did not close; `offered` may be null and is written only once the sheet is shown.
  bool pickAndCrop(SoraPictureBox* box, const QString& path, int* offered) {
    openAnswers << path;
    bringIntoView(box);
    click(box);
    ImageCropSheet* sheet = shownCropSheet();
    if (!sheet) return false;
    waitForRoutesAtRest();
    if (offered) *offered = int(sheet->ratioTiles().size());
    click(sheet->confirmButton());
    // This proves only that the sheet is gone. Callers wait for the picture's path in the state
    // themselves.
    return waitUntil([&] { return findWidget<ImageCropSheet>(window.get()) == nullptr; });
  }

  // childAt() finds the topmost child at the widget's centre, where a click would land. The widget
  // itself or one of its descendants passes; an overlay or no child at all keeps the wait going
  // until it times out.
  bool uncovered(QWidget* w) {
    return waitUntil([&] {
      QWidget* at = window->childAt(w->mapTo(window.get(), w->rect().center()));
      return at == w || w->isAncestorOf(at);
    });
  }
};

TEST_F(ImageVideoE2e, FramesCreationReachesItsDetailPage) {
  const QString first = writeImageVideoPicture(files.filePath(QStringLiteral("first.png")), QColor(230, 120, 90));
  const QString last = writeImageVideoPicture(files.filePath(QStringLiteral("last.png")), QColor(90, 160, 230));
  startStudio();
  AiVideoImageAiVideoPage* page = openFromCard("sora_image2frame");
  ASSERT_NE(page, nullptr) << "the first/last-frame card opens /aiVideoImageAiVideo";
  // The page's start tab and the bar's own index are checked apart, as the bar could show another
  // tab than the one asked for.
  EXPECT_EQ(page->startTab(), 1);
  EXPECT_EQ(page->typeTabBar()->index(), 1);
  AiVideoFromFramesPage* tab = page->framesTab();
  AiVideoFromFramesState& s = tab->logic()->state;
  ASSERT_TRUE(waitUntil([&] { return s.loaded && s.credits.credits > 0; }));
  ASSERT_TRUE(waitUntil([&] { return tab->pictures()->box(SoraSlot::left) && tab->pictures()->box(SoraSlot::right); }));
  ASSERT_TRUE(uncovered(tab->pictures()->box(SoraSlot::left)));

  // Each frame is offered the whole list, whatever the other was cropped to.
  int offered = 0;
  ASSERT_TRUE(pickAndCrop(tab->pictures()->box(SoraSlot::left), first, &offered));
  EXPECT_EQ(offered, 2);
  ASSERT_TRUE(pickAndCrop(tab->pictures()->box(SoraSlot::right), last, &offered));
  EXPECT_EQ(offered, 2);
  // Without this wait, the disabled button below could be put down to a picture still missing
  // instead of the empty prompt.
  ASSERT_TRUE(waitUntil([&] { return !s.pictures.right.get().path.isEmpty(); }));
  EXPECT_FALSE(s.submitEnabled.get()) << "the prompt is required";
  // Setting the text directly still emits the box's textChanged signal, just as typing does.
  tab->prompt()->box()->setPlainText(QStringLiteral("清晨到黄昏的过渡"));
  ASSERT_TRUE(waitUntil([&] { return s.submitEnabled.get(); }));
  waitForRoutesAtRest();
  TypeTabBar* bar = page->typeTabBar();
  screenshot(QStringLiteral("iv_01_frames"), [&](const QImage& img) {
    return colourCount(img, inWindow(tab->pictures()->box(SoraSlot::left))) > 2 &&
           colourCount(img, inWindow(tab->pictures()->box(SoraSlot::right))) > 2 && bar->index() == 1;
  });

  click(tab->createButton()->findChild<QPushButton*>());
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == QLatin1String("/aiVideoDetail"); }, 10000))
      << "top route " << router()->currentRouteName().toStdString();
  // One pre-sign request for each frame; the submission is then asserted to be single before [0]
  // is read.
  EXPECT_EQ(backend.requestsTo("/upload/preSign").size(), 2u);
  const auto submit = backend.requestsTo("/tweetSora/image2frameSubmit");
  ASSERT_EQ(submit.size(), 1u);
  EXPECT_EQ(submit[0].bodyObject().value("image_num").toString(), "2");
  EXPECT_EQ(submit[0].bodyObject().value("prompt").toString(), QStringLiteral("清晨到黄昏的过渡"));
}

TEST_F(ImageVideoE2e, PairCreationOnTheImageTabReachesItsDetailPage) {
  const QString left = writeImageVideoPicture(files.filePath(QStringLiteral("left.png")), QColor(120, 200, 90));
  const QString right = writeImageVideoPicture(files.filePath(QStringLiteral("right.png")), QColor(200, 90, 200));
  startStudio();
  AiVideoImageAiVideoPage* page = openFromCard("sora");
  ASSERT_NE(page, nullptr) << "the AI图生视频 card opens /aiVideoImageAiVideo";
  EXPECT_EQ(page->startTab(), 0);
  AiVideoFromImagePage* tab = page->imageTab();
  AiVideoFromImageState& s = tab->logic()->state;
  ASSERT_TRUE(waitUntil([&] { return s.loaded && s.credits.credits > 0; }));
  ASSERT_TRUE(uncovered(tab->countSwitch()));
  click(tab->countSwitch());
  // The state changes at the click, but the pager has to arrive too: the exact 1.0 rejects a
  // position between the two pages, where the slots would still be moving under the next click.
  ASSERT_TRUE(waitUntil([&] {
    return s.imageCount.isTwo() && tab->pictures()->pager()->position() == 1.0 && tab->pictures()->box(SoraSlot::left);
  }));
  waitForRoutesAtRest();
  int offered = 0;
  ASSERT_TRUE(pickAndCrop(tab->pictures()->box(SoraSlot::left), left, &offered));
  EXPECT_EQ(offered, 2);
  ASSERT_TRUE(pickAndCrop(tab->pictures()->box(SoraSlot::right), right, &offered));
  EXPECT_EQ(offered, 1) << "the pair's ratio fixed by the first crop";
  // No prompt has been typed at this point, so on this tab the two pictures are enough to enable
  // create, unlike on the frames tab.
  ASSERT_TRUE(waitUntil([&] { return !s.pictures.right.get().path.isEmpty() && s.submitEnabled.get(); }));
  waitForRoutesAtRest();
  TypeTabBar* bar = page->typeTabBar();
  screenshot(QStringLiteral("iv_02_pair"), [&](const QImage& img) {
    return colourCount(img, inWindow(tab->pictures()->box(SoraSlot::left))) > 2 &&
           colourCount(img, inWindow(tab->pictures()->box(SoraSlot::right))) > 2 && bar->index() == 0;
  });
  // The prompt's title with its grey "optional" after it.
  QLabel* optional = tab->prompt()->findChild<QLabel*>(QStringLiteral("sora_prompt_optional"));
  ASSERT_TRUE(optional);
  QScrollArea* list = tab->list();
  // Puts the label a third of the way down the list. With the label at y = 900 and a list 600
  // high, the bar goes to 900 - 200 = 700 and the label shows at 200; the scroll bar clamps values
  // outside its range.
  list->verticalScrollBar()->setValue(optional->mapTo(list->widget(), QPoint(0, 0)).y() - list->height() / 3);
  pause(100);
  screenshot(QStringLiteral("iv_03_prompt_title"), [&](const QImage& img) {
    // The visible height must equal the full height, so a label cut off by the list's edge does
    // not pass, and the ink count shows that its text has been painted.
    return optional->visibleRegion().boundingRect().height() == optional->height() && inked(img, inWindow(optional)) > 20;
  });
  click(tab->createButton()->findChild<QPushButton*>());
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == QLatin1String("/aiVideoDetail"); }, 10000))
      << "top route " << router()->currentRouteName().toStdString();
  EXPECT_EQ(backend.requestsTo("/upload/preSign").size(), 2u);
  const auto submit = backend.requestsTo("/tweetSora/image2videoSubmit");
  ASSERT_EQ(submit.size(), 1u);
  // The count goes out as a string, so toString() would return an empty value for a JSON number
  // and fail here.
  EXPECT_EQ(submit[0].bodyObject().value("image_num").toString(), "2");
  EXPECT_EQ(submit[0].bodyObject().value("gen_method").toString(), "prompt");
}

}  // namespace
}  // namespace image_video_e2e
