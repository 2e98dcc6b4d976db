#include "app/features/xingtu/xingtu_logic.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <exception>

#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/list_bound.h"
#include "app/core/log.h"
#include "app/widgets/lists/refresh_list.h"

namespace {

// The lists build a card per task and a chip per filter field and option: what one answer may
// add is bounded far beyond a page or a filter the service sends, so a hostile answer of tens
// of thousands of entries costs a screenful, not minutes of the UI thread.
constexpr int kMaxTasksPerAnswer = 200;
constexpr int kMaxFilterFields = 20;
constexpr int kMaxFilterOptions = 200;

// The tasks of a list answer; nullopt when the answer was not read at all.
std::optional<QList<XingtuTask>> readXingtuTasks(const ApiResult& r, const QString& prefix) {
  if (!r.success || !r.data.isObject()) {
    log(prefix, r.success ? QStringLiteral("data is no map") : r.message);
    return std::nullopt;
  }
  QList<XingtuTask> tasks;
  const QJsonValue list = r.data.toObject().value(QStringLiteral("list"));
  if (!list.isArray()) return tasks;
  const QJsonArray entries = list.toArray();
  const int shown = shownEntries(entries.size(), kMaxTasksPerAnswer, "XingtuTaskPages");
  for (int i = 0; i < shown; ++i) {
    const QJsonValue v = entries.at(i);
    // One task the reader refuses is skipped; the rest of the page stays.
    try {
      if (!v.isObject()) throw JsonTypeError(QStringLiteral("list[]"), "map", v);
      XingtuTask task = XingtuTask::fromJson(v.toObject());
      normalizeXingtuTask(task);
      tasks.append(task);
    } catch (const std::exception& e) {
      log(prefix, QString::fromUtf8(e.what()));
    }
  }
  return tasks;
}

}  // namespace

XingtuTaskPagesLogic::XingtuTaskPagesLogic() = default;

XingtuTaskListLogic::XingtuTaskListLogic() { state.refresher = RefreshController::awaitingFirstLoad(); }
XingtuTaskMineLogic::XingtuTaskMineLogic() { state.refresher = RefreshController::awaitingFirstLoad(); }

void XingtuTaskPagesLogic::onInit() {
  [](std::shared_ptr<XingtuTaskPagesLogic> self) -> Task<> {
    // The list loads no page of its own before the first is in.
    self->pages().refresher->beginLoad();
    co_await self->beforeFirstLoad();
    const XingtuTaskPage first = co_await self->fetchTasks();
    self->pages().tasks = first.tasks;
    ++self->pages().resets;
    self->update();
    endFirstLoad(*self->pages().refresher, first.ok);
  }(std::static_pointer_cast<XingtuTaskPagesLogic>(shared_from_this()));
  Logic::onInit();
}

Task<> XingtuTaskPagesLogic::beforeFirstLoad() { co_return; }

Task<XingtuTaskPage> XingtuTaskPagesLogic::fetchTasks() {
  auto self = guard();
  const int page = pages().page;
  const quint64 generation = generation_;
  QJsonObject body = extraFields();
  body.insert(QStringLiteral("page"), QString::number(page));
  const ApiResult r = co_await DioApi::instance()->request(path(), body);
  pages().loading = false;
  XingtuTaskPage result;
  const std::optional<QList<XingtuTask>> tasks = readXingtuTasks(r, logPrefix());
  if (!tasks) co_return result;
  // Only a page that was read moves on; a failed one is asked for again. An answer that a
  // refresh overtook leaves the new list's page number alone.
  if (generation == generation_) pages().page = page + 1;
  result.ok = true;
  result.tasks = *tasks;
  co_return result;
}

Task<> XingtuTaskPagesLogic::onRefresh() {
  auto self = guard();
  ++generation_;
  pages().page = 1;
  pages().refresher->resetNoMore();
  const XingtuTaskPage r = co_await fetchTasks();
  pages().tasks = r.tasks;
  ++pages().resets;
  update();
  pages().refresher->finishRefresh(r.ok);
}

