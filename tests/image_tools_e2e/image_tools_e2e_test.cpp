// The outpaint and style-1 tools as a user goes through them, on a real X display against the
// local back end: each opened from its card on the create tab; outpaint with a local picture
// shrunk inside its canvas, the last ratio's warning and the job posted on its own road;
// style 1 with the server's template cards in the pager and a picture through the crop sheet
// straight to a submission. Each step is checked on the screen's own picture, kept in
// E2E_SHOT_DIR.

#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "app/core/overlay_host.h"
#include "app/features/image_tools/outpaint_logic.h"
#include "app/features/image_tools/outpaint_page.h"
#include "app/features/image_tools/style1_logic.h"
#include "app/features/image_tools/style1_page.h"
#include "app/features/image_tools/tool_page_parts.h"
#include "app/features/inspiration/create_home_page.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_root.h"
#include "app/shell/dex_page.h"
#include "app/shell/nav_page.h"
#include "app/widgets/controls/add_picture_box.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/lists/carousel.h"  // create_home_page.h holds a QPointer to one
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/image_crop_editor.h"
#include "app/widgets/media/image_crop_sheet.h"
#include "tests/support/find_widget.h"
#include "tests/support/studio_harness.h"

namespace image_tools_e2e {
namespace {

using namespace studio_e2e;

const QColor kPictureColour(0x33, 0x88, 0xcc);

bool near(const QColor& a, const QColor& b, int within = 24) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= within;
}

class ImageToolsE2e : public StudioHarness {
 protected:
  void installPages() override {
    installOutPaintPage();
    installStyle1Page();
  }
  // A flat picture of the test's colour, what the file dialog answers next.
  QString flatPicture(const QString& name, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(kPictureColour);
    const QString path = files.filePath(name);
    image.save(path, "PNG");
    return path;
  }
  QPoint at(const QWidget* w, QPoint local) const { return w->mapTo(window.get(), local); }
  // Requests to `path` that were answered.
  std::vector<localbackend::Request> answered(const std::string& path) const {
    std::vector<localbackend::Request> out;
    for (const auto& r : backend.requestsTo(path))
      if (r.answeredStatus != 0) out.push_back(r);
    return out;
  }
};

TEST_F(ImageToolsE2e, OutpaintFromTheCreateTabToItsJob) {
  startStudio();
  auto* page = openCreateCard<AiToolOutPaintPage>(QStringLiteral("play_outpaint"));
  ASSERT_NE(page, nullptr) << "the outpaint card opens /aiToolOutPaint";
  auto logic = page->logic();
  ASSERT_TRUE(waitUntil([&] { return logic->hasLoaded() && page->createButton()->isVisible(); }));
  EXPECT_EQ(logic->state.ratios.size(), 3);
  EXPECT_EQ(logic->state.ratioIndex.get(), 1);
  AddPictureBox* box = page->canvasBox();
  const QImage empty = screenshot(QStringLiteral("outpaint_01_empty"),
                                  [&](const QImage& s) { return inked(s, inWindow(box->pill())) > 100; });
  EXPECT_GT(inked(empty, inWindow(box->pill())), 100) << "the pick control is on screen";
  EXPECT_GT(inked(empty, inWindow(page->slider())), 100) << "the slider is on screen";
  EXPECT_FALSE(page->createButton()->isTapEnabled()) << "no picture yet";

  // The pick control opens the file dialog; the picture stands shrunk inside its canvas.
  openAnswers << flatPicture(QStringLiteral("wide.png"), 1024, 768);
  click(box->pill());
  ASSERT_TRUE(waitUntil([&] { return !page->picture()->image().isNull() && page->picture()->isVisible(); }));
  // At rest: the pick's busy indicator gone, "更换照片" faded in.
  auto* change = dynamic_cast<ChangePhotoAction*>(page->changePhotoButton());
  ASSERT_NE(change, nullptr);
  EXPECT_TRUE(waitUntil([&] { return change->opacity() > 0.99 && overlayHost()->openOverlays().isEmpty(); }));
  const QRect pic = page->pictureRect().translated(page->mapTo(window.get(), QPoint()));
  const QRect canvas = page->canvasRect().translated(page->mapTo(window.get(), QPoint()));
  const QImage picked = screenshot(QStringLiteral("outpaint_02_picture"), [&](const QImage& s) {
    return near(s.pixelColor(pic.center()), kPictureColour);
  });
  EXPECT_TRUE(near(picked.pixelColor(pic.center()), kPictureColour)) << "the picture in the middle";
  EXPECT_TRUE(near(picked.pixelColor(pic.left() + 4, pic.center().y()), kPictureColour)) << "its left edge";
  EXPECT_FALSE(near(picked.pixelColor(pic.left() - 5, pic.center().y()), kPictureColour)) << "the band beside it";
  EXPECT_FALSE(near(picked.pixelColor(pic.center().x(), (canvas.top() + pic.top()) / 2), kPictureColour))
      << "the band above it";
  EXPECT_NEAR(pic.width(), canvas.width() * 2.0 / 3.0, 2) << "two thirds of the canvas at 150";
  EXPECT_TRUE(page->createButton()->isTapEnabled());
  EXPECT_TRUE(page->changePhotoButton()->isEnabled());

  // The last stop: the warning over the canvas.
  OutpaintRatioSlider* slider = page->slider();
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at(slider, slider->stopCentre(3).toPoint()));
  ASSERT_TRUE(waitUntil([&] { return logic->state.ratioIndex.get() == 2 && page->warningOpacity() > 0.99; }));
  const QImage warned = screenshot(QStringLiteral("outpaint_03_last_ratio"),
                                   [&](const QImage& s) { return inked(s, inWindow(page->warning())) > 40; });
  EXPECT_GT(inked(warned, inWindow(page->warning())), 40) << "the warning is on screen";
  EXPECT_NEAR(page->pictureRect().width(), page->canvasRect().width() / 2.0, 2) << "half the canvas at 200";

