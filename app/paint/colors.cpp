/*
 * Keeps the dark flag in one file-local variable and resolves each pair or list against it at the
 * moment of the call. A returned colour is a plain value: one picked before a theme switch stays
 * as it was until picked again.
 */
#include "app/paint/colors.h"

#include <stdexcept>

namespace {
bool darkTheme = false;
}  // namespace

bool isDarkTheme() { return darkTheme; }

void setDarkTheme(bool dark) { darkTheme = dark; }

QColor pickThemeColor(const ColorPair& pair) { return darkTheme ? pair.dark : pair.light; }

QColor pickThemeColor(const ColorPair& pair, bool onDark) { return darkTheme || onDark ? pair.dark : pair.light; }

QColor pickThemeColor(const QList<QColor>& colors) {
  if (colors.isEmpty()) throw std::invalid_argument("pickThemeColor: empty colour list");
  return darkTheme ? colors.last() : colors.first();
}

QColor colorGreyLine() { return pickThemeColor(ColorPair{argb(0xFFDDDDDD), argb(0xFF3D3D3D)}); }
QColor colorGreyPanel() { return pickThemeColor(ColorPair{argb(0xFFF5F5F7), argb(0xFF3D3D3D)}); }
QColor colorSurface() { return pickThemeColor(colorCard); }
