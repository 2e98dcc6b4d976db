#pragma once
// Category tabs of the list screens (bots, inspiration, tools): the tab controller model, the
// set-up from a tabs reply with one list state per category, the reload of an empty category
// once the tab animation has come to rest on it, and the refresh when the screen's own main
// tab is chosen again while it shows.

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <memory>

#include "app/core/lifetime.h"
#include "app/core/obs.h"
#include "app/core/task.h"

class AnimationController;

// A tab or category entry: `category_id` ("1" when missing), `name` ("" when missing),
// `index` (0 when missing).
struct CategoryItem {
  QString categoryId = QStringLiteral("1");
  QString name;
  int index = 0;

  // A present value of the wrong type raises JsonTypeError.
  static CategoryItem fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const CategoryItem&) const = default;
};

// The selected tab of a tab bar and its animation value: the index the indicator stands at,
// fractional while it moves.
class TabController {
 public:
  static constexpr int kAnimationMs = 200;

  explicit TabController(int length, int initialIndex = 0, int animationMs = kAnimationMs);
  ~TabController();
  TabController(const TabController&) = delete;
  TabController& operator=(const TabController&) = delete;

  int length() const { return length_; }
  int index() const { return index_; }
  int previousIndex() const { return previousIndex_; }
  // True while animateTo() runs.
  bool indexIsChanging() const { return changing_; }
  double animationValue() const;
  // True when the animation has come to rest on the index.
  bool isAtRest() const { return animationValue() == index_; }

  // A tap on a tab: the index changes at once and listeners are told; the animation runs to
  // it and listeners are told again when it has come to rest. An index out of range, the
  // current index or a bar of fewer than two tabs does nothing.
  void animateTo(int index);
  // Jumps to `index` without animation (a swipe that has settled); listeners are told once.
  void setIndex(int index);
  // The drag of a swipe: the animation value follows index + offset (-1..1); the index stays
  // and listeners are not told.
  void setOffset(double offset);

  // Told after every index change and when an animated change has come to rest.
  void addListener(Context owner, std::function<void()> fn) { listeners_.add(owner, std::move(fn)); }
  // The tab animation, for the tab bar's indicator.
  AnimationController& animation() { return *animation_; }

 private:
  void arrived();

  int length_;
  int index_ = 0;
  int previousIndex_ = 0;
  bool changing_ = false;
  int animationMs_;
  std::unique_ptr<AnimationController> animation_;
  Listeners listeners_;
  Lifetime lifetime_;
};

// The pull-to-refresh list controller of one list, as the tab logic uses it; the shared
// pull-to-refresh view implements it.
class RefreshTarget {
 public:
  virtual ~RefreshTarget() = default;
  // Refreshes the list from its top (its header's refreshing state runs the screen's
  // pull-to-refresh handler). Completes with true once that refresh has run, at once when one
  // already runs, and with false when it cannot start (no list view attached).
  virtual Task<bool> requestRefresh() = 0;
};

// What the screen adds to the tabs: how its lists are made, loaded and shown.
struct CategoryTabsHooks {
  QString logPrefix;  // the screen's log prefix
  // The pull-to-refresh controller of a new category list; none when the screen has no view.
  std::function<std::shared_ptr<RefreshTarget>(const CategoryItem&)> makeRefresher{};
  // The screen's extras for a category (a scroll controller, a page seed ...).
  std::function<void(const CategoryItem&)> prepareCategory{};
  // Fetches the first page of a category, without waiting.
  std::function<void(const CategoryItem&)> reload{};
  // The controller's update().
  std::function<void()> update{};
};

class CategoryTabsBase {
 public:
  explicit CategoryTabsBase(CategoryTabsHooks hooks);
  virtual ~CategoryTabsBase();
  CategoryTabsBase(const CategoryTabsBase&) = delete;
  CategoryTabsBase& operator=(const CategoryTabsBase&) = delete;

  // The tabs reply: each entry becomes a category (its index its position), a new tab
  // controller replaces the old one, each category gets its list state (a new refresher, its
  // kept page number or 1, an empty list, the screen's extras), the first tab is selected and
  // the tab listener added. An empty reply changes nothing. An entry without a name ends the
  // set-up there: the later categories get no list state and no tab is selected (the page is
  // still updated, so it shows the new tab bar). False unless the set-up ran to its end.
  bool applyTabs(QList<CategoryItem> entries);

  // A main-frame tab change: `ownTab` when it is for this screen's tab. Chosen again while it
  // shows, the selected category refreshes from page 1; chosen from another tab it only shows;
  // while a refresh runs, nothing more happens.
  void onMainTabChange(bool ownTab);

  const QList<CategoryItem>& categories() const { return categories_; }
  const std::shared_ptr<TabController>& tabController() const { return tabs_; }
  // The list state of a category; none for categories the set-up did not reach.
  bool hasListState(const QString& categoryId) const { return listState_.contains(categoryId); }
  std::shared_ptr<RefreshTarget> refresher(const QString& categoryId) const;

  Obs<CategoryItem> selectedTab;
  Obs<QString> selectedCategoryId;
  // The next page to ask for, per category; kept across set-ups.
  QHash<QString, int> pages{{QStringLiteral("1"), 1}};
  // The screen's own tab is the one shown (true from the start: the screen is made when its
  // tab first shows); a re-selection refresh runs.
  bool tabCurrent = true;
  bool refreshing = false;

 protected:
  virtual bool isListEmpty(const QString& categoryId) const = 0;
  virtual void clearList(const QString& categoryId) = 0;

 private:
  void onTabIndexChange();
  void update();
  Task<> refresh(std::shared_ptr<RefreshTarget> target, QString categoryId);

  CategoryTabsHooks hooks_;
  QList<CategoryItem> categories_;
  std::shared_ptr<TabController> tabs_;
  QHash<QString, std::shared_ptr<RefreshTarget>> listState_;
  Lifetime tabListener_;  // the listener on the current tab controller
  Lifetime lifetime_;
};

// The tabs with the item list of each category.
template <typename Item>
class CategoryTabs final : public CategoryTabsBase {
 public:
  using CategoryTabsBase::CategoryTabsBase;

  QHash<QString, QList<Item>> items;

  // A category's page answer replaces its list.
  void setItems(const QString& categoryId, QList<Item> list) { items[categoryId] = std::move(list); }

 protected:
  bool isListEmpty(const QString& categoryId) const override {
    return items.value(categoryId).isEmpty();
  }
  void clearList(const QString& categoryId) override { items[categoryId].clear(); }
};
