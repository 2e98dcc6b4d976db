/*
 * Drives the text-to-video page from start to submit. Starting it loads configuration and hot
 * cases side by side, then lays stored renew data over the result, because the choice of model
 * needs the loaded list. The form sits behind the shared pointer state.postData, which renew data
 * replaces as a whole. Prompt and model changes end in checkSubmitActive, and submit runs that
 * check again before it posts the form and opens the new work.
 */
#include "app/features/generators/controllers/ai_video_text_ai_video_logic.h"

#include <QtCore/QJsonObject>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/shell/route_helpers.h"
#include "app/widgets/dialogs/warning_dialog.h"

namespace {

const char kTextToVideoPrefix[] = "AiVideoTextAiVideo";

QString textToVideoLog(const char* step) { return QString::fromLatin1(kTextToVideoPrefix) + QLatin1Char(' ') + QString::fromUtf8(step); }

}  // namespace

AiVideoTextAiVideoLogic::AiVideoTextAiVideoLogic(std::shared_ptr<AppLogic> app)
    : SoraGeneratorLogic({QString::fromLatin1(kTextToVideoPrefix)}, std::move(app)) {
  setFallbackCreditsType(QString::fromLatin1(kTextToVideoCreditsType));
}

SoraTextPostData AiVideoTextAiVideoLogic::textPostData() const { return SoraTextPostData::fromCommon(*state.postData); }

Task<> AiVideoTextAiVideoLogic::startPage() {
  auto self = guard();
  if (!state.moduleInfo) {
    if (Router* r = installedRouter()) r->back();
    co_return;
  }
  // Both requests are started before the first co_await, so they run side by side; awaiting the
  // first call directly would put them in sequence.
  Task<> config = fetchConfig();
  Task<> cases = fetchHotCases();
  co_await config;
  co_await cases;
  if (isClosed()) co_return;
  // Comes after the configuration because the record's model is looked up in state.models. It is
  // not awaited, so the page counts as loaded without waiting for the cost reply.
  applyStoredRenewData();
  state.loaded = true;
  update();
}

Task<> AiVideoTextAiVideoLogic::fetchConfig() {
  auto self = guard();
  try {
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetSora/text2videoConfig"));
    if (!r.success) {
      log(textToVideoLog("_fetchData error "), r.code, QStringLiteral(" "), r.message);
      co_return;
    }
    co_await applyConfig(r.data);
  } catch (const std::exception& e) {
    log(textToVideoLog("_fetchData error "), QString::fromUtf8(e.what()));
  }
}

Task<> AiVideoTextAiVideoLogic::applyConfig(QJsonValue data) {
  auto self = guard();
  // Logged without leaving: toObject() then yields an empty object, the prompt examples stay as
  // they are, and applyModels sees no list and asks the cost by the fallback type.
  if (!data.isObject()) log(textToVideoLog("_fetchData error "), QStringLiteral("data is no map"));
  const QJsonObject d = data.toObject();
  const QJsonValue config = d.value(QStringLiteral("config"));
  if (config.isObject()) {
    const QJsonObject c = config.toObject();
    // The translated text goes in first, so a missing or empty hint does not leave an older
    // placeholder standing.
    state.placeholder = tr_("aivideo_text_ai_video_prompt_desc");
    const QJsonValue hint = c.value(QStringLiteral("placeholder"));
    if (isNonEmptyString(hint)) state.placeholder = hint.toString();
    const QJsonValue length = c.value(QStringLiteral("text_length"));
    if (length.isObject()) {
      // Caught here so that a malformed length costs just the limit; the examples and models below
      // are still applied.
      try {
        state.promptLimit = MinMaxLimit::fromJson(length.toObject());
      } catch (const std::exception& e) {
        log(textToVideoLog("text_length error "), QString::fromUtf8(e.what()));
      }
    }
  } else if (!config.isUndefined() && !config.isNull()) {
    // A missing or null part is accepted silently; this logs a value of the wrong type.
    log(textToVideoLog("config is no map "), config);
  }
  const QJsonValue prompt = d.value(QStringLiteral("prompt"));
  if (!prompt.isUndefined()) log(textToVideoLog(""), prompt);
  applyPromptExamples(prompt);
  co_await applyModels(d.value(QStringLiteral("gen_models")));
  update();
}

bool AiVideoTextAiVideoLogic::checkSubmitActive() {
  const QString& prompt = state.postData->prompt;
  // Counts UTF-16 units and includes the limit: with max 500, a prompt of 500 units passes and one
  // of 501 does not.
  bool active = !prompt.isEmpty() && prompt.size() <= state.promptLimit.max;
  // Offered models need a chosen one.
  if (active && state.hasModels && state.postData->model_id.isEmpty()) active = false;
  state.submitEnabled.set(active);
  return active;
}

