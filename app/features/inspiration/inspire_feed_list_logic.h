#pragma once
// The shared controller of the favourites and the example list: pages of inspiration items
// posted with {page: "<n>"} and read by the home feed's page reader. Pull-to-refresh starts
// over at page 1; a load appends the next page, and only an empty page that was read ends the
// list ("no more"). A failed or unreadable page keeps its number, so the next load asks for it
// again; an answer that a refresh overtook changes neither the page number nor the items. One
// load at a time: a load asked while one runs sends nothing, its callback gets the list once
// the running one has ended.
//
//   class InspireFavoritesLogic : public InspireFeedListLogic<InspireFavoritesState> {
//     InspireFavoritesLogic() : InspireFeedListLogic("/tweetExplore/collect", "collect", "收藏") {}
//     void readItem(ExploreItem& item) const override { item.is_collect = "1"; ... }
//   };

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/inspire_lists_state.h"

template <class State>
class InspireFeedListLogic : public Logic {
 public:
  using ItemsCallback = std::function<void(const QList<ExploreItemPtr>&)>;
  // The first page is asked for this long after the start.
  static constexpr int kStartDelayMs = 200;

  State state;

  ~InspireFeedListLogic() override;

  // The next page; never fails (an empty page that is not `received` on failure).
  Task<ExplorePage> fetchListData();
  // Pull-to-refresh and the favourites' works-tab event: page 1 into an emptied list.
  Task<> onRefresh();
  // The next page appended; `callback` (the detail pager's) gets the complete list.
  Task<> loadMore(ItemsCallback callback = {});
  // Scrolls the grid so the card at `index` starts at the top of the view.
  void turnPage(int index);

  int requestsStarted() const { return requests_; }

 protected:
  InspireFeedListLogic(QString path, QString listKey, QString logPrefix);
  // The start's page 1, replacing the items.
  Task<> firstLoad();
  virtual QJsonObject requestBody() const;
  // Each item as it is read: its hero tag and whatever the list sets.
  virtual void readItem(ExploreItem& item) const = 0;
  const QString& logPrefix() const { return logPrefix_; }
  // The examples also log whether the card to scroll to is laid out.
  bool logsTurnRender_ = false;

 private:
  Task<ExplorePage> fetchPage(quint64 generation);

  QString path_;
  QString listKey_;
  QString logPrefix_;
  quint64 generation_ = 0;  // a refresh makes the answers of older loads stale
  int requests_ = 0;
  ActionGuard loadingMore_;
};

extern template class InspireFeedListLogic<InspireFavoritesState>;
extern template class InspireFeedListLogic<InspireListState>;
