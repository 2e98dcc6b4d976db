/*
 * Keeps the picked video and picture beside postData, the record that is sent, and changes them in
 * step. Picks, examples and repeats come in through setImage and setVideo, which write both sides
 * and then check whether submission is possible. The shared own-media helpers work on this state
 * through the pointers that picks() gathers. The loading coroutines hold guard() and look at
 * isClosed() after a wait before they write state. submit settles what postData still lacks, the
 * picture's address and size, and then sends it.
 */
#include "app/features/lipsync_dance/custom_dance_logic.h"

#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/features/lipsync_dance/dance_template_pager_logic.h"
#include "app/features/lipsync_dance/own_media_picks.h"
#include "app/features/lipsync_dance/submitted_video_work.h"
#include "app/media/download.h"
#include "app/media/ffprobe.h"
#include "app/media/media_cache.h"
#include "app/media/media_source.h"
#include "app/media/own_picture.h"
#include "app/media/picture_decode.h"
#include "app/shell/app_logic.h"

namespace {

const QString kCustomDanceLog = QStringLiteral("自定义跳舞 ");
const QString kCustomDanceError = QStringLiteral("自定义跳舞 _fetchData error ");

}  // namespace

QString customDanceSize(double width, double height) {
  // Whole pixels; a size that is no number counts as unknown.
  auto whole = [](double v) { return std::isfinite(v) && v > 0 ? qRound64(v) : qint64(0); };
  // Each side is judged alone: 719.6 by 1280 gives "720,1280", while a width that is NaN or
  // negative gives "0,1280".
  return QString::number(whole(width)) + u',' + QString::number(whole(height));
}

CustomDanceLogic::CustomDanceLogic() : app_(AppLogic::ensureRegistered()) {}

CustomDanceLogic::~CustomDanceLogic() = default;

Task<> CustomDanceLogic::loadPageData(std::optional<CustomDanceSubmit> renewData) {
  auto self = guard();
  co_await delay(kCustomDanceLoadDelayMs);
  if (isClosed()) co_return;
  state.renewData = std::move(renewData);
  co_await delay(kCustomDanceLoadDelayMs);
  if (isClosed()) co_return;
  // Not awaited: the cost answer arrives in its own time and calls update itself, so a slow one
  // holds up neither the repeat nor the configuration.
  fetchCredits();
  applyRenewData();
  try {
    co_await fetchConfig();
  } catch (const std::exception& e) {
    // When the request throws, onConfig is not reached and configLoaded keeps its earlier value;
    // the update below still redraws the page.
    log(kCustomDanceError, QString::fromUtf8(e.what()));
  }
  if (isClosed()) co_return;
  update();
}

Task<> CustomDanceLogic::fetchCredits() {
  auto self = guard();
  std::optional<QString> type;
  if (state.moduleInfo) type = state.moduleInfo->type;
  // Taken before the wait, so that another run of loadPageData started meanwhile makes this ticket
  // stale.
  const LatestOnly::Ticket ticket = creditsAsked_.take();
  const CreditsCheck check = co_await fetchCreditsConfig(QStringLiteral("video_dance_pro_credits"), type);
  // A late answer to an earlier question is dropped; a failed one leaves the balance shown.
  if (isClosed() || !creditsAsked_.isLatest(ticket) || !check.known) co_return;
  state.credits = check.config;
  state.creditsKnown = true;
  app_->updateAccountInfo(check.config.total_credits);
  update();
  log(kCustomDanceLog, "credits ", check.config.toJson());
}

Task<> CustomDanceLogic::fetchConfig() {
  auto self = guard();
  QJsonObject body;
  if (state.moduleInfo) body.insert(QStringLiteral("type"), state.moduleInfo->type);
  const ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/tweetVideoDance/config"), body);
  if (isClosed()) co_return;
  onConfig(answer);
}

void CustomDanceLogic::onConfig(const ApiResult& answer) {
  // Marked as loaded and emptied of examples before the answer is read: a bad answer then leaves
  // no examples of an earlier run, while the limits keep the values they had.
  state.configLoaded = true;
  state.videoExamples.clear();
  state.imageExamples.clear();
  // The success flag is not consulted: a failed answer simply has no configuration in it.
  if (!answer.data.isObject()) {
    log(kCustomDanceError, "the answer's data is not a map");
    update();
    return;
  }
  const QJsonValue config = answer.data.toObject().value(QLatin1String("config"));
  if (config.isObject()) {
    readOwnMediaConfig(config.toObject(), ownMediaConfigFields(), kCustomDanceLog, kCustomDanceError);
  } else if (!config.isUndefined() && !config.isNull()) {
    // A missing or null config passes without a word; a list or a text in its place is logged.
    log(kCustomDanceError, "config is not a map");
  }
  update();
}

