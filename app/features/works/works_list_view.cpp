/*
 * Keeps what a works page shows in step with its list controller. The grid feed turns a new count
 * and reset number into either an append or a full placement, and the empty view takes the same
 * moments to show, hide or reword itself. Both remember what they last showed, so repeated calls
 * with unchanged state cost little.
 */
#include "app/features/works/works_list_view.h"

#include <algorithm>

#include "app/core/registry.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/widgets/lists/empty_view.h"

MasonryGrid::ItemBuilder buildInRouteOf(const Page* page, MasonryGrid::ItemBuilder build) {
  QPointer<const Page> owner(page);
  return [owner, build = std::move(build)](int index, QWidget* reused) -> QWidget* {
    // The grid builds cards while the user scrolls, long after the route was built.
    const RouteId route = owner ? owner->routeId() : 0;
    // The scope lasts until build returns, so whatever build registers falls under this route;
    // with the page gone it is route 0 with empty arguments.
    Registry::RouteScope scope(route, owner ? owner->routeArgs() : RouteArgs());
    return build(index, reused);
  };
}

void WorksGridFeed::sync(MasonryGrid* grid, qsizetype count, quint64 resets) {
  const int n = int(count);
  // With 20 shown and the same resets, a count of 30 appends 10, while 19 (a removed work) sets
  // the count anew. The initial -1 sends the first call to setItemCount.
  if (shown_ >= 0 && resets == resets_ && n >= shown_) {
    if (n > shown_) grid->appendItems(n - shown_);
  } else {
    grid->setItemCount(n);
  }
  shown_ = n;
  resets_ = resets;
}

QWidget* WorksEmptyView::newView(bool firstLoad) const {
  QWidget* view = buildEmptyView(tr_(firstLoad ? "global_empty_title" : options_.titleKey), su(options_.topUnits));
  view->setParent(list_);
  // Drags and clicks pass through to the list beneath, so an empty list can still be pulled.
  view->setAttribute(Qt::WA_TransparentForMouseEvents);
  return view;
}

WorksEmptyView::WorksEmptyView(RefreshList* list, WorksEmptyOptions options)
    : list_(list), options_(options), view_(newView(true)) {
  list_->onScrolled(life_, [this] {
    if (view_ && view_->isVisible()) view_->move(0, int(-list_->scrollOffset()));
  });
}

void WorksEmptyView::sync(bool empty, bool firstLoad) {
  // The text is swapped only while the list is empty; firstLoad_ records which text the current
  // view was built with.
  if (empty && firstLoad != firstLoad_) {
    QWidget* fresh = newView(firstLoad);
    if (view_) {
      view_->hide();
      view_->deleteLater();
    }
    view_ = fresh;
    firstLoad_ = firstLoad;
  }
  if (!view_) return;
  view_->setVisible(empty);
  if (empty) {
    const int height = options_.heightUnits ? suRounded(*options_.heightUnits)
                                            : std::max(view_->sizeHint().height(), list_->height());
    view_->setGeometry(0, int(-list_->scrollOffset()), list_->width(), height);
    view_->raise();
  }
}
