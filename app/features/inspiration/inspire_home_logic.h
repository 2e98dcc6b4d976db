#pragma once
// Controller of the inspiration tab: the categories ("/tweetExplore/category") as tabs and,
// per category, pages of feed items ("/tweetExplore/explore") asked with the category's
// page number and random seed. A refresh starts over at page 1 with a new seed; a load that
// reads an empty page ends the category ("no more") until the next refresh. A page that
// failed or could not be read keeps its number, so the next load asks for it again. Each
// category loads one further page at a time; a page that a refresh of its category overtook
// is dropped and keeps the page number where the refresh put it.

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <map>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/inspire_home_state.h"

struct TabChangeEvent;

class InspireHomeLogic : public Logic {
 public:
  // The categories are asked for this long after the start.
  static constexpr int kStartDelayMs = 200;
  static constexpr int kSeedBound = 999999;

  InspireHomeState state;

  InspireHomeLogic();
  void onInit() override;

  Task<bool> fetchCategories();
  // The next page of category `categoryId` (the current one when empty); never fails.
  Task<ExplorePage> fetchListData(QString categoryId = QString());
  // Pull-to-refresh of the current category.
  Task<> onRefresh();
  // The next page of the current category, appended to the category it was asked for; the
  // callback gets that category's complete list (after the page already on its way, if one is).
  Task<> loadMore(std::function<void(const QList<ExploreItemPtr>&)> callback = {});
  // Scrolls the current category's grid so the card at `index` is centred.
  void turnPage(int index);
  QList<ExploreItemPtr> currentCategoryItems() const;
  QString currentCategoryId() const { return state.tabs.selectedCategoryId.get(); }

  void onTabChange(const TabChangeEvent& event);

 private:
  Task<> start();
  Task<> refreshCategory(QString categoryId, bool fromTabRest);

  // Per category id: the load-more that runs, and the refreshes so far (an answer asked
  // before the last one is stale). Categories may switch while a page is on its way.
  std::map<QString, ActionGuard> loadingMore_;
  QHash<QString, quint64> generations_;
};
