/*
 * Drives the selection canvas with real mouse events and reads back what the overlays and the back
 * end saw. SetUp replaces the toast and loading looks with plain widgets, so toasts gather in a
 * list and the loading overlay is found by its object name. loadPicture has to come before drag,
 * because spot needs the displayed size that the layout gives the picture.
 */
#include "tests/canvas_tools/canvas_tool_fixture.h"

#include <QtTest/QTest>

#include "app/core/overlay_host.h"

void CanvasToolFixture::SetUp() {
  ToolFixture::SetUp();
  OverlayLook look;
  look.toast = [this](const QString& text) -> QWidget* {
    toasts.append(text);
    return new QWidget;
  };
  look.loading = [] {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("tool_loading"));
    return w;
  };
  setOverlayLook(look);
}

bool CanvasToolFixture::loadingOpen() const {
  if (!overlayHost()) return false;
  for (const Overlay& o : overlayHost()->openOverlays()) {
    QWidget* c = o.content();
    // The overlay's content may be the loading widget itself or a wrapper around it, so the
    // children are searched too.
    if (c && (c->objectName() == QLatin1String("tool_loading") || c->findChild<QWidget*>(QStringLiteral("tool_loading"))))
      return true;
  }
  return false;
}

size_t CanvasToolFixture::answered(const std::string& path) const {
  size_t n = 0;
  // A status of 0 marks a request still waiting for its answer; the others add one each.
  for (const auto& r : backend.requestsTo(path)) n += r.answeredStatus != 0;
  return n;
}

bool CanvasToolFixture::loadPicture(SelectionCanvas* canvas, int width, int height) {
  nextPick = pictureFile(width, height);
  Task<> pick = canvas->state().pick();
  const bool done = settleUntil([&] { return pick.isDone() && canvas->state().laidOut; });
  // Cleared so that a later pick does not take this file again.
  nextPick.clear();
  return done;
}

QPoint CanvasToolFixture::spot(SelectionCanvas* canvas, QPointF at) {
  const SelectionCanvasState& s = canvas->state();
  // Fractions are scaled to the displayed size first: (0.5, 0.5) of 400 by 300 is (200, 150).
  // toView then turns that into a point of the widget.
  return s.toView(QPointF(at.x() * s.displayWidth, at.y() * s.displayHeight)).toPoint();
}

void CanvasToolFixture::drag(SelectionCanvas* canvas, std::vector<QPointF> at) {
  // The path needs at least one point, since its front and back are read unconditionally. A single
  // point gives a press and a release in place.
  QTest::mousePress(canvas, Qt::LeftButton, {}, spot(canvas, at.front()));
  for (size_t i = 1; i < at.size(); ++i) QTest::mouseMove(canvas, spot(canvas, at[i]));
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, spot(canvas, at.back()));
  settle(50);
}

