// The harness with brush strokes and a segmented lasso, saved for a look and probed.
#include <gtest/gtest.h>

#include <QtCore/QDir>

#include "tests/selection_canvas/canvas_harness.h"

namespace {

bool driveUntilFree(CanvasHarness& h) {
  for (int i = 0; i < 400 && h.state().busy; ++i) {
    h.clock.advance(20);
    pumpUntil([&] { return !h.state().busy; }, 25);
  }
  return !h.state().busy;
}

TEST(CanvasShot, BrushStrokesAndASegmentedLasso) {
  CanvasHarness h(BrushMode::brush);
  const QDir shots(QStringLiteral(TAVRIN_SHOT_DIR));
  EXPECT_TRUE(h.canvas->grab().save(shots.filePath(QStringLiteral("selection_canvas_empty.png"))));
  ASSERT_TRUE(h.load(h.picture()));
  const QImage plain = h.canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
  h.drag({h.at({400, 300}), h.at({450, 340}), h.at({520, 360}), h.at({600, 330})});
  h.drag({h.at({420, 420}), h.at({600, 420})});
  h.inputs.mode = BrushMode::lasso;
  h.canvas->setInputs(h.inputs);
  h.press(h.at({100, 75}));
  for (QPointF p : {QPointF(300, 75), QPointF(300, 225), QPointF(100, 225)}) h.move(h.at(p));
  h.release(h.at({100, 225}));
  ASSERT_TRUE(driveUntilFree(h));
  ASSERT_TRUE(h.state().step->strokes.back()->points);
  h.state().onRebuild();
  const QImage shot = h.canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_TRUE(shot.save(shots.filePath(QStringLiteral("selection_canvas.png"))));

  // Blue over the picture inside the lasso's box and under the brush; the picture elsewhere.
  auto bluer = [&](QPointF display) {
    const QPoint at = h.at(display);
    return shot.pixelColor(at).blue() - plain.pixelColor(at).blue();
  };
  EXPECT_GT(bluer({200, 150}), 20) << "selected";
  EXPECT_GT(bluer({510, 420}), 20) << "brushed";
  EXPECT_EQ(bluer({200, 350}), 0) << "left alone";
  EXPECT_EQ(bluer({50, 40}), 0) << "outside the lasso's box";

  // Zoomed in, a stroke under way near the top left: the lens moves to the top right.
  h.inputs.mode = BrushMode::brush;
  h.canvas->setInputs(h.inputs);
  h.wheel(h.at({200, 150}), 3);
  h.clock.advance(400);
  h.press(QPoint(120, 120));
  h.move(QPoint(150, 130));
  EXPECT_EQ(h.state().lens.corner, FloatingTipState::Corner::topRight);
  EXPECT_TRUE(h.canvas->grab().save(shots.filePath(QStringLiteral("selection_canvas_lens.png"))));
  h.release(QPoint(150, 130));
}

}  // namespace
