// The video-effects generator as a user goes through it, on a real X display against the
// local back end: from the create tab its card opens the page, a two-picture effect is
// chosen, two pictures are picked and cropped, swapped, and create reaches the new work's
// detail page. The selected card's border and the switch's position are probed on the
// screen's own picture (E2E_SHOT_DIR).

#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

#include "app/core/units.h"
#include "app/features/generators/controllers/ai_video_effect_logic.h"
#include "app/features/generators/pages/ai_video_effect_page.h"
#include "app/features/generators/pages/sora_form_sections.h"
#include "app/features/generators/pages/sora_picture_pager.h"
#include "app/features/inspiration/create_home_page.h"
#include "app/features/storyboard/ai_video_detail_page.h"
#include "app/shell/app_root.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/widgets/controls/toggle_switch.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/hot_case_strip.h"
#include "app/widgets/lists/carousel.h"  // create_home_page.h holds a QPointer to one
#include "app/widgets/lists/code_pager.h"
#include "app/widgets/media/image_crop_sheet.h"
#include "app/widgets/sheets/hot_case_sheet.h"
#include "tests/support/studio_harness.h"

namespace effects_e2e {
namespace {

using namespace studio_e2e;


class EffectsE2e : public StudioHarness {
 protected:
  void installPages() override {
    installAiVideoEffectPage();
    installVideoDetailPage();
  }

  AiVideoImageAiEffectPage* openEffects() {
    return openCreateCard<AiVideoImageAiEffectPage>(QStringLiteral("sora_image2effect"));
  }

  // Picks `path` into a slot and confirms the crop sheet with the ratio offered first.
  bool pickAndCrop(SoraPictureBox* box, const QString& path, QStringList* offered) {
    openAnswers << path;
    bringIntoView(box);
    click(box);
    ImageCropSheet* sheet = shownCropSheet();
    if (!sheet) return false;
    waitForRoutesAtRest();
    if (offered) *offered = QStringList();
    if (offered) *offered << QString::number(sheet->ratioTiles().size());
    click(sheet->confirmButton());
    return waitUntil([&] { return findWidget<ImageCropSheet>(window.get()) == nullptr; });
  }
};

QString writeEffectPicture(const QString& path, const QColor& colour) {
  QImage image(1200, 900, QImage::Format_RGB32);
  image.fill(colour);
  QPainter p(&image);
  p.fillRect(300, 200, 600, 500, colour.darker(160));
  p.end();
  image.save(path, "PNG");
  return path;
}

TEST_F(EffectsE2e, TwoPictureEffectFromTheCreateTabToItsDetailPage) {
  const QString first = writeEffectPicture(files.filePath(QStringLiteral("first.png")), QColor(230, 120, 90));
  const QString second = writeEffectPicture(files.filePath(QStringLiteral("second.png")), QColor(90, 160, 230));
  startStudio();
  AiVideoImageAiEffectPage* page = openEffects();
  ASSERT_NE(page, nullptr) << "the create tab's effects card opens /aiVideoImageAiEffect";
  AiVideoImageAiEffectState& s = page->logic()->state;
  ASSERT_TRUE(waitUntil([&] { return page->effectCards().size() == 20 && s.credits.credits > 0; }));

  // A two-picture effect (e2): the switch ends on "拼图" and the pager on the pair.
  QAbstractButton* card = page->effectCards().at(1);
  bringIntoView(card);
  // The loading overlay of a slow load goes after the cards are built.
  ASSERT_TRUE(waitUntil([&] {
    QWidget* at = window->childAt(card->mapTo(window.get(), card->rect().center()));
    return at == card || card->isAncestorOf(at);
  })) << "the card is uncovered";
  click(card);
  ASSERT_TRUE(waitUntil([&] {
    return s.imageCount.isTwo() && page->countSwitch()->index() == 1 && page->pictures()->pager()->position() == 1.0;
  }));
  waitForRoutesAtRest();
  // The bluest pixel across the border's width at the card's top centre.
  auto borderPixel = [&](const QImage& img) {
    QColor best;
    const int depth = std::max(2, int(su(3 * 1.2)) + 1);
    for (int y = 0; y < depth; ++y) {
      const QColor c = img.pixelColor(card->mapTo(window.get(), QPoint(card->width() / 2, y)));
      if (!best.isValid() || c.blue() - c.red() > best.blue() - best.red()) best = c;
    }
    return best;
  };
  const QImage chosen = screenshot(QStringLiteral("eff_01_chosen"), [&](const QImage& img) {
    return colourCount(img, inWindow(card)) > 5 && borderPixel(img).blue() > 200;
  });
  const QColor edge = borderPixel(chosen);
  EXPECT_NEAR(edge.red(), 0x19, 30) << "the selected card is bordered #1973F9";
  EXPECT_NEAR(edge.green(), 0x73, 30);
  EXPECT_NEAR(edge.blue(), 0xF9, 30);

  // Both pictures through the crop sheet; the second is offered only the first's ratio.
  QStringList offered;
  ASSERT_TRUE(pickAndCrop(page->pictures()->box(SoraSlot::left), first, nullptr));
  ASSERT_TRUE(waitUntil([&] { return !s.pictures.left.get().path.isEmpty(); }));
  EXPECT_FALSE(s.pictures.firstCropRatio.isEmpty());
  ASSERT_TRUE(pickAndCrop(page->pictures()->box(SoraSlot::right), second, &offered));
  ASSERT_TRUE(waitUntil([&] { return !s.pictures.right.get().path.isEmpty() && s.submitEnabled.get(); }));
  EXPECT_EQ(offered, QStringList{"1"}) << "the pair's ratio fixed by the first crop";

  // Swap: the pictures change sides.
  const QString leftBefore = s.pictures.left.get().path;
  const QString rightBefore = s.pictures.right.get().path;
  click(page->pictures()->swapButton());
  ASSERT_TRUE(waitUntil([&] { return s.pictures.left.get().path == rightBefore; }));
  EXPECT_EQ(s.pictures.right.get().path, leftBefore);
  waitForRoutesAtRest();
  ToggleSwitch* sw = page->countSwitch();
  const QImage pair = screenshot(QStringLiteral("eff_02_pair"), [&](const QImage& img) {
    return colourCount(img, inWindow(page->pictures()->box(SoraSlot::left))) > 2 &&
           colourCount(img, inWindow(page->pictures()->box(SoraSlot::right))) > 2;
  });
  EXPECT_GT(sw->knobRect().center().x(), sw->width() / 2.0) << "the switch's knob stands on 拼图";
  EXPECT_GT(colourCount(pair, inWindow(page->pictures()->box(SoraSlot::right))), 2);

  // Create: two uploads, the submission, the detail page.
  click(page->createButton()->findChild<QPushButton*>());
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == QLatin1String("/aiVideoDetail"); }, 10000))
      << "top route " << router()->currentRouteName().toStdString();
  EXPECT_EQ(backend.requestsTo("/upload/preSign").size(), 2u);
  const auto submit = backend.requestsTo("/tweetSora/image2effectSubmit");
  ASSERT_EQ(submit.size(), 1u);
  EXPECT_EQ(submit[0].bodyObject().value("effect_id").toString(), "e2");
  EXPECT_EQ(submit[0].bodyObject().value("image_num").toString(), "2");
  waitForRoutesAtRest();
  screenshot(QStringLiteral("eff_03_detail"));
}

