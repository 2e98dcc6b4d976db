#pragma once
// Colour texts sent by the back end ("#RRGGBB", "#AARRGGBB") turned into opaque colours.

#include <QtCore/QString>
#include <QtGui/QColor>
#include <optional>

// Drops the first character unexamined and reads the rest as hexadecimal; only the lowest
// six digits decide the colour, which is always opaque. Throws std::out_of_range for an
// empty text and std::invalid_argument when the rest is empty or not hexadecimal.
QColor hexToColor(const QString& text);
// The same without throwing: std::nullopt where hexToColor fails, for pages that must not
// fail on a malformed colour from the back end.
std::optional<QColor> tryHexToColor(const QString& text);
