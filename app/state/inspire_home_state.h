#pragma once
// State of the inspiration tab: the categories as tabs, each with its items, its next page
// and the random seed every page of it is asked with (so the back end keeps one order until
// a refresh draws a new seed), its pull-to-refresh and scroll controllers.

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <functional>
#include <memory>

#include "app/core/category_tabs.h"
#include "app/state/works_records.h"

class RefreshController;
class ScrollController;

// The detail pager's two callbacks into the list it was opened from: load the next page (the
// callback gets the complete list), and bring the card at an index into view.
using ExploreLoadMore = std::function<void(std::function<void(const QList<ExploreItemPtr>&)>)>;
using ExploreTurnPage = std::function<void(int index)>;
Q_DECLARE_METATYPE(ExploreLoadMore)
Q_DECLARE_METATYPE(ExploreTurnPage)

struct InspireHomeState {
  explicit InspireHomeState(CategoryTabsHooks hooks) : tabs(std::move(hooks)) {}

  // The categories, the selected one, each category's items and next page; its flags say
  // whether the inspiration tab showed last and whether a re-selection refresh runs.
  CategoryTabs<ExploreItemPtr> tabs;
  QHash<QString, std::shared_ptr<RefreshController>> refreshers;
  QHash<QString, std::shared_ptr<ScrollController>> scrollers;
  QHash<QString, int> pageSeeds;
  // Categories whose page 1 is on its way, so a tab coming to rest again asks no second time.
  QSet<QString> firstPageLoading;
};
