// The erasure and add tools as a user goes through them, on a real X display against the
// local back end with the segmentation fixture models: a picture picked onto the canvas, a
// lasso segmented into points, "确定消除" polled to its result, a second erasure started from
// that result, compare and save; then the add page's template panel, a brush stroke, the free
// mode, the tutorial and a submission to the tool work page. Each step is checked on the
// screen's own picture, kept in E2E_SHOT_DIR.

#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

#include "app/core/overlay_host.h"
#include "app/features/image_tools/add_logic.h"
#include "app/features/image_tools/add_page.h"
#include "app/features/image_tools/add_tutorial_sheet.h"
#include "app/features/image_tools/canvas_tool_bar.h"
#include "app/features/image_tools/erasure_logic.h"
#include "app/features/image_tools/erasure_page.h"
#include "app/features/segmentation/selection_canvas.h"
#include "app/features/works/tool_detail_page.h"
#include "app/widgets/controls/add_picture_box.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/forms/template_panel.h"
#include "app/widgets/lists/carousel.h"
#include "app/widgets/lists/tab_page_view.h"
#include "app/widgets/sheets/app_sheet.h"
#include "tests/segmentation/fixture/fixture.h"
#include "tests/support/find_widget.h"
#include "tests/support/studio_harness.h"

namespace canvas_tools_e2e {
namespace {

using namespace studio_e2e;

// Drives the tool pages by mouse and keyboard events and checks three things: the pages' logic
// state, the requests the local back end received and the pixels on screen. The fixture places the
// segmentation models, and each test then starts the studio itself and opens its page by route.
// File dialogs are answered from queues, so an answer has to be queued before the click that asks
// for it. Canvas points are given in the picture's display coordinates and mapped to the window
// only once the canvas is laid out. Work that ends later is waited for before the next input.
const QColor kSky(0x33, 0x88, 0xcc);

// Adds up the differences of the three channels, so one tolerance covers the whole colour. The sky
// (51, 136, 204) against the disc's (40, 40, 40) gives 11 + 96 + 164 = 271, far beyond 40.
bool near(const QColor& a, const QColor& b, int within = 40) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= within;
}

class CanvasToolsE2e : public StudioHarness {
 protected:
  void SetUp() override {
    StudioHarness::SetUp();
    // A skip in the base SetUp leaves only that function, so it has to be asked for here before
    // anything more is built.
    if (IsSkipped()) return;
    sandbox_ = std::make_unique<SegmentationSandbox>();
    // The models are in place before a test body calls startStudio.
    sandbox_->placeModels(fixtureModel("encoder"), fixtureModel("decoder"));
  }
  // Reverse of SetUp: the harness comes down while the sandbox still exists. After a skipped SetUp
  // the pointer is null and the reset does nothing.
  void TearDown() override {
    StudioHarness::TearDown();
    sandbox_.reset();
  }
  // No test opens the detail page by route: the add page's submission leads to it.
  void installPages() override {
    installErasurePage();
    installAddPage();
    installToolDetailPage();
  }
  template <class P>
  P* openTool(const char* route, const char* type) {
    ModuleInfo module;
    module.type = QString::fromLatin1(type);
    RouteArgs args;
    args.insert(QStringLiteral("module_info"), QVariant::fromValue(module));
    router()->toNamed(QString::fromLatin1(route), args);
    P* page = nullptr;
    // The lambda keeps its last lookup in page, so a wait that runs out returns null and the
    // caller has to assert on the result.
    waitUntil([&] { return (page = topPage<P>()) != nullptr; });
    return page;
  }
  // A sky picture with a dark disc in its middle, what the file dialog answers next.
  QString scene(const QString& name) {
    // The disc has a radius of 120 round (450, 300), so it covers x 330 to 570 and y 180 to 420
    // and leaves the corners plain sky for the pixel checks.
    QImage image(900, 600, QImage::Format_RGB32);
    image.fill(kSky);
    QPainter p(&image);
    p.setBrush(QColor(40, 40, 40));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(450, 300), 120, 120);
    p.end();
    const QString path = files.filePath(name);
    image.save(path, "PNG");
    return path;
  }
  // Goes from display to view through the canvas's current state, then to the window, rounded to a
  // whole pixel. A point taken before the picture is laid out, or kept across a change of layout,
  // would be wrong.
  QPoint inWindowAt(SelectionCanvas* canvas, QPointF display) const {
    return canvas->mapTo(window.get(), canvas->state().toView(display).toPoint());
  }
  // A drag through the window over display points of the canvas's picture.
  void dragOn(SelectionCanvas* canvas, const std::vector<QPointF>& display) {
    // The events go to the native window, not to the canvas, so Qt picks the receiver as it does
    // for a user. An overlay lying over the canvas would take the drag, hence the waits for closed
    // overlays before it.
    QWindow* w = window->windowHandle();
    QTest::mousePress(w, Qt::LeftButton, {}, inWindowAt(canvas, display.front()));
    // Starts at 1 because the press already used the first point; the list must not be empty.
    for (size_t i = 1; i < display.size(); ++i) {
      QTest::mouseMove(w, inWindowAt(canvas, display[i]));
      pause(10);
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, inWindowAt(canvas, display.back()));
  }
  QRect canvasShot(SelectionCanvas* canvas, QRectF display) const {
    const QPoint a = inWindowAt(canvas, display.topLeft()), b = inWindowAt(canvas, display.bottomRight());
    return QRect(a, b);
  }

