// The style-4 tool as a user goes through it, on a real X display against the local back
// end: the page with the server's outfit cards, the all-templates sheet, the outfit guide
// before the outfit pick, and the change request before the job. Each step is checked on
// the screen's own picture, kept in E2E_SHOT_DIR.

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include "app/features/image_tools/edit_prompt_sheet.h"
#include "app/features/image_tools/style4_logic.h"
#include "app/features/image_tools/style4_page.h"
#include "app/features/works/module_jumps.h"
#include "app/media/media_source.h"
#include "app/shell/app_logic.h"
#include "app/widgets/controls/add_picture_box.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/template_panel.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/media/image_chooser.h"
#include "app/widgets/media/net_image_view.h"
#include "app/widgets/sheets/app_sheet.h"
#include "app/widgets/sheets/media_guide_sheet.h"
#include "tests/support/studio_harness.h"

namespace style4_e2e {
namespace {

using namespace studio_e2e;

// photo() fills its pictures with this colour unless told otherwise, so meeting it at a sampled
// screen point shows that the user's own photo was drawn there.
const QColor kStyle4Photo(0xcc, 0x55, 0x33);

// The three channel differences are added up and the sum is held against `within`; alpha plays no
// part. The photo colour (204, 85, 51) against the outfit's (51, 153, 85) gives 153 + 68 + 34 =
// 255, far over 60, so one is not taken for the other.
bool style4Near(const QColor& a, const QColor& b, int within = 60) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= within;
}

class Style4E2e : public StudioHarness {
 protected:
  void installPages() override {
    installStyle4Page();
    // The guides' example pictures.
    setAssetsDirForTests(QStringLiteral(TAVRIN_SOURCE_DIR "/assets"));
  }
  // The assets directory set in installPages() is replaced last, so it stays in force while the
  // harness is still tearing down.
  void TearDown() override {
    StudioHarness::TearDown();
    setAssetsDirForTests(QString());
  }
  // One flat colour over the whole picture means a sampled point reads the same however the page
  // scales or crops it.
  QString photo(const QString& name, int w, int h, QColor colour = kStyle4Photo) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = files.filePath(name);
    image.save(path, "PNG");
    return path;
  }
  // Requests whose answeredStatus is still 0 are left out, so waiting on this list waits for the
  // reply and not just for the request's arrival.
  std::vector<localbackend::Request> answered(const std::string& path) const {
    std::vector<localbackend::Request> out;
    for (const auto& r : backend.requestsTo(path))
      if (r.answeredStatus != 0) out.push_back(r);
    return out;
  }
};

