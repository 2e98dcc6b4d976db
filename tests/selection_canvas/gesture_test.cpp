// Strokes, zoom and pan driven with mouse, wheel and touch events under a FakeClock.
#include <gtest/gtest.h>

#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPointingDevice>
#include <cmath>

#include "app/core/animation.h"
#include "tests/selection_canvas/canvas_harness.h"

namespace {

// Sends mouse, wheel, touch and native gesture events to a loaded canvas and checks the strokes,
// zoom and pan they leave in its state. Positions are written in display units and turned into
// widget pixels by the harness's at(), which reads the zoom and pan of the moment, so when it is
// evaluated matters. Timers run on the fake clock: a gesture's end and the settling of the pan
// happen only when a test advances it. Finished strokes are read from the current step, and the
// harness feeds each step the canvas hands over back into it.
QPointF lastPoint(const CanvasStroke& s) { return s.path.elementAt(s.path.elementCount() - 1); }

TEST(CanvasGestures, PlacesTheMeasuredPictureAndMapsThePointerOntoIt) {
  CanvasHarness h;
  ASSERT_TRUE(h.load(h.picture()));
  const SelectionCanvasState& s = h.state();
  // An 800 × 600 picture at 640 wide is 480 tall. In the 700 × 600 canvas that leaves 60 across
  // and 120 down, split evenly into offsets of 30 and 60.
  EXPECT_DOUBLE_EQ(s.displayWidth, 640);
  EXPECT_DOUBLE_EQ(s.displayHeight, 480);
  EXPECT_DOUBLE_EQ(s.leftOffset, 30);
  EXPECT_DOUBLE_EQ(s.topOffset, 60);
  h.drag({h.at({100, 100}), h.at({200, 150})});
  ASSERT_EQ(h.strokes(), 1u);
  EXPECT_EQ(lastPoint(*s.step->strokes[0]), QPointF(200, 150));
  EXPECT_EQ(s.step->strokes[0]->path.elementAt(0), QPointF(100, 100));
  EXPECT_EQ(h.history.size(), 1u);
}

TEST(CanvasGestures, ATapLeavesNoStrokeAndRunsNoSegmentation) {
  for (BrushMode mode : {BrushMode::brush, BrushMode::lasso}) {
    CanvasHarness h(mode);
    ASSERT_TRUE(h.load(h.picture()));
    // Taken after the load and compared later, because in lasso mode loading the picture already
    // runs the encoder once.
    const int encoded = edgeSam().stats().encoderRuns;
    h.press(h.at({100, 100}));
    // Until it moves, the stroke is untouched and only among the working strokes.
    ASSERT_EQ(h.state().workingStrokes.size(), 1u);
    EXPECT_TRUE(h.state().workingStrokes[0]->untouched);
    h.release(h.at({100, 100}));
    EXPECT_EQ(h.strokes(), 0u);
    EXPECT_TRUE(h.history.empty()) << "a tap hands over no step";
    EXPECT_EQ(edgeSam().stats().encoderRuns, encoded);
    EXPECT_EQ(edgeSam().stats().decoderRuns, 0);
    EXPECT_FALSE(h.state().busy);
  }
}

TEST(CanvasGestures, ANewStrokeReplacesAnUntouchedLastStroke) {
  CanvasHarness h;
  ASSERT_TRUE(h.load(h.picture()));
  auto drawn = std::make_shared<CanvasStroke>();
  drawn->untouched = false;
  // Its flags stay at their defaults: the test relies on a new CanvasStroke counting as untouched.
  auto tap = std::make_shared<CanvasStroke>();
  auto step = std::make_shared<CanvasStep>();
  step->strokes = {drawn, tap};
  h.inputs.step = step;
  h.canvas->setInputs(h.inputs);
  h.drag({h.at({100, 100}), h.at({120, 100})});
  ASSERT_EQ(h.strokes(), 2u);
  // Compares pointers: the earlier stroke must be carried over as the same object, while the tap's
  // place goes to a new one. The total stays at two instead of growing to three.
  EXPECT_EQ(h.state().step->strokes[0], drawn);
  EXPECT_NE(h.state().step->strokes[1], tap);
  EXPECT_FALSE(h.state().step->strokes[1]->untouched);
}

TEST(CanvasGestures, AStrokeOutOfThePictureFollowsTheEdgeWhileTheRingFollowsThePointer) {
  CanvasHarness h;
  ASSERT_TRUE(h.load(h.picture()));
  const double r = h.state().brushDiameter / 2;  // 37.5
  struct Case {
    QPointF to;
    QPointF edge;
  } cases[] = {{{-80, 200}, {r, 200}}, {{900, 200}, {640 - r, 200}}, {{300, -50}, {300, r}}, {{700, 600}, {640 - r, 480 - r}}};
  // The cases share one canvas, so strokes pile up and the newest is read from the back. The
  // stroke's centre is held half a brush inside the picture: (700, 600) becomes (640 - 37.5, 480 -
  // 37.5) = (602.5, 442.5), and for (-80, 200) only x changes, to 37.5.
  for (const Case& c : cases) {
    h.press(h.at({320, 240}));
    h.move(h.at(c.to));
    ASSERT_TRUE(h.state().cursor);
    EXPECT_EQ(*h.state().cursor, c.to) << "the ring stays under the pointer";
    EXPECT_TRUE(h.state().pointerDown);
    h.release(h.at(c.to));
    EXPECT_EQ(lastPoint(*h.state().step->strokes.back()), c.edge);
    EXPECT_FALSE(h.state().cursor);
    EXPECT_FALSE(h.state().pointerDown);
  }
}

TEST(CanvasGestures, TheBrushSizeChangesOnlyNewStrokes) {
  struct Case {
    double scale;
    // At scale 0.9 the expected 67 lies below 75 × 0.9 = 67.5, so the scaled diameter is not a
    // plain product.
    double diameter;
  } cases[] = {{1.0, 75}, {0.9, 67}};
  for (const Case& c : cases) {
    CanvasHarness h(BrushMode::brush, c.scale);
    EXPECT_DOUBLE_EQ(h.state().brushDiameter, c.diameter);
  }
  CanvasHarness h;
  ASSERT_TRUE(h.load(h.picture()));
  h.drag({h.at({100, 100}), h.at({150, 100})});
  h.inputs.brushWidth = 30;
  h.canvas->setInputs(h.inputs);
  EXPECT_DOUBLE_EQ(h.state().brushDiameter, 45);
  h.drag({h.at({100, 200}), h.at({150, 200})});
  ASSERT_EQ(h.strokes(), 2u);
  // A stroke keeps the width it was drawn with, so the new inputs must not reach back to the first
  // one.
  EXPECT_DOUBLE_EQ(h.state().step->strokes[0]->width, 75);
  EXPECT_DOUBLE_EQ(h.state().step->strokes[1]->width, 45);
}

TEST(CanvasGestures, TheWheelZoomsWithinOneAndFourAndThePanSettlesInside) {
  struct Case {
    int steps;
    // A wheel step multiplies the zoom by 1.2: two steps give 1.44, while thirty would go far
    // beyond 4 and are held there.
    double zoom;
  } cases[] = {{30, 4.0}, {2, 1.44}, {-30, 1.0}};
  for (const Case& c : cases) {
    CanvasHarness h;
    ASSERT_TRUE(h.load(h.picture()));
    SelectionCanvasState& s = h.state();
    if (c.steps < 0) {
      // Zooming out needs somewhere to start from: five steps in reach about 2.49, and the wait
      // lets that gesture finish before the steps out begin.
      h.wheel(h.at({600, 400}), 5);
      h.clock.advance(400);
    }
    // Zoom at the picture's bottom right, one step at a time.
    const int sign = c.steps > 0 ? 1 : -1;
    // at() is called again for each step, since the step before has changed the zoom and pan and
    // with them the widget position of (600, 440).
    for (int i = 0; i < std::abs(c.steps); ++i) h.wheel(h.at({600, 440}), sign);
    EXPECT_NEAR(s.zoom, c.zoom, 1e-9);
    EXPECT_TRUE(s.zooming);
    h.clock.advance(100);  // the wheel gesture ends
    h.clock.advance(160);  // the pan settles
    EXPECT_FALSE(s.panAnimation()->isAnimating());
    // The zoomed picture has to cover its frame: its left edge may not pass 0 and its right edge
    // may not fall short of 640. At zoom 1.44 that allows a pan.x from -281.6 to 0; at zoom 1 only
    // 0 is left.
    EXPECT_GE(s.pan.x(), 640 * (1 - s.zoom) - 1e-9);
    EXPECT_LE(s.pan.x(), 1e-9);
    EXPECT_GE(s.pan.y(), 480 * (1 - s.zoom) - 1e-9);
    EXPECT_LE(s.pan.y(), 1e-9);
    EXPECT_EQ(s.pan, s.clampedPan);
  }
}

TEST(CanvasGestures, WheelZoomKeepsThePointUnderTheCursor) {
  CanvasHarness h;
  ASSERT_TRUE(h.load(h.picture()));
  const QPoint cursor = h.at({300, 200});
  h.wheel(cursor, 3);
  // Undoes the view mapping, which is offset + pan + zoom × display. Three steps give zoom 1.728,
  // so holding x = 300 in place takes a pan.x of 300 - 518.4 = -218.4.
  const QPointF under = (QPointF(cursor) - h.state().pan - QPointF(30, 60)) / h.state().zoom;
  EXPECT_NEAR(under.x(), 300, 1);
  EXPECT_NEAR(under.y(), 200, 1);
}

TEST(CanvasGestures, ZoomingHoldsUntilAHundredMillisecondsAfterTheLastPointer) {
  CanvasHarness h;
  ASSERT_TRUE(h.load(h.picture()));
  h.wheel(h.at({300, 200}), 2);
  h.clock.advance(100);  // the gesture ends; zooming still holds
  ASSERT_TRUE(h.state().zooming);
  // A left drag now pans instead of drawing.
  h.drag({h.at({300, 200}), h.at({280, 200})});
  // drag() gets both widget positions worked out before its press, so the pan that the drag causes
  // does not shift its own path.
  EXPECT_EQ(h.strokes(), 0u);
  h.clock.advance(100);
  EXPECT_FALSE(h.state().zooming);
  // Gives the pan time to settle, so that at() maps the next drag through a view that has come to
  // rest.
  h.clock.advance(200);
  h.drag({h.at({300, 200}), h.at({320, 200})});
  EXPECT_EQ(h.strokes(), 1u);
}

TEST(CanvasGestures, AMiddleDragPansAndSettlesInside) {
  CanvasHarness h;
  ASSERT_TRUE(h.load(h.picture()));
  h.wheel(h.at({320, 240}), 4);
  h.clock.advance(400);
  const QPointF before = h.state().pan;
  h.press(h.at({320, 240}), Qt::MiddleButton);
  h.move(h.at({300, 230}));
  // Four steps give zoom 2.0736, so 20 display units are about 41.5 pixels. The tolerance of 1
  // covers at() rounding to whole pixels.
  EXPECT_NEAR(h.state().pan.x() - before.x(), -20 * h.state().zoom, 1);
  EXPECT_NEAR(h.state().pan.y() - before.y(), -10 * h.state().zoom, 1);
  // Far out of bounds, then released: it settles back inside.
  h.move(h.at({2000, 2000}));
  // at() is evaluated with the pan the move has just left, so the release lands at another widget
  // position than the move did.
  h.release(h.at({2000, 2000}), Qt::MiddleButton);
  h.clock.advance(300);
  // Dragging right and down pushes the pan above its upper bound, which is 0 on both axes at any
  // zoom, so it comes back to exactly that corner.
  EXPECT_EQ(h.state().pan, QPointF(0, 0));
  EXPECT_EQ(h.strokes(), 0u);
}

TEST(CanvasGestures, TwoTouchPointsPinchToZoom) {
  CanvasHarness h;
  ASSERT_TRUE(h.load(h.picture()));
  QPointingDevice* screen = QTest::createTouchDevice();
  // A touch sequence is sent when the statement ends, so both points arrive in one event and no
  // single finger is seen first.
  QTest::touchEvent(h.canvas, screen).press(0, h.at({300, 200})).press(1, h.at({340, 200}));
  // The fingers go from 40 to 80 units apart, which doubles the zoom.
  QTest::touchEvent(h.canvas, screen).move(0, h.at({280, 200})).move(1, h.at({360, 200}));
  EXPECT_NEAR(h.state().zoom, 2.0, 0.05);
  QTest::touchEvent(h.canvas, screen).release(0, h.at({280, 200})).release(1, h.at({360, 200}));
  EXPECT_EQ(h.strokes(), 0u);
  h.clock.advance(300);
  EXPECT_FALSE(h.state().zooming);
}

TEST(CanvasGestures, ATouchpadPinchZoomsAndEndsAHundredMillisecondsAfterItsLastStep) {
  CanvasHarness h;
  ASSERT_TRUE(h.load(h.picture()));
  const QPointF at = h.at({300, 200});
  for (int i = 0; i < 4; ++i) {
    QNativeGestureEvent e(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                          h.canvas->mapToGlobal(at), 0.25, QPointF());
    QCoreApplication::sendEvent(h.canvas, &e);
  }
  // Each event carries 0.25 and multiplies the zoom by 1.25, so four give about 2.44. The clock
  // stands still between them, so the 100 ms count from the same instant for all four.
  EXPECT_NEAR(h.state().zoom, std::pow(1.25, 4), 1e-9);
  h.clock.advance(99);
  EXPECT_FALSE(h.state().panAnimation()->isAnimating());
  h.clock.advance(1);
  EXPECT_TRUE(h.state().panAnimation()->isAnimating()) << "the gesture ended: the pan settles";
}

TEST(CanvasGestures, FocusBusyAndNoPictureBlockEveryGesture) {
  struct Case {
    const char* name;
    // Runs after the picture is placed, so the obstacle acts on the gestures and not on the load.
    std::function<void(CanvasHarness&)> block;
  } cases[] = {
      {"input focused", [](CanvasHarness& h) { h.state().setInputFocused(true); }},
      {"busy", [](CanvasHarness& h) { h.state().busy = true; }},
      {"drawing disabled", [](CanvasHarness& h) { h.inputs.drawingEnabled = false; h.canvas->setInputs(h.inputs); }},
      {"reset", [](CanvasHarness& h) { h.state().reset(); }},
      {"shown 0 wide", [](CanvasHarness& h) { h.state().displayWidth = 0; }},
  };
  for (const Case& c : cases) {
    CanvasHarness h;
    ASSERT_TRUE(h.load(h.picture()));
    c.block(h);
    h.drag({h.at({100, 100}), h.at({200, 100})});
    h.wheel(h.at({100, 100}), 3);
    EXPECT_EQ(h.strokes(), 0u) << c.name;
    EXPECT_DOUBLE_EQ(h.state().zoom, 1.0) << c.name;
    EXPECT_FALSE(h.state().pointerDown) << c.name;
  }
  // With no picture placed there are no offsets to map through, so the drag uses plain widget
  // positions.
  CanvasHarness empty;
  empty.drag({{100, 100}, {200, 100}});
  EXPECT_EQ(empty.strokes(), 0u);
}

}  // namespace
