#pragma once
// State of the inspiration detail pager ("/inspireDetail") and of one of its pages. The items
// are the opener's records by identity, so a fetched detail or a collect shows in the list the
// pager was opened from; the list itself is the pager's own copy.

#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

#include "app/state/inspire_home_state.h"
#include "app/state/works_records.h"

struct InspirePagerState {
  ViewStateCode viewState;  // 2 while a load-more request is outstanding, 3 after an answer
  QList<ExploreItemPtr> items;
  int currentIndex = 0;
  ExploreLoadMore loadMore;
  ExploreTurnPage turnPage;
  bool isBack = false;
};

struct InspireDetailState {
  ExploreItemPtr item;
  bool isBack = false;
  std::optional<MusicWorksInfo> music;
};