// Make the same from a hot case, tapped on the screen: the case's sheet opens from its card,
// its button hands the settings back, and the page takes them: the pair effect e2, the switch
// on two pictures and both pictures fetched, ready to create.
TEST_F(EffectsE2e, MakeTheSameFromAHotCaseCard) {
  startStudio();
  AiVideoImageAiEffectPage* page = openEffects();
  ASSERT_NE(page, nullptr);
  AiVideoImageAiEffectState& s = page->logic()->state;
  ASSERT_TRUE(waitUntil([&] { return page->effectCards().size() == 20 && s.hotCases.size() == 3; }));
  auto* strip = findWidget<HotCaseStrip>(page);
  ASSERT_NE(strip, nullptr);
  ASSERT_TRUE(waitUntil([&] { return strip->cardCount() == 3; }));
  int pairCase = -1;
  for (int i = 0; i < s.hotCases.size(); ++i)
    if (s.hotCases.at(i).title == QStringLiteral("视频特效示例2")) pairCase = i;
  ASSERT_GE(pairCase, 0);
  QWidget* card = strip->card(pairCase);
  bringIntoView(card);
  waitForRoutesAtRest();
  click(card);
  HotCaseSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    sheet = findWidget<HotCaseSheet>(window.get());
    return sheet && sheet->isVisible() && sheet->makeSameButton();
  })) << "the case's sheet opens";
  waitForRoutesAtRest();
  click(sheet->makeSameButton());
  ASSERT_TRUE(waitUntil([&] { return findWidget<HotCaseSheet>(window.get()) == nullptr; })) << "the sheet closed";
  ASSERT_TRUE(waitUntil([&] {
    return s.selectedEffect.get().effect_id == QLatin1String("e2") && page->countSwitch()->index() == 1 &&
           !s.pictures.left.get().path.isEmpty() && !s.pictures.right.get().path.isEmpty() && s.submitEnabled.get();
  }, 10000));
  EXPECT_TRUE(s.imageCount.isTwo());
  EXPECT_EQ(QSize(s.pictures.left.get().image_width, s.pictures.left.get().image_height), QSize(600, 800));
  bringIntoView(page->pictures()->box(SoraSlot::left));
  waitForRoutesAtRest();
  screenshot(QStringLiteral("eff_04_make_same"), [&](const QImage& img) {
    return colourCount(img, inWindow(page->pictures()->box(SoraSlot::left))) > 2;
  });
}

}  // namespace
}  // namespace effects_e2e
