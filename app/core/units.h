#pragma once
// Screen units. Sizes in the 750 x 1624 design go through su() (layout) and sp() (text);
// both scale by min(windowWidth / 750, windowHeight / 1624), so the design fits the window's
// height as well as its width (about 0.49 in the 1200 x 800 start window).

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/core/lifetime.h"

class QWidget;

class Units {
 public:
  static constexpr double kDesignWidth = 750;
  static constexpr double kDesignHeight = 1624;

  // The scale for a window of this logical size; sizes of 0 or less give no scale (0).
  static double scaleFor(double width, double height);
  // Keeps the scale current from `window`'s size for as long as the window lives.
  static void track(QWidget* window);
  static double scale();
  // Sets the scale directly (tests; track() calls it on every resize).
  static void setScale(double scale);
  // Told after every change of the scale, for as long as `owner` lives.
  static void observe(Context owner, std::function<void()> fn);
  // Runs `fn` now and after every change of the scale: sizes set in design units that follow a
  // window maximised and back.
  static void follow(Context owner, std::function<void()> fn);
};

// A length in design units, in logical pixels.
inline double su(double x) { return x * Units::scale(); }
// A font size in design units, in logical pixels (the same scale; text follows the layout).
inline double sp(double x) { return x * Units::scale(); }
// su() in whole logical pixels, for widget geometry.
inline int suRounded(double x) { return int(std::lround(su(x))); }
// The same, never under one pixel: lines, gaps and radii that must stay visible.
inline int suPx(double x) { return std::max(1, suRounded(x)); }
