#include "app/features/tools/tools_history_logic.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <algorithm>
#include <exception>

#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/list_bound.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/widgets/lists/refresh_list.h"

namespace {

// Far beyond a page the service sends; a hostile answer adds no more rows than this.
constexpr int kMaxRecordsPerAnswer = 200;

}  // namespace

ToolsHistoryLogic::ToolsHistoryLogic() { state.refresher = RefreshController::awaitingFirstLoad(); }

void ToolsHistoryLogic::onReady() {
  [](std::shared_ptr<ToolsHistoryLogic> self) -> Task<> {
    // The list loads no page of its own before the first is in.
    self->state.refresher->beginLoad();
    const ToolsHistoryPageResult r = co_await self->fetchPage();
    self->state.records = r.records;
    self->update();
    endFirstLoad(*self->state.refresher, r.ok);
  }(std::static_pointer_cast<ToolsHistoryLogic>(shared_from_this()));
}

Task<ToolsHistoryPageResult> ToolsHistoryLogic::fetchPage() {
  auto self = guard();
  ToolsHistoryPageResult result;
  const int page = state.page;
  const quint64 generation = generation_;
  const QString path = QStringLiteral("/toolCollection/history");
  const QJsonObject body{{QStringLiteral("page"), QString::number(page)}};
  const ApiResult r = co_await DioApi::instance()->request(path, body);
  state.notYetAnswered = false;
  if (!r.success || !r.data.isObject()) {
    log("ToolsHistory _fetchData error ", r.message);
    co_return result;
  }
  // Only an answered page moves on; a failed one is asked again. An answer that a refresh
  // overtook leaves the new list's page number alone.
  if (generation == generation_) state.page = page + 1;
  result.ok = true;
  const QJsonArray list = r.data.toObject().value(QStringLiteral("list")).toArray();
  // A row per record: one answer adds a bounded number.
  const int shown = shownEntries(list.size(), kMaxRecordsPerAnswer, "ToolsHistoryList");
  for (int i = 0; i < shown; ++i) {
    const QJsonValue v = list.at(i);
    try {
      if (!v.isObject()) throw JsonTypeError(QStringLiteral("list"), "map", v);
      result.records.append(ToolHistoryItem::fromJson(v.toObject()));
    } catch (const std::exception& e) {
      log("ToolsHistory _fetchData error ", e.what());
    }
  }
  co_return result;
}

Task<> ToolsHistoryLogic::onRefresh() {
  auto self = guard();
  ++generation_;
  state.page = 1;
  state.refresher->resetNoMore();
  const ToolsHistoryPageResult r = co_await fetchPage();
  state.records = r.records;
  update();
  state.refresher->finishRefresh(r.ok);
}

Task<> ToolsHistoryLogic::onLoadMore() {
  auto self = guard();
  auto hold = loadingMore_.tryStart();
  if (!hold) co_return;  // the running load ends the footer
  const quint64 generation = generation_;
  const ToolsHistoryPageResult r = co_await fetchPage();
  if (generation != generation_) {
    // A refresh began meanwhile: this page belongs to the old list.
    state.refresher->finishLoad(false);
    co_return;
  }
  state.records.append(r.records);
  update();
  if (r.ok)
    state.refresher->finishLoad(r.records.isEmpty());
  else
    state.refresher->failLoad();
}

Task<> ToolsHistoryLogic::deleteItem(ToolHistoryItem item) {
  auto hold = deleting_.tryStart();
  if (!hold) co_return;
  auto self = guard();
  try {
    const QString path = QStringLiteral("/toolCollection/delHistory");
    const QJsonObject body{{QStringLiteral("log_ids"), item.log_id}};
    const ApiResult r = co_await DioApi::instance()->request(path, body);
    if (!r.success) {
      if (!r.message.isEmpty()) showToast(r.message);
      co_return;
    }
    state.records.removeIf([&](const ToolHistoryItem& x) { return x.log_id == item.log_id; });
    update();
  } catch (const std::exception& e) {
    log("ToolsHistory removeItem error ", e.what());
  }
}

Task<> ToolsHistoryLogic::openItem(ToolHistoryItem item) {
  auto self = guard();
  if (router().currentRouteName() == QLatin1String("/toolGenerate")) co_return;
  const QString route = QStringLiteral("/toolGenerate");
  const RouteArgs args{{QStringLiteral("log_id"), item.log_id}};
  co_await router().toNamed(route, args);
  co_await reloadShownPages();
}

Task<> ToolsHistoryLogic::reloadShownPages() {
  auto self = guard();
  RefreshController& refresher = *state.refresher;
  const int nextPage = state.page;
  const bool ended = refresher.footerState() == LoadFooterState::noMore;
  // The next page to ask is one past those shown (an empty one that ended the paging included).
  const int shownPages = std::max(1, nextPage - 1);
  ++generation_;
  const quint64 generation = generation_;
  // The list pages on by itself only once this is over.
  refresher.resetNoMore();
  state.page = 1;
  QList<ToolHistoryItem> records;
  bool failed = false;
  bool reachedEnd = false;
  for (int n = 0; n < shownPages; ++n) {
    const ToolsHistoryPageResult r = co_await fetchPage();
    if (generation != generation_) co_return;  // a pull-down took over
    if (!r.ok) {
      failed = true;
      break;
    }
    if (r.records.isEmpty()) {
      reachedEnd = true;
      break;
    }
    records.append(r.records);
  }
  if (failed) {
    state.page = nextPage;
    refresher.finishRefresh(false);
    if (ended) refresher.finishLoad(true);
    co_return;
  }
  state.records = records;
  update();
  refresher.finishRefresh(true);
  if (reachedEnd) refresher.finishLoad(true);
}
