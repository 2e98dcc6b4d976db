/*
 * Loads the categories, then pages of items for each, and keeps both in the state that listeners
 * redraw from after update(). Page requests go through fetchListData, which reads a category's
 * page number and seed and moves the number on; start, refreshCategory and loadMore decide what
 * becomes of the items. Two marks keep overlapping requests apart: firstPageLoading holds further
 * loads back while page 1 is on its way, and a generation per category, raised by each refresh,
 * exposes older answers.
 */
#include "app/features/inspiration/inspire_home_logic.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QRandomGenerator>
#include <algorithm>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/event_bus.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/state/events.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/lists/scroll_controller.h"

namespace {

int newPageSeed() { return int(QRandomGenerator::global()->bounded(InspireHomeLogic::kSeedBound)); }

QString pagesText(const QHash<QString, int>& pages) {
  QStringList parts;
  for (auto it = pages.cbegin(); it != pages.cend(); ++it)
    parts << it.key() + QStringLiteral(": ") + QString::number(it.value());
  // QHash has no fixed order; sorting as text keeps the log line stable, for example {12: 1, 7:
  // 3}.
  parts.sort();
  return QStringLiteral("{") + parts.join(QStringLiteral(", ")) + QStringLiteral("}");
}

}  // namespace

InspireHomeLogic::InspireHomeLogic()
    : state(CategoryTabsHooks{
          .logPrefix = QStringLiteral("灵感"),
          .makeRefresher =
              [this](const CategoryItem& c) -> std::shared_ptr<RefreshTarget> {
                auto refresher = std::make_shared<RefreshController>();
                state.refreshers.insert(c.categoryId, refresher);
                return refresher;
              },
          .prepareCategory =
              [this](const CategoryItem& c) {
                state.scrollers.insert(c.categoryId, std::make_shared<ScrollController>());
                // A seed already drawn is kept, because only a refresh replaces it.
                if (!state.pageSeeds.contains(c.categoryId))
                  state.pageSeeds.insert(c.categoryId, newPageSeed());
              },
          .reload = [this](const CategoryItem& c) { refreshCategory(c.categoryId, true); },
          .update = [this] { update(); },
      }) {}

void InspireHomeLogic::onInit() {
  appEventBus().on<TabChangeEvent>(
      lifetime(), [this](const TabChangeEvent& e) { onTabChange(e); },
      QStringLiteral("灵感 eventbus changetab"));
  appClock().after(kStartDelayMs, lifetime(), [this] { start(); });
  Logic::onInit();
}

Task<> InspireHomeLogic::start() {
  auto self = guard();
  const bool ok = co_await fetchCategories();
  // fetchCategories also returns true when no usable category came, so the empty list is checked
  // separately.
  if (!ok || isClosed() || state.tabs.categories().isEmpty()) co_return;
  const QString c = currentCategoryId();
  if (!state.tabs.hasListState(c)) co_return;
  state.firstPageLoading.insert(c);
  ExplorePage page = co_await fetchListData(c);
  state.firstPageLoading.remove(c);
  // Unlike a refresh, a failed first page leaves the items as they are.
  if (page.received) state.tabs.setItems(c, page.items);
  update();
}

// Returns false only when the request failed or held no list. Malformed entries are skipped, and
// an answer without a usable entry returns true and leaves the present tabs standing.
Task<bool> InspireHomeLogic::fetchCategories() {
  auto self = guard();
  ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetExplore/category"));
  const QJsonValue list = r.data.toObject().value(QStringLiteral("category"));
  if (!r.success || !list.isArray()) {
    log("灵感 _fetchTabsData error ", r.success ? QStringLiteral("category is not a list") : r.message);
    co_return false;
  }
  QList<CategoryItem> entries;
  const QJsonArray array = list.toArray();
  for (qsizetype i = 0; i < array.size(); ++i) {
    // One malformed category is left out; the others still make their tabs.
    try {
      // Thrown here so that an entry of the wrong type ends in the same catch as one that fromJson
      // rejects.
      if (!array.at(i).isObject()) throw JsonTypeError(QString::number(i), "object", array.at(i));
      entries.append(CategoryItem::fromJson(array.at(i).toObject()));
    } catch (const JsonTypeError& e) {
      log("灵感 _fetchTabsData error ", e.what());
    }
  }
  if (entries.isEmpty()) co_return true;
  // Clearing has to come before applyTabs: done afterwards, it would wipe whatever the
  // makeRefresher and prepareCategory hooks had inserted for the new tabs.
  state.refreshers.clear();
  state.scrollers.clear();
  state.tabs.applyTabs(entries);
  co_return true;
}

Task<ExplorePage> InspireHomeLogic::fetchListData(QString categoryId) {
  auto self = guard();
  const QString c = categoryId.isEmpty() ? currentCategoryId() : categoryId;
  const int page = state.tabs.pages.value(c, 1);
  // Taken before the request goes out, so a refresh that begins during the wait shows as a
  // difference afterwards.
  const quint64 generation = generations_.value(c);
  const QJsonObject body{{QStringLiteral("category_id"), c},
                         {QStringLiteral("page"), page},
                         {QStringLiteral("page_seed"), state.pageSeeds.value(c)}};
  ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetExplore/explore"), body);
  ExplorePage result =
      parseExplorePage(r, QStringLiteral("explore"), QStringLiteral("灵感 _fetchListData error "));
  // Only a page that was read moves on: a failed one is asked for again. An answer that a
  // refresh overtook leaves the new list's page number alone.
  if (result.received && generation == generations_.value(c)) state.tabs.pages.insert(c, page + 1);
  // The category is part of the tag, so an item listed in two categories gets two distinct tags.
  for (const ExploreItemPtr& item : std::as_const(result.items))
    item->heroTag = QStringLiteral("inspire-home-") + c + QLatin1Char('-') + item->explore_id;
  // An overtaken answer is still returned with its items; loadMore compares the generations itself
  // before it appends them.
  co_return result;
}