  std::unique_ptr<SegmentationSandbox> sandbox_;
};

TEST_F(CanvasToolsE2e, ErasureFromAPictureToTwoChainedResultsAndASave) {
  startStudio();
  auto* page = openTool<AiToolErasurePage>("/aiToolErasure", "play_inpaint");
  ASSERT_NE(page, nullptr);
  auto logic = page->logic();
  // The tool's configuration arrives after the page is up, so the test goes no further until its
  // entry is there.
  ASSERT_TRUE(waitUntil([&] { return logic->state.configsByKind.count("play_inpaint") > 0; }));
  SelectionCanvas* canvas = page->canvas();
  AddPictureBox* placeholder = canvas->placeholder();
  // The picture is taken with a condition and the same condition is asserted below, so a missing
  // label fails the test there.
  const QImage empty = screenshot(QStringLiteral("erasure_01_empty"),
                                  [&](const QImage& s) { return inked(s, inWindow(placeholder->pill())) > 80; });
  EXPECT_GT(inked(empty, inWindow(placeholder->pill())), 80) << "\"选择图片\" is on screen";
  EXPECT_GT(inked(empty, inWindow(page->createButton())), 80) << "\"确定消除\" is on screen";
  EXPECT_FALSE(page->createButton()->isTapEnabled());

  openAnswers << scene(QStringLiteral("scene.png"));
  click(placeholder->pill());
  // Both halves are needed: the logic holds the picture, and the canvas has the layout that the
  // point mapping below relies on.
  ASSERT_TRUE(waitUntil([&] { return canvas->state().laidOut && !logic->state.picture.get().image.isEmpty(); }, 20000));
  ASSERT_TRUE(waitUntil([&] { return overlayHost()->openOverlays().isEmpty(); }));
  // Near the top left corner, away from the disc. The same point later tells whether a result has
  // replaced the sky.
  const QPoint sky = inWindowAt(canvas, {30, 30});
  const QImage picked = screenshot(QStringLiteral("erasure_02_picture"),
                                   [&](const QImage& s) { return near(s.pixelColor(sky), kSky); });
  EXPECT_TRUE(near(picked.pixelColor(sky), kSky)) << "the picture fills the canvas";

  // A lasso round the disc: the fixture models turn it into points.
  const double w = canvas->state().displayWidth, h = canvas->state().displayHeight;
  const QPointF c(w / 2, h / 2);
  // The disc's radius is 120 / 900, about 0.13 of the width, so 0.2 passes clear of it. Half the
  // height of a 3:2 picture is about 0.33 of the width, so the loop also stays inside.
  const double r = w * 0.2;
  std::vector<QPointF> loop;
  // 24 steps of 15 degrees, 25 points in all: the last falls on the first and closes the loop.
  for (int i = 0; i <= 24; ++i) loop.push_back(c + QPointF(r * std::cos(i * M_PI / 12), r * std::sin(i * M_PI / 12)));
  dragOn(canvas, loop);
  ASSERT_TRUE(waitUntil([&] {
    const CanvasStepPtr step = logic->state.currentStep();
    // The stroke exists before its points do, so each level is checked before it is followed.
    return step && !step->strokes.empty() && step->strokes.back()->points && !step->strokes.back()->points->empty();
  }, 20000)) << "the lasso is segmented";
  EXPECT_TRUE(page->createButton()->isTapEnabled());
  const QImage lasso = screenshot(QStringLiteral("erasure_03_lasso"));
  Q_UNUSED(lasso);

  click(page->createButton());
  ASSERT_TRUE(waitUntil([&] { return !logic->state.resultBase.works_url.isEmpty(); }, 30000)) << "polled to its result";
  // Three polls exactly: a fourth would mean that polling went on after the finished answer.
  EXPECT_EQ(backend.requestCount("/play/works"), 3u) << "queued, running, done";
  ASSERT_TRUE(waitUntil([&] { return !logic->isPolling() && overlayHost()->openOverlays().isEmpty(); }));
  // The server's picture is a saturated scene: a pale canvas means it was never drawn.
  auto drawnResult = [&](const QImage& s) {
    const QColor c = s.pixelColor(sky);
    // Saturation alone would not do, since the sky's own is 255 * 153 / 204 = 191; the first half
    // rules out the old picture still showing.
    return !near(c, kSky) && c.hsvSaturation() > 60;
  };
  const QImage result = screenshot(QStringLiteral("erasure_04_result"), drawnResult);
  EXPECT_TRUE(drawnResult(result)) << "the server's picture replaced the sky";
  EXPECT_TRUE(page->saveButton()->isVisible());

  // Again, from the result, with the brush.
  click(page->modeButton(1));
  // The drag must not start in the lasso mode, so the switch is awaited first.
  ASSERT_TRUE(waitUntil([&] { return logic->state.brushMode == BrushMode::brush; }));
  dragOn(canvas, {{40, 40}, {120, 60}, {200, 80}});
  ASSERT_TRUE(waitUntil([&] { return page->createButton()->isTapEnabled(); }));
  // Copied before the click: it tells the second result from the first and is compared with the
  // submitted address.
  const QString first = logic->state.resultBase.works_url;
  click(page->createButton());
  ASSERT_TRUE(waitUntil([&] { return logic->state.resultBase.works_url != first && !logic->isPolling(); }, 30000));
  // The second erasure has to be sent the first result, not the picture picked at the start.
  EXPECT_EQ(backend.lastRequest("/playSpecial/inpaintSubmit")->bodyObject().value("image_url").toString(), first);
  ASSERT_TRUE(waitUntil([&] { return overlayHost()->openOverlays().isEmpty(); }));
  const QImage again = screenshot(QStringLiteral("erasure_05_again"), drawnResult);
  EXPECT_TRUE(drawnResult(again)) << "the second result is drawn";

  // Held compare: the picture the second erasure started from.
  const QPoint held = page->compareButton()->mapTo(window.get(), page->compareButton()->rect().center());
  // Pressed without a release, as the earlier picture shows only while the button is held.
  QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, held);
  ASSERT_TRUE(waitUntil([&] { return canvas->state().beforePicture; }));
  screenshot(QStringLiteral("erasure_06_compare"));
  QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, held);
  ASSERT_TRUE(waitUntil([&] { return !canvas->state().beforePicture; }));

  const QString target = files.filePath(QStringLiteral("erased.png"));
  saveAnswers << target;
  click(page->saveButton());
  // A new QFileInfo on each try, because one instance may keep the size it read first. The file
  // and the cleared unsaved mark are both awaited.
  ASSERT_TRUE(waitUntil([&] { return QFileInfo(target).size() > 0 && !logic->hasUnsavedResult(); }, 15000));
}

