/*
 * Caps the window width before taking the margin off both sides, so windows wider than 500 px all
 * get the same content width. Results have no lower limit and turn negative when the margins
 * exceed the width.
 */
#include "app/core/dialog_widths.h"

#include <cmath>

#include "app/core/units.h"

namespace {
constexpr double kMaxDialogWidth = 500;

double cappedWidth(double windowWidth) {
  // Written out rather than std::min so that a NaN width survives.
  return (std::isnan(windowWidth) || windowWidth <= kMaxDialogWidth) ? windowWidth
                                                                      : kMaxDialogWidth;
}
}  // namespace

double dialogContentWidth(double windowWidth) { return cappedWidth(windowWidth) - 2 * su(54); }

double narrowDialogContentWidth(double windowWidth) {
  return cappedWidth(windowWidth) - 2 * su(105);
}

double pageWidthCapped(double windowWidth) { return cappedWidth(windowWidth) - 2 * su(22); }

// A NaN width fails the comparison and gives 1.0.
double wideScreenScale(double windowWidth) { return windowWidth > 400 ? su(2) : 1.0; }