void CustomDanceLogic::applyRenewData() {
  if (!state.renewData) return;
  log(kCustomDanceLog, "renewData ", state.renewData->toJson());
  // The whole record is taken over first; setImage and setVideo then write the sizes anew from
  // what they are given, so the record's own sizes do not outlast them.
  state.postData = *state.renewData;
  // Copied out because setImage clears postData's picture address.
  const QString image = state.postData.image_url;
  const QString video = state.postData.video_url;
  if (!image.isEmpty()) {
    // Only a web address stands for a picture; a local path is never shown nor sent back.
    if (isWebAddress(image)) {
      PickedImage picked;
      picked.image = image;
      setImage(picked);
    } else {
      log(kCustomDanceLog, "renewData image refused");
      state.postData.image_url.clear();
      state.postData.image_size.clear();
    }
  }
  if (!video.isEmpty()) {
    if (isWebAddress(video)) {
      PickedVideo picked;
      picked.video = video;
      setVideo(picked);
    } else {
      log(kCustomDanceLog, "renewData video refused");
      state.postData.video_url.clear();
      state.postData.video_size.clear();
    }
  }
}

void CustomDanceLogic::setImage(PickedImage picked) {
  // With a side below 1 the size stays empty rather than "0,0", and the empty text is what makes
  // submit measure the picture: 720 by 960 gives "720,960", 0 by 960 gives an empty text.
  state.postData.image_size = picked.image_width >= 1 && picked.image_height >= 1
                                  ? customDanceSize(picked.image_width, picked.image_height)
                                  : QString();
  // The address is settled at submission.
  state.postData.image_url.clear();
  state.image.set(std::move(picked));
  checkSubmitActive();
}

void CustomDanceLogic::setVideo(PickedVideo picked) {
  // A new video starts as unprepared; downloadVideo fills in a file only while this is false.
  state.videoPrepared = false;
  state.postData.video_url = picked.video;
  // Unlike the picture's, an unknown video size is written as "0,0" and stays so until
  // downloadVideo has measured the file.
  state.postData.video_size = customDanceSize(picked.video_width, picked.video_height);
  const bool needsFile = picked.path.isEmpty();
  state.video.set(picked);
  // Not awaited, so the coroutine gets its own copy and compares it with the video in state when
  // the file has come.
  if (needsFile) downloadVideo(std::move(picked));
  checkSubmitActive();
  update();
}

Task<> CustomDanceLogic::downloadVideo(PickedVideo picked) {
  auto self = guard();
  const QString address = picked.video;
  // Only http(s): a local path or an asset named by a repeat or the back end is never read.
  if (!isWebAddress(address)) {
    log(kCustomDanceLog, "video download refused");
    co_return;
  }
  showLoading();
  const std::optional<LocalFile> file = co_await downloadFile(address);
  // One unknown side is enough to probe the file, and then both sides are taken from the probe; a
  // side it cannot tell becomes 0.
  if (file && !isClosed() && (picked.video_width <= 0 || picked.video_height <= 0)) {
    const std::optional<ProbeStream> stream = co_await probeVideoStream(file->path());
    picked.video_width = stream ? std::max(0, stream->width().value_or(0)) : 0;
    picked.video_height = stream ? std::max(0, stream->height().value_or(0)) : 0;
  }
  // Comes before the isClosed check, so that a tab closed during the download does not leave the
  // loading overlay up.
  hideLoading();
  if (isClosed()) co_return;
  // A download that ends after another video was chosen belongs to none.
  const PickedVideo& now = state.video.get();
  // The empty path matters when one address is chosen twice in a row: the first download to end
  // fills in its file, and the second finds a path and changes nothing.
  if (file && now.video == address && now.path.isEmpty() && !state.videoPrepared) {
    state.postData.video_size = customDanceSize(picked.video_width, picked.video_height);
    state.video.mutate([&](PickedVideo& v) {
      v.path = file->path();
      v.video_width = picked.video_width;
      v.video_height = picked.video_height;
    });
  }
  checkSubmitActive();
  update();
}

// The pointers lead into this controller's state and are good only while it lives; pictureSettings
// and videoSettings pass guard() along with them.
OwnMediaPicks CustomDanceLogic::picks() {
  CustomDanceState& s = state;
  OwnMediaPicks p;
  p.config = ownMediaConfigFields();
  p.video = &s.video;
  p.image = &s.image;
  p.submitActive = &s.submitActive;
  p.uploading = &s.videoUploading;
  p.progress = &s.videoProgress;
  p.videoPrepared = &s.videoPrepared;
  return p;
}

OwnMediaConfigFields CustomDanceLogic::ownMediaConfigFields() {
  CustomDanceState& s = state;
  OwnMediaConfigFields to;
  to.videoExamples = &s.videoExamples;
  to.imageExamples = &s.imageExamples;
  to.minSide = &s.imageMinSide;
  to.pixel = &s.pixel;
  to.cropRatios = &s.imageCrop;
  to.videoExtensions = &s.videoExtensions;
  to.duration = &s.videoDuration;
  to.fps = &s.fps;
  to.bit = &s.bit;
  return to;
}

