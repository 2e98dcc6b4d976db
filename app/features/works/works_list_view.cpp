#include "app/features/works/works_list_view.h"

#include "app/core/registry.h"

MasonryGrid::ItemBuilder buildInRouteOf(const Page* page, MasonryGrid::ItemBuilder build) {
  QPointer<const Page> owner(page);
  return [owner, build = std::move(build)](int index, QWidget* reused) -> QWidget* {
    // The grid builds cards while the user scrolls, long after the route was built.
    const RouteId route = owner ? owner->routeId() : 0;
    Registry::RouteScope scope(route, owner ? owner->routeArgs() : RouteArgs());
    return build(index, reused);
  };
}

void WorksGridFeed::sync(MasonryGrid* grid, qsizetype count, quint64 resets) {
  const int n = int(count);
  if (shown_ >= 0 && resets == resets_ && n >= shown_) {
    if (n > shown_) grid->appendItems(n - shown_);
  } else {
    grid->setItemCount(n);
  }
  shown_ = n;
  resets_ = resets;
}
