#pragma once
// State of the two inspiration lists besides the home feed: the favourites (the mine page's
// fifth works tab) and the examples of one creation module ("/inspireList"). Both page through
// the back end from page 1 and hold their items by identity, so the detail pager opened on
// them edits the same records the grid shows.

#include <QtCore/QList>
#include <memory>
#include <optional>

#include "app/state/works_records.h"

class RefreshController;
class ScrollController;

struct InspireFeedListState {
  std::shared_ptr<ScrollController> scroller;
  std::shared_ptr<RefreshController> refresher;
  // Set until the first answer: the empty block says "loading" rather than "nothing here".
  bool waiting = true;
  int page = 1;  // the page the next load asks for
  QList<ExploreItemPtr> items;
  // Counts the times the items were replaced as a whole, so the grid can tell a reload from
  // an appended page.
  quint64 resets = 0;
};

struct InspireFavoritesState : InspireFeedListState {};

struct InspireListState : InspireFeedListState {
  // The module whose examples are listed (route argument `module_info`).
  std::optional<ModuleInfo> moduleInfo;
};
