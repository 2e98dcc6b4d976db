/*
 * Paints an animated checkbox with three values: false, true and mixed. paint() turns the
 * animation's position and direction into progress from the previous value to the current one,
 * then draws the reaction circles, the box and the mark in that order, so that each lies over the
 * one before. A change from or to false spends half of the progress on the box and half on the
 * mark; a change between mixed and true swaps marks on a full box.
 */
#include "app/paint/check_painter.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>

#include "app/paint/interpolate.h"

CheckboxSide CheckboxSide::lerp(const CheckboxSide& a, const CheckboxSide& b, double t) {
  return {lerpColor(a.color, b.color, t), a.width + (b.width - a.width) * t};
}

void AppCheckboxPainter::setPosition(double value, AnimationStatus status) {
  // An unchanged state asks for no repaint.
  if (position_ == value && status_ == status) return;
  position_ = value;
  status_ = status;
  if (repaint_) repaint_();
}

QRectF AppCheckboxPainter::outerRect(QPointF origin, double t) const {
  // 0 at both ends and 1 halfway, so the box dips in size while it changes. With an edge of 18 and
  // a stroke of 2, the side at t = 0.5 is 16, moved in by 1.
  const double inset = 1 - std::abs(t - 0.5) * 2;
  const double side = edgeSize_ - strokeWidth_ * inset;
  return QRectF(origin.x() + inset, origin.y() + inset, side, side);
}

QColor AppCheckboxPainter::fillColor(double t) const {
  // The fill is done after a quarter of the way: t = 0.1 is 40% active colour.
  return t >= 0.25 ? activeColor_ : lerpColor(inactiveColor_, activeColor_, t * 4);
}

void AppCheckboxPainter::drawBox(QPainter& p, const QRectF& r, const QColor& fill,
                                 const CheckboxSide& side) const {
  QPainterPath outer;
  outer.addRoundedRect(r, shapeRadius_, shapeRadius_);
  p.fillPath(outer, fill);
  if (side.width <= 0 || side.color.alpha() == 0) return;
  // The border lies inside the box's outline.
  const double w = std::min(side.width, r.width() / 2);
  // The inner corner shrinks with the border to keep its width even: radius 3 and width 2 leave 1.
  const double innerRadius = std::max(0.0, shapeRadius_ - w);
  QPainterPath inner;
  inner.addRoundedRect(r.adjusted(w, w, -w, -w), innerRadius, innerRadius);
  p.fillPath(outer.subtracted(inner), side.color);
}

// The first half of t draws the short arm and the second half the long one; t = 0.75 reaches the
// middle of the long arm. The caller sets pen and brush.
void AppCheckboxPainter::drawCheck(QPainter& p, QPointF origin, double t) const {
  const double e = edgeSize_;
  const QPointF start = origin + QPointF(0.263 * e, 0.486 * e);
  const QPointF corner = origin + QPointF(0.444 * e, 0.653 * e);
  const QPointF end = origin + QPointF(0.736 * e, 0.360 * e);
  QPainterPath path;
  path.moveTo(start);
  if (t < 0.5) {
    path.lineTo(lerpPoint(start, corner, 2 * t));
  } else {
    path.lineTo(corner);
    path.lineTo(lerpPoint(corner, end, (t - 0.5) * 2));
  }
  p.drawPath(path);
}

void AppCheckboxPainter::drawDash(QPainter& p, QPointF origin, double t) const {
  const double e = edgeSize_;
  const QPointF start = origin + QPointF(0.2 * e, 0.5 * e);
  const QPointF mid = origin + QPointF(0.5 * e, 0.5 * e);
  const QPointF end = origin + QPointF(0.8 * e, 0.5 * e);
  // Both ends start at the middle and move apart, so t = 0 has no length and t = 1 runs from 0.2
  // to 0.8 of the edge.
  p.drawLine(lerpPoint(start, mid, 1 - t), lerpPoint(mid, end, t));
}

void AppCheckboxPainter::paintReaction(QPainter& p, QPointF centre) const {
  const bool selected = position_ > 0.5;
  QColor highlight = Qt::transparent;
  if (hoverFade_ > 0) highlight = lerpColor(highlight, hoverColor_, hoverFade_);
  // Blended over the hover colour, so a full focus fade replaces it.
  if (focusFade_ > 0) highlight = lerpColor(highlight, focusColor_, focusFade_);
  p.setPen(Qt::NoPen);
  if (highlight.alpha() > 0) {
    p.setBrush(highlight);
    p.drawEllipse(centre, splashRadius_, splashRadius_);
  }
  if (reaction_ > 0) {
    const QColor pressed = selected ? activePressedColor_ : inactivePressedColor_;
    const double r = splashRadius_ * reaction_;
    p.setBrush(pressed);
    // The circle grows while it moves from the pressed point to the centre: at 0.5 it has half the
    // radius and is halfway there.
    p.drawEllipse(pressedPosition_ && reaction_ < 1 ? lerpPoint(*pressedPosition_, centre, reaction_)
                                                    : centre,
                  r, r);
  }
}

void AppCheckboxPainter::paint(QPainter& painter, QSizeF size) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(size.width() / 2, size.height() / 2);
  paintReaction(painter, centre);

  const double e = edgeSize_;
  const QPointF origin(size.width() / 2 - e / 2, size.height() / 2 - e / 2);
  const bool running = status_ == AnimationStatus::forward || status_ == AnimationStatus::completed;
  // A reverse run counts the position down, so it is flipped: 0.3 in reverse is progress 0.7.
  const double tN = running ? position_ : 1 - position_;

  QPen stroke(checkColor_, strokeWidth_);
  stroke.setCapStyle(Qt::RoundCap);
  stroke.setJoinStyle(Qt::RoundJoin);

  const bool someFalse = previousValue_ == false || value_ == false;
  if (someFalse) {
    // t tells how far the box is filled. Going to false it falls from 1 to 0, which plays the same
    // drawing backwards.
    const double t = value_ == false ? 1 - tN : tN;
    if (t <= 0.5) {
      drawBox(painter, outerRect(origin, t), fillColor(t),
              CheckboxSide::lerp(uncheckedSide_, checkedSide_, t));
    } else {
      drawBox(painter, outerRect(origin, t), fillColor(t), checkedSide_);
      const double s = (t - 0.5) * 2;
      painter.setPen(stroke);
      // paintReaction may leave a brush set, and drawPath would fill the open check with it.
      painter.setBrush(Qt::NoBrush);
      // Asks whether both values are set, not whether both are true; with one of them mixed the
      // mark is a dash.
      if (previousValue_ && value_)
        drawCheck(painter, origin, s);
      else
        drawDash(painter, origin, s);
    }
  } else {
    // Between the mixed value and true: the box stays full, one mark turns into the other.
    drawBox(painter, outerRect(origin, 1), fillColor(1), checkedSide_);
    painter.setPen(stroke);
    painter.setBrush(Qt::NoBrush);
    if (tN > 0.5) {
      const double s = (tN - 0.5) * 2;
      if (value_ == true)
        drawCheck(painter, origin, s);
      else
        drawDash(painter, origin, s);
    } else {
      // The old mark shrinks to nothing before the new one grows: progress 0.25 leaves half of it,
      // 0.5 none.
      const double s = 1 - tN * 2;
      if (previousValue_ == true)
        drawCheck(painter, origin, s);
      else
        drawDash(painter, origin, s);
    }
  }
  painter.restore();
}