bool CustomDanceLogic::checkSubmitActive() {
  return checkOwnMediaSubmit(picks(), kCustomDanceLog, state.postData.toJson());
}

void CustomDanceLogic::removePicture() {
  removeOwnMediaPicture(picks());
  state.postData.image_size.clear();
  state.postData.image_url.clear();
  // Checked only after postData is emptied too, since the check is handed that record as well.
  checkSubmitActive();
}

void CustomDanceLogic::removeVideo() {
  // The helper can refuse; postData must then keep the address and size of the video that stays.
  if (!removeOwnMediaVideo(picks())) return;
  state.postData.video_size.clear();
  state.postData.video_url.clear();
  checkSubmitActive();
}

void CustomDanceLogic::chooseExampleVideo(int index) {
  // Without a value the tap changes nothing, and the video already chosen stays.
  if (std::optional<PickedVideo> video = ownMediaExampleVideo(picks(), index)) setVideo(std::move(*video));
}

void CustomDanceLogic::chooseExampleImage(int index) {
  if (std::optional<PickedImage> image = ownMediaExampleImage(picks(), index)) setImage(std::move(*image));
}

OwnPictureSettings CustomDanceLogic::pictureSettings() {
  return ownMediaPictureSettings(OwnPictureMember::customDance, picks(), guard(),
                                 [this](PickedImage picture) { setImage(std::move(picture)); });
}

OwnVideoSettings CustomDanceLogic::videoSettings() {
  return ownMediaVideoSettings(OwnVideoMember::customDance, picks(), trim, guard(),
                               [this](PickedVideo video) { acceptPreparedVideo(std::move(video)); });
}

void CustomDanceLogic::acceptPreparedVideo(PickedVideo video) {
  setVideo(std::move(video));
  // Raised after setVideo, which lowers it; the other way round a prepared video would count as
  // unprepared.
  state.videoPrepared = true;
}

Task<> CustomDanceLogic::pickPicture() {
  auto self = guard();
  co_await ownpicture::start(pictureSettings());
}

Task<> CustomDanceLogic::pickVideo() {
  auto self = guard();
  // One video at a time: videoUploading and videoProgress describe a single preparation.
  if (state.videoUploading.get()) co_return;
  co_await ownvideo::start(videoSettings());
}

Task<QString> CustomDanceLogic::uploadPicture(PickedImage picked) {
  const QString url = co_await ownpicture::uploadPicture(pictureSettings(), std::move(picked));
  co_return url;
}

Task<> CustomDanceLogic::submit() {
  auto self = guard();
  if (!checkSubmitActive()) co_return;
  log(kCustomDanceLog, "提交数据 ", submitting_.isRunning());
  // A second tap gets no hold and ends here. On success the hold moves on into
  // openSubmittedVideoWork instead of ending with the request.
  ActionGuard::Hold hold = submitting_.tryStart();
  if (!hold) co_return;
  showLoading();
  // A reference, not a copy: an uploaded address stays in postData, so another try after a failed
  // request skips the upload until setImage clears it.
  CustomDanceSubmit& post = state.postData;
  post.type = QStringLiteral("video_dance_pro");
  try {
    if (post.image_url.isEmpty()) {
      PickedImage picked = state.image.get();
      const QString url = co_await uploadPicture(std::move(picked));
      // Without an address nothing is sent, and postData still has none, so the next try uploads
      // again.
      if (url.isEmpty()) {
        hideLoading();
        co_return;
      }
      post.image_url = url;
    }
    if (post.image_size.isEmpty()) {
      // Only a web address is measured: a text naming a local file is never read.
      if (isWebAddress(post.image_url)) {
        // Failing to fetch or decode the picture does not stop the submission; it goes out with an
        // empty image_size.
        const std::optional<LocalFile> file = co_await downloadFile(post.image_url);
        if (file) {
          const std::optional<QImage> picture = co_await decodeImageFile(file->path());
          if (picture && !picture->isNull()) post.image_size = customDanceSize(picture->width(), picture->height());
        }
      }
    }
    const QJsonObject body = post.toJson();
    log(kCustomDanceLog, "提交数据 ", json::compactText(body));
    const ApiResult r =
        co_await DioApi::instance()->request(QStringLiteral("/tweetVideoDance/submitVideoDancePro"), body);
    hideLoading();
    if (isClosed()) co_return;
    SubmittedVideoWork how;
    how.module = state.moduleInfo;
    how.keepRoutes = {QStringLiteral("/paintList")};
    how.warningCode = kDanceWarningCode;
    how.answerLog = kCustomDanceLog + QStringLiteral("数据提交 resp.data: ");
    how.backLog = kCustomDanceLog + QStringLiteral("数据提交 back from ");
    co_await openSubmittedVideoWork(r, std::move(how), std::move(hold));
  } catch (const std::exception& e) {
    log(kCustomDanceLog, "提交数据失败 ", QString::fromUtf8(e.what()));
    hideLoading();
  }
}
