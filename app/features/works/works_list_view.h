#pragma once
// The view side of the works lists: the pull-to-refresh list driven by the list's controller,
// and a masonry grid of cards that follows the controller's items. Cards are built inside the
// route of the page that shows them, so the card controllers they register go with it.
//
//   bindRefreshList(list, logic);
//   grid->setItemBuilder(buildInRouteOf(this, [this](int i, QWidget* reused) { ... }));
//   logic->onUpdate(this, [this] { feed_.sync(grid, logic->state.items.size(), logic->state.resets); });

#include <QtCore/QPointer>
#include <memory>
#include <optional>

#include "app/core/lifetime.h"
#include "app/core/page.h"
#include "app/core/task.h"
#include "app/features/works/works_list_base.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/lists/refresh_list.h"

namespace works_list_detail {

template <class Record>
Task<> runStep(std::weak_ptr<WorksListLogic<Record>> weak,
               std::shared_ptr<RefreshController> refresher, bool refresh) {
  std::shared_ptr<WorksListLogic<Record>> logic = weak.lock();
  if (!logic) {
    // The list outlived its controller: end the gesture rather than leave it spinning.
    if (refresh)
      refresher->finishRefresh(false);
    else
      refresher->finishLoad(false);
    co_return;
  }
  if (refresh) {
    Task<> step = logic->refreshWorks();
    co_await step;
  } else {
    Task<> step = logic->loadMoreWorks();
    co_await step;
  }
}

}  // namespace works_list_detail

// Pull-to-refresh runs refreshWorks (from page 1), reaching the end runs loadMoreWorks; the
// list shows the controller's header and footer states, which outlive the view.
template <class List>
void bindRefreshList(RefreshList* list, const std::shared_ptr<List>& logic) {
  using Record = typename List::Item;
  std::shared_ptr<RefreshController> refresher = logic->state.refresher;
  list->setController(refresher);
  std::weak_ptr<WorksListLogic<Record>> weak = std::shared_ptr<WorksListLogic<Record>>(logic);
  list->onRefresh([weak, refresher] { return works_list_detail::runStep<Record>(weak, refresher, true); });
  list->onLoadMore(
      [weak, refresher] { return works_list_detail::runStep<Record>(weak, refresher, false); });
}

// A card builder whose registrations belong to `page`'s route (none when the page has gone).
MasonryGrid::ItemBuilder buildInRouteOf(const Page* page, MasonryGrid::ItemBuilder build);

// Keeps a masonry grid's item count in step with a list controller's items: a page that
// load-more appended places only its own items; a reload places the grid anew.
class WorksGridFeed {
 public:
  void sync(MasonryGrid* grid, qsizetype count, quint64 resets);
  int shown() const { return shown_; }

 private:
  int shown_ = -1;
  quint64 resets_ = 0;
};

// What an empty list says once an answer has arrived, and where its picture sits.
struct WorksEmptyOptions {
  const char* titleKey = "global_empty_image_title";
  double topUnits = 150;                 // the gap above the picture
  std::optional<double> heightUnits{};   // the block's height; the list's when absent
};

// The empty view over a works list's (empty) grid, moving with it. Its text says whether an
// answer has arrived yet: `global_empty_title` before the first, the options' title after.
class WorksEmptyView {
 public:
  explicit WorksEmptyView(RefreshList* list, WorksEmptyOptions options = {});
  void sync(bool empty, bool firstLoad);
  QWidget* widget() const { return view_; }

 private:
  QWidget* newView(bool firstLoad) const;

  RefreshList* list_;
  WorksEmptyOptions options_;
  QPointer<QWidget> view_;
  bool firstLoad_ = true;
  Lifetime life_;
};
