#pragma once
// Fonts sized in whole logical pixels, never under one.

#include <QtGui/QFont>
#include <algorithm>
#include <cmath>

// `base` at `px` pixels, its weight kept.
inline QFont pixelFont(QFont base, double px) {
  base.setPixelSize(std::max(1, int(std::lround(px))));
  return base;
}
inline QFont pixelFont(QFont base, double px, QFont::Weight weight) {
  base = pixelFont(std::move(base), px);
  base.setWeight(weight);
  return base;
}
// The application's default font at `px` pixels.
inline QFont pixelFont(double px, QFont::Weight weight = QFont::Normal) { return pixelFont(QFont(), px, weight); }
