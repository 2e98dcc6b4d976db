#pragma once
// Controller of the inspiration detail pager. Opening ("/inspireDetail"):
//   list_data (QList<ExploreItemPtr>), initial_page (int), is_back (bool), load_more
//   (ExploreLoadMore: called with the pager's more-loaded callback, to be answered with the
//   opener's complete list, old items first), turn_page (ExploreTurnPage: told the index).
// Arguments of another type are ignored one by one. The pager keeps its own copy of the list:
// an opener that refills its list (favourites after a collect) shifts no page until it answers
// a load-more request.

#include <QtCore/QList>
#include <QtCore/QString>

#include "app/core/logic.h"
#include "app/core/route_args.h"
#include "app/state/inspire_detail_state.h"

// "#super-inspire-pv:" + a random number: one registration per pager.
QString inspirePagerTag();

class InspirePagerLogic : public Logic {
 public:
  static constexpr int kPrefetchDelayMs = 100;
  // Forward turns onto the last this many pages ask the opener for more.
  static constexpr int kLoadMoreWindow = 3;

  InspirePagerState state;

  void readArgs(const RouteArgs& args);
  void onPageChanged(int index);
  // Schedules the detail fetch of the neighbour in `forward`'s direction; returns its index,
  // or `index` when there is none.
  int prefetchNeighbour(bool forward, int index);
  // The callback handed to load_more.
  void onMoreLoaded(const QList<ExploreItemPtr>& items);
  std::function<void(const QList<ExploreItemPtr>&)> moreLoadedCallback();
};
