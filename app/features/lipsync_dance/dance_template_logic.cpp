/*
 * Loads the dance templates page by page into one list that is also handed to the pager. init
 * fetches the configuration, then the credits alongside the first page; refreshTemplates starts
 * again from page 1 and loadMore appends. listGeneration_ ties an answer to the list it was asked
 * for: init and refreshTemplates raise it before asking, and an answer with an older number
 * changes neither the list nor the page number. pagerArgs gives the pager callbacks that lead back
 * here.
 */
#include "app/features/lipsync_dance/dance_template_logic.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/features/works/credits_check.h"
#include "app/shell/app_logic.h"
#include "app/widgets/lists/refresh_list.h"

namespace {

// Height over width for a template without a usable size: 16/9, an upright card.
constexpr double kDanceDefaultRatio = 1.7777777777777777;

// Text that is not wholly a number gives 0, which templateCardSize treats as a missing size: " 720
// " reads as 720, "720px" as 0.
double danceNumber(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok ? v : 0;
}

// A configuration list item as text: a text as it is, anything else as its JSON.
QString danceItemText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return json::numberText(v.toDouble());
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
  if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
  return QStringLiteral("null");
}

QStringList danceTextList(const QJsonValue& v) {
  QStringList out;
  if (v.isArray())
    for (const QJsonValue& item : v.toArray()) out << danceItemText(item);
  return out;
}

// The templates of one answer; throws JsonTypeError on a shape the reader refuses.
QList<DanceTemplate> readDancePage(const ApiResult& answer) {
  // Thrown like a wrong shape, so fetchTemplates has a single failure path for both.
  if (!answer.success) throw JsonTypeError(QStringLiteral("answer ") + answer.message);
  if (!answer.data.isObject()) throw JsonTypeError(QStringLiteral("data is not a map"));
  QList<DanceTemplate> out;
  const QJsonValue list = answer.data.toObject().value(QLatin1String("list"));
  // A missing or null list counts as an empty page, which loadMore takes as the end of the list; a
  // value of another type is an error.
  if (list.isUndefined() || list.isNull()) return out;
  if (!list.isArray()) throw JsonTypeError(QStringLiteral("list"), "list", list);
  for (const QJsonValue& v : list.toArray()) {
    // One bad item refuses the whole page, so a partly read page never reaches the list.
    if (!v.isObject()) throw JsonTypeError(QStringLiteral("template"), "map", v);
    out.append(DanceTemplate::fromPageItem(v.toObject()));
  }
  return out;
}

}  // namespace

// A template of 1000 by 1500 in a column 200 wide becomes 200 by 300. When either side is 0 the
// default ratio applies, giving a height of about 355.6 and avoiding a division by zero.
QSizeF templateCardSize(const DanceTemplate& t, double columnWidth) {
  const double w = danceNumber(t.width);
  const double h = danceNumber(t.height);
  const double ratio = w != 0 && h != 0 ? h / w : kDanceDefaultRatio;
  return QSizeF(columnWidth, columnWidth * ratio);
}

DanceTemplateLogic::DanceTemplateLogic() : app_(AppLogic::ensureRegistered()) {
  state.refreshController = RefreshController::awaitingFirstLoad();
}

DanceTemplateLogic::~DanceTemplateLogic() = default;

void DanceTemplateLogic::onInit() {
  // Not awaited: it runs as far as its delay, so beginLoad has been called before the base start
  // goes on.
  init();
  Logic::onInit();
}

Task<> DanceTemplateLogic::init() {
  auto self = guard();
  // The list loads no page of its own before the first is in.
  state.refreshController->beginLoad();
  co_await delay(kDanceTemplateLoadDelayMs);
  if (isClosed()) co_return;
  log("视频舞蹈秀模板页面 init  ", state.moduleInfo ? json::compactText(state.moduleInfo->toJson()) : QStringLiteral("null"));
  co_await fetchConfig();
  if (isClosed()) co_return;
  // Left to run beside the first page; onCredits shows its result by itself.
  fetchCredits();
  // Raised before the request, because fetchTemplates notes the number when it starts.
  const quint64 generation = ++listGeneration_;
  std::optional<QList<DanceTemplate>> page = co_await fetchTemplates();
  // A refresh begun during the wait has raised the number, and then its list stays. The contents
  // are replaced inside the shared list, so a pager holding it sees the new templates.
  if (page && generation == listGeneration_) {
    *state.templates = *page;
    // Counts replacements of the list; loadMore, which only appends, leaves it alone.
    ++state.resets;
    update();
  }
  endFirstLoad(*state.refreshController, page.has_value());
}

Task<> DanceTemplateLogic::fetchConfig() {
  auto self = guard();
  QJsonObject body;
  if (state.moduleInfo) body.insert(QStringLiteral("type"), state.moduleInfo->type);
  const ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/tweetVideoDance/config"), body);
  try {
    applyConfig(answer);
  } catch (const std::exception& e) {
    log("视频舞蹈秀模板页面 _fetchData error ", QString::fromUtf8(e.what()));
  }
}

// A failed answer or one without a "config" map keeps the present crop and example lists. Once
// there is a map, a key that is missing or not a list empties its own list.
void DanceTemplateLogic::applyConfig(const ApiResult& answer) {
  if (!answer.success) {
    showToast(answer.message);
    return;
  }
  const QJsonValue config = answer.data.toObject().value(QLatin1String("config"));
  if (!config.isObject()) return;
  const QJsonObject c = config.toObject();
  state.imageCrop = danceTextList(c.value(QLatin1String("image_crop")));
  if (c.value(QLatin1String("image_crop")).isArray())
    log("视频舞蹈秀模板页面 图片裁剪:", state.imageCrop.join(QLatin1Char(',')));
  state.examples = danceTextList(c.value(QLatin1String("example")));
  if (c.value(QLatin1String("example")).isArray())
    log("视频舞蹈秀模板页面 模板: ", state.examples.join(QLatin1Char(',')));
  update();
}

