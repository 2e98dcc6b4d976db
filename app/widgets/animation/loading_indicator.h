#pragma once
// The app's loading indicator: the built-in loading picture turning once every 1.2 s.

class QWidget;

inline constexpr int kLoadingIndicatorTurnMs = 1200;

// `units` square, in screen units.
QWidget* buildLoadingIndicator(double units);
