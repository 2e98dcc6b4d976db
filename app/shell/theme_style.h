#pragma once
// The application's widget style: the platform's own, with every scroll bar drawn in the
// theme's colours. A native style paints its own light bars whatever the palette says, so
// the dark theme would keep them light; here the track and the handle are colour pairs
// picked when they paint, on the base style's own geometry (sizes, arrows and hit areas stay
// the platform's). applyThemePalette installs it once; the palette change of a theme switch
// repaints every bar.

#include <QtWidgets/QProxyStyle>

class ThemeStyle final : public QProxyStyle {
 public:
  // Wraps a new instance of the style named `baseKey` (the one the application runs).
  explicit ThemeStyle(const QString& baseKey);

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
};

// Makes ThemeStyle the application's style, wrapping the one in force; does nothing when it
// already is, or without a widget application.
void installThemeStyle();
