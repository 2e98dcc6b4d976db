#pragma once
// The arched backdrop at the bottom of the hold-to-talk overlay: a light arch with a rim
// while recording, a dark one otherwise. The overlay gives it a box as wide as itself and
// kDomeHeight high.

#include <QtCore/QRectF>
#include <QtCore/QSizeF>

class QPainter;

inline constexpr double kDomeHeight = 120;

struct DomePainter {
  bool highlighted = false;

  // The outer ellipse: centred at (w / 2, 1.5h), 1.8w by 3h, so its top touches the top edge.
  static QRectF outerEllipse(QSizeF size);
  // The lit face inside the rim: the outer ellipse scaled about its centre, 4 below its top.
  static QRectF innerEllipse(QSizeF size);
  void paint(QPainter& painter, QSizeF size) const;
  bool shouldRepaint(const DomePainter& old) const { return old.highlighted != highlighted; }
};
