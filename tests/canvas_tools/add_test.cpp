// The add/replace page in process against the local back end: the canvas history, the
// submit check, the class tabs with the free mode, renew data, the two bodies with the mask
// the back end receives, and the page's own controls.

#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <cstdlib>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>

#include "app/core/category_tabs.h"
#include "app/features/image_tools/add_logic.h"
#include "app/features/image_tools/add_page.h"
#include "app/features/image_tools/add_tutorial_sheet.h"
#include "app/features/image_tools/canvas_tool_bar.h"
#include "app/features/image_tools/tool_page_parts.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/forms/template_panel.h"
#include "app/widgets/lists/carousel.h"
#include "tests/canvas_tools/canvas_tool_fixture.h"
#include "tests/support/find_widget.h"

using localbackend::Reply;
using localbackend::Request;

namespace {

// Holds what the add page tests share: opening the page with its data loaded, reading back what
// the last submission sent, and finding which template cards are marked.
class AddTest : public CanvasToolFixture {
 protected:
  // Waits until the logic reports its data loaded, so callers may use the tabs and groups at once.
  // The result is null when no page turned up. The check is an EXPECT because ASSERT cannot be
  // used in a function that returns a value.
  AiToolAddPage* openAdd(QVariant renew = {}, const char* type = "play_image_add") {
    auto* page = open<AiToolAddPage>("/aiToolAdd", module(type), renew);
    if (page) EXPECT_TRUE(settleUntil([&] { return page->logic()->hasLoaded(); }));
    return page;
  }
  // any_input travels as JSON text inside the JSON body, so it is parsed a second time here. With
  // no submission recorded, or with text that is not an object, the result is an empty object.
  QJsonObject anyInput() const {
    const auto r = backend.lastRequest("/play/submit");
    if (!r) return {};
    return QJsonDocument::fromJson(r->bodyObject().value("any_input").toString().toUtf8()).object();
  }
  // The picture the object store holds for an uploaded address.
  QImage stored(const QString& address) const {
    // The key is what follows the five characters of "/cos/": an address ending in "/cos/a/b.png"
    // gives "a/b.png".
    const QString key = address.mid(address.indexOf(QLatin1String("/cos/")) + 5);
    const auto object = backend.storedObject(key.toStdString());
    // A missing object and bytes that do not decode both give a null image, so callers check
    // isNull before reading pixels.
    return object ? QImage::fromData(QByteArray::fromStdString(object->bytes)) : QImage();
  }
  std::vector<ToolTemplateCard*> markedCards(AiToolAddPage* page) const {
    std::vector<ToolTemplateCard*> out;
    // cards() hands out plain widgets, so the cast picks the template cards and skips whatever
    // else is in the row. The order of the row is kept.
    for (QWidget* w : page->templatePanel()->cards())
      if (auto* c = dynamic_cast<ToolTemplateCard*>(w); c && c->isSelected()) out.push_back(c);
    return out;
  }
};

TEST_F(AddTest, HistoryDropsUndoneStepsAndUndoRedoStayInside) {
  auto* page = openAdd();
  auto logic = page->logic();
  ASSERT_TRUE(loadPicture(page->canvas()));
  // The strokes run from x 0.1 to 0.2, 0.3 to 0.4 and 0.5 to 0.6, so they stay apart. With the
  // picture as step 0 they make four steps.
  for (int i = 0; i < 3; ++i) drag(page->canvas(), {{0.1 + 0.2 * i, 0.2}, {0.2 + 0.2 * i, 0.4}});
  ASSERT_EQ(logic->state.steps.size(), 4u);
  logic->undo();
  logic->undo();
  // Two undos took the index from 3 to 1. The new stroke must drop steps 2 and 3 before it is
  // appended, which leaves three steps with the index on the last, 2.
  drag(page->canvas(), {{0.7, 0.7}, {0.8, 0.8}});
  EXPECT_EQ(logic->state.steps.size(), 3u) << "the picture, the first stroke and the new one";
  EXPECT_EQ(logic->state.stepIndex.get(), 2);
  logic->redo();
  EXPECT_EQ(logic->state.stepIndex.get(), 2) << "redo at the end stays";
  // Two undos would reach 0 from here; the other two test the lower bound.
  for (int i = 0; i < 4; ++i) logic->undo();
  EXPECT_EQ(logic->state.stepIndex.get(), 0) << "undo at 0 stays";
  // The buttons show by their opacity whether they can act: at index 0 undo is dimmed, while redo
  // is full because two steps lie ahead.
  EXPECT_LT(page->toolBar()->undoButton()->drawnOpacity(), 1.0);
  EXPECT_EQ(page->toolBar()->redoButton()->drawnOpacity(), 1.0);
}

TEST_F(AddTest, TheSubmitCheckFollowsPositionStrokesAndTheFreeMode) {
  auto* page = openAdd();
  auto logic = page->logic();
  auto& s = logic->state;
  ASSERT_TRUE(loadPicture(page->canvas()));
  EXPECT_FALSE(s.submitEnabled.get()) << "position 0";
  logic->selectMode(BrushMode::erase);
  drag(page->canvas(), {{0.2, 0.2}, {0.4, 0.4}});
  EXPECT_FALSE(s.submitEnabled.get()) << "erase strokes only";
  // Without the model archive every lasso fails: its outline selects nothing.
  logic->selectMode(BrushMode::lasso);
  drag(page->canvas(), {{0.2, 0.6}, {0.4, 0.6}, {0.4, 0.8}, {0.2, 0.8}});
  // The lasso is worked out after the mouse is released, so the submit state means something only
  // once the canvas is no longer busy.
  ASSERT_TRUE(settleUntil([&] { return !page->canvas()->state().busy; }));
  EXPECT_FALSE(s.submitEnabled.get()) << "a lasso that selected nothing";
  logic->selectMode(BrushMode::brush);
  drag(page->canvas(), {{0.6, 0.2}, {0.7, 0.4}});
  EXPECT_TRUE(s.submitEnabled.get()) << "a brush stroke, the template row shown";
  logic->undo();
  logic->undo();
  EXPECT_FALSE(s.submitEnabled.get()) << "back at the picture";
  // Undo and redo have to run the submit check themselves: the test never calls it here, yet the
  // button goes off and comes back on.
  logic->redo();
  logic->redo();
  EXPECT_TRUE(s.submitEnabled.get());

  // The free mode needs a prompt or a reference; choosing the mode does not re-check.
  page->templatePanel()->options().onClassTab(0);
  // Tab 0 is the free mode and the classes follow it, so the class at groups[i] sits on tab i + 1.
  EXPECT_TRUE(s.describeMode.get());
  EXPECT_TRUE(s.submitEnabled.get()) << "a tab switch keeps the button as it was";
  // With neither a prompt nor a reference, the check now turns the button off although a brush
  // stroke is still there.
  logic->checkSubmitActive();
  EXPECT_FALSE(s.submitEnabled.get());
  // Changing the text must run the check by itself, as nothing else is called between the edit and
  // the expectation.
  page->promptEdit()->setPlainText(QStringLiteral("一只猫"));
  EXPECT_TRUE(s.submitEnabled.get());
  page->promptEdit()->clear();
  EXPECT_FALSE(s.submitEnabled.get());
  // The fake picker hands out nextPick, so it has to be set before the pick starts.
  nextPick = pictureFile(400, 400);
  Task<> reference = logic->pickReference();
  ASSERT_TRUE(settleUntil([&] { return reference.isDone(); }));
  EXPECT_TRUE(s.submitEnabled.get()) << "a reference alone";
  logic->removeReferencePicture();
  EXPECT_FALSE(s.submitEnabled.get());

  // Back to a class: still disabled until something re-checks; the create tap does.
  page->templatePanel()->options().onClassTab(1);
  EXPECT_FALSE(s.submitEnabled.get());
  // Drops the requests recorded so far, so that the count below covers this tap alone.
  backend.clearRequests();
  Task<> submit = logic->submit();
  // A submission ends on the work page, which the task waits for.
  ASSERT_TRUE(settleUntil([&] { return !detailArgs.empty(); }));
  EXPECT_EQ(backend.requestCount("/play/submit"), 1u) << "the tap re-checks and submits";
}

TEST_F(AddTest, TheLeadingTabAndCardShowTheBoxAndAClassTabShowsItsRow) {
  auto* page = openAdd();
  auto logic = page->logic();
  auto& s = logic->state;
  ASSERT_FALSE(s.choice.groups.isEmpty());
  // The page opens on the first class, tab 1, with the first template of that class marked and the
  // prompt box hidden.
  EXPECT_EQ(s.choice.tabs->index(), 1);
  EXPECT_FALSE(page->describeBox()->isVisible());
  ASSERT_EQ(markedCards(page).size(), 1u);
  EXPECT_EQ(markedCards(page)[0]->item().template_id, s.choice.groups[0].list[0].template_id);

  page->templatePanel()->options().onClassTab(0);
  settle();
  EXPECT_TRUE(page->describeBox()->isVisible());
  EXPECT_FALSE(page->templatePanel()->row()->isVisible());
  EXPECT_TRUE(markedCards(page).empty()) << "no card marked in the free mode";

  page->templatePanel()->options().onClassTab(2);
  settle();
  EXPECT_FALSE(s.describeMode.get());
  // Tab 2 stands for groups[1], because tab 0 is taken by the free mode.
  EXPECT_EQ(s.choice.selectedClassId.get(), s.choice.groups[1].klass->class_id);
  ASSERT_EQ(markedCards(page).size(), 1u);
  EXPECT_EQ(markedCards(page)[0]->item().template_id, s.choice.groups[1].list[0].template_id);

  // The leading card enters the free mode too, on tab 0.
  auto* card = dynamic_cast<AddUniversalCard*>(page->templatePanel()->leadingCard());
  ASSERT_NE(card, nullptr);
  card->click();
  settle(400);
  EXPECT_TRUE(s.describeMode.get());
  EXPECT_EQ(s.choice.tabs->index(), 0);

  // A class without templates: only the leading card.
  const int empty = int(s.choice.groups.size());
  // With n groups the class tabs run from 1 to n, so this index is the last class; with three
  // groups it would be tab 3 for groups[2]. The test relies on the back end giving that class no
  // templates.
  page->templatePanel()->options().onClassTab(empty);
  settle();
  EXPECT_TRUE(page->templatePanel()->cards().isEmpty());
  EXPECT_NE(page->templatePanel()->leadingCard(), nullptr);
}

TEST_F(AddTest, RenewDataFillsTheFreeModeOrKeepsItsTemplate) {
  const QString base = QString::fromStdString(backend.baseUrl());
  PlayPostData renew;
  renew.type = "play_image_add";
  renew.image_url = base + "drawn/main.png";
  // "0" is the template id of the free mode, both in renew data and in the body the page submits.
  renew.template_id = "0";
  renew.any_input = QString::fromUtf8(
      QJsonDocument(QJsonObject{{"replace_prompt", "一只猫"}, {"replace_image", base + "drawn/ref.png"}}).toJson());
  // The checks below follow without another wait, so the renew data has to be applied by the time
  // the logic reports itself loaded.
  auto* page = openAdd(QVariant::fromValue(renew));
  auto& s = page->logic()->state;
  EXPECT_TRUE(s.describeMode.get());
  EXPECT_EQ(s.choice.tabs->index(), 0);
  EXPECT_EQ(page->promptEdit()->toPlainText(), "一只猫");
  EXPECT_EQ(s.referenceImage.get().image, base + "drawn/ref.png");
  // A filled path tells that the picture was really taken; the refused inputs further down are
  // recognised by an empty one.
  EXPECT_FALSE(s.referenceImage.get().path.isEmpty());
  EXPECT_EQ(s.image.get().image, renew.image_url);
  ASSERT_EQ(s.steps.size(), 1u);
  // The old page must be gone before the next one opens, because open() takes the first page of
  // its type found in the window and could return this one again.
  router->back();
  settle(50);

  // A template of the second class stays selected after the groups.
  renew.any_input.clear();
  // This template belongs to groups[1], hence tab 2 below. Loading the groups normally marks the
  // first template of the first class, and that must not override the renewed choice.
  renew.template_id = "a22";
  page = openAdd(QVariant::fromValue(renew));
  auto& t = page->logic()->state;
  EXPECT_FALSE(t.describeMode.get());
  EXPECT_EQ(t.choice.selectedTemplateId.get(), "a22");
  EXPECT_EQ(t.choice.tabs->index(), 2);
  router->back();
  settle(50);

  // Bad renew inputs: no crash, nothing taken.
  for (const char* input : {"not json", "[1,2]", R"({"replace_image":"/etc/passwd","replace_prompt":"x"})"}) {
    // The inputs are text that is no JSON, JSON that is no object, and an object whose picture is
    // a local path. The main picture is a file: address in each round, so neither picture may be
    // read.
    SCOPED_TRACE(input);
    renew.template_id = "0";
    renew.image_url = "file:///etc/hosts";
    renew.any_input = QString::fromUtf8(input);
    page = openAdd(QVariant::fromValue(renew));
    // The free mode follows from the template id "0" alone, so it is entered even when any_input
    // cannot be used.
    EXPECT_TRUE(page->logic()->state.describeMode.get());
    EXPECT_TRUE(page->logic()->state.image.get().path.isEmpty());
    EXPECT_TRUE(page->logic()->state.referenceImage.get().path.isEmpty());
    router->back();
    settle(50);
  }
}

TEST_F(AddTest, BothBodiesAndTheMaskTheBackEndReceives) {
  auto* page = openAdd();
  auto logic = page->logic();
  auto& s = logic->state;
  ASSERT_TRUE(loadPicture(page->canvas(), 800, 600));
  // The brush runs level at y 0.3 from x 0.1 to 0.6, and the erase stroke crosses it at x 0.35.
  // The mask must therefore be white at (0.15, 0.3) and black at the crossing.
  drag(page->canvas(), {{0.1, 0.3}, {0.6, 0.3}});
  logic->selectMode(BrushMode::erase);
  drag(page->canvas(), {{0.35, 0.15}, {0.35, 0.45}});
  // Template mode.
  Task<> first = logic->submit();
  // The second call starts while the first is under way and has to end by itself. Only this one is
  // awaited, since the first stays open as long as the work page does.
  Task<> second = logic->submit();
  ASSERT_TRUE(settleUntil([&] { return !detailArgs.empty() && second.isDone(); }));
  ASSERT_EQ(backend.requestCount("/play/submit"), 1u) << "a second tap sends nothing";
  QJsonObject body = backend.lastRequest("/play/submit")->bodyObject();
  EXPECT_EQ(body.value("template_id").toString(), s.choice.selectedTemplateId.get());
  EXPECT_EQ(body.value("image_url").toString(), s.image.get().image);
  // The size is sent as "width,height" in pixels of the picked picture, not as it is shown on the
  // canvas.
  EXPECT_EQ(body.value("image_size").toString(), "800,600");
  QJsonObject input = anyInput();
  // Comparing the whole key list also proves that template mode sends no prompt and no reference.
  EXPECT_EQ(input.keys(), QStringList{"replace_mask"});
  const QImage mask = stored(input.value("replace_mask").toString());
  ASSERT_FALSE(mask.isNull());
  // The mask has to match the picture pixel for pixel, not the size of the canvas widget.
  EXPECT_EQ(mask.size(), QSize(800, 600));
  // Turns a fraction into a mask pixel: (0.8, 0.8) becomes (640, 480). The limits 200 and 60 used
  // below leave slack around pure white and black.
  auto grey = [&](QPointF at) { return qGray(mask.pixel(int(at.x() * 800), int(at.y() * 600))); };
  EXPECT_GT(grey({0.15, 0.3}), 200) << "white under the brush";
  EXPECT_LT(grey({0.35, 0.3}), 60) << "black where it was erased";
  EXPECT_LT(grey({0.8, 0.8}), 60) << "black elsewhere";
  EXPECT_EQ(router->currentRouteName(), "/aiToolDetail");
  ASSERT_EQ(detailArgs.size(), 1u);
}

TEST_F(AddTest, TheFreeModeSendsItsPromptAfterTheSafetyCheck) {
  auto* page = openAdd();
  auto logic = page->logic();
  ASSERT_TRUE(loadPicture(page->canvas()));
  drag(page->canvas(), {{0.1, 0.3}, {0.6, 0.3}});
  page->templatePanel()->options().onClassTab(0);
  page->promptEdit()->setPlainText(QStringLiteral("不安全"));
  // Only the text check is made to refuse; the other routes keep their usual answers, so a
  // submission that slipped past the check would be counted.
  backend.on("/upload/checkTextSafety", [](const Request&) { return Reply::failure(10010, "文本违规"); });
  Task<> refused = logic->submit();
  // A refused submission opens no work page, so its task ends and can be awaited directly.
  ASSERT_TRUE(settleUntil([&] { return refused.isDone(); }));
  EXPECT_EQ(backend.requestCount("/play/submit"), 0u);
  EXPECT_EQ(warningMessage().get(), "文本违规");
  // The refusal path must close the loading overlay too, or it would cover the page under the
  // warning.
  EXPECT_FALSE(loadingOpen());
  // Brings back the usual answer, so the next prompt passes the check.
  backend.off("/upload/checkTextSafety");
  page->promptEdit()->setPlainText(QStringLiteral("一只猫"));
  Task<> sent = logic->submit();
  ASSERT_TRUE(settleUntil([&] { return !detailArgs.empty(); }));
  ASSERT_EQ(backend.requestCount("/play/submit"), 1u);
  EXPECT_EQ(backend.lastRequest("/play/submit")->bodyObject().value("template_id").toString(), "0");
  const QJsonObject input = anyInput();
  EXPECT_EQ(input.value("replace_prompt").toString(), "一只猫");
  // No reference was picked in this test, so the key has to be present even without a picture.
  EXPECT_TRUE(input.contains("replace_image"));
  EXPECT_TRUE(input.contains("replace_mask"));
}

TEST_F(AddTest, PageControlsFollowThePictureAndTheFocus) {
  auto* page = openAdd();
  auto logic = page->logic();
  EXPECT_LT(page->changePhotoButton()->opacity(), 0.01) << "invisible before a picture";
  // Calls the handler directly, so the refusal must come from the handler and not merely from the
  // button being invisible.
  page->changePhoto();
  EXPECT_EQ(picks, 0) << "and inert";
  logic->selectMode(BrushMode::erase);
  // Without a picture the choice of a mode is refused with a toast, and the page stays in the
  // brush mode it opened with.
  EXPECT_EQ(logic->state.brushMode, BrushMode::brush);
  EXPECT_TRUE(toasts.contains("请先选择图片"));
  ASSERT_TRUE(loadPicture(page->canvas()));
  // Waits, as the button need not be fully opaque at the moment the picture is laid out.
  EXPECT_TRUE(settleUntil([&] { return page->changePhotoButton()->opacity() > 0.99; }));

  // While the prompt has the focus, the canvas draws nothing.
  page->templatePanel()->options().onClassTab(0);
  settle();
  // Reports the focus straight to the logic instead of moving the real focus. The same drag is
  // made before and after the second call, so the focus is the only difference between them.
  logic->onPromptFocusChange(true);
  drag(page->canvas(), {{0.1, 0.3}, {0.6, 0.3}});
  EXPECT_EQ(logic->state.steps.size(), 1u);
  logic->onPromptFocusChange(false);
  drag(page->canvas(), {{0.1, 0.3}, {0.6, 0.3}});
  EXPECT_EQ(logic->state.steps.size(), 2u);
}

TEST_F(AddTest, TheTutorialTurnsEveryThreeSeconds) {
  auto* sheet = new AddTutorialSheet({"add_tutorial_q1", "add_tutorial_q2"},
                                     {"AI增加的效果不好？", "AI增加之后一点变化都没有？"}, window.get());
  sheet->resize(1200, 700);
  sheet->show();
  settle(50);
  Carousel* pager = sheet->pager();
  EXPECT_EQ(pager->currentIndex(), 0);
  // Time moves only through the fake clock. 50 ms before the turn the first page must still show.
  clock->advance(AddTutorialSheet::kTurnMs - 50);
  settle(16);
  EXPECT_EQ(pager->currentIndex(), 0);
  // The first 50 ms reach the turn, kMoveMs covers the movement to the next page, and the rest is
  // a margin.
  clock->advance(50 + AddTutorialSheet::kMoveMs + 32);
  settle(16);
  EXPECT_EQ(pager->currentIndex(), 1);
  // There are just two pages, so the second turn has to wrap from 1 to 0.
  clock->advance(AddTutorialSheet::kTurnMs + AddTutorialSheet::kMoveMs + 32);
  settle(16);
  EXPECT_EQ(pager->currentIndex(), 0) << "it loops";
  // The window is the parent and would keep the sheet until the fixture goes, so the sheet is
  // deleted here.
  delete sheet;
}

// The tutorial shows each illustration whole (its own 640 x 400 shape, not cut to the page's)
// and its page dots under the pictures, not over them, in a window as wide as the desktop's.
TEST_F(AddTest, TheTutorialShowsItsPicturesWholeWithTheDotsBelowThem) {
  window->resize(1200, 800);
  auto* sheet = new AddTutorialSheet({"add_tutorial_q1", "add_tutorial_q2"},
                                     {"AI增加的效果不好？", "AI增加之后一点变化都没有？"}, window.get());
  // Takes the height from the size hint, so the test measures the sheet at the height it asks for.
  sheet->resize(1200, sheet->sizeHint().height());
  sheet->show();
  settle(50);
  Carousel* pager = sheet->pager();
  QWidget* page = pager->item(pager->currentIndex());
  ASSERT_TRUE(page);
  // The RGB32 format has no alpha, so two pixels can be compared as plain numbers.
  const QImage shot = sheet->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRect pageRect(page->mapTo(sheet, QPoint(0, 0)), page->size());
  // The illustration: what is drawn under the question line, unlike the sheet behind it.
  const QRgb behind = shot.pixel(pageRect.left() + 2, pageRect.bottom() - 2);
  // Skips two line heights from the top of the page, so that the question text does not count as
  // part of the illustration.
  const int questionBottom = pageRect.top() + page->fontMetrics().height() * 2;
  QRect drawn;
  // Joins each pixel that differs from the background into one bounding box. The joining starts
  // from a null rectangle, so the box stays empty if nothing was drawn.
  for (int y = questionBottom; y <= pageRect.bottom(); ++y)
    for (int x = pageRect.left(); x <= pageRect.right(); ++x)
      if (shot.pixel(x, y) != behind) drawn |= QRect(x, y, 1, 1);
  ASSERT_FALSE(drawn.isEmpty());
  // 640 / 400 is 1.6, so ratios from 1.52 to 1.68 pass. A picture 800 wide but cut to 300 high
  // would give 2.67 and fail.
  EXPECT_NEAR(double(drawn.width()) / drawn.height(), 640.0 / 400.0, 0.08)
      << "the illustration is cut to " << drawn.width() << " x " << drawn.height();
  // The dots (the accent blue) lie in a strip of the pager under the pages.
  int dotPixels = 0;
  // The shot is of the whole sheet, so the pager's rectangle is mapped into the sheet's
  // coordinates before pixels are read.
  const QRect pagerRect(pager->mapTo(sheet, QPoint(0, 0)), pager->size());
  // Starts one row below the page, so dots painted over the picture are not counted.
  for (int y = pageRect.bottom() + 1; y <= pagerRect.bottom(); ++y)
    for (int x = pagerRect.left(); x <= pagerRect.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (std::abs(c.red() - 0x19) < 10 && std::abs(c.green() - 0x73) < 10 && std::abs(c.blue() - 0xF9) < 10) ++dotPixels;
    }
  EXPECT_GT(dotPixels, 0) << "no page dots under the pages (the page ends at " << pageRect.bottom() << ", the pager at "
                         << pagerRect.bottom() << ")";
  delete sheet;
}

}  // namespace