  // Create: the picture uploaded once and the job posted with its five texts.
  AppLogic::ensureRegistered()->state.isAudit = false;
  click(page->createButton()->findChild<QPushButton*>());
  ASSERT_TRUE(waitUntil([&] { return answered("/playSpecial/outpaintSubmit").size() == 1; }));
  const QJsonObject sent = answered("/playSpecial/outpaintSubmit").front().bodyObject();
  EXPECT_EQ(sent.value("type").toString(), "play_outpaint");
  EXPECT_EQ(sent.value("image_width").toString(), "1024");
  EXPECT_EQ(sent.value("image_height").toString(), "768");
  EXPECT_EQ(sent.value("outpaint_ratio").toString(), "200");
  EXPECT_EQ(answered("/play/submit").size(), 0u);
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == "/aiToolDetail"; }));
  EXPECT_FALSE(router()->stackNames().contains("/aiToolOutPaint")) << "the creation routes closed";
}

TEST_F(ImageToolsE2e, Style1FromTheCreateTabThroughTheCropSheet) {
  startStudio();
  auto* page = openCreateCard<AiToolStyle1Page>(QStringLiteral("play_common_1"));
  ASSERT_NE(page, nullptr) << "the style-1 card opens /aiToolStyle1";
  auto logic = page->logic();
  ASSERT_TRUE(waitUntil([&] { return logic->hasLoaded() && page->carousel(); }));
  PictureView* card = findWidget<PictureView>(page->carousel()->item(0));
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(waitUntil([&] { return !card->image().isNull(); })) << "the server's card picture arrives";
  const QRect shown = inWindow(card);
  const QImage pager = screenshot(QStringLiteral("style1_01_pager"),
                                  [&](const QImage& s) { return colourCount(s, shown) > 6; });
  EXPECT_GT(colourCount(pager, shown), 6) << "a picture, not a flat fill";
  EXPECT_NEAR(shown.height() / double(shown.width()), 4.0 / 3.0, 0.03) << "cards of 3:4";
  EXPECT_EQ(logic->state.moduleInfo->title, QString::fromUtf8("AI写真"));

  // The second card, then a picture through the crop sheet.
  click(page->nextButton());
  ASSERT_TRUE(waitUntil([&] { return logic->state.selectedIndex == 1 && page->carousel()->position() == 1.0; }));
  openAnswers << flatPicture(QStringLiteral("portrait.png"), 900, 1200);
  AppLogic::ensureRegistered()->state.isAudit = false;
  click(page->createButton()->findChild<QPushButton*>());
  ImageCropSheet* sheet = shownCropSheet();
  ASSERT_TRUE(sheet) << "the crop sheet shows the picked picture";
  const QImage cropping = screenshot(QStringLiteral("style1_02_crop_sheet"), [&](const QImage& s) {
    return near(s.pixelColor(inWindow(sheet->editor()).center()), kPictureColour, 40);
  });
  EXPECT_TRUE(near(cropping.pixelColor(inWindow(sheet->editor()).center()), kPictureColour, 40));
  sheet->confirmCrop();
  ASSERT_TRUE(waitUntil([&] { return answered("/play/submit").size() == 1; }, 15000));
  const QJsonObject sent = answered("/play/submit").front().bodyObject();
  EXPECT_EQ(sent.value("template_id").toString(), "52") << "the card in focus";
  EXPECT_EQ(sent.value("input_prompt").toString(), "watercolour portrait");
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == "/aiToolDetail"; }));
  EXPECT_TRUE(waitUntil([&] { return findWidget<ImageCropSheet>(window.get()) == nullptr; }))
      << "the sheet closed with the routes";
  // Nothing stays over the work page: the next click, on a side-bar tab, is answered.
  EXPECT_TRUE(waitUntil([&] {
    for (const Overlay& o : overlayHost()->openOverlays())
      if (o.layer() == OverlayLayer::Loading) return false;
    return true;
  })) << "the crop's loading overlay stayed";
  click(root->frame()->sideItem(0));
  EXPECT_TRUE(waitUntil([&] { return nav()->shownIndex() == 0; })) << "the side bar takes the click";
}

}  // namespace
}  // namespace image_tools_e2e