Task<> XingtuTaskPagesLogic::onLoadMore() {
  auto self = guard();
  auto hold = loadingMore_.tryStart();
  if (!hold) co_return;  // the running load ends the footer
  const quint64 generation = generation_;
  const XingtuTaskPage r = co_await fetchTasks();
  if (generation != generation_) {
    // A refresh began meanwhile: this page belongs to the old list.
    pages().refresher->finishLoad(false);
    co_return;
  }
  pages().tasks.append(r.tasks);
  update();
  if (r.ok)
    pages().refresher->finishLoad(r.tasks.isEmpty());
  else
    pages().refresher->failLoad();
}

QString XingtuTaskListLogic::path() const { return QStringLiteral("/tweetXiaoShuo/task"); }
QString XingtuTaskListLogic::logPrefix() const { return QStringLiteral("XingtuTaskList 获取列表 error "); }
QJsonObject XingtuTaskListLogic::extraFields() const { return {{QStringLiteral("filter"), filterText()}}; }
Task<> XingtuTaskListLogic::beforeFirstLoad() { return fetchFilterConfig(); }

QString XingtuTaskMineLogic::path() const { return QStringLiteral("/tweetXiaoShuo/myTask"); }
QString XingtuTaskMineLogic::logPrefix() const { return QStringLiteral("XingtuTaskMine 获取列表 error "); }

Task<> XingtuTaskListLogic::fetchFilterConfig() {
  auto self = guard();
  const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetXiaoShuo/filter"), QJsonObject());
  if (!r.success) co_return;
  try {
    if (!r.data.isObject()) throw JsonTypeError(QStringLiteral("data"), "map", r.data);
    const QJsonValue filter = r.data.toObject().value(QStringLiteral("filter"));
    if (!filter.isArray()) co_return;
    QList<XingtuFilterFieldPtr> fields;
    const QJsonArray entries = filter.toArray();
    const int shown = shownEntries(entries.size(), kMaxFilterFields, "XingtuFilterFields");
    for (int i = 0; i < shown; ++i) {
      const QJsonValue v = entries.at(i);
      if (!v.isObject()) throw JsonTypeError(QStringLiteral("filter[]"), "map", v);
      XingtuFilterFieldPtr field = XingtuFilterField::fromJson(v.toObject());
      field->choose.resize(shownEntries(field->choose.size(), kMaxFilterOptions, "XingtuFilterOptions"));
      field->selected.resize(shownEntries(field->selected.size(), kMaxFilterOptions, "XingtuFilterSelected"));
      fields.append(field);
    }
    for (const XingtuFilterFieldPtr& field : fields)
      for (const XingtuFilterOptionPtr& option : field->choose)
        if (option->defaultOn == QLatin1String("1")) toggleFilterOption(field, option);
    state.filters = fields;
  } catch (const std::exception& e) {
    log("XingtuTaskList 获取配置 error ", QString::fromUtf8(e.what()));
  }
}

QJsonArray XingtuTaskListLogic::buildFilterValues() const {
  QJsonArray values;
  for (const XingtuFilterFieldPtr& field : state.filters) {
    if (field->selected.isEmpty()) continue;
    // QJsonObject writes its keys sorted, which is the order the back end reads: field, value.
    QJsonObject entry{{QStringLiteral("field"), field->field}};
    if (field->isRadio()) {
      entry.insert(QStringLiteral("value"), field->selected.first()->value);
    } else {
      QJsonArray chosen;
      for (const XingtuFilterOptionPtr& option : field->selected) chosen.append(option->value);
      entry.insert(QStringLiteral("value"), chosen);
    }
    values.append(entry);
  }
  return values;
}

QString XingtuTaskListLogic::filterText() const {
  return QString::fromUtf8(QJsonDocument(buildFilterValues()).toJson(QJsonDocument::Compact));
}

void XingtuTaskListLogic::toggleFilterOption(const XingtuFilterFieldPtr& field, const XingtuFilterOptionPtr& option) {
  if (field->isRadio()) {
    field->selected.clear();
    for (const XingtuFilterOptionPtr& other : field->choose)
      if (other->name != option->name) other->on.set(false);
  } else {
    field->selected.removeIf([&](const XingtuFilterOptionPtr& o) { return o->value == option->value; });
  }
  if (!option->on.get()) field->selected.append(option);
  option->on.set(!option->on.get());
  log("选择: ", filterText());
}

void XingtuTaskListLogic::resetField(const XingtuFilterFieldPtr& field) {
  field->selected.clear();
  for (const XingtuFilterOptionPtr& option : field->choose) option->on.set(false);
}