Task<> DanceTemplateLogic::fetchCredits() {
  auto self = guard();
  std::optional<QString> type;
  if (state.moduleInfo) type = state.moduleInfo->type;
  const CreditsCheck check = co_await fetchCreditsConfig(QStringLiteral("video_dance_credits"), type);
  if (isClosed()) co_return;
  onCredits(check);
}

void DanceTemplateLogic::onCredits(const CreditsCheck& check) {
  // A failed check is no balance of 0: the one shown stays.
  if (!check.known) return;
  state.credits = check.config;
  app_->updateAccountInfo(check.config.total_credits);
  log("视频舞蹈秀模板页面 credits ", json::compactText(check.config.toJson()));
  // init does not wait for the credits, so the change has to be shown from here.
  update();
}

Task<std::optional<QList<DanceTemplate>>> DanceTemplateLogic::fetchTemplates() {
  auto self = guard();
  // Page and generation are noted before the wait, since a refresh may change both meanwhile.
  // state.page moves on only after a readable answer: when page 3 fails, the next load asks for
  // page 3 again.
  const int asked = state.page;
  const quint64 generation = listGeneration_;
  QJsonObject body;
  body.insert(QStringLiteral("page"), QString::number(asked));
  const ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/tweetVideoDance/template"), body);
  try {
    QList<DanceTemplate> list = readDancePage(answer);
    // An answer that page 1 or a refresh overtook must not move the new list's page number.
    if (generation == listGeneration_) state.page = asked + 1;
    // Returned even when a refresh has overtaken it, so each caller compares the generation before
    // using the list.
    co_return list;
  } catch (const std::exception& e) {
    log("视频舞蹈秀模板页面 _fetchData error ", QString::fromUtf8(e.what()));
  }
  co_return std::nullopt;
}

Task<> DanceTemplateLogic::refreshTemplates() {
  auto self = guard();
  state.page = 1;
  state.refreshController->resetNoMore();
  // Makes loads still on their way stale. If page 4 is being fetched when the refresh begins, its
  // answer is neither appended nor allowed to set the page number to 5.
  const quint64 generation = ++listGeneration_;
  std::optional<QList<DanceTemplate>> page = co_await fetchTemplates();
  if (page && generation == listGeneration_) {
    *state.templates = *page;
    ++state.resets;
  }
  update();
  state.refreshController->finishRefresh(page.has_value());
}

Task<> DanceTemplateLogic::loadMore(std::function<void(const DanceTemplateList&)> callback) {
  auto self = guard();
  log("视频舞蹈秀模板页面 ", state.page, " ", !callback, " ", state.refreshController->isLoading());
  auto hold = loadingMore_.tryStart();
  if (!hold) {
    // Joins the running load: told when it has ended.
    co_await loadingMore_.whenIdle();
    if (callback) callback(state.templates);
    co_return;
  }
  const quint64 generation = listGeneration_;
  std::optional<QList<DanceTemplate>> page = co_await fetchTemplates();
  // Must be read after the wait; a refresh during the request makes this load stale.
  const bool current = generation == listGeneration_;
  if (page && !page->isEmpty() && current) state.templates->append(*page);
  update();
  // An empty page ends the list and a failed one is reported as failed, but only for the current
  // list. A stale load finishes plainly whatever its result, so it cannot mark the refreshed list
  // as ended or failed.
  if (page || !current)
    state.refreshController->finishLoad(page && page->isEmpty() && current);
  else
    state.refreshController->failLoad();
  hold.release();  // the joined loads are told first
  // The guard is already free here, so a callback that asks for more can start a new load instead
  // of waiting for this one.
  if (callback) callback(state.templates);
}

void DanceTemplateLogic::scrollToTemplate(int index) {
  // The pager's index may no longer fit once a refresh has shortened the list; such a request is
  // dropped.
  if (index < 0 || index >= state.templates->size()) return;
  scrollAsked_.notify(index);
}

RouteArgs DanceTemplateLogic::pagerArgs(int index) {
  // The callbacks travel in the route arguments and may outlive this controller. They hold it
  // weakly, and once it is gone me() gives null and they do nothing.
  std::weak_ptr<Logic> weak = weak_from_this();
  auto me = [weak] { return std::static_pointer_cast<DanceTemplateLogic>(weak.lock()); };
  DanceLoadMore loadMore{[me](std::function<void(const DanceTemplateList&)> done) {
    if (auto logic = me()) logic->loadMore(std::move(done));
  }};
  DanceTurnPage turnPage{[me](int i) {
    if (auto logic = me()) logic->scrollToTemplate(i);
  }};
  RouteArgs args;
  args.insert(QStringLiteral("module_info"), state.moduleInfo ? QVariant::fromValue(*state.moduleInfo) : QVariant());
  args.insert(QStringLiteral("account_credits"), QVariant::fromValue(state.credits));
  args.insert(QStringLiteral("example_list"), state.examples);
  args.insert(QStringLiteral("image_crop"), state.imageCrop);
  // Passes the shared list itself, so templates that loadMore appends later show up in the pager
  // too. The credits, examples and crop values are copies from this moment.
  args.insert(QStringLiteral("list_data"), QVariant::fromValue(state.templates));
  args.insert(QStringLiteral("initial_page"), index);
  args.insert(QStringLiteral("load_more"), QVariant::fromValue(loadMore));
  args.insert(QStringLiteral("turn_page"), QVariant::fromValue(turnPage));
  return args;
}
