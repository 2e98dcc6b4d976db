/*
 * Places a masonry grid of inspiration cards in a refresh list and fills it from a controller's
 * state, which it reads through a pointer it does not own. The constructor wires heights, card
 * building and scroll lookup once; after that the owner calls sync() whenever the state or the
 * layout changes.
 */
#include "app/features/inspiration/inspire_feed_grid.h"

#include <QtWidgets/QVBoxLayout>

#include "app/core/page.h"
#include "app/core/router.h"
#include "app/features/inspiration/inspire_card.h"
#include "app/features/inspiration/inspire_grid.h"
#include "app/features/inspiration/inspire_pager_item.h"
#include "app/widgets/animation/hero_flight_layer.h"
#include "app/widgets/lists/masonry_grid.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/lists/scroll_controller.h"

InspireFeedGrid::InspireFeedGrid(Page* page, const InspireFeedListState* state, Options options,
                                 Handlers handlers, QWidget* parent)
    : QWidget(parent), state_(state), handlers_(std::move(handlers)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  list_ = new RefreshList(this);
  list_->setController(state_->refresher);
  list_->onRefresh(handlers_.refresh);
  list_->onLoadMore(handlers_.loadMore);
  grid_ = new MasonryGrid();
  setupInspireGrid(grid_, true);
  grid_->setItemHeight([this](int i, double width) {
    // value() gives a null pointer for an index past the end, which becomes a height of 0.
    const ExploreItemPtr item = state_->items.value(i);
    return item ? inspireCardHeight(*item, width) : 0.0;
  });
  grid_->setItemBuilder(buildInRouteOf(page, [this](int i, QWidget* reused) { return buildCard(i, reused); }));
  list_->setContent(grid_);
  layout->addWidget(list_);
  QPointer<MasonryGrid> grid = grid_;
  const InspireFeedListState* s = state_;
  // Answers with a card's place only while that card is built. Otherwise the controller's
  // turnPage() gets nullopt and leaves the scroll position alone.
  state_->scroller->attach(list_, [grid, s](quint64 key) -> std::optional<QRectF> {
    if (!grid) return std::nullopt;
    for (int i = 0; i < s->items.size(); ++i)
      if (s->items.at(i)->viewKey == key)
        return grid->itemWidget(i) ? std::optional<QRectF>(grid->itemRect(i)) : std::nullopt;
    return std::nullopt;
  });
  empty_ = std::make_unique<WorksEmptyView>(
      list_, WorksEmptyOptions{options.emptyTitleKey, options.emptyTopUnits, options.emptyBoxUnits});
}

InspireFeedGrid::~InspireFeedGrid() = default;

void InspireFeedGrid::sync(bool wideLayout) {
  grid_->setColumns(inspireGridColumns(wideLayout));
  // The reset counter tells a replaced list from an unchanged one: a reload that turns 20 items
  // into 20 others has the same size.
  feed_.sync(grid_, state_->items.size(), state_->resets);
  empty_->sync(state_->items.isEmpty(), state_->waiting);
}

QWidget* InspireFeedGrid::buildCard(int i, QWidget* reused) {
  // A null or foreign widget fails the cast, and a new card is made.
  auto* card = dynamic_cast<InspireCard*>(reused);
  if (!card) card = new InspireCard();
  const ExploreItemPtr item = state_->items.value(i);
  if (!item) return card;
  // Copied so that the card's callback does not depend on this view.
  auto open = handlers_.open;
  card->setListCard(item, grid_->columnWidth(), [open, i] {
    if (open) open(i);
  });
  // The detail pager flies out of the card and back onto the card of the page it closes on.
  Router* router = installedRouter();
  // The flight's end position is computed for the area the pager will fill: the router host's
  // size, or the window's if there is none.
  const QSize area = router && router->host() ? router->host()->size() : window()->size();
  markHero(card, item->heroTag, HeroFlightShuttle(inspirePagerPictureTop(*item, QSizeF(area))));
  return card;
}

InspireCard* InspireFeedGrid::cardAt(int index) const {
  return dynamic_cast<InspireCard*>(grid_->itemWidget(index));
}