Task<> InspireHomeLogic::onRefresh() { return refreshCategory(currentCategoryId(), false); }

Task<> InspireHomeLogic::refreshCategory(QString c, bool fromTabRest) {
  auto self = guard();
  // A category whose page 1 is already on its way is not asked again by a tab change; a pull
  // always asks.
  if (fromTabRest && state.firstPageLoading.contains(c)) co_return;
  // Generation, page number and seed change before the request because fetchListData reads all
  // three. A load of page 3 begun at generation 0 then finds 1 and leaves the page number at what
  // the refresh set.
  ++generations_[c];
  state.tabs.pages.insert(c, 1);
  state.pageSeeds.insert(c, newPageSeed());
  log("灵感 refreshOnRefresh. ", c, ", ", pagesText(state.tabs.pages));
  // Held across the wait, so finishRefresh reaches the controller this refresh began with, even if
  // the tabs were rebuilt meanwhile.
  std::shared_ptr<RefreshController> refresher = state.refreshers.value(c);
  if (refresher) refresher->resetNoMore();
  state.firstPageLoading.insert(c);
  ExplorePage page = co_await fetchListData(c);
  state.firstPageLoading.remove(c);
  state.tabs.setItems(c, page.items);
  update();
  if (refresher) refresher->finishRefresh(page.received);
}

Task<> InspireHomeLogic::loadMore(std::function<void(const QList<ExploreItemPtr>&)> callback) {
  auto self = guard();
  const QString c = currentCategoryId();
  if (state.firstPageLoading.contains(c)) {
    // Its first page is on its way: the next one comes after it (once it changed the list).
    if (std::shared_ptr<RefreshController> refresher = state.refreshers.value(c)) refresher->failLoad();
    // A pager waiting on its answer asks again once it has one.
    if (callback) callback(state.tabs.items.value(c));
    co_return;
  }
  // std::map keeps references to its elements valid when others are inserted, so this one survives
  // the waits below while another category adds its own guard. A QHash could move it.
  ActionGuard& loading = loadingMore_[c];
  auto hold = loading.tryStart();
  if (!hold) {
    // The page is on its way: the running load ends the footer, and a pager that needs the
    // items has them once it is in.
    if (!callback) co_return;
    co_await loading.whenIdle();
    callback(state.tabs.items.value(c));
    co_return;
  }
  const quint64 generation = generations_.value(c);
  ExplorePage page = co_await fetchListData(c);
  std::shared_ptr<RefreshController> refresher = state.refreshers.value(c);
  if (generation != generations_.value(c)) {
    // A refresh began meanwhile: this page belongs to the old list.
    if (refresher) refresher->finishLoad(false);
  } else {
    if (!page.items.isEmpty()) {
      // Read after the wait, so the page is appended to the list as it is now.
      QList<ExploreItemPtr> items = state.tabs.items.value(c);
      items.append(page.items);
      state.tabs.setItems(c, items);
    }
    update();
    // Only an empty page that was read ends the category; a failed one leaves the footer
    // ready to ask again.
    if (refresher && page.received) refresher->finishLoad(page.items.isEmpty());
    if (refresher && !page.received) refresher->failLoad();
  }
  // Released before the callback, so a callback that asks for the next page at once can start it.
  hold.release();
  if (callback) callback(state.tabs.items.value(c));
}

void InspireHomeLogic::turnPage(int index) {
  log("灵感 滚动 index: ", index);
  const QString c = currentCategoryId();
  std::shared_ptr<ScrollController> scroller = state.scrollers.value(c);
  const QList<ExploreItemPtr> items = state.tabs.items.value(c);
  if (!scroller || !scroller->hasClients() || index < 0 || index >= items.size()) return;
  // Without a box for the card there is no position to scroll to, and the list stays where it is.
  const std::optional<QRectF> box = scroller->boxOf(items.at(index)->viewKey);
  log("render: ", box ? QStringLiteral("laid out") : QStringLiteral("null"));
  if (!box) return;
  const double top = box->top();
  const double bottom = box->bottom() - scroller->viewportExtent();
  // The midpoint of the two offsets that put the card at the top and at the bottom of the view. A
  // card from 900 to 1200 in a view of 800 gives 900 and 400, so the target is 650, and the card's
  // middle, 1050, lies 400 below it. Near the ends of the list the clamp wins over centring.
  const double target = std::clamp(bottom + (top - bottom) / 2, 0.0, scroller->maxScrollExtent());
  scroller->jumpTo(target);
}

QList<ExploreItemPtr> InspireHomeLogic::currentCategoryItems() const {
  return state.tabs.items.value(currentCategoryId());
}

void InspireHomeLogic::onTabChange(const TabChangeEvent& event) {
  log("灵感 eventbus changetab ", tabTypeName(event.tabType));
  state.tabs.onMainTabChange(event.tabType == TabType::inspire);
}
