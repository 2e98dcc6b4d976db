#pragma once
// The label chip of the Xingtu task cards and the task detail: the text at 24 units on a
// rounded chip 44 units high (radius 12), 16 units before the text and 12 after.

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <optional>

#include "app/paint/colors.h"

class QPainter;
class QWidget;

namespace pill_chip {
inline constexpr double kHeightUnits = 44;
inline constexpr double kTextUnits = 24;
inline constexpr double kRadiusUnits = 12;
inline constexpr double kLeadUnits = 16;
inline constexpr double kTrailUnits = 12;

// The chip's width for `text`, in logical pixels.
double width(const QString& text);
// Draws the chip in `box` (its height is the chip's); without a background, the theme's light grey.
void paint(QPainter& p, const QRectF& box, const QString& text, std::optional<ColorPair> background);
}  // namespace pill_chip

// The chip as a widget of its own size.
QWidget* buildPillButton(const QString& text, std::optional<ColorPair> background = std::nullopt);
