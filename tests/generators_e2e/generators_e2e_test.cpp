// The product-promotion generator as a user goes through it, on a real X display against the
// local back end: from the create tab its card opens the page, a local picture goes through
// the crop sheet, a prompt is typed, a model and a duration are chosen and the cost shows on
// the create button; create uploads the picture (pre-sign, PUT, safety check), submits, and
// the mine page's works tab with the new work's detail page on top follows. A hot example's
// "去试试" fills the form. Each step is checked on the screen's own picture (E2E_SHOT_DIR).

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtTest/QTest>

#include "app/features/account/mine_page.h"
#include "app/features/generators/controllers/sora_members.h"
#include "app/features/generators/pages/ai_video_image_ai_pages.h"
#include "app/features/generators/pages/sora_form_sections.h"
#include "app/features/inspiration/create_home_page.h"
#include "app/features/storyboard/ai_video_detail_page.h"
#include "app/shell/app_root.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/state/sora_generator_state.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/hot_case_strip.h"
#include "app/widgets/lists/carousel.h"  // create_home_page.h holds a QPointer to one
#include "app/widgets/media/image_crop_editor.h"
#include "app/widgets/media/image_crop_sheet.h"
#include "app/widgets/sheets/hot_case_sheet.h"
#include "app/widgets/sheets/model_option_sheets.h"
#include "tests/support/studio_harness.h"

namespace generators_e2e {
namespace {

using namespace studio_e2e;

// Two tests click through the promotion form and read the outcome from three places: the page's
// SoraGeneratorState, the local back end's request log and the window's screenshots. Both wait for
// loaded() first, because the cards, cells and cost they touch come from the back end's answers.
// The state reference belongs to the open page, so the first test stops reading it once create is
// clicked and turns to the request log and the routes. kMineTab is the index at which nav() keeps
// the body that is cast to MinePage.
constexpr int kMineTab = 4;

class GeneratorsE2e : public StudioHarness {
 protected:
  void installPages() override {
    installAiVideoImageAiPages();
    installVideoDetailPage();
  }

