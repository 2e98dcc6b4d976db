/*
 * Loads the lip-sync template catalogue and the switch for the custom entry, and hands both to the
 * page through `state` and update(). The first load, load-more and refresh share one request
 * method, which turns a refused or unreadable answer into nullopt; the caller then decides how the
 * list changes and how the refresher ends. The generation counter ties them together: a refresh
 * raises it, and a load-more that finds it changed after its wait leaves the list alone.
 */
#include "app/features/lipsync_dance/lipsync_home_logic.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QSizeF>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/features/lipsync_dance/lipsync_create_logic.h"
#include "app/shell/app_logic.h"
#include "app/widgets/lists/refresh_list.h"

namespace {

// Height over width, so a template of "720" by "1280" gives about 1.78 and a card 180 wide gets a
// picture 320 high. The zero check keeps the division defined and stops a card from collapsing to
// no height.
double lipSyncRatio(const LipSyncTemplate& t) {
  bool wOk = false, hOk = false;
  const double w = t.width.toDouble(&wOk);
  const double h = t.height.toDouble(&hOk);
  if (!wOk || !hOk || w == 0 || h == 0) return 1;
  return h / w;
}

// The templates of one answer; throws JsonTypeError on a shape the reader refuses.
QList<LipSyncTemplate> readTemplatePage(const ApiResult& answer) {
  // A missing or null list counts as an empty page, which load-more reports as the end of the
  // catalogue. One element that is not a map throws away the whole page, because the exception
  // leaves before `out` is returned.
  if (!answer.success) throw JsonTypeError(QStringLiteral("answer ") + answer.message);
  if (!answer.data.isObject()) throw JsonTypeError(QStringLiteral("data is not a map"));
  const QJsonObject data = answer.data.toObject();
  QList<LipSyncTemplate> out;
  const QJsonValue list = data.value(QLatin1String("list"));
  if (list.isUndefined() || list.isNull()) return out;
  if (!list.isArray()) throw JsonTypeError(QStringLiteral("list"), "list", list);
  for (const QJsonValue& v : list.toArray()) {
    if (!v.isObject()) throw JsonTypeError(QStringLiteral("template"), "map", v);
    out.append(LipSyncTemplate::fromJson(v.toObject()));
  }
  return out;
}

}  // namespace

QSizeF lipSyncCardSize(const LipSyncTemplate& t, double columnWidth) {
  return QSizeF(columnWidth, columnWidth * lipSyncRatio(t));
}

LipSyncHomeLogic::LipSyncHomeLogic() : app_(AppLogic::ensureRegistered()) {
  state.refresher = RefreshController::awaitingFirstLoad();
}

LipSyncHomeLogic::~LipSyncHomeLogic() = default;

void LipSyncHomeLogic::onInit() {
  state.moduleInfo = routeArg<ModuleInfo>(QStringLiteral("module_info"));
  log("AI对口型 module ", state.moduleInfo ? json::compactText(state.moduleInfo->toJson()) : QStringLiteral("null"));
  // Without a module nothing is queued and the base onInit is not reached.
  if (!state.moduleInfo) {
    abortStart();
    return;
  }
  // The queued callback holds only a weak pointer, so waiting for the frame does not keep a
  // discarded controller alive.
  std::weak_ptr<Logic> weak = weak_from_this();
  afterNextFrame(lifetime(), [weak] {
    if (auto self = std::static_pointer_cast<LipSyncHomeLogic>(weak.lock())) self->loadFirst();
  });
  Logic::onInit();
}

Task<> LipSyncHomeLogic::loadFirst() {
  auto self = guard();
  // The list loads no page of its own before the first is in.
  state.refresher->beginLoad();
  co_await delay(kLipSyncHomeLoadDelayMs);
  // The page may have been closed during the delay; stopping here saves both requests.
  if (isClosed()) co_return;
  // Not awaited, so the templates do not wait for the configuration answer.
  fetchConfig();
  std::optional<QList<LipSyncTemplate>> page = co_await fetchTemplates();
  if (page) {
    state.templates = *page;
    // Tells the page that the list was replaced, which it could not see from the count alone when
    // old and new lists are equally long.
    ++state.resets;
    update();
  }
  endFirstLoad(*state.refresher, page.has_value());
}

Task<> LipSyncHomeLogic::fetchConfig() {
  auto self = guard();
  const QJsonObject body = lipSyncFromBody(state.moduleInfo);
  const ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/tweetLipsSync/config"), body);
  applyConfig(answer);
}

void LipSyncHomeLogic::applyConfig(const ApiResult& answer) {
  if (!answer.success) {
    showToast(answer.message);
    return;
  }
  // Shown by default: a missing `custom`, or an `open` that is no boolean, leaves the entry
  // visible. A failed answer returned earlier and keeps the former value.
  state.customEntry = true;
  const QJsonObject data = answer.data.toObject();
  const QJsonValue config = data.value(QLatin1String("config"));
  const QJsonValue custom = config.toObject().value(QLatin1String("custom"));
  if (custom.isObject()) {
    const QJsonValue open = custom.toObject().value(QLatin1String("open"));
    log("AI对口型 实现自定义入口 1 ", open);
    if (open.isBool()) {
      log("AI对口型 实现自定义入口 2 ", open);
      state.customEntry = open.toBool();
    }
  }
  log("AI对口型 config: ", config);
  update();
}

Task<std::optional<QList<LipSyncTemplate>>> LipSyncHomeLogic::fetchTemplates() {
  auto self = guard();
  // Both values are taken before the wait. If page 3 is under way when a refresh sets the number
  // to 1, the late answer finds another generation and does not write 4.
  const int asked = state.page;
  const quint64 generation = generation_;
  QJsonObject body;
  body.insert(QStringLiteral("page"), QString::number(asked));
  const ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/tweetLipsSync/template"), body);
  try {
    QList<LipSyncTemplate> list = readTemplatePage(answer);
    // An answer that a refresh overtook must not move the new list's page number.
    if (generation == generation_) state.page = asked + 1;
    co_return list;
  } catch (const std::exception& e) {
    log("AI对口型 _fetchData error ", QString::fromUtf8(e.what()));
  }
  co_return std::nullopt;
}

Task<> LipSyncHomeLogic::loadMore() {
  auto self = guard();
  auto hold = loadingMore_.tryStart();
  if (!hold) co_return;  // the running load ends the footer
  const quint64 generation = generation_;
  std::optional<QList<LipSyncTemplate>> page = co_await fetchTemplates();
  if (generation != generation_) {
    // A refresh began meanwhile: this page belongs to the old list.
    state.refresher->finishLoad(false);
    co_return;
  }
  if (page && !page->isEmpty()) state.templates.append(*page);
  update();
  if (page)
    state.refresher->finishLoad(page->isEmpty());
  else
    state.refresher->failLoad();
}

Task<> LipSyncHomeLogic::refreshTemplates() {
  auto self = guard();
  // Raised before the request, so that a load-more already waiting sees the change as soon as it
  // resumes.
  ++generation_;
  state.page = 1;
  state.refresher->resetNoMore();
  std::optional<QList<LipSyncTemplate>> page = co_await fetchTemplates();
  if (page) {
    state.templates = *page;
    ++state.resets;
  }
  update();
  state.refresher->finishRefresh(page.has_value());
}
