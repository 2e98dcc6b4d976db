/*
 * The full height sums a zero inset and the toolbar height.
 */
#include "app/core/app_bar_metrics.h"

#include "app/core/units.h"

double statusBarInset() { return 0; }
double toolbarHeight() { return su(88); }
double appBarFullHeight() { return statusBarInset() + toolbarHeight(); }
