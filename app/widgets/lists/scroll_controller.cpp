/*
 * Forwards reads and commands to whichever list is attached, through a guarded pointer: without a
 * list, or once it is destroyed, reads give 0 or no box and commands do nothing.
 */
#include "app/widgets/lists/scroll_controller.h"

#include "app/widgets/lists/refresh_list.h"

void ScrollController::attach(RefreshList* list, Locator locate) {
  list_ = list;
  locate_ = std::move(locate);
}

double ScrollController::offset() const { return list_ ? list_->scrollOffset() : 0; }

double ScrollController::maxScrollExtent() const { return list_ ? list_->maxScrollOffset() : 0; }

double ScrollController::viewportExtent() const { return list_ ? list_->height() : 0; }

void ScrollController::jumpTo(double offset) {
  if (list_) list_->jumpTo(offset);
}

void ScrollController::animateTo(double offset, int durationMs) {
  if (list_) list_->animateTo(offset, durationMs);
}

std::optional<QRectF> ScrollController::boxOf(quint64 key) const {
  if (!list_ || !locate_) return std::nullopt;
  return locate_(key);
}
