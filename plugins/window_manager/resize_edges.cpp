/*
 * Maps a pointer position to the window edges it grabs, and those edges to a matching resize
 * cursor.
 */
#include "window_manager/resize_edges.h"

namespace tavrin::plugins {

Qt::Edges resizeEdgesAt(QPoint pos, QSize size, int border, int corner) {
  const int x = pos.x(), y = pos.y(), w = size.width(), h = size.height();
  if (x < 0 || y < 0 || x >= w || y >= h) return {};
  bool left = x < border, right = x >= w - border;
  bool top = y < border, bottom = y >= h - border;
  // Corners only extend a band already hit: with border 6 and corner 14, (3, 10) is left and
  // becomes top-left, while (10, 10) grabs nothing.
  if (left || right) {
    if (y < corner) top = true;
    else if (y >= h - corner) bottom = true;
  }
  if (top || bottom) {
    if (x < corner) left = true;
    else if (x >= w - corner) right = true;
  }
  Qt::Edges edges;
  edges.setFlag(Qt::LeftEdge, left);
  // In a window narrower than two borders both sides can match; left and top then win.
  edges.setFlag(Qt::RightEdge, right && !left);
  edges.setFlag(Qt::TopEdge, top);
  edges.setFlag(Qt::BottomEdge, bottom && !top);
  return edges;
}

Qt::CursorShape cursorForEdges(Qt::Edges edges) {
  const bool l = edges & Qt::LeftEdge, r = edges & Qt::RightEdge;
  const bool t = edges & Qt::TopEdge, b = edges & Qt::BottomEdge;
  if ((t && l) || (b && r)) return Qt::SizeFDiagCursor;
  if ((t && r) || (b && l)) return Qt::SizeBDiagCursor;
  if (l || r) return Qt::SizeHorCursor;
  if (t || b) return Qt::SizeVerCursor;
  return Qt::ArrowCursor;
}

}  // namespace tavrin::plugins