  AiVideoImageAiDaihuoPage* openPromotion() {
    return openCreateCard<AiVideoImageAiDaihuoPage>(QStringLiteral("sora_daihuo"));
  }
  // The flag alone is not enough: the tests also need a chosen model and a cost. A cost of 0
  // counts as not loaded yet.
  static bool loaded(const SoraGeneratorState& s) {
    return s.loaded && !s.selectedModel.get().model_id.isEmpty() && s.credits.credits > 0;
  }
  // A request that has arrived but has no reply yet carries status 0 and is left out; a reply with
  // an error status still counts. The result holds copies in log order, so its size can be taken
  // before a click and compared afterwards.
  std::vector<localbackend::Request> answered(const std::string& path) const {
    std::vector<localbackend::Request> out;
    for (const auto& r : backend.requestsTo(path))
      if (r.answeredStatus != 0) out.push_back(r);
    return out;
  }
};

// Landscape on purpose, so the crop ratio matters. The five bars start at x = 100, 300, 500, 700
// and 900, the last ending at 1060 of 1200, with hues from 0 to 280; the colour counts on the slot
// and the crop sheet rely on this variety. The painter ends before the image is saved.
QString writeShopPicture(const QString& path) {
  QImage image(1200, 900, QImage::Format_RGB32);
  image.fill(QColor(245, 240, 230));
  QPainter p(&image);
  for (int i = 0; i < 5; ++i) p.fillRect(100 + i * 200, 300, 160, 400, QColor::fromHsv(i * 70, 170, 220));
  p.end();
  image.save(path, "PNG");
  return path;
}

TEST_F(GeneratorsE2e, PromotionVideoFromTheCreateTabToItsDetailPage) {
  const QString original = writeShopPicture(files.filePath(QStringLiteral("shop.png")));
  startStudio();
  AiVideoImageAiDaihuoPage* page = openPromotion();
  ASSERT_NE(page, nullptr) << "the create tab's promotion card opens /aiVideoImageAiDaihuo";
  SoraGeneratorState& s = page->logic()->form();
  ASSERT_TRUE(waitUntil([&] { return loaded(s); })) << "configuration, first model and cost";
  const QImage opened = screenshot(QStringLiteral("gen_01_page"), [&](const QImage& img) {
    return colourCount(img, inWindow(page->hotCases())) > 20 && page->createButton()->costShown();
  });
  EXPECT_GT(colourCount(opened, inWindow(page->hotCases())), 20) << "the hot examples' covers are on screen";
  EXPECT_FALSE(page->createButton()->isTapEnabled()) << "no prompt yet";

  // The picture slot opens the file dialog; the picture goes through the crop sheet.
  openAnswers << original;
  bringIntoView(page->pictureSlot());
  // The file's path has to be queued before this click, since the click is what asks for a file.
  click(page->pictureSlot());
  ImageCropSheet* sheet = shownCropSheet();
  ASSERT_TRUE(sheet) << "the crop sheet shows the picked picture";
  const QImage cropping = screenshot(QStringLiteral("gen_02_crop_sheet"), [&](const QImage& img) {
    return colourCount(img, inWindow(sheet->editor())) > 5;
  });
  EXPECT_GT(colourCount(cropping, inWindow(sheet->editor())), 5);
  // 9:16 of this picture would be narrower than the configured 512 pixels: the square.
  const int square = int(s.cropRatios.indexOf("1:1"));
  ASSERT_GE(square, 0);
  ASSERT_LT(square, sheet->ratioTiles().size());
  click(sheet->ratioTiles().at(square));
  // Confirm must wait for the new frame, or the old ratio would be cut. Less than 2 pixels of
  // difference allows for rounding; the whole 1200 x 900 picture would differ by 300.
  ASSERT_TRUE(waitUntil([&] {
    const auto crop = sheet->editor()->cropRectInImage();
    return crop && std::abs(crop->width() - crop->height()) < 2;
  }));
  click(sheet->confirmButton());
  // The sheet's closing and the state's new path are separate events, so both are awaited. The
  // sheet pointer must not be used after this.
  ASSERT_TRUE(waitUntil([&] {
    return findWidget<ImageCropSheet>(window.get()) == nullptr && !s.pickedImage.get().path.isEmpty();
  })) << "the cut picture is taken";
  waitForRoutesAtRest();
  const PickedImage picked = s.pickedImage.get();
  // The crop goes to a file of its own: the picked path differs from the source, and the source
  // stays on disk.
  EXPECT_NE(picked.path, original);
  EXPECT_TRUE(QFileInfo::exists(original));
  EXPECT_EQ(page->pictureSlot()->look(), SoraPictureBox::Look::picture);
  const QImage pictured = screenshot(QStringLiteral("gen_03_picture"), [&](const QImage& img) {
    return colourCount(img, inWindow(page->pictureSlot())) > 5;
  });
  EXPECT_GT(colourCount(pictured, inWindow(page->pictureSlot())), 5) << "the picture is in the slot";

  // A prompt typed, the first model, then the duration sheet's second option.
  bringIntoView(page->prompt()->box());
  click(page->prompt()->box());
  const QString prompt = QStringLiteral("新品保温杯，清晨通勤路上的温暖");
  type(prompt);
  ASSERT_TRUE(waitUntil([&] { return s.submitEnabled.get(); }));
  ASSERT_EQ(page->models()->rows().size(), 2);
  bringIntoView(page->models()->rows().at(0));
  // Loading has already asked for a cost, so the mere presence of an answer proves nothing. With
  // one answer counted here, the wait below needs a second.
  const size_t asked = answered("/credits/check").size();
  click(page->models()->rows().at(0));
  // The choice's cost answer rebuilds the page: the cells are taken after it.
  ASSERT_TRUE(waitUntil([&] { return answered("/credits/check").size() > asked; }));
  waitForRoutesAtRest();
  ASSERT_TRUE(waitUntil([&] { return page->argsPanel()->cellButtons().size() == 4; }));
  // Read after the model's cost answer, so that the change awaited further down is the one the
  // duration brings.
  const qint64 before = s.credits.credits;
  QAbstractButton* duration = page->argsPanel()->cellButtons().at(1);
  bringIntoView(duration);
  click(duration);
  ModelArgOptionSheet* grid = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    grid = findWidget<ModelArgOptionSheet>(window.get());
    return grid && grid->isVisible();
  })) << "the duration sheet opens";
  waitForRoutesAtRest();
  EXPECT_EQ(grid->currentLabel(), "5s");
  const QImage gridShot = screenshot(QStringLiteral("gen_04_duration_sheet"),
                                     [&](const QImage& img) { return inked(img, inWindow(grid)) > 500; });
  EXPECT_GT(inked(gridShot, inWindow(grid)), 500);
  // The sheet's options are addressed by rectangle, not as widgets, so the click is sent to the
  // window at the centre of cell 1, mapped from the sheet's coordinates to the window's.
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                    grid->mapTo(window.get(), grid->cellRect(1).center().toPoint()));
  // The stored value has no unit: the sheet's label reads "5s", the form keeps "10". The duration
  // may be unset, hence the fallback, and the cost is awaited too because it needs another answer
  // from the back end.
  ASSERT_TRUE(waitUntil([&] { return s.postData->duration.value_or("") == "10" && s.credits.credits != before; }))
      << "10s stored and a new cost";
  const QString cost = QString::number(s.credits.credits);
  ASSERT_TRUE(waitUntil([&] { return page->createButton()->costText().contains(cost); }));
  waitForRoutesAtRest();
  const QImage filled = screenshot(QStringLiteral("gen_05_form_filled"), [&](const QImage& img) {
    return inked(img, inWindow(page->createButton())) > 500;
  });
  EXPECT_GT(inked(filled, inWindow(page->createButton())), 500) << "the create button with its cost";

  // Create: pre-sign, PUT, safety check, submission; the works tab and the detail on top.
  click(page->createButton()->findChild<QPushButton*>());
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == QLatin1String("/aiVideoDetail"); }, 10000))
      << "top route " << router()->currentRouteName().toStdString();
  const auto preSign = answered("/upload/preSign");
  const auto safety = answered("/upload/checkImageSafety");
  const auto submit = answered("/tweetSora/commonSubmit");
  // Exactly one of each: this guards the [0] below and would also catch a double submission.
  ASSERT_EQ(preSign.size(), 1u);
  ASSERT_EQ(safety.size(), 1u);
  ASSERT_EQ(submit.size(), 1u);
  // The upload is found by its method instead of a path. If there were several PUTs, the last
  // would be kept.
  std::optional<localbackend::Request> put;
  for (const auto& r : backend.requests())
    if (r.method == "PUT") put = r;
  ASSERT_TRUE(put);
  // Sequence numbers give the order across different paths, which the separate lists cannot show.
  // The picture must be stored before it is checked, and checked before it is submitted.
  EXPECT_LT(preSign[0].sequence, put->sequence);
  EXPECT_LT(put->sequence, safety[0].sequence);
  EXPECT_LT(safety[0].sequence, submit[0].sequence);
  // toString() gives an empty string for a JSON number, so these lines also fix the type: a
  // duration sent as 10 instead of "10" would fail.
  const QJsonObject sent = submit[0].bodyObject();
  EXPECT_EQ(sent.value("type").toString(), "sora_daihuo");
  EXPECT_EQ(sent.value("prompt").toString(), prompt);
  EXPECT_EQ(sent.value("duration").toString(), "10");
  EXPECT_EQ(sent.value("model_id").toString(), "m1");
  EXPECT_TRUE(sent.value("image_url").toString().contains("/cos/"));
  // The form has left the stack, so going back from the detail page cannot return to it.
  EXPECT_FALSE(router()->stackNames().contains("/aiVideoImageAiDaihuo"));
  EXPECT_EQ(nav()->shownIndex(), kMineTab);
  auto* mine = dynamic_cast<MinePage*>(nav()->tabBody(kMineTab));
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->shownSubTab(), 0) << "the works sub-tab";
  waitForRoutesAtRest();
  const QImage detail = screenshot(QStringLiteral("gen_06_detail"),
                                   [&](const QImage& img) { return inked(img, inWindow(router()->top().widget)) > 500; });
  EXPECT_GT(inked(detail, inWindow(router()->top().widget)), 500);
}

