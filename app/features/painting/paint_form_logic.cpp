/*
 * Runs a painting form from opening to submission, on a state object that the tab supplies through
 * form(). loadPageData starts the configuration and hot-case requests, and their answers fill that
 * state and select the first size and model. Each selection or prompt edit goes to the observable
 * state, then to the tab's post data through the setPost hooks, and then to checkCanSubmit. A new
 * model also asks for its cost. Once the tab has submitted, handleSubmitAnswer either reports the
 * failure or closes the routes and opens the new work's detail page.
 */
#include "app/features/painting/paint_form_logic.h"

#include <QtCore/QJsonArray>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/shell/app_logic.h"
#include "app/shell/route_helpers.h"

namespace {

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

QString paintModuleType(const PaintFormState& s) {
  return s.moduleInfo ? s.moduleInfo->type : QString();
}

PaintFormLogic::PaintFormLogic(QString logPrefix, QString configPath, std::shared_ptr<AppLogic> app)
    : prefix_(std::move(logPrefix)),
      configPath_(std::move(configPath)),
      app_(app ? std::move(app) : AppLogic::ensureRegistered()),
      credits_(prefix_) {
  // The callback is stored inside credits_, so it holds the app logic weakly and does not prolong
  // its life. A balance that arrives after the app logic is gone is dropped.
  std::weak_ptr<AppLogic> appRef = app_;
  credits_.onBalance([appRef](const QString& balance) {
    if (auto a = appRef.lock()) a->updateAccountInfo(balance);
  });
}

PaintFormLogic::~PaintFormLogic() = default;

Task<> PaintFormLogic::loadPageData() {
  auto self = guard();
  co_await delay(kPaintStartDelayMs);
  // The page can be closed during the wait, so this is asked before the form is touched.
  if (isClosed()) co_return;
  if (!form().moduleInfo) {
    if (Router* r = installedRouter()) r->back();
    co_return;
  }
  // Both requests are under way before the first is awaited, so the wait is that of the slower
  // one. renewData has to come after both: applyConfig selects the first size and model, and would
  // otherwise overwrite the renewed choices.
  Task<> config = fetchConfig();
  Task<> cases = fetchHotCases();
  co_await config;
  co_await cases;
  renewData();
  dismissBusyIndicator();
  update();
}

Task<> PaintFormLogic::fetchConfig() {
  auto self = guard();
  const QString path = configPath_;
  ApiResult answer = co_await DioApi::instance()->request(path, QJsonObject());
  try {
    if (!answer.success) {
      log(prefix_, " _fetchData error ", answer.message);
      co_return;
    }
    // Thrown inside the try, so a malformed answer ends in the log below and loadPageData still
    // goes on to the renew data.
    if (!answer.data.isObject()) throw JsonTypeError(QStringLiteral("data"), "object", answer.data);
    applyConfig(answer.data.toObject());
  } catch (const std::exception& e) {
    log(prefix_, " _fetchData error ", errorText(e));
  }
  update();
}

// Each section has its own try block, so a malformed prompt section still leaves the sizes and
// models to be applied.
void PaintFormLogic::applyConfig(const QJsonObject& data) {
  PaintFormState& s = form();
  try {
    const QJsonValue prompt = data.value(QStringLiteral("prompt_config"));
    if (!prompt.isUndefined() && !prompt.isNull()) {
      if (!prompt.isObject()) throw JsonTypeError(QStringLiteral("prompt_config"), "object", prompt);
      const QJsonObject pc = prompt.toObject();
      const QJsonValue hint = pc.value(QStringLiteral("placeholder"));
      if (!hint.isString()) throw JsonTypeError(QStringLiteral("placeholder"), "text", hint);
      const QJsonValue examples = pc.value(QStringLiteral("example"));
      // The examples are read before the state is written. If a record throws, the old placeholder
      // and the old examples both stay.
      QList<PaintPromptExample> read;
      if (examples.isArray()) read = readPaintRecords<PaintPromptExample>(examples.toArray());
      s.placeholder = hint.toString();
      // An empty list leaves the ready prompts as they were.
      if (!read.isEmpty()) s.promptExamples = read;
    }
  } catch (const std::exception& e) {
    log(prefix_, " _updateDisplayPrompt ", errorText(e));
  }
  try {
    // Cleared first, so an answer without a size list hides the size section. An empty list still
    // counts as shown, but selects nothing.
    s.sizesShown = false;
    const QJsonValue sizes = data.value(QStringLiteral("size_config"));
    if (sizes.isArray()) {
      s.sizesShown = true;
      s.sizes = readPaintRecords<PaintSize>(sizes.toArray());
      if (!s.sizes.isEmpty()) selectSize(s.sizes.first());
    }
  } catch (const std::exception& e) {
    log(prefix_, " _updateDisplaySizes ", errorText(e));
  }
  try {
    const QJsonValue models = data.value(QStringLiteral("model_config"));
    if (models.isArray()) {
      s.models = readPaintRecords<PaintModel>(models.toArray());
      if (!s.models.isEmpty()) selectModel(s.models.first());
    }
  } catch (const std::exception& e) {
    log(prefix_, " _updateDisplaySizes ", errorText(e));
  }
}

Task<> PaintFormLogic::fetchHotCases() {
  auto self = guard();
  const QString type = paintModuleType(form());
  QJsonObject body;
  body.insert(QStringLiteral("type"), type);
  body.insert(QStringLiteral("page"), QStringLiteral("1"));
  ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/tweet/hotCase"), body);
  try {
    if (!answer.success) {
      log("获取热门示例 error ", answer.message);
      co_return;
    }
    const QJsonValue list = answer.data.toObject().value(QStringLiteral("case"));
    if (list.isUndefined() || list.isNull()) co_return;
    if (!list.isArray()) throw JsonTypeError(QStringLiteral("case"), "list", list);
    const QJsonArray array = list.toArray();
    // Filled aside and assigned at the end, so one malformed entry keeps the previous hot cases
    // whole instead of leaving half a list.
    QList<ExploreItem> cases;
    cases.reserve(array.size());  // a long list grows once, not by doubling
    for (const QJsonValue& v : array) {
      if (!v.isObject()) throw JsonTypeError(QStringLiteral("case"), "object", v);
      ExploreItem item = ExploreItem::fromJson(v.toObject());
      // Joins the module type and the item's id: type "a" and id "7" give
      // "inspire-case-frames-a-7".
      item.heroTag = QStringLiteral("inspire-case-frames-") + type + QLatin1Char('-') + item.explore_id;
      cases.append(item);
    }
    form().hotCases = cases;
  } catch (const std::exception& e) {
    log("获取热门示例 error ", errorText(e));
  }
  update();
}

// The post data is set before checkCanSubmit, so the check sees the new choice.
void PaintFormLogic::selectSize(const PaintSize& size) {
  form().selectedSize.set(size);
  setPostSizeId(size.size_id);
  checkCanSubmit();
}

void PaintFormLogic::selectModel(const PaintModel& model) {
  form().selectedModel.set(model);
  setPostModel(model.model);
  onModelSelected(model);
  fetchCredits();
  checkCanSubmit();
}

Task<> PaintFormLogic::fetchCredits() {
  auto self = guard();
  // Both are copied before the wait, because the selected model can change while the question is
  // out. An answer that was not kept leaves the shown cost alone.
  const QString kind = form().selectedModel.get().credits_type;
  const QString type = paintModuleType(form());
  const bool kept = co_await credits_.check(kind, type);
  if (!kept || isClosed()) co_return;
  form().credits = credits_.current().config;
  form().creditsKnown = credits_.current().known;
  update();
}

void PaintFormLogic::setPromptText(const QString& text) {
  // With the text already stored here, onPromptChanged finds it equal and does not set it a second
  // time.
  form().promptText.forceSet(text);
  onPromptChanged(text);
}

void PaintFormLogic::onPromptChanged(const QString& text) {
  PaintFormState& s = form();
  if (s.promptText.get() != text) s.promptText.set(text);
  setPostPrompt(text);
  // Counts UTF-16 units, so an emoji outside the basic plane counts as 2.
  s.promptLength.set(text.size());
  checkCanSubmit();
}

void PaintFormLogic::showSubmitBusy() { showBusyIndicator(); }

void PaintFormLogic::hideSubmitBusy() { dismissBusyIndicator(); }

Task<> PaintFormLogic::handleSubmitAnswer(ApiResult answer, ActionGuard::Hold hold) {
  auto self = guard();
  if (!answer.success) {
    // This code shows no toast here; the cost is asked again instead.
    if (answer.code == 11002) {
      fetchCredits();
    } else {
      showToast(answer.message);
    }
    co_return;
  }
  showToast(answer.message);
  log("resp.data:", answer.data);
  const QJsonObject data = answer.data.toObject();
  const QJsonValue id = data.value(QStringLiteral("works_id"));
  // toObject gives an empty object for other kinds of data, so the id is then missing too. Without
  // an id there is no work to open and the form is just left.
  if (!answer.data.isObject() || id.isUndefined() || id.isNull()) {
    if (Router* r = installedRouter()) r->back();
    co_return;
  }
  PaintWorksInfo work;
  work.works_id = id.isString() ? id.toString() : json::numberText(id.toDouble());
  work.status = QString::fromLatin1(works_status::kWaiting);
  closeAllRoutes();
  jumpToMinePage(MineWorksTab::paintings);
  // Released before the detail page opens, because the co_await below lasts until that page hands
  // back its result. Kept longer, the hold would make isSubmitting stay true all that time.
  hold.release();
  Router* r = installedRouter();
  if (!r) co_return;
  RouteArgs args;
  args.insert(QStringLiteral("artinfo"), QVariant::fromValue(work));
  args.insert(QStringLiteral("from"), QStringLiteral("create"));
  const QVariant result = co_await r->toNamed(QStringLiteral("/paintDetail"), args);
  log(prefix_, " back ", result);
}
