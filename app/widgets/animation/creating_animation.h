#pragma once
// Shared pieces of the works detail pages: the turning "creating" mark and the width their
// content takes.

class QWidget;

// A grey ring of diameter `size` (logical pixels) with a glowing blue dot on it at the top,
// turning once every 2.2 s.
QWidget* buildCreatingAnimation(double size);
// The window's width less 80 screen units.
double detailContentWidth(const QWidget* anyWidgetInWindow);
double detailContentWidth(double windowWidth);

inline constexpr int kCreatingTurnMs = 2200;
