#include "app/features/inspiration/inspire_feed_list_logic.h"

#include <algorithm>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/log.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/lists/scroll_controller.h"

template <class State>
InspireFeedListLogic<State>::InspireFeedListLogic(QString path, QString listKey, QString logPrefix)
    : path_(std::move(path)), listKey_(std::move(listKey)), logPrefix_(std::move(logPrefix)) {
  state.scroller = std::make_shared<ScrollController>();
  state.refresher = RefreshController::awaitingFirstLoad();
}

template <class State>
InspireFeedListLogic<State>::~InspireFeedListLogic() = default;

template <class State>
QJsonObject InspireFeedListLogic<State>::requestBody() const {
  return QJsonObject{{QStringLiteral("page"), QString::number(state.page)}};
}

template <class State>
Task<ExplorePage> InspireFeedListLogic<State>::fetchListData() {
  return fetchPage(generation_);
}

template <class State>
Task<ExplorePage> InspireFeedListLogic<State>::fetchPage(quint64 generation) {
  auto self = guard();
  ++requests_;
  const QString path = path_;
  const QJsonObject body = requestBody();
  const ApiResult answer = co_await DioApi::instance()->request(path, body);
  state.waiting = false;
  ExplorePage page = parseExplorePage(answer, listKey_, logPrefix_ + QStringLiteral(" _fetchListData error "));
  // Only a page that was read moves on (a failed one is asked for again), and only while no
  // refresh began meanwhile: the new list's page number is not this answer's.
  if (page.received && generation == generation_) ++state.page;
  for (const ExploreItemPtr& item : std::as_const(page.items)) readItem(*item);
  co_return page;
}

template <class State>
Task<> InspireFeedListLogic<State>::firstLoad() {
  auto self = guard();
  const quint64 generation = generation_;
  // The list loads no page of its own before the first is in.
  state.refresher->beginLoad();
  ExplorePage page = co_await fetchPage(generation);
  if (isClosed() || generation != generation_) {
    state.refresher->finishLoad(false);
    co_return;
  }
  state.items = std::move(page.items);
  ++state.resets;
  update();
  endFirstLoad(*state.refresher, page.received);
}

template <class State>
Task<> InspireFeedListLogic<State>::onRefresh() {
  auto self = guard();
  const quint64 generation = ++generation_;
  state.page = 1;
  state.refresher->resetNoMore();
  ExplorePage page = co_await fetchPage(generation);
  if (generation != generation_) co_return;
  state.items = std::move(page.items);
  ++state.resets;
  update();
  state.refresher->finishRefresh(page.received);
}

template <class State>
Task<> InspireFeedListLogic<State>::loadMore(ItemsCallback callback) {
  auto self = guard();
  auto hold = loadingMore_.tryStart();
  if (!hold) {
    // The page is on its way: the running load ends the footer, and a pager that needs the
    // items has them once it is in.
    if (!callback) co_return;
    co_await loadingMore_.whenIdle();
    callback(state.items);
    co_return;
  }
  const quint64 generation = generation_;
  ExplorePage page = co_await fetchPage(generation);
  if (generation != generation_) {
    // A refresh began meanwhile: this page belongs to the old list.
    state.refresher->finishLoad(false);
  } else {
    state.items.append(page.items);
    update();
    // Only an empty page that was read ends the list; a failed one leaves the footer ready.
    if (page.received)
      state.refresher->finishLoad(page.items.isEmpty());
    else
      state.refresher->failLoad();
  }
  hold.release();
  if (callback) callback(state.items);
}

template <class State>
void InspireFeedListLogic<State>::turnPage(int index) {
  log(logPrefix_, " 滚动 index: ", index);
  if (index < 0 || index >= state.items.size() || !state.scroller->hasClients()) return;
  const std::optional<QRectF> box = state.scroller->boxOf(state.items.at(index)->viewKey);
  if (logsTurnRender_)
    log(logPrefix_, " 滚动 render: ", box ? QStringLiteral("laid out") : QStringLiteral("null"));
  if (!box) return;
  state.scroller->jumpTo(std::clamp(box->top(), 0.0, state.scroller->maxScrollExtent()));
}

template class InspireFeedListLogic<InspireFavoritesState>;
template class InspireFeedListLogic<InspireListState>;
