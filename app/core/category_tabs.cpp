/*
 * Keeps the selected tab, its indicator and the list state of the categories in step. An index
 * change in TabController notifies CategoryTabsBase, which copies the selection into its
 * observables, asks the hooks to load an empty list once the indicator rests, and updates the
 * screen. A new tabs reply swaps in another TabController, so the listener hangs on its own
 * lifetime, released at each swap. Choosing the main tab again takes a separate path through
 * refresh(), with a flag that blocks a second one meanwhile.
 */
#include "app/core/category_tabs.h"

#include <algorithm>

#include "app/core/animation.h"
#include "app/core/json.h"
#include "app/core/log.h"

// ---- CategoryItem

CategoryItem CategoryItem::fromJson(const QJsonObject& o) {
  CategoryItem c;
  c.categoryId = json::text(o, QStringLiteral("category_id"), QStringLiteral("1"));
  c.name = json::text(o, QStringLiteral("name"));
  c.index = int(json::integer(o, QStringLiteral("index")));
  return c;
}

QJsonObject CategoryItem::toJson() const {
  return QJsonObject{{QStringLiteral("category_id"), categoryId},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("index"), index}};
}

// ---- TabController

namespace {
// The tab bar's usual easing.
Curve tabCurve() { return Curve::cubic(0.25, 0.1, 0.25, 1.0); }
}  // namespace

TabController::TabController(int length, int initialIndex, int animationMs)
    : length_(std::max(0, length)),
      animationMs_(animationMs),
      animation_(std::make_unique<AnimationController>(animationMs)) {
  // The bounds are tab indices, so the animation value reads directly as a position: 1.5 is
  // halfway between tabs 1 and 2.
  animation_->setBounds(0, std::max(0, length_ - 1));
  index_ = previousIndex_ = std::clamp(initialIndex, 0, std::max(0, length_ - 1));
  animation_->setValue(index_);
  animation_->onStatus(lifetime_, [this](AnimationStatus status) {
    // Plain jumps to the first or last tab also report dismissed or completed; the changing_ test
    // keeps them from counting as arrivals.
    if (changing_ && (status == AnimationStatus::completed || status == AnimationStatus::dismissed))
      arrived();
  });
}

TabController::~TabController() { lifetime_.release(); }

double TabController::animationValue() const { return animation_->value(); }

void TabController::animateTo(int index) {
  if (index == index_ || index < 0 || index >= length_ || length_ < 2) return;
  previousIndex_ = index_;
  index_ = index;
  changing_ = true;
  listeners_.notify();
  if (index_ != index || !changing_) return;  // a listener moved on already
  animation_->animateTo(index, animationMs_, tabCurve());
  // With 0 ms, going from tab 0 to 1 and on to 2 ends as completed both times. The second time the
  // status does not change, so its listener stays silent and the arrival must be reported here.
  if (changing_ && !animation_->isAnimating()) arrived();  // no time to run: already there
}

void TabController::arrived() {
  changing_ = false;
  listeners_.notify();
}

void TabController::setIndex(int index) {
  if (index == index_ || index < 0 || index >= length_ || length_ < 2) return;
  previousIndex_ = index_;
  index_ = index;
  // Cleared before the value jumps, or landing on an edge tab would call arrived() and tell the
  // listeners twice.
  changing_ = false;
  animation_->setValue(index);
  listeners_.notify();
}

void TabController::setOffset(double offset) {
  // The animation's bounds clamp as well: on tab 0 an offset of -0.5 leaves the value at 0.
  animation_->setValue(index_ + std::clamp(offset, -1.0, 1.0));
}

// ---- CategoryTabsBase

CategoryTabsBase::CategoryTabsBase(CategoryTabsHooks hooks)
    : hooks_(std::move(hooks)), tabs_(std::make_shared<TabController>(0)) {}

CategoryTabsBase::~CategoryTabsBase() {
  tabListener_.release();
  lifetime_.release();
}

void CategoryTabsBase::update() {
  if (hooks_.update) hooks_.update();
}

bool CategoryTabsBase::applyTabs(QList<CategoryItem> entries) {
  if (entries.isEmpty()) return false;
  for (qsizetype i = 0; i < entries.size(); ++i) entries[i].index = int(i);
  categories_ = entries;

  tabListener_.release();  // the old controller no longer drives the selection
  tabs_ = std::make_shared<TabController>(int(entries.size()));

  listState_.clear();
  for (const CategoryItem& c : std::as_const(categories_)) {
    if (c.name.isEmpty()) {
      log(hooks_.logPrefix, " tabs end at a category without a name ", c.categoryId);
      update();
      return false;
    }
    listState_.insert(c.categoryId, hooks_.makeRefresher ? hooks_.makeRefresher(c) : nullptr);
    if (!pages.contains(c.categoryId)) pages.insert(c.categoryId, 1);
    clearList(c.categoryId);
    if (hooks_.prepareCategory) hooks_.prepareCategory(c);
  }

  selectedTab.set(categories_.first());
  selectedCategoryId.set(categories_.first().categoryId);
  // The set-up does not call the reload hook, even for the first tab; onTabIndexChange() does so
  // on later changes.
  tabs_->addListener(tabListener_, [this] { onTabIndexChange(); });
  update();
  return true;
}

// A tap from tab 0 to 2 runs this twice: first with the animation value still at 0, so only the
// selection moves, then with it at 2, when an empty list is loaded.
void CategoryTabsBase::onTabIndexChange() {
  const int i = tabs_->index();
  if (i < 0 || i >= categories_.size()) return;
  const CategoryItem c = categories_[i];
  selectedTab.set(c);
  selectedCategoryId.set(c.categoryId);
  // During a tap's animation or a swipe the index moves first; load only once it has settled.
  if (tabs_->isAtRest() && hasListState(c.categoryId) && isListEmpty(c.categoryId) &&
      hooks_.reload)
    hooks_.reload(c);
  update();
}

std::shared_ptr<RefreshTarget> CategoryTabsBase::refresher(const QString& categoryId) const {
  // Null for an unknown category or one made without a refresher; refresh() treats that as unable
  // to start.
  return listState_.value(categoryId);
}

void CategoryTabsBase::onMainTabChange(bool ownTab) {
  if (!ownTab) {
    tabCurrent = false;
    return;
  }
  if (tabCurrent && !refreshing) {
    // Set before the call because refresh() clears it at its end, which without a target can come
    // before the call returns.
    refreshing = true;
    refresh(refresher(selectedCategoryId.get()), selectedCategoryId.get());
  }
  tabCurrent = true;
}

Task<> CategoryTabsBase::refresh(std::shared_ptr<RefreshTarget> target, QString categoryId) {
  // Taken before the wait, since members may be gone after it. The target is a by-value parameter,
  // so it outlives a new applyTabs() that drops it from listState_.
  std::weak_ptr<void> alive = lifetime_.token();
  bool started = false;
  QString error;
  if (target) {
    try {
      started = co_await target->requestRefresh();
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
      started = true;  // it ran and failed
    } catch (...) {
      error = QStringLiteral("unknown error");
      started = true;
    }
  }
  if (alive.expired()) co_return;  // the screen's controller went while the refresh ran
  if (!error.isEmpty()) log(hooks_.logPrefix, " refresh error ", error);
  // A list without a view cannot refresh; clearing the flag keeps later taps working.
  if (!started) log(hooks_.logPrefix, " refresh cannot start ", categoryId);
  refreshing = false;
}
