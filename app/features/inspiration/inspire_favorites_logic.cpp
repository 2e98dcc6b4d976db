/*
 * Gives the shared list controller its endpoint and answer key, delays the first load, and marks
 * and prunes the collected items.
 */
#include "app/features/inspiration/inspire_favorites_logic.h"

#include "app/core/clock.h"

InspireFavoritesLogic::InspireFavoritesLogic()
    : InspireFeedListLogic(QStringLiteral("/tweetExplore/collect"), QStringLiteral("collect"),
                           QStringLiteral("收藏")) {}

void InspireFavoritesLogic::onInit() {
  appClock().after(kStartDelayMs, lifetime(), [this] { firstLoad(); });
  Logic::onInit();
}

void InspireFavoritesLogic::readItem(ExploreItem& item) const {
  // Two hyphens before the id: the tag the favourites' cards and the pager agree on.
  item.heroTag = QStringLiteral("inspire-favorite-") + QStringLiteral("-") + item.explore_id;
  item.is_collect = QStringLiteral("1");
}

void InspireFavoritesLogic::keepCollected() {
  const qsizetype before = state.items.size();
  // Null entries go too. The reset counter rises only if something went: 5 items with 1
  // uncollected leave 4 and one more reset.
  state.items.removeIf([](const ExploreItemPtr& item) { return !item || item->is_collect != QLatin1String("1"); });
  if (state.items.size() != before) ++state.resets;
  update();
}
