#include "app/features/tools/tools_list_logic.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/event_bus.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/state/events.h"
#include "app/widgets/lists/refresh_list.h"

namespace {

const QString kToolsLog = QStringLiteral("ToolsList");

// The categories of a tabs answer; JsonTypeError when it holds no list of them. An entry that
// cannot be read fails the whole answer.
QList<CategoryItem> readTabs(const ApiResult& r) {
  if (!r.success) throw JsonTypeError(r.message);
  const QJsonValue tabs = r.data.toObject().value(QStringLiteral("tabs"));
  if (!tabs.isArray()) throw JsonTypeError(QStringLiteral("tabs"), "list", tabs);
  QList<CategoryItem> entries;
  const QJsonArray array = tabs.toArray();
  for (qsizetype i = 0; i < array.size(); ++i) {
    if (!array.at(i).isObject()) throw JsonTypeError(QString::number(i), "object", array.at(i));
    entries.append(CategoryItem::fromJson(array.at(i).toObject()));
  }
  return entries;
}

}  // namespace

ToolsListLogic::ToolsListLogic()
    : state(CategoryTabsHooks{
          .logPrefix = kToolsLog,
          .makeRefresher =
              [this](const CategoryItem& c) -> std::shared_ptr<RefreshTarget> {
                auto refresher = std::make_shared<RefreshController>();
                state.refreshers.insert(c.categoryId, refresher);
                return refresher;
              },
          .reload = [this](const CategoryItem& c) { refreshCategory(c.categoryId); },
          .update = [this] { update(); },
      }) {}

void ToolsListLogic::onInit() {
  // The subscription goes with the controller, so a frame rebuilt after a session expiry
  // leaves no old controller reloading on tab events.
  appEventBus().on<TabChangeEvent>(
      lifetime(), [this](const TabChangeEvent& e) { onTabChange(e); },
      QStringLiteral("ToolsList eventbus changetab"));
  state.tabs.selectedTab.observe(lifetime(), [this] {
    log("ToolsList page notification ", state.tabs.selectedTab.get().categoryId);
  });
  start();
  Logic::onInit();
}

Task<> ToolsListLogic::start() {
  auto self = guard();
  co_await fetchTabs();
  if (isClosed()) co_return;
  // Also after failed tabs: the request then goes out with an empty id and finds no list.
  const QString c = selectedCategoryId();
  QList<ToolInfo> tools = co_await fetchList(c);
  if (state.tabs.hasListState(c)) state.tabs.setItems(c, tools);
  update();
}

Task<bool> ToolsListLogic::fetchTabs() {
  auto self = guard();
  ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/toolCollection/tabs"));
  QList<CategoryItem> entries;
  try {
    entries = readTabs(r);
  } catch (const JsonTypeError& e) {
    log("BotsLogic _fetchTabsData error ", e.what());
    co_return false;
  }
  // A category without a name would end the set-up there and leave every later one without
  // a list: it is left out instead.
  QList<CategoryItem> named;
  for (const CategoryItem& c : std::as_const(entries)) {
    if (c.name.isEmpty())
      log(kToolsLog, " tabs skip a category without a name ", c.categoryId);
    else
      named.append(c);
  }
  if (named.isEmpty()) co_return true;
  state.refreshers.clear();
  state.tabs.applyTabs(named);
  co_return true;
}

Task<QList<ToolInfo>> ToolsListLogic::fetchList(QString categoryId) {
  auto self = guard();
  std::optional<QList<ToolInfo>> tools = co_await fetchListRead(categoryId);
  co_return tools.value_or(QList<ToolInfo>());
}

Task<std::optional<QList<ToolInfo>>> ToolsListLogic::fetchListRead(QString categoryId) {
  auto self = guard();
  const QJsonObject body{{QStringLiteral("category_id"), categoryId}};
  ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/toolCollection/list"), body);
  QList<ToolInfo> tools;
  const QJsonValue list = r.data.toObject().value(QStringLiteral("list"));
  if (!r.success || !list.isArray()) {
    log(kToolsLog, " fetchList error ", r.success ? QStringLiteral("list is not a list") : r.message);
    co_return std::nullopt;
  }
  for (const QJsonValue& v : list.toArray()) {
    // One record that cannot be read is left out; the others still show.
    try {
      if (!v.isObject()) throw JsonTypeError(QStringLiteral("tool"), "object", v);
      tools.append(ToolInfo::fromJson(v.toObject()));
    } catch (const JsonTypeError& e) {
      log(kToolsLog, " fetchList skip ", e.what());
    }
  }
  co_return tools;
}

Task<> ToolsListLogic::onRefresh() { return refreshCategory(selectedCategoryId()); }

Task<> ToolsListLogic::refreshCategory(QString c) {
  auto self = guard();
  std::optional<QList<ToolInfo>> tools = co_await fetchListRead(c);
  if (isClosed()) co_return;
  if (state.tabs.hasListState(c)) state.tabs.setItems(c, tools.value_or(QList<ToolInfo>()));
  update();
  // A refused answer ends the pull-down as failed, not as done.
  if (std::shared_ptr<RefreshController> refresher = state.refreshers.value(c)) refresher->finishRefresh(tools.has_value());
}

void ToolsListLogic::onTabChange(const TabChangeEvent& event) {
  log("ToolsList eventbus changetab ", tabTypeName(event.tabType));
  state.tabs.onMainTabChange(event.tabType == TabType::tools);
}
