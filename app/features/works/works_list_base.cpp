/*
 * Loads a works list page by page and keeps it in step with tab and deletion events. The first
 * load and a refresh each start a new generation and replace the items, while loading more appends
 * within the current one. The generation is read before each request and compared after it, so an
 * overtaken answer never reaches the items. Each path also has to tell the refresh controller how
 * it ended, or the list would keep waiting.
 */
#include "app/features/works/works_list_base.h"

#include <QtCore/QJsonObject>

#include "app/backend/dio_api.h"
#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/state/events.h"
#include "app/widgets/lists/refresh_list.h"

template <class Record>
WorksListLogic<Record>::WorksListLogic(QString path, QString logPrefix,
                                       std::optional<MineWorksTab> reloadTab)
    : path_(std::move(path)), logPrefix_(std::move(logPrefix)), reloadTab_(reloadTab) {
  state.refresher = RefreshController::awaitingFirstLoad();
}

template <class Record>
WorksListLogic<Record>::~WorksListLogic() = default;

template <class Record>
void WorksListLogic<Record>::onInit() {
  // A list made without a tab listens to neither event.
  if (reloadTab_) {
    const MineWorksTab tab = *reloadTab_;
    appEventBus().on<MineWorksTabEvent>(
        lifetime(),
        [this, tab](const MineWorksTabEvent& e) {
          if (e.tab == tab) refreshWorks();
        },
        logPrefix_);
    appEventBus().on<WorkDeletedEvent>(
        lifetime(),
        [this, tab](const WorkDeletedEvent& e) {
          if (e.kind == tab) removeItem(e.worksId, e.detailId);
        },
        logPrefix_);
  }
  Logic::onInit();
}

template <class Record>
void WorksListLogic<Record>::onReady() {
  firstLoad();
}

template <class Record>
Task<WorksPage<Record>> WorksListLogic<Record>::fetchWorks() {
  auto self = guard();
  QJsonObject body;
  body.insert(QStringLiteral("page"), QString::number(state.cursor.page));
  ++requests_;
  const QString path = path_;
  const quint64 generation = generation_;
  const ApiResult answer = co_await DioApi::instance()->request(path, body);
  // Parsing works on a copy, which is stored only if no reload began during the request. With page
  // 3 on its way, a refresh sets the page to 1 and the late answer leaves that alone.
  WorksPageCursor cursor = state.cursor;
  WorksPage<Record> page = parseWorksPage<Record>(cursor, answer, logPrefix_);
  // An answer that a refresh overtook must not move the new list's page number.
  if (generation == generation_) state.cursor = cursor;
  co_return page;
}

template <class Record>
Task<> WorksListLogic<Record>::firstLoad() {
  auto self = guard();
  const quint64 generation = ++generation_;
  state.cursor.page = 1;
  // The list loads no page of its own before the first is in.
  state.refresher->beginLoad();
  WorksPage<Record> page = co_await fetchWorks();
  if (generation != generation_) {
    state.refresher->finishLoad(false);
    co_return;
  }
  state.items = std::move(page.items);
  // Marks the items as replaced, not appended to; the grid is synced with this number.
  ++state.resets;
  update();
  endFirstLoad(*state.refresher, page.received);
  // A reload this load overtook (the works-tab event that made the list) ends with it: its own
  // answer comes stale, and the list would otherwise wait for it to page again, for good.
  if (state.refresher->isReloading()) state.refresher->finishRefresh(page.received);
}

template <class Record>
Task<> WorksListLogic<Record>::refreshWorks() {
  auto self = guard();
  const quint64 generation = ++generation_;
  state.cursor.page = 1;
  state.refresher->resetNoMore();
  WorksPage<Record> page = co_await fetchWorks();
  // The newer load now owns the list and ends the refresh itself.
  if (generation != generation_) co_return;
  state.items = std::move(page.items);
  ++state.resets;
  update();
  state.refresher->finishRefresh(page.received);
}

template <class Record>
Task<> WorksListLogic<Record>::loadMoreWorks() {
  auto self = guard();
  // Held until this coroutine ends, so two loads cannot ask for the same page and append it twice.
  auto hold = loadingMore_.tryStart();
  if (!hold) co_return;  // the running load ends the footer
  // Read without raising it, because another page belongs to the same list.
  const quint64 generation = generation_;
  WorksPage<Record> page = co_await fetchWorks();
  if (generation != generation_) {
    // A refresh began meanwhile: this page belongs to the old list.
    state.refresher->finishLoad(false);
    co_return;
  }
  // Only an empty page that really arrived means the end; a failed request is reported as failed
  // and does not end paging.
  const bool noMore = page.received && page.items.isEmpty();
  state.items.append(page.items);
  update();
  if (page.received)
    state.refresher->finishLoad(noMore);
  else
    state.refresher->failLoad();
}

template <class Record>
void WorksListLogic<Record>::replaceItem(const Record& record) {
  // Replaces the first match only and does not call update().
  for (auto& item : state.items) {
    if (item.works_id == record.works_id) {
      item = record;
      return;
    }
  }
}

template <class Record>
void WorksListLogic<Record>::removeItem(const QString& worksId, const QString& detailId) {
  const qsizetype removed = state.items.removeIf([&](const Record& item) {
    if (item.works_id != worksId) return false;
    if constexpr (requires { item.detail_id; }) {
      // For songs a and b of work 7, a given detail id "a" leaves b in the list, while an empty
      // one removes both. Records without a detail_id go by the work's id alone.
      if (!detailId.isEmpty()) return item.detail_id == detailId;
    }
    return true;
  });
  log(logPrefix_, " removeItem ", worksId, " left ", int(state.items.size()));
  if (removed > 0) update();
}

// The member bodies are in this source file, so a new record type needs its own line here to link.
template class WorksListLogic<ToolWorksInfo>;
template class WorksListLogic<MusicWorksInfo>;
template class WorksListLogic<PaintWorksInfo>;
template class WorksListLogic<VideoWorksInfo>;
