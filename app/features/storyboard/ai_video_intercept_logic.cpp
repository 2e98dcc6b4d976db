/*
 * Sends one request body twice: first for a preview, then, with the preview's audio URL added, as
 * the real submission. startPreview fills the state from the route, and each request is a
 * coroutine that passes its answer to a reply or error handler. Those handlers meet the page
 * through state.previewStatus and state.errorText, which the page reads to choose its view. The
 * preview must have stored its audioUrl before continueCreation does anything, and retry picks its
 * step by the same field.
 */
#include "app/features/storyboard/ai_video_intercept_logic.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/features/storyboard/storyboard_submission.h"
#include "app/media/audio_player_client.h"
#include "app/state/sora_post_data.h"

QString interceptHeroTag(const QString& worksId) { return QStringLiteral("#super-video-i:") + worksId; }

AiVideoInterceptLogic::AiVideoInterceptLogic() : player_(std::make_unique<AudioPlayer>()) {}

// Defined here because the header only forward-declares AudioPlayer, and unique_ptr needs the
// complete type to delete it.
AiVideoInterceptLogic::~AiVideoInterceptLogic() = default;

void AiVideoInterceptLogic::startPreview() {
  try {
    if (!routeArgs().isEmpty()) {
      // postData is stored before module_info is read, so if the second argument throws, the body
      // is already in place. The preview is requested after the catch in either case.
      if (auto post = routeArg<QVariantMap>(QStringLiteral("postData"))) state.postData = *post;
      state.moduleInfo = routeArg<ModuleInfo>(QStringLiteral("module_info"));
      log("AVIL onInit: ", QString::fromUtf8(json::compact(QJsonObject::fromVariantMap(state.postData))));
    }
  } catch (const std::exception& e) {
    log("AVIL onInit error ", e.what());
  }
  submitPreview();
}

Task<> AiVideoInterceptLogic::submitPreview() {
  auto self = guard();
  try {
    const QJsonObject body = QJsonObject::fromVariantMap(state.postData);
    ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetText2Video/submitPreview"), body);
    if (isClosed()) co_return;
    ++previewAnswers_;
    onPreviewReply(r);
  } catch (const std::exception& e) {
    ++previewAnswers_;
    onPreviewError(QString::fromUtf8(e.what()));
  }
}

void AiVideoInterceptLogic::onPreviewReply(const ApiResult& r) {
  if (r.success) {
    const QJsonValue audio = r.data.isObject() ? r.data.toObject().value(QStringLiteral("audio_url")) : QJsonValue();
    if (!r.data.isObject()) log("AiVideoIntercept preview answer not a map ", QString::fromUtf8(json::compact(r.data)));
    // Without a usable URL the status stays as it is, so a ready preview has its audio to continue
    // with.
    if (!isNonEmptyString(audio)) return;
    // No await lies between this and the next line, so a status poll from the event loop cannot
    // see ready while audioUrl is still empty.
    markPreviewDone();
    state.audioUrl = audio.toString();
    return;
  }
  log("提交预制作 失败: ", r.message);
  markPreviewFailed(r.message);
}

void AiVideoInterceptLogic::onPreviewError(const QString& error) { log("AiVideoCutLogic submitData error ", error); }

void AiVideoInterceptLogic::markPreviewDone() {
  state.work.status = QStringLiteral("2");
  state.previewStatus = MusicCardStatus::ready;
}

void AiVideoInterceptLogic::markPreviewFailed(const QString& message) {
  state.work.status = QStringLiteral("3");
  // Set before errorText, because the page renders from that text's observer and reads
  // previewStatus there.
  state.previewStatus = MusicCardStatus::unavailable;
  state.errorText.forceSet(message);
  update();
}

Task<> AiVideoInterceptLogic::continueCreation() {
  auto self = guard();
  if (state.audioUrl.isEmpty()) co_return;
  // The hold lives until the coroutine ends, reply handling included; a second call in that time
  // gets an empty hold and returns.
  ActionGuard::Hold hold = continuing_.tryStart();
  if (!hold) co_return;
  try {
    QJsonObject body = QJsonObject::fromVariantMap(state.postData);
    body.insert(QStringLiteral("audio_url"), state.audioUrl);
    const QString path = storyboardSubmitPath(state.moduleInfo);
    log("AVIL continueCreation ", path);
    const ApiResult r = co_await DioApi::instance()->request(path, body);
    if (isClosed()) co_return;
    onContinueReply(r);
  } catch (const std::exception& e) {
    onContinueError(QString::fromUtf8(e.what()));
  }
}

void AiVideoInterceptLogic::onContinueReply(const ApiResult& r) {
  if (!r.success) {
    log("继续创作 失败: ", r.message);
    markPreviewFailed(r.message);
    return;
  }
  log("resp.data: ", r.data);
  const std::optional<VideoWorksInfo> work =
      submittedStoryboardWork(r.data, state.work, state.postData.value(QStringLiteral("xiaoshuo_id")).toString());
  if (!work) {
    // Nothing to open: the page would wait for ever, so it offers the retry instead.
    log("AiVideoIntercept continue answer without works_id ", r.data);
    markPreviewFailed(tr_("global_server_error"));
    return;
  }
  openSubmittedStoryboardWork(*work, state.moduleInfo, QStringLiteral("AiVideoIntercept back from detail "));
}

void AiVideoInterceptLogic::onContinueError(const QString& error) {
  log("AiVideoIntercept continue error ", error);
  markPreviewFailed(tr_("global_server_error"));
}

void AiVideoInterceptLogic::retry() {
  if (state.previewStatus != MusicCardStatus::unavailable) return;
  state.work.status = QStringLiteral("0");
  // The status stays generating during a repeated continuation, so the page's new progress bar is
  // not told the preview is ready while that request runs.
  state.previewStatus = MusicCardStatus::generating;
  state.errorText.set(QString());
  update();
  if (!state.audioUrl.isEmpty())
    continueCreation();
  else
    submitPreview();
}

void AiVideoInterceptLogic::onClose() {
  player_.reset();
}
