#pragma once
// Mouse drags for the scrolling widgets (lists, page views, carousels). A drag that starts on
// a widget or any of its children goes to the innermost enabled ancestor of the drag's axis,
// so a horizontal swipe over a vertical list reaches the page view around it. Once a drag is
// taken, the child under the mouse sees its press cancelled (moved and released far outside),
// so a card does not take the drag's end for a click.

#include <functional>

class QWidget;

enum class DragAxis { vertical, horizontal };

struct DragHandlers {
  // Asked when a drag of the axis begins, with its first movement along the axis (down or
  // right positive); false leaves it to an outer widget (a list at its top pulled down inside
  // a sheet, a page view at its last page swiped on).
  std::function<bool(double delta)> canStart{};
  std::function<void()> onStart{};
  // Movement along the axis since the last call, in logical pixels (down or right positive).
  std::function<void(double delta)> onUpdate{};
  // The drag ended with this speed along the axis, in logical pixels per second.
  std::function<void(double velocity)> onEnd{};
};

// Makes `widget` receive drags along `axis` for as long as it lives.
void enableDrag(QWidget* widget, DragAxis axis, DragHandlers handlers);

// Marks a widget that handles its own drags (a draggable box, a slider of our own): a press on
// it or its children is never taken over. Text fields, sliders, spin boxes and scroll areas
// count as such without the mark.
void setOwnsDrag(QWidget* widget, bool owns = true);

// The movement before a press becomes a drag.
inline constexpr int kDragSlopPx = 8;
