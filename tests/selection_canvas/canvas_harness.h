#pragma once
// A page in miniature around the selection canvas: it keeps the history the canvas hands
// over and rebuilds the canvas with the latest step, as the tool pages do.

#include <QtCore/QString>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>
#include <memory>
#include <vector>

#include "app/core/clock.h"
#include "app/core/units.h"
#include "app/features/segmentation/selection_canvas.h"
#include "tests/segmentation/fixture/fixture.h"
#include "tests/support/pump.h"

class CanvasHarness {
 public:
  // The canvas 700 × 600 inside its window; an 800 × 600 picture is shown 640 × 480.
  explicit CanvasHarness(BrushMode mode = BrushMode::brush, double scale = 1.0) {
    Units::setScale(scale);
    box.placeModels(fixtureModel("encoder"), fixtureModel("decoder"));
    window.resize(700, 600);
    inputs.mode = mode;
    inputs.areaHeight = 600;
    inputs.step = std::make_shared<CanvasStep>();
    inputs.onChange = [this](CanvasStepPtr step) {
      history.push_back(step);
      inputs.step = step;
      canvas->setInputs(inputs);
    };
    canvas = new SelectionCanvas(inputs, &window);
    canvas->setGeometry(0, 0, 700, 600);
    window.show();
  }
  ~CanvasHarness() { Units::setScale(1.0); }

  SelectionCanvasState& state() { return canvas->state(); }

  // Hands the picture over and drives the clock through its waits until it is placed.
  bool load(const QString& file) {
    Task<> done = state().handleSelectImage(file);
    for (int i = 0; i < 200 && !done.isDone(); ++i) {
      clock.advance(50);
      pumpUntil([&] { return done.isDone(); }, 20);
    }
    clock.advance(500);
    return done.isDone() && state().laidOut;
  }
  QString picture(int width = 800, int height = 600) { return writePicture(box.scratch(), width, height); }

  // Canvas positions of display points (the picture at zoom 1 sits at the offsets).
  QPoint at(QPointF display) const { return canvas->state().toView(display).toPoint(); }
  void press(QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mousePress(canvas, b, {}, p); }
  void move(QPoint p) { QTest::mouseMove(canvas, p); }
  void release(QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseRelease(canvas, b, {}, p); }
  void drag(std::vector<QPoint> path, Qt::MouseButton b = Qt::LeftButton) {
    press(path.front(), b);
    for (size_t i = 1; i < path.size(); ++i) move(path[i]);
    release(path.back(), b);
  }
  void wheel(QPoint p, int steps) {
    QWheelEvent e(QPointF(p), canvas->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(canvas, &e);
  }
  size_t strokes() { return state().step ? state().step->strokes.size() : 0; }

  FakeClock clock;
  SegmentationSandbox box;
  QWidget window;
  SelectionCanvasInputs inputs;
  SelectionCanvas* canvas = nullptr;
  std::vector<CanvasStepPtr> history;
};