TEST_F(CanvasToolsE2e, AddFromTheTemplatePanelToTheToolWorkPage) {
  startStudio();
  auto* page = openTool<AiToolAddPage>("/aiToolAdd", "play_image_add");
  ASSERT_NE(page, nullptr);
  auto logic = page->logic();
  ASSERT_TRUE(waitUntil([&] { return logic->hasLoaded() && page->templatePanel()->isVisible(); }));
  const QImage panel = screenshot(QStringLiteral("add_01_panel"), [&](const QImage& s) {
    return colourCount(s, inWindow(page->templatePanel()->row())) > 4;
  });
  EXPECT_GT(colourCount(panel, inWindow(page->templatePanel()->row())), 4) << "the template cards are drawn";

  openAnswers << scene(QStringLiteral("scene.png"));
  click(page->canvas()->placeholder()->pill());
  SelectionCanvas* canvas = page->canvas();
  ASSERT_TRUE(waitUntil([&] { return canvas->state().laidOut && !logic->state.image.get().image.isEmpty(); }, 20000));
  ASSERT_TRUE(waitUntil([&] { return overlayHost()->openOverlays().isEmpty(); }));
  dragOn(canvas, {{60, 60}, {160, 90}, {260, 120}});
  ASSERT_TRUE(waitUntil([&] { return page->createButton()->isTapEnabled(); }));
  // The middle point of the drag, so the stroke has to pass over it.
  const QPoint stroke = inWindowAt(canvas, {160, 90});
  const QImage drawn = screenshot(QStringLiteral("add_02_stroke"),
                                  [&](const QImage& s) { return !near(s.pixelColor(stroke), kSky, 20); });
  EXPECT_FALSE(near(drawn.pixelColor(stroke), kSky, 20)) << "the stroke is drawn over the sky";

  // The free mode: its box instead of the row.
  click(page->templatePanel()->leadingCard());
  ASSERT_TRUE(waitUntil([&] { return page->describeBox()->isVisible(); }));
  // The click gives the editor the focus that the typed text needs.
  click(page->promptEdit());
  type(QStringLiteral("一只猫"));
  ASSERT_TRUE(waitUntil([&] { return page->createButton()->isTapEnabled(); }));
  TabBarView* tabs = page->templatePanel()->tabBar();
  ASSERT_TRUE(waitUntil([&] {
    // Centres less than a pixel apart mean the slide has ended, so the picture below does not
    // catch it halfway.
    return std::abs(tabs->indicatorRect().center().x() - QRectF(tabs->tabRect(0)).center().x()) < 1;
  })) << "the indicator settles under the free tab";
  const QImage box = screenshot(QStringLiteral("add_03_free_mode"),
                                [&](const QImage& s) { return inked(s, inWindow(page->promptEdit())) > 40; });
  EXPECT_GT(inked(box, inWindow(page->promptEdit())), 40) << "the prompt is on screen";

  click(page->tutorialButton());
  AddTutorialSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sheet = findWidget<AddTutorialSheet>(window.get())) && sheet->isVisible(); }));
  waitForRoutesAtRest();
  const QImage tutorial = screenshot(QStringLiteral("add_04_tutorial"),
                                     [&](const QImage& s) { return colourCount(s, inWindow(sheet->pager())) > 4; });
  EXPECT_GT(colourCount(tutorial, inWindow(sheet->pager())), 4) << "the illustration is drawn";
  click(sheet->doneButton());
  // Compares the page itself, not just its type: closing the sheet must return to the same
  // instance, which holds the stroke and the prompt to submit.
  ASSERT_TRUE(waitUntil([&] { return topPage<AiToolAddPage>() == page; }));
  waitForRoutesAtRest();

  click(page->createButton());
  AiToolDetailPage* detail = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (detail = topPage<AiToolDetailPage>()) != nullptr; }, 20000));
  waitForRoutesAtRest();
  screenshot(QStringLiteral("add_05_detail"));
  const QJsonObject body = backend.lastRequest("/play/submit")->bodyObject();
  // The free mode uses no template card, and the request says so with "0".
  EXPECT_EQ(body.value("template_id").toString(), "0");
  // any_input travels as a string, so the mask's key is looked for in its text.
  EXPECT_TRUE(body.value("any_input").toString().contains("replace_mask"));
}

}  // namespace
}  // namespace canvas_tools_e2e
