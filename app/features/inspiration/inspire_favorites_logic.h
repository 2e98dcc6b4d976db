#pragma once
// Controller of the favourites, the mine page's fifth works tab: the items the user collected
// ("/tweetExplore/collect"), page 1 asked 200 ms after the start. Every item read is marked
// collected; the view reloads from page 1 when the detail page collects or uncollects.

#include "app/features/inspiration/inspire_feed_list_logic.h"

class InspireFavoritesLogic : public InspireFeedListLogic<InspireFavoritesState> {
 public:
  InspireFavoritesLogic();
  void onInit() override;

  // After the detail pager closed: the items uncollected there leave the list at once.
  void keepCollected();

 protected:
  void readItem(ExploreItem& item) const override;
};
