#pragma once
// Which window edges a point near the border of a frameless window grabs.

#include <QtCore/QPoint>
#include <QtCore/QSize>
#include <QtCore/Qt>

namespace tavrin::plugins {

inline constexpr int kResizeBorder = 6;   // logical px along each edge
inline constexpr int kResizeCorner = 14;  // corners grab a longer run, easier to hit

Qt::Edges resizeEdgesAt(QPoint pos, QSize size, int border = kResizeBorder,
                        int corner = kResizeCorner);
Qt::CursorShape cursorForEdges(Qt::Edges edges);

}  // namespace tavrin::plugins
