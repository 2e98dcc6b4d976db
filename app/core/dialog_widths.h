#pragma once
// Widths of dialog content for a window of the given logical width: the window's width, at
// most 500 px, less a side margin in screen units on each side. A width that is not a number
// stays not a number.

double dialogContentWidth(double windowWidth);        // 54 screen units each side
double narrowDialogContentWidth(double windowWidth);  // 105 screen units each side
double pageWidthCapped(double windowWidth);           // 22 screen units each side

// The factor of the detail pages' bottom-bar widths: two design units in logical pixels when
// the window is wider than 400 px, else 1 (so 230 x the factor is 460 design units).
double wideScreenScale(double windowWidth);
