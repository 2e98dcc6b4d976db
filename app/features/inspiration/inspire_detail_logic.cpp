/*
 * Fetches the details of an inspiration item and merges them into the shared record, so that
 * whoever holds the same pointer sees them. loadExploreInfo() does the fetch and derives the
 * description; loadDetail() runs it for the page's item and then parseMusic(), which reads the
 * merged params and so has to come second. toggleCollect() asks the server first, then changes the
 * records and announces the change on the event bus.
 */
#include "app/features/inspiration/inspire_detail_logic.h"

#include <QtCore/QJsonObject>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/event_bus.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/registry.h"
#include "app/features/inspiration/inspire_home_logic.h"
#include "app/features/works/xingtu_task_lookup.h"
#include "app/state/events.h"
#include "app/state/xingtu_records.h"

namespace {

std::optional<QJsonObject> inspireDetailParamsObject(const QString& params) {
  // Empty text, malformed JSON and JSON that is not an object all give nullopt, so callers need a
  // single check.
  if (params.isEmpty()) return std::nullopt;
  std::optional<QJsonValue> v = json::parse(params.toUtf8());
  if (!v || !v->isObject()) return std::nullopt;
  return v->toObject();
}

}  // namespace

QString inspireDetailTag(const QString& exploreId) { return QStringLiteral("#super-inspire-d:") + exploreId; }

std::optional<MusicWorksInfo> inspireMusicOf(const ExploreItem& item) {
  if (item.media != QLatin1String("audio")) return std::nullopt;
  const std::optional<QJsonObject> o = inspireDetailParamsObject(item.params);
  if (!o) return std::nullopt;
  try {
    return MusicWorksInfo::fromJson(*o);
  } catch (const std::exception& e) {
    log("灵感详情 music error ", e.what());
    return std::nullopt;
  }
}

Task<> loadExploreInfo(ExploreItemPtr item, bool force) {
  if (!item) co_return;
  if (item->loadState == ViewStateCode::finished()) co_return;
  if (item->loadState == ViewStateCode::loading() && !force) co_return;
  // Set before the wait, so a second unforced call meanwhile returns at once.
  item->loadState = ViewStateCode::loading();
  const QJsonObject body{{QStringLiteral("explore_id"), item->explore_id}};
  ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetExplore/exploreInfo"), body);
  // Set before the success check, so after a failed answer later calls, forced ones included,
  // return without a request.
  item->loadState = ViewStateCode::finished();
  if (!r.success) co_return;
  const QJsonValue explore = r.data.toObject().value(QStringLiteral("explore"));
  if (explore.isObject()) {
    try {
      // Parsed into a separate record first: if this throws, the shared one keeps its old fields.
      const ExploreItem got = ExploreItem::fromJson(explore.toObject());
      item->label2 = got.label2;
      item->params = got.params;
      item->use_params = got.use_params;
      item->is_collect = got.is_collect;
      item->unable = got.unable;
      item->activity = got.activity;
      item->page = got.page;
    } catch (const std::exception& e) {
      log("灵感详情 loadInfo error ", e.what());
    }
  }
  const std::optional<QJsonObject> params = inspireDetailParamsObject(item->params);
  if (!params) co_return;
  const QJsonValue prompt = params->value(QStringLiteral("prompt"));
  const QJsonValue text = params->value(QStringLiteral("text"));
  // The later source wins: text over prompt, then for a readable song its inspiration, or its
  // lyrics when that is empty. With prompt "a" and text "b", desc ends as "b".
  if (prompt.isString()) item->desc = prompt.toString();
  if (text.isString()) item->desc = text.toString();
  if (std::optional<MusicWorksInfo> music = inspireMusicOf(*item))
    item->desc = music->inspiration.isEmpty() ? music->lyrics : music->inspiration;
  const QJsonValue taskId = params->value(QStringLiteral("xiaoshuo_id"));
  // An id of "0" counts as no task, like an empty one.
  if (item->activity == QLatin1String("1") && taskId.isString() && !taskId.toString().isEmpty() &&
      taskId.toString() != QLatin1String("0")) {
    std::optional<XingtuTask> task = co_await fetchXingtuTaskDetail(taskId.toString());
    item->xingtuTask = task ? std::make_shared<const XingtuTask>(*task) : nullptr;
  }
}

Task<> InspireDetailLogic::loadDetail() {
  auto self = guard();
  // Forced, because an unforced call would return early while a fetch started elsewhere is still
  // running, and parseMusic() could then find no params.
  co_await loadExploreInfo(state.item, true);
  parseMusic();
  update();
}

void InspireDetailLogic::parseMusic() {
  if (!state.item || state.item->params.isEmpty()) return;
  std::optional<MusicWorksInfo> music = inspireMusicOf(*state.item);
  if (!music) return;
  // The song's cover and audio addresses come from the item's own fields, replacing whatever
  // params held.
  music->cover_url = state.item->image_url;
  music->music_url = state.item->video_url;
  music->status = QStringLiteral("2");
  state.music = music;
}

Task<> InspireDetailLogic::toggleCollect() {
  auto self = guard();
  ExploreItemPtr item = state.item;
  if (!item) co_return;
  // Any mark other than "1" counts as not collected, so it is switched to "1".
  const QString status = item->is_collect == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
  const QJsonObject body{{QStringLiteral("explore_id"), item->explore_id}, {QStringLiteral("status"), status}};
  ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetExplore/doCollect"), body);
  if (r.success) {
    item->is_collect = status;
    appEventBus().fire(MineWorksTabEvent{MineWorksTab::favourites});
    // The home's lists may hold other records of the same item (a refilled page).
    if (std::shared_ptr<InspireHomeLogic> home = registry().isRegistered<InspireHomeLogic>() ? registry().find<InspireHomeLogic>() : nullptr) {
      for (const QList<ExploreItemPtr>& list : std::as_const(home->state.tabs.items))
        for (const ExploreItemPtr& other : list)
          if (other && other->explore_id == item->explore_id) {
            other->is_collect = status;
            // Leaves only the inner loop: every tab's list is searched, and the first match in
            // each is marked.
            break;
          }
    }
  } else {
    showToast(r.message);
  }
  update();
}
