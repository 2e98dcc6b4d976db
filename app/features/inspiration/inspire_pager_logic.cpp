/*
 * Keeps the pager's list and current index in step with page turns, and fetches details for pages
 * ahead of the user. Route arguments fill the state first; each page change then schedules
 * prefetches, may request more items, and reports the index through turnPage. Loaded items come
 * back through a callback that replaces the list and ends the loading state.
 */
#include "app/features/inspiration/inspire_pager_logic.h"

#include <QtCore/QRandomGenerator>
#include <exception>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/features/inspiration/inspire_detail_logic.h"

QString inspirePagerTag() {
  // 17 significant digits keep any two different doubles distinct as text.
  return QStringLiteral("#super-inspire-pv:") + QString::number(QRandomGenerator::global()->generateDouble(), 'g', 17);
}

void InspirePagerLogic::readArgs(const RouteArgs& args) {
  auto take = [&args](const QString& key) { return args.value(key); };
  // The type must match exactly: an argument that is absent or of another type leaves the state's
  // default.
  if (QVariant v = take(QStringLiteral("list_data")); v.metaType() == QMetaType::fromType<QList<ExploreItemPtr>>())
    for (const ExploreItemPtr& item : v.value<QList<ExploreItemPtr>>())
      if (item) state.items.append(item);
  if (QVariant v = take(QStringLiteral("initial_page")); v.metaType() == QMetaType::fromType<int>())
    state.currentIndex = v.toInt();
  if (QVariant v = take(QStringLiteral("is_back")); v.metaType() == QMetaType::fromType<bool>())
    state.isBack = v.toBool();
  if (QVariant v = take(QStringLiteral("load_more")); v.metaType() == QMetaType::fromType<ExploreLoadMore>())
    state.loadMore = v.value<ExploreLoadMore>();
  if (QVariant v = take(QStringLiteral("turn_page")); v.metaType() == QMetaType::fromType<ExploreTurnPage>())
    state.turnPage = v.value<ExploreTurnPage>();
}

void InspirePagerLogic::onPageChanged(int index) {
  const int previous = state.currentIndex;
  log("灵感PageView 当前 ", index, ", 上次: ", previous);
  // An unchanged index counts as forward.
  const bool forward = index >= previous;
  const QString direction = forward ? QStringLiteral("向下") : QStringLiteral("向上");
  state.currentIndex = index;
  const int next = prefetchNeighbour(forward, index);
  // With 5 items, moving forward to 3 schedules item 4; the second call finds 5 out of range and
  // schedules nothing.
  if (next != state.currentIndex) prefetchNeighbour(forward, next);
  const int count = int(state.items.size());
  log("灵感PageView 方向: ", direction, " 当前 ", index, ", 加载更多: ", count - kLoadMoreWindow);
  if (forward && count - kLoadMoreWindow > 0 && index >= count - kLoadMoreWindow &&
      state.viewState != ViewStateCode::loading()) {
    // Set before the request, so a callback that runs at once can still end on finished; it also
    // blocks a second request meanwhile.
    state.viewState = ViewStateCode::loading();
    if (state.loadMore) state.loadMore(moreLoadedCallback());
  }
  if (state.turnPage) state.turnPage(state.currentIndex);
}

int InspirePagerLogic::prefetchNeighbour(bool forward, int index) {
  try {
    const int target = forward ? index + 1 : index - 1;
    if (target < 0 || target >= state.items.size()) return index;
    ExploreItemPtr item = state.items.at(target);
    // Captures the item, not its index, since the list may be replaced before the delay ends.
    appClock().after(kPrefetchDelayMs, lifetime(), [item] { loadExploreInfo(item); });
    return target;
  } catch (const std::exception& e) {
    log("灵感PageView 更新数据失败: ", e.what());
    return index;
  }
}

void InspirePagerLogic::onMoreLoaded(const QList<ExploreItemPtr>& items) {
  state.viewState = ViewStateCode::finished();
  log("灵感PageView 更多数据加载完成: ", items.size());
  QList<ExploreItemPtr> copy;
  for (const ExploreItemPtr& item : items)
    if (item) copy.append(item);
  // Replaces rather than appends, so the loader must pass the full list; currentIndex is kept.
  state.items = copy;
  if (state.turnPage) state.turnPage(state.currentIndex);
  update();
}

std::function<void(const QList<ExploreItemPtr>&)> InspirePagerLogic::moreLoadedCallback() {
  // A weak pointer makes a call after the pager's logic is gone do nothing.
  std::weak_ptr<Logic> weak = weak_from_this();
  return [weak, this](const QList<ExploreItemPtr>& items) {
    if (weak.lock()) onMoreLoaded(items);
  };
}
