#pragma once
// The height of the tool pages' top bar: the view's top inset plus the toolbar.

// The top inset of the view (a status bar); none on the desktop.
double statusBarInset();
// 88 screen units.
double toolbarHeight();
double appBarFullHeight();