Task<> AiVideoTextAiVideoLogic::submit() {
  auto self = guard();
  if (!checkSubmitActive()) co_return;
  log(textToVideoLog("提交数据 "), isSubmitting());
  // The hold lives until the coroutine ends, so it spans the whole request; an empty one ends this
  // call before the overlay opens.
  ActionGuard::Hold hold = startSubmit();
  if (!hold) co_return;
  showLoading();
  try {
    // Must precede textPostData(), otherwise arguments the selected model does not offer, such as
    // ones left by renew data, would go into the body.
    clearUnsupportedModelArgs();
    const QJsonObject body = textPostData().toJson();
    log(textToVideoLog("提交数据 "), json::compactText(body));
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetSora/text2videoSubmit"), body);
    hideLoading();
    if (r.success) {
      log(textToVideoLog("数据提交 resp.data: "), r.data);
      // A success reply without works_id has no work to open, so the page stays as it is.
      if (!r.data.isObject() || !r.data.toObject().contains(QStringLiteral("works_id"))) co_return;
      // The empty size list leaves the work's width and height unset, as there is no source
      // picture to take them from.
      openSoraSubmittedWork(soraSubmittedWork(json::text(r.data.toObject(), QStringLiteral("works_id")), {}),
                            state.moduleInfo);
    } else if (r.code == 11005) {
      showWarningDialog(r.message);
    } else if (r.code == 11002) {
      // Short of credits: the page asks no cost again and shows nothing of its own.
      log(textToVideoLog("提交数据 11002 "), r.message);
    } else {
      showToast(r.message);
    }
  } catch (const std::exception& e) {
    log(textToVideoLog("提交数据失败 "), QString::fromUtf8(e.what()));
    hideLoading();
  }
}

Task<> AiVideoTextAiVideoLogic::applyRenewData(SoraTextPostData renew) {
  auto self = guard();
  state.renewData = std::make_shared<SoraCommonPostData>(renew.toCommon());
  co_await applyStoredRenewData();
}

Task<> AiVideoTextAiVideoLogic::applyRenewData() {
  auto self = guard();
  co_await applyStoredRenewData();
}

Task<> AiVideoTextAiVideoLogic::applyStoredRenewData() {
  auto self = guard();
  if (!state.renewData) co_return;
  // Only the text record's fields count here (a hot case's map may carry more).
  *state.renewData = SoraTextPostData::fromCommon(*state.renewData).toCommon();
  log(textToVideoLog("logic renewData "), SoraTextPostData::fromCommon(*state.renewData).toJson());
  // From here form and renew data are one object, so later edits of the prompt or arguments show
  // in state.renewData too.
  state.postData = state.renewData;
  setPrompt(state.postData->prompt);
  if (state.hasModels && !state.models.isEmpty()) {
    // The first model is the fallback. With offered ids a and b, a record naming b gets b, while
    // one naming c or nothing gets a.
    SoraModel chosen = state.models.first();
    if (!state.postData->model_id.isEmpty()) {
      for (const SoraModel& m : state.models) {
        if (m.model_id != state.postData->model_id) continue;
        chosen = m;
        log(textToVideoLog("update model "), m.toJson());
        break;
      }
    }
    const SoraCommonPostData& p = *state.postData;
    // The cost refetch is off for these four, so selectModel asks once with the complete set. They
    // precede it because its defaults fill unset arguments.
    setSound(p.sound, false);
    setDuration(p.duration, false);
    setAspectRatio(p.aspect_ratio, false);
    setResolution(p.resolution, false);
    co_await selectModel(chosen);
  } else {
    // Without an offered model the record's id has nothing to refer to, so it is dropped before a
    // submit could send it.
    state.postData->model_id.clear();
  }
}

Task<> AiVideoTextAiVideoLogic::onExamplesReturned(QVariant result) {
  auto self = guard();
  log("示例返回: ", result);
  std::optional<SoraCommonPostData> read = readReturnedExample(result, QStringLiteral("示例返回 创作同款 error "));
  if (!read) co_return;
  // The round trip through the text record drops the fields of the example that this page does not
  // post.
  const SoraTextPostData renew = SoraTextPostData::fromCommon(*read);
  state.renewData = std::make_shared<SoraCommonPostData>(renew.toCommon());
  applyStoredRenewData();
  log("示例返回 创作同款: ", renew.toJson());
}
