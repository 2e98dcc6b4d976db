// The style-5 tool as a user goes through it, on a real X display against the local back
// end: two pictures added through the crop sheet and uploaded, a template chosen from the
// row, another model from the model sheet, the prompt rewritten in the large editor, and the
// job posted with both pictures. Each step is checked on the screen's own picture, kept in
// E2E_SHOT_DIR.

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QTextEdit>

#include "app/core/router.h"
#include "app/features/image_tools/model_sheet.h"
#include "app/features/image_tools/prompt_edit_sheet.h"
#include "app/features/image_tools/style5_logic.h"
#include "app/features/image_tools/style5_page.h"
#include "app/features/image_tools/style5_panel.h"
#include "app/shell/app_logic.h"
#include "app/widgets/controls/add_image_tile.h"
#include "app/widgets/forms/template_panel.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/image_crop_sheet.h"
#include "tests/support/find_widget.h"
#include "tests/support/studio_harness.h"

namespace style5_e2e {
namespace {

using namespace studio_e2e;

const QColor kFirstColour(0x33, 0x88, 0xcc);
const QColor kSecondColour(0xdd, 0x66, 0x33);

bool near(const QColor& a, const QColor& b, int within = 30) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= within;
}

class Style5E2e : public StudioHarness {
 protected:
  void installPages() override { installStyle5Page(); }
  QString flatPicture(const QString& name, int w, int h, const QColor& colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = files.filePath(name);
    image.save(path, "PNG");
    return path;
  }
  std::vector<localbackend::Request> answered(const std::string& path) const {
    std::vector<localbackend::Request> out;
    for (const auto& r : backend.requestsTo(path))
      if (r.answeredStatus != 0) out.push_back(r);
    return out;
  }
  // The add tile, a picture through the crop sheet, and its upload to the end.
  bool addPicture(AiToolStyle5Page* page, const QString& file) {
    auto logic = page->logic();
    const int before = int(logic->state.pictures.size());
    openAnswers << file;
    AddImageTile* tile = page->stage()->addTile();
    if (!tile) return false;
    click(tile);
    ImageCropSheet* sheet = shownCropSheet();
    if (!sheet) return false;
    sheet->confirmCrop();
    return waitUntil([&] {
      const auto& pictures = logic->state.pictures;
      return pictures.size() == before + 1 && !pictures.last()->get().image.isEmpty() &&
             findWidget<ImageCropSheet>(window.get()) == nullptr;
    }, 15000);
  }
};

TEST_F(Style5E2e, PicturesModelPromptAndTheJob) {
  startStudio();
  ModuleInfo module;
  module.type = QStringLiteral("play_common_5");
  router()->toNamed(QStringLiteral("/aiToolStyle5"), RouteArgs{{"module_info", QVariant::fromValue(module)}});
  AiToolStyle5Page* page = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (page = topPage<AiToolStyle5Page>()) != nullptr && page->logic()->hasLoaded(); }));
  auto logic = page->logic();
  EXPECT_EQ(logic->state.moduleInfo->title, QString::fromUtf8("多图合成")) << "the tool's own title";
  ASSERT_TRUE(addPicture(page, flatPicture(QStringLiteral("first.png"), 900, 1200, kFirstColour)));
  ASSERT_TRUE(addPicture(page, flatPicture(QStringLiteral("second.png"), 1200, 900, kSecondColour)));

  // The second template of the first class wants two pictures.
  TemplatePanel* templates = page->panel()->templates();
  ASSERT_TRUE(templates);
  ASSERT_TRUE(waitUntil([&] { return templates->cards().size() >= 3; }));
  click(templates->cards()[1]);
  ASSERT_TRUE(waitUntil([&] { return logic->state.choice.selectedTemplateId.get() == "502"; }));
  EXPECT_EQ(logic->state.prompt.get(), QString::fromUtf8("两人并肩站在海边，夕阳"));
  EXPECT_TRUE(logic->state.submitEnabled.get());
  const QList<Style5PictureCard*> cards = page->stage()->cards();
  ASSERT_EQ(cards.size(), 2);
  const QRect first = inWindow(cards[0]->picture());
  const QRect second = inWindow(cards[1]->picture());
  const QImage shot = screenshot(QStringLiteral("style5_01_pictures"), [&](const QImage& s) {
    return near(s.pixelColor(first.center()), kFirstColour) && near(s.pixelColor(second.center()), kSecondColour);
  });
  EXPECT_TRUE(near(shot.pixelColor(first.center()), kFirstColour)) << "the first picture in its card";
  EXPECT_TRUE(near(shot.pixelColor(second.center()), kSecondColour)) << "the second one beside it";
  EXPECT_GT(inked(shot, inWindow(page->panel()->prompt()->box())), 40) << "the template's prompt in the box";

  // The model sheet: the chosen model marked; another one chosen.
  click(page->panel()->prompt()->modelButton());
  ModelSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sheet = findWidget<ModelSheet>(window.get())) != nullptr && sheet->isVisible(); }));
  const QRect row = sheet->rowRect(0).toRect();
  // The sheet slides up: the point is read again for every frame until it stands still.
  auto fillPoint = [&] { return inWindow(sheet).topLeft() + QPoint(row.left() + 8, row.center().y()); };
  QPoint fill;
  const QImage sheetShot = screenshot(QStringLiteral("style5_02_model_sheet"), [&](const QImage& s) {
    fill = fillPoint();
    return near(s.pixelColor(fill), QColor(0xEB, 0xF1, 0xFF), 12);
  });
  EXPECT_TRUE(near(sheetShot.pixelColor(fill), QColor(0xEB, 0xF1, 0xFF), 12)) << "the chosen row's light blue";
  QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->rowRect(2).center().toPoint());
  ASSERT_TRUE(waitUntil([&] { return logic->state.selectedModel.get().model_id == "mx" && findWidget<ModelSheet>(window.get()) == nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return logic->state.creditsConfig.credits == 15; })) << "the cost follows the model";

  // The large editor over the same text; Enter closes it with the text kept.
  click(page->panel()->prompt()->expandButton());
  PromptEditSheet* editor = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (editor = findWidget<PromptEditSheet>(window.get())) != nullptr && editor->field()->hasFocus(); }));
  editor->clearText();
  type(QStringLiteral("海边的两个人，晚霞满天"));
  QRect field;
  const QImage editorShot = screenshot(QStringLiteral("style5_03_prompt_editor"), [&](const QImage& s) {
    field = inWindow(editor->field());  // read again while the sheet slides up
    return inked(s, field) > 40;
  });
  EXPECT_GT(inked(editorShot, field), 40) << "the typed prompt";
  QTest::keyClick(editor->field(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return findWidget<PromptEditSheet>(window.get()) == nullptr; }));
  EXPECT_EQ(logic->state.prompt.get(), QString::fromUtf8("海边的两个人，晚霞满天"));
  EXPECT_EQ(logic->state.choice.selectedTemplateId.get(), "0") << "a prompt of one's own";

  AppLogic::ensureRegistered()->state.isAudit = false;
  click(page->panel()->prompt()->makeNowButton());
  ASSERT_TRUE(waitUntil([&] { return answered("/play/submit").size() == 1; }, 15000));
  const QJsonObject sent = answered("/play/submit").front().bodyObject();
  EXPECT_EQ(sent.value("image_urls").toArray().size(), 2);
  EXPECT_EQ(sent.value("model_id").toString(), "mx");
  EXPECT_EQ(sent.value("template_id").toString(), "0");
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == "/aiToolDetail"; }));
}

}  // namespace
}  // namespace style5_e2e
