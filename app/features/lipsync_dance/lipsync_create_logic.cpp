/*
 * Fetches what lip sync costs and which crop ratios are allowed, then turns a picked picture into
 * a submitted work. The page calls loadPageData() first and submit() once a picture is accepted;
 * the two meet in the public state, which the page fills and reads as well. submit() takes the
 * picture from state.pickedImage, stores its uploaded address in state.postData and hands the
 * server's answer on. Coroutines hold self across their waits and ask isClosed() before applying
 * an answer to the state.
 */
#include "app/features/lipsync_dance/lipsync_create_logic.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/features/lipsync_dance/submitted_video_work.h"
#include "app/features/works/credits_check.h"
#include "app/media/own_picture.h"
#include "app/shell/app_logic.h"

QJsonObject lipSyncFromBody(const std::optional<ModuleInfo>& module) {
  QJsonObject body;
  // The key is present even without a module: a null QString becomes an empty JSON string, not a
  // JSON null.
  body.insert(QStringLiteral("from"), module ? module->from : QString());
  return body;
}

QString lipSyncCreateTag(const std::optional<LipSyncTemplate>& demo) {
  return QStringLiteral("#super-video-lip-sync:") + (demo ? demo->template_id : QString());
}

LipSyncCreateLogic::LipSyncCreateLogic() : app_(AppLogic::ensureRegistered()) {}

LipSyncCreateLogic::~LipSyncCreateLogic() = default;

void LipSyncCreateLogic::onInit() {
  // The module has to be in the state before this runs; without it the base class's onInit() is
  // not reached.
  if (!state.moduleInfo) {
    abortStart();
    return;
  }
  Logic::onInit();
}

Task<> LipSyncCreateLogic::loadPageData() {
  auto self = guard();
  if (loaded_) co_return;
  // Set before the delay, so a second call during the wait returns as well.
  loaded_ = true;
  co_await delay(kLipSyncCreateLoadDelayMs);
  if (isClosed()) co_return;
  // Both tasks are created before the first co_await; awaiting fetchCredits() directly would put
  // the requests one after the other.
  Task<> credits = fetchCredits();
  Task<> config = fetchConfig();
  co_await credits;
  co_await config;
  if (isClosed()) co_return;
  // onCredits() triggers no rebuild itself, and onConfig() none on a failed answer, so this one
  // brings the balance on screen.
  update();
}

Task<> LipSyncCreateLogic::fetchCredits() {
  auto self = guard();
  std::optional<QString> type;
  if (state.moduleInfo) type = state.moduleInfo->type;
  const QString creditsType = QStringLiteral("lips_sync_credits");
  const CreditsCheck check = co_await fetchCreditsConfig(creditsType, type);
  if (isClosed()) co_return;
  onCredits(check);
}

void LipSyncCreateLogic::onCredits(const CreditsCheck& check) {
  // A failed check is no balance of 0: the one shown stays.
  if (!check.known) return;
  state.credits = check.config;
  app_->updateAccountInfo(check.config.total_credits);
  log("AI对口型 credits ", check.config.toJson());
}

Task<> LipSyncCreateLogic::fetchConfig() {
  auto self = guard();
  const QJsonObject body = lipSyncFromBody(state.moduleInfo);
  const ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/tweetLipsSync/config"), body);
  if (isClosed()) co_return;
  // An exception from reading the answer ends in the log, so loadPageData() still gets to its
  // closing update().
  try {
    onConfig(answer);
  } catch (const std::exception& e) {
    log("AI对口型 _fetchData error ", QString::fromUtf8(e.what()));
  }
}

void LipSyncCreateLogic::onConfig(const ApiResult& answer) {
  if (!answer.success) {
    showToast(answer.message);
    return;
  }
  const QJsonValue config = answer.data.toObject().value(QLatin1String("config"));
  if (config.isObject()) {
    // Cleared once a config object has arrived: without an image_crop array the list stays empty,
    // while a failed answer leaves the earlier ratios.
    state.cropRatios.clear();
    const QJsonValue crop = config.toObject().value(QLatin1String("image_crop"));
    if (crop.isArray()) {
      for (const QJsonValue& v : crop.toArray())
        state.cropRatios.append(v.isDouble() ? json::numberText(v.toDouble()) : v.toString());
      log("AI对口型 ", state.cropRatios.join(QLatin1Char(',')));
    }
  }
  update();
}

// Leaves image_url alone, because submit() decides by it whether an upload is needed.
void LipSyncCreateLogic::fillPostData() {
  state.postData.from = state.moduleInfo ? state.moduleInfo->from : QString();
  state.postData.template_id = state.demo ? state.demo->template_id : QString();
}

Task<QString> LipSyncCreateLogic::uploadPicture(PickedImage picture) {
  OwnPictureSettings settings = ownPictureSettings(OwnPictureMember::lipSyncTemplate);
  const QString url = co_await ownpicture::uploadPicture(std::move(settings), std::move(picture));
  co_return url;
}

Task<> LipSyncCreateLogic::submit() {
  auto self = guard();
  log("AI对口型 提交数据 ", submitting_.isRunning());
  // An empty hold means a submission is already running. The hold lives in this coroutine, so an
  // early return or an exception releases it.
  ActionGuard::Hold hold = submitting_.tryStart();
  if (!hold) co_return;
  fillPostData();
  LipSyncSubmit& post = state.postData;
  try {
    // The address survives a failed request, so another submit() with the same picture skips the
    // upload; the page clears it for a new picture.
    if (post.image_url.isEmpty()) {
      PickedImage picked = state.pickedImage.get();
      const QString url = co_await uploadPicture(std::move(picked));
      if (url.isEmpty()) {
        hideLoading();
        co_return;
      }
      post.image_url = url;
    }
    // Built after the upload, so that it contains the new address.
    const QJsonObject body = post.toJson();
    log("AI对口型 提交数据 ", json::compactText(body));
    const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetLipsSync/submit"), body);
    hideLoading();
    SubmittedVideoWork how;
    how.module = state.moduleInfo;
    how.warningCode = kLipSyncWarningCode;
    how.answerLog = QStringLiteral("AI对口型 数据提交 resp.data: ");
    how.backLog = QStringLiteral("AIVSPC 数据提交 back from ");
    // The hold moves along, so handing over the answer does not by itself end the running state.
    co_await openSubmittedVideoWork(r, std::move(how), std::move(hold));
  } catch (const std::exception& e) {
    log("AI对口型 提交数据失败 ", QString::fromUtf8(e.what()));
    hideLoading();
  }
}
