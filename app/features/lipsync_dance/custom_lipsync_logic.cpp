/*
 * Keeps the user's picked video and picture, the request body and the submit switch in step, and
 * sends the finished request. Picks, example taps and repeat data all go through setVideo or
 * setImage, which end in checkSubmitActive. A video carries a web address for the request and a
 * local path that a download fills in when it is missing; a picture's address stays empty until
 * submission uploads it. The two fetches and the download hold guard() across their wait and test
 * isClosed() before they write to the state.
 */
#include "app/features/lipsync_dance/custom_lipsync_logic.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QVariantMap>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/features/lipsync_dance/lipsync_create_logic.h"
#include "app/features/lipsync_dance/own_media_picks.h"
#include "app/features/lipsync_dance/submitted_video_work.h"
#include "app/features/works/credits_check.h"
#include "app/media/download.h"
#include "app/media/media_cache.h"
#include "app/media/media_source.h"
#include "app/media/own_picture.h"
#include "app/shell/app_logic.h"

namespace {

const QString kCustomLipSyncLog = QStringLiteral("自定义口型 ");
const QString kCustomLipSyncError = QStringLiteral("自定义口型 _fetchData error ");

}  // namespace

std::optional<CustomLipSyncSubmit> readCustomLipSyncRenewData(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  QJsonObject o;
  // canConvert also accepts types that can merely be turned into an object, so the exact type is
  // compared too; a QVariantMap takes the next branch.
  if (value.canConvert<QJsonObject>() && value.metaType() == QMetaType::fromType<QJsonObject>()) {
    o = value.value<QJsonObject>();
  } else if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
    o = QJsonObject::fromVariantMap(value.toMap());
  } else {
    log(kCustomLipSyncLog, "renewData error not a map ", value.typeName());
    return std::nullopt;
  }
  try {
    // The page's constructor calls this function outside its own try block, so the exception must
    // end here. A bad record then just opens the page with nothing filled in.
    return CustomLipSyncSubmit::fromJson(o);
  } catch (const std::exception& e) {
    log(kCustomLipSyncLog, "renewData error ", QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

CustomLipSyncLogic::CustomLipSyncLogic() : app_(AppLogic::ensureRegistered()) {}

CustomLipSyncLogic::~CustomLipSyncLogic() = default;

void CustomLipSyncLogic::onInit() {
  if (!state.moduleInfo) {
    // Returns before the base start. The page tests moduleInfo as well before it calls
    // loadPageData, so nothing is fetched either.
    abortStart();
    return;
  }
  Logic::onInit();
}

Task<> CustomLipSyncLogic::loadPageData() {
  auto self = guard();
  if (loaded_) co_return;
  // Set before the first wait, so a second call during the delay also returns at once.
  loaded_ = true;
  log(kCustomLipSyncLog, "init ", state.moduleInfo ? state.moduleInfo->toJson() : QJsonObject());
  co_await delay(kCustomLipSyncLoadDelayMs);
  if (isClosed()) co_return;
  // A task starts running when it is called, so both requests are under way while the repeat data
  // is applied; the awaits below only join them.
  Task<> credits = fetchCredits();
  Task<> config = fetchConfig();
  applyRenewData();
  co_await credits;
  co_await config;
  if (isClosed()) co_return;
  // onCredits does not rebuild the page by itself, so this update is what brings the cost to the
  // create button.
  update();
}

Task<> CustomLipSyncLogic::fetchCredits() {
  auto self = guard();
  std::optional<QString> type;
  if (state.moduleInfo) type = state.moduleInfo->type;
  const QString creditsType = QStringLiteral("lips_sync_credits");
  const CreditsCheck check = co_await fetchCreditsConfig(creditsType, type);
  if (isClosed()) co_return;
  onCredits(check);
}

void CustomLipSyncLogic::onCredits(const CreditsCheck& check) {
  // A failed check is no balance of 0: the one shown stays.
  if (!check.known) return;
  state.credits = check.config;
  state.creditsKnown = true;
  app_->updateAccountInfo(check.config.total_credits);
  log(kCustomLipSyncLog, "credits ", check.config.toJson());
}

Task<> CustomLipSyncLogic::fetchConfig() {
  auto self = guard();
  const QJsonObject body = lipSyncFromBody(state.moduleInfo);
  const ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/tweetLipsSync/config"), body);
  if (isClosed()) co_return;
  try {
    onConfig(answer);
  } catch (const std::exception& e) {
    log(kCustomLipSyncError, QString::fromUtf8(e.what()));
  }
}

// Runs for a failed answer too: the demo and the examples are emptied and configLoaded is set, so
// the upload section appears even without a configuration. The limits then keep the values they
// had.
void CustomLipSyncLogic::onConfig(const ApiResult& answer) {
  state.configLoaded = true;
  state.guideVideo = PickedVideo();
  state.exampleVideos.clear();
  state.exampleImages.clear();
  if (!answer.success) log(kCustomLipSyncError, answer.code, " ", answer.message);
  // Data that is no object reads as an empty one, so a wrong shape ends like a missing "config"
  // and readConfig is skipped.
  const QJsonValue config = answer.success ? answer.data.toObject().value(QLatin1String("config")) : QJsonValue();
  if (config.isObject()) readConfig(config.toObject());
  update();
}

void CustomLipSyncLogic::readConfig(const QJsonObject& config) {
  CustomLipSyncState& s = state;
  // Read apart from the rest because the demo clip is not among the fields ownMediaConfigFields
  // points to.
  readOwnMediaKey(config, "guide_video", false, kCustomLipSyncError,
                  [&](const QJsonValue& v) { s.guideVideo = PickedVideo::fromJson(v.toObject()); });
  readOwnMediaConfig(config, ownMediaConfigFields(), kCustomLipSyncLog, kCustomLipSyncError);
}

// Copies the whole record first and then replays its picture and video through setImage and
// setVideo, since the boxes show the picked values and not the request body. The repeat video has
// no local path, so setVideo starts a download for it.
void CustomLipSyncLogic::applyRenewData() {
  if (!state.renewData) return;
  log(kCustomLipSyncLog, "renewData ", state.renewData->toJson());
  state.postData = *state.renewData;
  const QString image = state.postData.image_url;
  const QString video = state.postData.video_url;
  if (!image.isEmpty()) {
    // Only a web address stands for a picture; a local path is never shown nor sent back.
    if (isWebAddress(image)) {
      PickedImage picture;
      picture.image = image;
      setImage(picture);
    } else {
      log(kCustomLipSyncLog, "renewData image refused");
      state.postData.image_url.clear();
    }
  }
  if (!video.isEmpty()) {
    PickedVideo picked;
    picked.video = video;
    setVideo(picked);
  }
}

void CustomLipSyncLogic::setImage(PickedImage picture) {
  state.pickedImage.set(std::move(picture));
  // An empty address tells submit that this picture still has to be uploaded. An address left from
  // an earlier picture would be sent in place of the new one.
  state.postData.image_url.clear();
  checkSubmitActive();
}

void CustomLipSyncLogic::setVideo(PickedVideo video) {
  // Cleared for whatever video comes in; acceptPreparedVideo sets it again after this call.
  state.videoPrepared = false;
  state.postData.video_url = video.video;
  // This and the address are read before the move below, which leaves the parameter unspecified.
  const bool needsFile = video.path.isEmpty();
  const QString address = video.video;
  state.pickedVideo.set(std::move(video));
  // Not awaited: the check below runs while the path is still empty, and downloadVideo repeats it
  // when the download has ended.
  if (needsFile) downloadVideo(address);
  checkSubmitActive();
  update();
}

Task<> CustomLipSyncLogic::downloadVideo(QString address) {
  auto self = guard();
  // Only http(s): a local path or an asset named by repeat data or the back end is never read.
  if (!isWebAddress(address)) {
    log(kCustomLipSyncLog, "video download refused");
    co_return;
  }
  showLoading();
  const std::optional<LocalFile> file = co_await downloadFile(address);
  // Comes before the isClosed test, so a page closed during the download does not leave the
  // overlay up.
  hideLoading();
  if (isClosed()) co_return;
  // A download that ends after another video was chosen belongs to none.
  if (file && state.pickedVideo.get().video == address && state.pickedVideo.get().path.isEmpty()) {
    // The path test covers the same address chosen twice: the first download to end fills the
    // path, and the second finds it set and changes nothing.
    state.pickedVideo.mutate([&](PickedVideo& v) { v.path = file->path(); });
  }
  checkSubmitActive();
  update();
}

// Bundles pointers into this controller's state, so the shared own-media helpers read and write
// its fields directly. The bundle must not be used after the controller is gone; pictureSettings
// and videoSettings pass guard() along beside it.
OwnMediaPicks CustomLipSyncLogic::picks() {
  CustomLipSyncState& s = state;
  OwnMediaPicks p;
  p.config = ownMediaConfigFields();
  p.video = &s.pickedVideo;
  p.image = &s.pickedImage;
  p.submitActive = &s.canSubmit;
  p.uploading = &s.uploading;
  p.progress = &s.progress;
  p.videoPrepared = &s.videoPrepared;
  return p;
}

// Serves two ways: readConfig fills the state through these pointers, and picks() carries the same
// ones to the helpers that handle the picked media.
OwnMediaConfigFields CustomLipSyncLogic::ownMediaConfigFields() {
  CustomLipSyncState& s = state;
  OwnMediaConfigFields to;
  to.videoExamples = &s.exampleVideos;
  to.imageExamples = &s.exampleImages;
  to.minSide = &s.minSide;
  to.pixel = &s.pixel;
  to.cropRatios = &s.cropRatios;
  to.videoExtensions = &s.suffixes;
  to.duration = &s.duration;
  to.fps = &s.fps;
  to.bit = &s.bit;
  return to;
}

// Has to be called after a change to the picked media or the request body, because the create
// button is bound to canSubmit and not to the picks themselves.
bool CustomLipSyncLogic::checkSubmitActive() {
  return checkOwnMediaSubmit(picks(), kCustomLipSyncLog, state.postData.toJson());
}

void CustomLipSyncLogic::removePicture() {
  removeOwnMediaPicture(picks());
  state.postData.image_url.clear();
  checkSubmitActive();
}

void CustomLipSyncLogic::removeVideo() {
  // A refused removal also leaves the address in the request body, so the body still matches the
  // video shown.
  if (!removeOwnMediaVideo(picks())) return;
  state.postData.video_url.clear();
  checkSubmitActive();
}

void CustomLipSyncLogic::chooseExampleVideo(int index) {
  if (std::optional<PickedVideo> video = ownMediaExampleVideo(picks(), index)) setVideo(std::move(*video));
}

void CustomLipSyncLogic::chooseExampleImage(int index) {
  if (std::optional<PickedImage> image = ownMediaExampleImage(picks(), index)) setImage(std::move(*image));
}

OwnPictureSettings CustomLipSyncLogic::pictureSettings() {
  return ownMediaPictureSettings(OwnPictureMember::customLipSync, picks(), guard(),
                                 [this](PickedImage picture) { setImage(std::move(picture)); });
}

OwnVideoSettings CustomLipSyncLogic::videoSettings() {
  return ownMediaVideoSettings(OwnVideoMember::customLipSync, picks(), trim, guard(),
                               [this](PickedVideo video) { acceptPreparedVideo(std::move(video)); });
}

// The order matters: setVideo clears videoPrepared, so the flag can only be set after it.
// removeOwnMediaVideo receives the flag through picks().
void CustomLipSyncLogic::acceptPreparedVideo(PickedVideo video) {
  setVideo(std::move(video));
  state.videoPrepared = true;
}

Task<> CustomLipSyncLogic::pickPicture() {
  auto self = guard();
  co_await ownpicture::start(pictureSettings());
}

Task<> CustomLipSyncLogic::pickVideo() {
  auto self = guard();
  // uploading and progress are single values shared by whatever upload runs, so a new pick waits
  // until the running one is over.
  if (state.uploading.get()) co_return;
  co_await ownvideo::start(videoSettings());
}

Task<QString> CustomLipSyncLogic::uploadPicture(PickedImage picture) {
  const QString url = co_await ownpicture::uploadPicture(pictureSettings(), std::move(picture));
  co_return url;
}

Task<> CustomLipSyncLogic::submit() {
  auto self = guard();
  if (!checkSubmitActive()) co_return;
  log(kCustomLipSyncLog, "提交数据 ", submitting_.isRunning());
  // Does not wait: a second tap during a running submission gets an empty hold and leaves.
  ActionGuard::Hold hold = submitting_.tryStart();
  if (!hold) co_return;
  showLoading();
  // A reference into the state, so an uploaded picture address outlives this call. When the upload
  // succeeds but the request fails, the next try finds image_url filled and skips the upload.
  CustomLipSyncSubmit& post = state.postData;
  post.from = state.moduleInfo ? state.moduleInfo->from : QString();
  try {
    if (post.image_url.isEmpty()) {
      PickedImage picked = state.pickedImage.get();
      const QString url = co_await uploadPicture(std::move(picked));
      // An empty address means there is no picture to send. Returning gives up the hold, so the
      // user can submit again.
      if (url.isEmpty()) {
        hideLoading();
        co_return;
      }
      post.image_url = url;
    }
    const QJsonObject body = post.toJson();
    log(kCustomLipSyncLog, "提交数据 ", json::compactText(body));
    const ApiResult r = co_await DioApi::instance()->request(QStringLiteral("/tweetLipsSync/submit"), body);
    hideLoading();
    if (isClosed()) co_return;
    SubmittedVideoWork how;
    how.module = state.moduleInfo;
    how.keepRoutes = {QStringLiteral("/paintList")};
    how.warningCode = kLipSyncWarningCode;
    how.answerLog = kCustomLipSyncLog + QStringLiteral("数据提交 resp.data: ");
    how.backLog = kCustomLipSyncLog + QStringLiteral("数据提交 back from ");
    // The hold moves on with the answer, so the guard is not freed merely because the request has
    // ended; it stays taken as long as the follow-up keeps the hold.
    co_await openSubmittedVideoWork(r, std::move(how), std::move(hold));
  } catch (const std::exception& e) {
    log(kCustomLipSyncLog, "提交数据失败 ", QString::fromUtf8(e.what()));
    hideLoading();
  }
}
