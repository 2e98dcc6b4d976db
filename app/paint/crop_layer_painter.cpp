/*
 * Turns a crop rectangle into strokes: a frame with a dashed grid at its thirds, then corner
 * brackets and, while the ratio is free, handles on the edges. The dashes are real geometry: a
 * path is flattened to polygons, each is measured, and alternate stretches are cut out as open
 * contours. Both draw steps read all sizes and colours from the inputs and restore the painter
 * before they return.
 */
#include "app/paint/crop_layer_painter.h"

#include <QtGui/QPainter>
#include <QtGui/QPolygonF>
#include <cmath>

#include "app/core/units.h"
#include "app/paint/interpolate.h"

namespace {

// Length of a dash and of a gap alike, in the path's own units.
constexpr double kDashStep = 2;

// The part of `line` between the lengths `from` and `to` along it, as one open contour.
QPolygonF extract(const QPolygonF& line, double from, double to) {
  QPolygonF piece;
  double walked = 0;
  for (int i = 1; i < line.size(); ++i) {
    const QPointF a = line[i - 1];
    const QPointF b = line[i];
    const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
    const double segEnd = walked + len;
    // Takes only segments that overlap the range; the length test also keeps the divisions below
    // from dividing by zero. For (0,0), (3,0), (3,5) cut from 2 to 4, the first segment gives
    // (2,0) and (3,0), the second adds (3,1), so a dash bends round a corner.
    if (len > 0 && segEnd > from && walked < to) {
      const double s = std::max(from, walked);
      const double e = std::min(to, segEnd);
      const QPointF ps = lerpPoint(a, b, (s - walked) / len);
      if (piece.isEmpty()) piece << ps;
      piece << lerpPoint(a, b, (e - walked) / len);
    }
    walked = segEnd;
    if (walked >= to) break;
  }
  return piece;
}

double lengthOf(const QPolygonF& line) {
  double total = 0;
  for (int i = 1; i < line.size(); ++i)
    total += std::hypot(line[i].x() - line[i - 1].x(), line[i].y() - line[i - 1].y());
  return total;
}

}  // namespace

CropLayerInputs CropLayerInputs::forCropPage(const QRectF& cropRect) {
  const QColor translucentWhite(0xFF, 0xFF, 0xFF, 0x64);
  return {cropRect, QSizeF(su(29), su(8)), su(2), translucentWhite, translucentWhite};
}

QPainterPath dashPath(const QPainterPath& source) {
  QPainterPath dashed;
  for (const QPolygonF& contour : source.toSubpathPolygons()) {
    const double length = lengthOf(contour);
    // Restarts for each contour, so each begins with a gap. At length 7 the pieces are 2 to 4 and
    // 6 to 7: the last dash is cut short at the contour's end.
    bool keep = false;
    for (double d = 0; d < length; d += kDashStep, keep = !keep) {
      if (!keep) continue;
      const QPolygonF piece = extract(contour, d, d + kDashStep);
      if (piece.size() < 2) continue;
      dashed.moveTo(piece.first());
      for (int i = 1; i < piece.size(); ++i) dashed.lineTo(piece[i]);
    }
  }
  return dashed;
}

void CropLayerPainter::drawCropLines(QPainter& painter, QSizeF, const CropLayerInputs& in) const {
  const QRectF& r = in.cropRect;
  QPen pen(in.lineColor, in.lineHeight);
  // Flat ends keep the gaps open: round or square caps would lengthen each dash by half the pen
  // width at both ends, and a pen 2 wide would then fill a gap of 2.
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(r);
  const auto grid = [&](QPointF a, QPointF b) {
    QPainterPath line;
    line.moveTo(a);
    line.lineTo(b);
    painter.drawPath(dashPath(line));
  };
  // With left 30 and width 300 the upright lines stand at 130 and 230.
  const double x1 = r.left() + r.width() / 3, x2 = r.left() + 2 * r.width() / 3;
  const double y1 = r.top() + r.height() / 3, y2 = r.top() + 2 * r.height() / 3;
  grid({x1, r.top()}, {x1, r.bottom()});
  grid({x2, r.top()}, {x2, r.bottom()});
  grid({r.left(), y1}, {r.right(), y1});
  grid({r.left(), y2}, {r.right(), y2});
  painter.restore();
}

void CropLayerPainter::drawCropCorners(QPainter& painter, QSizeF,
                                       const CropLayerInputs& in) const {
  const QRectF& r = in.cropRect;
  const double a = in.cornerSize.width();
  const double L = r.left(), T = r.top(), R = r.right(), B = r.bottom();
  QPen pen(in.cornerColor, in.cornerSize.height());
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const auto polyline = [&painter](std::initializer_list<QPointF> points) {
    const QPolygonF poly(points);
    painter.drawPolyline(poly);
  };
  // Each bracket is one polyline through its corner, so the round join shapes the corner and the
  // round caps only the two free ends.
  polyline({{L, T + a}, {L, T}, {L + a, T}});
  polyline({{L, B - a}, {L, B}, {L + a, B}});
  polyline({{R, T + a}, {R, T}, {R - a, T}});
  polyline({{R, B - a}, {R, B}, {R - a, B}});
  // These handles reach one arm length to either side of the edge's middle, so they are twice as
  // long as a bracket's arm.
  if (!ratioLocked_) {
    const QPointF c = r.center();
    painter.drawLine(QPointF(L, c.y() - a), QPointF(L, c.y() + a));
    painter.drawLine(QPointF(c.x() - a, T), QPointF(c.x() + a, T));
    painter.drawLine(QPointF(R, c.y() - a), QPointF(R, c.y() + a));
    painter.drawLine(QPointF(c.x() - a, B), QPointF(c.x() + a, B));
  }
  painter.restore();
}
