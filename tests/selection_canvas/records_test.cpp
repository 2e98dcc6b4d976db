// Steps, results, the lens placement and the picture placement.
#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>

#include "app/state/selection_canvas_records.h"
#include "tests/selection_canvas/canvas_harness.h"

namespace {

// Checks the plain records behind the selection canvas and one rule of the canvas itself. Steps,
// submit results, the lens and the picture placement are called directly with small literal
// inputs, so no widget is involved until the last test, which builds a CanvasHarness and feeds it
// steps through setInputs. The lens keeps its corner between calls, so the order of its cases is
// part of the expectation. The placement numbers are worked by hand rather than recomputed with
// the code's own formulas.
TEST(CanvasRecords, ACopiedStepKeepsItsOwnStrokeList) {
  auto first = std::make_shared<CanvasStep>();
  first->base.works_url = QStringLiteral("https://cdn.example/a.png");
  first->strokes.push_back(std::make_shared<CanvasStroke>());
  CanvasStepPtr copy = copyCanvasState(*first);
  // This push goes into the copy's own list, so the first step still counts one stroke. The list
  // elements are shared pointers, which is why both steps hold the same object at index 0.
  copy->strokes.push_back(std::make_shared<CanvasStroke>());
  copy->base.works_url = QStringLiteral("https://cdn.example/b.png");
  EXPECT_EQ(first->strokes.size(), 1u);
  EXPECT_EQ(first->base.works_url, QStringLiteral("https://cdn.example/a.png"));
  EXPECT_EQ(copy->strokes[0], first->strokes[0]) << "the same stroke objects";
}

TEST(CanvasRecords, ASubmitResultReadsMissingAndNullKeysAsEmpty) {
  // Three kinds of input in one object: works_id is a JSON number that must read as the text "7",
  // works_url is null, and download_works_url is absent.
  const QJsonObject o = QJsonDocument::fromJson(R"({"status":"2","works_id":7,"works_url":null})").object();
  const ToolSubmitResult r = ToolSubmitResult::fromJson(o);
  EXPECT_EQ(r.status, QStringLiteral("2"));
  EXPECT_EQ(r.works_id, QStringLiteral("7"));
  EXPECT_EQ(r.works_url, QString());
  EXPECT_EQ(r.download_works_url, QString());
  EXPECT_EQ(ToolSubmitResult::fromJson(r.toJson()), r);
}

TEST(CanvasRecords, TheLensMovesOutOfThePointersWay) {
  // A 1000-wide canvas, zoom 1, the picture at (0, 0): screen positions are touch points.
  FloatingTipState lens;
  struct Case {
    QPointF touch;
    FloatingTipState::Corner corner;
  } cases[] = {
      {{10, 10}, FloatingTipState::Corner::topRight},
      {{500, 400}, FloatingTipState::Corner::topRight},  // the middle: it stays
      {{745, 100}, FloatingTipState::Corner::topLeft},   // within 260 of the right edge, near the top
      {{500, 400}, FloatingTipState::Corner::topLeft},
      {{100, 300}, FloatingTipState::Corner::topLeft},  // below the lens: it stays
  };
  for (const Case& c : cases) {
    // One lens serves all cases, so a case starts from the corner the previous one left. That is
    // why (500, 400) expects top right the first time and top left after (745, 100), which lies
    // 255 from the right edge.
    lens.checkPlacement(c.touch, 1, {0, 0}, 1000, 210, 50, 1);
    EXPECT_EQ(lens.corner, c.corner) << c.touch.x() << ", " << c.touch.y();
  }
  // The touch point shows inside the lens it sits in: (112 + 15, 110 + 15) top left, 85 in
  // from the top-right lens's left edge.
  lens.checkPlacement({700, 100}, 2, {30, 60}, 1000, 210, 50, 1);
  ASSERT_EQ(lens.corner, FloatingTipState::Corner::topLeft);
  // The touch lands on screen at (700 * 2 + 30, 100 * 2 + 60) = (1430, 260), so the transform must
  // be (-1303, -135) to bring it to (127, 125).
  EXPECT_EQ(QPointF(700 * 2 + 30, 100 * 2 + 60) + lens.transform, QPointF(127, 125));
  lens.checkPlacement({50, 50}, 2, {30, 60}, 1000, 210, 50, 1);
  ASSERT_EQ(lens.corner, FloatingTipState::Corner::topRight);
  // Here the screen point is (130, 160) and the target (875, 125), which makes the transform (745,
  // -35).
  EXPECT_EQ(QPointF(50 * 2 + 30, 50 * 2 + 60) + lens.transform, QPointF(1000 - 210 + 85, 125));
}

TEST(CanvasRecords, PlacesThePictureByHandWorkedNumbers) {
  CanvasPlacementInput in;
  in.boxWidth = 600;
  in.boxHeight = 400;
  in.areaHeight = 700;
  in.screenWidth = 1200;
  in.sideWidth = 128;
  in.margin = 30;
  in.statusInset = 0;
  in.toolbarHeight = 88;
  in.topAllowance = 32;
  const CanvasPlacement out = placePicture(in);
  EXPECT_DOUBLE_EQ(out.verticalMargin, 120);    // (700 - 400) / 2 - 30
  EXPECT_DOUBLE_EQ(out.horizontalMargin, 206);  // (1200 - 600 - 128) / 2 - 30
  EXPECT_DOUBLE_EQ(out.globalLeft, 364);        // 206 + 30 + 128
  EXPECT_DOUBLE_EQ(out.globalTop, 270);         // 120 + 0 + 88 + 30 + 32
  EXPECT_EQ(out.touchPoint, QPointF(300, 200));
  EXPECT_DOUBLE_EQ(out.leftOffset, 236);  // (1200 - 128 - 600) / 2: inside the canvas
  EXPECT_DOUBLE_EQ(out.topOffset, 150);
  // The offsets plus half the box: 236 + 300 and 150 + 200.
  EXPECT_EQ(out.viewCentre, QPointF(536, 350));
  // Window coordinates start where the canvas does.
  EXPECT_DOUBLE_EQ(out.globalLeft - out.leftOffset, 128);
  // The vertical shift is the toolbar's 88 plus the top allowance of 32, with a status inset of 0.
  EXPECT_DOUBLE_EQ(out.globalTop - out.topOffset, 120);
}

TEST(CanvasRecords, ANewStepDropsTheEmbeddingsOnlyForAnotherPicture) {
  CanvasHarness h(BrushMode::lasso);
  auto step = std::make_shared<CanvasStep>();
  step->base.works_url = QStringLiteral("https://cdn.example/a.png");
  h.inputs.step = step;
  h.canvas->setInputs(h.inputs);
  struct Case {
    QString address;
    bool kept;
  } cases[] = {{QStringLiteral("https://cdn.example/a.png"), true},
               {QStringLiteral("https://cdn.example/b.png"), false},
               {QString(), false}};
  for (const Case& c : cases) {
    // Filled again for each case, because a case that drops the embeddings leaves nothing for the
    // next one to keep. The comparison is with the previous case's picture, so the empty address
    // is judged against b.png.
    h.state().cachedEmbeddings = std::make_shared<FloatTensor>();
    h.state().pixelSize = QSizeF(800, 600);
    auto next = std::make_shared<CanvasStep>();
    next->base.works_url = c.address;
    h.inputs.step = next;
    h.canvas->setInputs(h.inputs);
    EXPECT_EQ(bool(h.state().cachedEmbeddings), c.kept) << c.address.toStdString();
    EXPECT_EQ(bool(h.state().pixelSize), c.kept);
    EXPECT_NE(h.state().step, next) << "the canvas works on a copy";
  }
}

}  // namespace
