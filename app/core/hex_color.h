#pragma once
// Colour texts sent by the back end ("#RRGGBB", "#AARRGGBB") turned into opaque colours.

#include <QtCore/QString>
#include <QtGui/QColor>
#include <optional>

// Drops the first character unexamined and reads the rest as hexadecimal; only the lowest
// six digits decide the colour, which is always opaque. Throws std::out_of_range for an
// empty text and std::invalid_argument when the rest is empty or not hexadecimal.
QColor hexToColor(const QString& text);
// The same without throwing, for pages that must not fail on a malformed colour from the back
// end: std::nullopt where hexToColor fails and for any text that does not begin with "#"
// (a colour name such as "red" is no colour here, and the caller's fallback applies).
std::optional<QColor> tryHexToColor(const QString& text);
// "#" and six or eight hex digits, nothing before or after. The alternation is grouped inside
// the anchors: the ungrouped form lets "#123456zz" and a bare "FF1A2B3C" through.
bool isHexColor(const QString& text);
