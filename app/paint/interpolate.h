#pragma once
// Straight-line blends between two values at t (0 gives a, 1 gives b), for painters and
// transitions.

#include <QtCore/QPointF>
#include <QtGui/QColor>
#include <cmath>

inline QPointF lerpPoint(QPointF a, QPointF b, double t) { return a + (b - a) * t; }

// Each channel, alpha included, rounded to the nearest whole value.
inline QColor lerpColor(const QColor& a, const QColor& b, double t) {
  const auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                mix(a.alpha(), b.alpha()));
}