// The steps build on each other and can't be reordered: the photo enables submitting, the sheet
// picks template 405, the own outfit then takes that template's place, and the submitted body at
// the end shows which choice won.
TEST_F(Style4E2e, APhotoAnOutfitAndAChangeRequestMakeAJob) {
  startStudio();
  AppLogic::ensureRegistered()->state.isAudit = false;
  ModuleInfo module;
  module.type = QStringLiteral("play_common_4_nowords");  // asks for a change request
  module.page = QStringLiteral("play_common_4");
  openToolPage(module);
  AiToolStyle4Page* page = nullptr;
  // The condition assigns `page` as well as testing it; the ASSERT leaves the test before a null
  // page could be used.
  ASSERT_TRUE(waitUntil([&] { return (page = topPage<AiToolStyle4Page>()) != nullptr; }));
  auto logic = page->logic();
  ASSERT_TRUE(waitUntil([&] { return logic->hasLoaded() && page->templatePanel(); }));
  EXPECT_EQ(logic->state.moduleInfo->title, QString::fromUtf8("AI换装")) << "the tool's title";
  QList<QWidget*> cards = page->templatePanel()->cards();
  // An ASSERT, because cards.first() below needs a list that isn't empty.
  ASSERT_EQ(cards.size(), 6);
  auto* first = dynamic_cast<ToolTemplateCard*>(cards.first());
  ASSERT_TRUE(first);
  // The picture can arrive after the card itself, and the colour count further down needs it
  // drawn.
  ASSERT_TRUE(waitUntil([&] { return !first->thumbnail()->image().isNull(); })) << "the server's outfit picture";

  // The answer is queued before the click that leads to the file choice, and the outfit step below
  // keeps the same order.
  openAnswers << photo(QStringLiteral("body.png"), 600, 1000);
  click(page->dropBox()->pill());
  ASSERT_TRUE(waitUntil([&] { return logic->state.submitEnabled.get(); }));
  const QRect shownPhoto = inWindow(page->picture());
  const QRect card = inWindow(first);
  // The condition given to screenshot() is expected again on the returned picture, so a miss is
  // reported with its own message.
  const QImage screen = screenshot(QStringLiteral("style4_01_page"), [&](const QImage& s) {
    return style4Near(s.pixelColor(shownPhoto.center()), kStyle4Photo) && colourCount(s, card) > 6;
  });
  EXPECT_TRUE(style4Near(screen.pixelColor(shownPhoto.center()), kStyle4Photo)) << "the photo fills its area";
  EXPECT_GT(colourCount(screen, card), 6) << "a picture on the first card";
  // One pixel inside the left edge at mid-height lands on the frame, away from the corners and the
  // card's picture.
  EXPECT_TRUE(style4Near(screen.pixelColor(card.left() + 1, card.center().y()), QColor(0x19, 0x73, 0xF9)))
      << "the chosen card's blue frame";

  // The all-templates sheet, then a card of it.
  click(page->templatePanel()->moreButton());
  TemplateSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    sheet = findWidget<TemplateSheet>(window.get());
    // The grid's widget for index 5, the sixth card, may not exist yet even when the sheet is
    // visible, so both are waited for.
    return sheet && sheet->isVisible() && sheet->grid()->itemWidget(5);
  }));
  auto* tile = dynamic_cast<ToolTemplateCard*>(sheet->grid()->itemWidget(5));
  ASSERT_TRUE(tile);
  ASSERT_TRUE(waitUntil([&] { return !tile->thumbnail()->image().isNull(); }));
  const QImage sheetShot = screenshot(QStringLiteral("style4_02_template_sheet"),
                                      [&](const QImage& s) { return colourCount(s, inWindow(tile)) > 6; });
  EXPECT_GT(colourCount(sheetShot, inWindow(tile)), 6) << "the sheet's cards show their pictures";
  EXPECT_EQ(sheet->tileLayout().columns, AppLogic::ensureRegistered()->state.isWideLayout ? 8 : 4);
  click(tile);
  // The sheet has to be gone before the next click on the page; `sheet` and `tile` must not be
  // used after this point.
  ASSERT_TRUE(waitUntil([&] { return findWidget<TemplateSheet>(window.get()) == nullptr; }));
  EXPECT_EQ(logic->state.choice.selectedTemplateId.get(), "405");

  // The outfit card shows its guide first; its button opens the picker.
  ASSERT_TRUE(page->outfitCard());
  click(page->outfitCard());
  MediaGuideSheet* guide = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    guide = findWidget<MediaGuideSheet>(window.get());
    return guide && guide->isVisible();
  }));
  // The button's place is read anew on each call, so the sample follows a sheet that is still
  // moving. Three pixels below the top edge keeps it off the middle, where a label would be.
  auto buttonPoint = [&] {
    const QRect b = inWindow(guide->selectButton());
    return QPoint(b.center().x(), b.top() + 3);
  };
  const QImage guideShot = screenshot(QStringLiteral("style4_03_outfit_guide"), [&](const QImage& s) {
    return style4Near(s.pixelColor(buttonPoint()), QColor(0x15, 0x80, 0x3D));
  });
  EXPECT_TRUE(style4Near(guideShot.pixelColor(buttonPoint()), QColor(0x15, 0x80, 0x3D))) << "the green select button";
  // A colour unlike the body photo's keeps the two pictures apart on the screen.
  openAnswers << photo(QStringLiteral("outfit.png"), 500, 500, QColor(0x33, 0x99, 0x55));
  click(guide->selectButton());
  ASSERT_TRUE(waitUntil([&] { return !logic->state.outfitImage.get().path.isEmpty(); }));
  // The state gets the path first and the card's mark is a separate wait; outfitCard() is fetched
  // again each time instead of keeping a pointer from before the pick.
  ASSERT_TRUE(waitUntil([&] { return page->outfitCard() && page->outfitCard()->isMarked(); }));

  // The change request, then the job.
  waitForRoutesAtRest();
  // The click goes to the QPushButton inside the create button, once the guide's closing has come
  // to rest.
  click(page->createButton()->findChild<QPushButton*>());
  EditPromptSheet* prompt = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    prompt = findWidget<EditPromptSheet>(window.get());
    return prompt && prompt->isVisible();
  }));
  click(prompt->field());
  type(QStringLiteral("换成白色衬衫"));
  // The count is in characters: the typed text has 6, though it takes 18 bytes in UTF-8. The
  // counter's "6/50" below is the same number.
  ASSERT_TRUE(waitUntil([&] { return prompt->count() == 6; }));
  // A fifth of the way in from the left samples the button's fill and not its centre.
  auto makePoint = [&] {
    const QRect m = inWindow(prompt->makeButton());
    return QPoint(m.left() + m.width() / 5, m.center().y());
  };
  const QImage promptShot = screenshot(QStringLiteral("style4_04_edit_prompt"), [&](const QImage& s) {
    return style4Near(s.pixelColor(makePoint()), QColor(0x19, 0x73, 0xF9));
  });
  EXPECT_TRUE(style4Near(promptShot.pixelColor(makePoint()), QColor(0x19, 0x73, 0xF9))) << "make now is active";
  EXPECT_TRUE(style4Near(promptShot.pixelColor(inWindow(prompt).center().x(), inWindow(prompt).top() + 200),
                         kStyle4Photo))
      << "the photo above the field";
  EXPECT_EQ(prompt->counterText(), "6/50");
  click(prompt->makeButton());
  // The reply must be in, with exactly one submit; front() below relies on there being one.
  ASSERT_TRUE(waitUntil([&] { return answered("/play/submit").size() == 1; }, 15000));
  const QJsonObject sent = answered("/play/submit").front().bodyObject();
  EXPECT_EQ(sent.value("input_prompt").toString(), QString::fromUtf8("换成白色衬衫"));
  // Template 405 was chosen earlier, so "0" shows that the later outfit pick overrode it.
  EXPECT_EQ(sent.value("template_id").toString(), "0") << "the own outfit is sent";
  EXPECT_TRUE(sent.value("any_image").toString().contains("clothes_image"));
  ASSERT_TRUE(waitUntil([&] { return router()->currentRouteName() == "/aiToolDetail"; }));
}

}  // namespace
}  // namespace style4_e2e