TEST_F(GeneratorsE2e, AHotExamplesTryButtonFillsTheForm) {
  startStudio();
  AiVideoImageAiDaihuoPage* page = openPromotion();
  ASSERT_NE(page, nullptr);
  SoraGeneratorState& s = page->logic()->form();
  ASSERT_TRUE(waitUntil([&] { return loaded(s) && page->hotCases()->cardCount() == 3; }));
  // Cards count from 0, so index 2 is the third example, whose prompt starts with "示例3" below.
  click(page->hotCases()->card(2));
  HotCaseSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    sheet = findWidget<HotCaseSheet>(window.get());
    return sheet && sheet->isVisible();
  })) << "the example preview sheet opens";
  waitForRoutesAtRest();
  // The example's settings must have arrived before the button is pressed, as they are what fills
  // the form.
  ASSERT_TRUE(sheet->settings().has_value());
  const QImage shown = screenshot(QStringLiteral("gen_07_hot_case_sheet"),
                                  [&](const QImage& img) { return inked(img, inWindow(sheet->makeSameButton())) > 200; });
  EXPECT_GT(inked(shown, inWindow(sheet->makeSameButton())), 200);
  click(sheet->makeSameButton());
  ASSERT_TRUE(waitUntil([&] {
    return findWidget<HotCaseSheet>(window.get()) == nullptr &&
           page->prompt()->box()->toPlainText().startsWith(QStringLiteral("示例3"));
  })) << "the example's prompt is in the box";
  // The model is awaited separately from the prompt, since the text in the box does not prove that
  // the model has been switched. The duration is read only after that.
  ASSERT_TRUE(waitUntil([&] { return s.selectedModel.get().model_id == "m2"; })) << "and its model";
  EXPECT_EQ(s.postData->duration.value_or(""), "5");
  waitForRoutesAtRest();
  const QImage same = screenshot(QStringLiteral("gen_08_made_same"), [&](const QImage& img) {
    return inked(img, inWindow(page->prompt()->box())) > 150;
  });
  EXPECT_GT(inked(same, inWindow(page->prompt()->box())), 150) << "the prompt is on screen";
}

}  // namespace
}  // namespace generators_e2e
