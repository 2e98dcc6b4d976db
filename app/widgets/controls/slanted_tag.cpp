/*
 * Builds the outline of a slanted, rounded tag and paints it, filled and then stroked. The widget
 * only holds a SlantedTagPainter and hands it the current size on every paint, so the shape
 * follows a resize.
 */
#include "app/widgets/controls/slanted_tag.h"

#include <QtGui/QPainter>

QPainterPath SlantedTagPainter::path(QSizeF size) const {
  const double w = size.width();
  const double h = size.height();
  const double s = slantFactor * h;
  const double r = cornerRadius;
  const auto corner = [r](double cx, double cy) { return QRectF(cx - r, cy - r, 2 * r, 2 * r); };
  // Each corner is a clockwise quarter circle between its two edge points; the slanted
  // edges meet them at an angle, as the tag is drawn.
  QPainterPath p;
  // For a size of 40 x 20 with slant 0.2 and radius 3, s is 4: the top edge runs from x 7 to 37,
  // the bottom one from 33 back to 3. Negative arc sweeps go clockwise in Qt.
  p.moveTo(s + r, 0);
  p.lineTo(w - r, 0);
  p.arcTo(corner(w - r, r), 90, -90);
  p.lineTo(w - s, h - r);
  p.arcTo(corner(w - s - r, h - r), 0, -90);
  p.lineTo(r, h);
  p.arcTo(corner(r, h - r), 270, -90);
  p.lineTo(s, r);
  p.arcTo(corner(s + r, r), 180, -90);
  p.closeSubpath();
  return p;
}

void SlantedTagPainter::paint(QPainter& painter, QSizeF size) const {
  const QPainterPath p = path(size);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(p, fill);
  // A Qt pen of width 0 still draws a thin line, so no outline has to mean no stroke.
  if (outlineWidth > 0 && outline.alpha() > 0) {
    QPen pen(outline, outlineWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.strokePath(p, pen);
  }
  painter.restore();
}

bool SlantedTagPainter::shouldRepaint(const SlantedTagPainter& old) const {
  return !(old.fill == fill && old.outline == outline);
}

SlantedTag::SlantedTag(QColor fill, QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  painter_.fill = fill;
}

void SlantedTag::setPainter(const SlantedTagPainter& painter) {
  // Compared before the assignment, while painter_ still holds the shown colours.
  const bool repaint = painter.shouldRepaint(painter_);
  painter_ = painter;
  if (repaint) update();
}

void SlantedTag::paintEvent(QPaintEvent*) {
  QPainter p(this);
  painter_.paint(p, size());
}
