/*
 * Converts submit results to and from JSON, decides whether a history step selects anything,
 * copies steps, and computes where the picture and the magnifier lens go. The two placements are
 * plain arithmetic on their inputs, except that the lens keeps its corner between calls.
 */
#include "app/state/selection_canvas_records.h"

#include "app/core/json.h"

ToolSubmitResult ToolSubmitResult::fromJson(const QJsonObject& o) {
  ToolSubmitResult r;
  r.status = json::textLoose(o, QStringLiteral("status"));
  r.works_id = json::textLoose(o, QStringLiteral("works_id"));
  r.works_url = json::textLoose(o, QStringLiteral("works_url"));
  r.download_works_url = json::textLoose(o, QStringLiteral("download_works_url"));
  return r;
}

QJsonObject ToolSubmitResult::toJson() const {
  return {{QStringLiteral("status"), status},
          {QStringLiteral("works_id"), works_id},
          {QStringLiteral("works_url"), works_url},
          {QStringLiteral("download_works_url"), download_works_url}};
}

bool stepSelectsSomething(const CanvasStep& step) {
  for (const CanvasStrokePtr& s : step.strokes) {
    // A null entry or an erase stroke selects nothing, so a step made only of those returns false.
    if (!s || s->erase) continue;
    if (!s->lasso || (s->points && !s->points->empty())) return true;
  }
  return false;
}

CanvasStepPtr copyCanvasState(const CanvasStep& step) {
  auto copy = std::make_shared<CanvasStep>();
  copy->base = ToolSubmitResult::fromJson(step.base.toJson());
  // Only the pointers are copied: adding a stroke to one step leaves the other alone, but changing
  // a stroke shows in both.
  copy->strokes = step.strokes;
  return copy;
}

CanvasPlacement placePicture(const CanvasPlacementInput& in) {
  const double w = in.boxWidth, h = in.boxHeight, A = in.areaHeight, W = in.screenWidth;
  const double P = in.sideWidth, m = in.margin;
  CanvasPlacement out;
  out.verticalMargin = (A - h) / 2 - m;
  // The margin is taken off here and added back in globalLeft. With W 1000, P 100, w 300 and m 10
  // this is 290, globalLeft is 400 and leftOffset is 300, the two differing by the side width.
  out.horizontalMargin = (W - w - P) / 2 - m;
  out.globalLeft = out.horizontalMargin + m + P;
  out.globalTop = out.verticalMargin + in.statusInset + in.toolbarHeight + m + in.topAllowance;
  out.touchPoint = QPointF(w / 2, h / 2);
  // Inside the canvas, which starts right of the side panels: the side width is not part of
  // the picture's offset there.
  out.leftOffset = (W - P - w) / 2;
  out.topOffset = (A - h) / 2;
  out.viewCentre = QPointF((W - P) / 2, A / 2);
  return out;
}

void FloatingTipState::checkPlacement(QPointF touch, double zoom, QPointF offset, double screenWidth,
                                      double lensSize, double margin, double unit) {
  const double sx = touch.x() * zoom + offset.x();
  const double sy = touch.y() * zoom + offset.y();
  const double reach = lensSize + margin;
  if (sx < reach && sy < reach) corner = Corner::topRight;
  // When neither test holds, the corner from the previous call stays, so the lens does not jump
  // back as the pointer leaves a corner.
  if (screenWidth - sx < reach && sy < reach) corner = Corner::topLeft;
  double x = touch.x();
  double e = 112 * unit;
  if (corner == Corner::topRight) {
    // Divided by zoom because transform multiplies x by zoom again; the net shift is screenWidth -
    // lensSize in screen units.
    x -= (screenWidth - lensSize) / zoom;
    e = 70 * unit;
  }
  const double f = 110 * unit;
  transform = QPointF(-x * zoom - offset.x() + e + 15 * unit, -touch.y() * zoom - offset.y() + f + 15 * unit);
}
