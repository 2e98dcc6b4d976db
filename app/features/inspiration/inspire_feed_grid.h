#pragma once
// The view of the favourites and the example list: a pull-to-refresh list over the shared
// inspiration card grid, each cell the list form of the inspiration card (the title alone, no
// video), and the empty block while there are no items ("loading" until the first answer,
// then the list's own "nothing here" text).

#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/task.h"
#include "app/features/works/works_list_view.h"
#include "app/state/inspire_lists_state.h"

class InspireCard;
class MasonryGrid;
class Page;
class RefreshList;

class InspireFeedGrid : public QWidget {
 public:
  struct Options {
    const char* emptyTitleKey = "global_empty_favorite_title";  // after the first answer
    double emptyTopUnits = 150;
    std::optional<double> emptyBoxUnits;  // the empty block's height; the list's when absent
  };
  struct Handlers {
    std::function<Task<>()> refresh;
    std::function<Task<>()> loadMore;
    std::function<void(int index)> open;

    // Pull-to-refresh and load-more of a list controller (nothing once it has gone), and `open`.
    template <class ListLogic>
    static Handlers of(std::weak_ptr<ListLogic> weak, std::function<void(int index)> open) {
      Handlers h;
      h.refresh = [weak]() -> Task<> {
        if (auto logic = weak.lock()) return logic->onRefresh();
        return Task<>();
      };
      h.loadMore = [weak]() -> Task<> {
        if (auto logic = weak.lock()) return logic->loadMore();
        return Task<>();
      };
      h.open = std::move(open);
      return h;
    }
  };

  // `state` belongs to the controller that `page` keeps for as long as this view lives.
  InspireFeedGrid(Page* page, const InspireFeedListState* state, Options options, Handlers handlers,
                  QWidget* parent = nullptr);
  ~InspireFeedGrid() override;

  // Follows the state: a reload places the grid anew, a page that joined only its items.
  void sync(bool wideLayout);

  RefreshList* list() const { return list_; }
  MasonryGrid* grid() const { return grid_; }
  QWidget* emptyView() const { return empty_ ? empty_->widget() : nullptr; }
  // The built card of an item; null while it is out of view.
  InspireCard* cardAt(int index) const;

 private:
  QWidget* buildCard(int index, QWidget* reused);

  const InspireFeedListState* state_;
  Handlers handlers_;
  RefreshList* list_ = nullptr;
  MasonryGrid* grid_ = nullptr;
  std::unique_ptr<WorksEmptyView> empty_;
  WorksGridFeed feed_;
};
