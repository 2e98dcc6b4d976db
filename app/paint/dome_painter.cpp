/*
 * Paints the arch as the top of an ellipse far larger than the box: it reaches 0.4w past each side
 * and 2h below. No clip is set here, so keeping those parts out of sight is up to the caller.
 */
#include "app/paint/dome_painter.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

namespace {
constexpr double kDomeRim = 4;
}  // namespace

QRectF DomePainter::outerEllipse(QSizeF size) {
  const double w = size.width(), h = size.height();
  return QRectF(w / 2 - 0.9 * w, 0, 1.8 * w, 3 * h);
}

QRectF DomePainter::innerEllipse(QSizeF size) {
  const QRectF outer = outerEllipse(size);
  const double h = size.height();
  if (h <= 0) return outer;
  // Takes 4 off the top and bottom of the height. At h = 120 the scale is 352 / 360; the width
  // shrinks by the same ratio, so the rim's thickness differs at the sides.
  const double scale = (3 * h - 2 * kDomeRim) / (3 * h);
  QRectF inner(0, 0, outer.width() * scale, outer.height() * scale);
  inner.moveCenter(outer.center());
  return inner;
}

void DomePainter::paint(QPainter& painter, QSizeF size) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  if (!highlighted) {
    painter.setBrush(QColor(57, 57, 57));
    painter.drawEllipse(outerEllipse(size));
    painter.restore();
    return;
  }
  painter.setBrush(QColor(176, 176, 176));
  painter.drawEllipse(outerEllipse(size));
  QLinearGradient face(QPointF(size.width() / 2, size.height()), QPointF(size.width() / 2, 0));
  face.setColorAt(0, QColor(213, 213, 213));
  face.setColorAt(1, QColor(153, 153, 153));
  painter.setBrush(face);
  painter.drawEllipse(innerEllipse(size));
  painter.restore();
}
