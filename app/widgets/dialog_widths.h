#pragma once
// Widths of dialog content for a window of the given logical width: the window's width, at
// most 500 px, less a side margin in screen units on each side. A width that is not a number
// stays not a number.

double dialogContentWidth(double windowWidth);        // 54 screen units each side
double narrowDialogContentWidth(double windowWidth);  // 105 screen units each side
double pageWidthCapped(double windowWidth);           // 22 screen units each side
