/*
 * Resolves a link to a video address and later turns that video into uploaded audio. analyseLink
 * clears the old video and stores the new address in state.video.video; the page's preview then
 * reports through onPreviewInit, which sets videoReady and may record the player's length.
 * prepareAudio uses that length for an early check, then downloads, checks again, cuts and
 * uploads, stopping with false at the first failure.
 */
#include "app/features/extract/aive_link_logic.h"

#include <QtCore/QJsonObject>
#include <QtCore/QUrl>
#include <chrono>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/date_format.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/features/extract/extract_video_probe.h"
#include "app/media/download.h"
#include "app/media/media_cache.h"
#include "app/media/media_source.h"
#include "app/widgets/dialogs/warning_dialog.h"

namespace {

// Only a web address is taken from the back end: a local path or any other scheme would make
// the tab read, cut and upload a file of this machine.
QString cutErrorText(int step) {
  // The number tells apart failures that share one text: 0 is the download, 1 the cut and 2 a
  // preview that got no player.
  return tr_("aivideo_extract_audio_cut_error") + QStringLiteral("(%1)").arg(step);
}

}  // namespace

AIVELinkLogic::AIVELinkLogic(std::shared_ptr<AppLogic> app)
    : ExtractTabLogic(QStringLiteral("AIVELink"), QStringLiteral("lianjie"), std::move(app)) {}

void AIVELinkLogic::setLinkText(const QString& text) {
  state.linkText.set(text.left(kExtractLinkMaxLength));
  // Taken from the stored text, so the flag and linkText agree. Spaces alone count as filled.
  state.linkFilled.set(!state.linkText.get().isEmpty());
}

QMap<QString, QString> AIVELinkLogic::refererHeader() const {
  return {{QStringLiteral("referer"), state.video.video}};
}

void AIVELinkLogic::clearVideo() {
  if (!state.video.path.isEmpty()) deleteFileByPath(state.video.path);
  if (!state.audioPath.isEmpty()) deleteFileByPath(state.audioPath);
  state.video = PickedVideo{};
  state.audioMd5.clear();
  state.audioPath.clear();
  state.resultText.set(QString());
  state.videoReady.set(false);
  // The length belongs to the old preview; kept, it could make prepareAudio refuse the next video
  // for being too long.
  playerDurationMs_.reset();
}

Task<> AIVELinkLogic::analyseLink() {
  auto self = guard();
  // A press while a submission or an analysis runs leaves its video alone.
  auto hold = busy_.tryStart();
  if (!hold) co_return;
  clearVideo();
  update();
  showLoading();
  const QString text = state.linkText.get();
  log("AIVELink logic extractLink ", text);
  QJsonObject body;
  body.insert(QStringLiteral("text"), text);
  const ApiResult answer =
      co_await DioApi::instance()->request(QStringLiteral("/tweetAudio2Text/videoAnalysis"), body);
  // The guard covers only the request; it is given up as soon as the answer is in, before any exit
  // below.
  hold.release();
  if (isClosed()) {
    hideLoading();
    co_return;
  }
  if (answer.success) {
    const QJsonValue url = answer.data.toObject().value(QStringLiteral("video_url"));
    // A video site's address may carry a signature: only its shape reaches the log.
    log("AIVELink logic resp.data: ", url.isString() ? addressForLog(url.toString()) : QStringLiteral("no video_url"));
    // When the address is missing or not accepted, video.video stays empty from clearVideo above,
    // so the page shows no video card. A missing key is undefined and passes without the log line
    // below; a JSON null does get it.
    if (url.isString() && isWebAddress(url.toString())) {
      state.video.video = url.toString();
      state.audioMd5.clear();
    } else if (!url.isUndefined()) {
      log("AIVELink logic video_url skipped ", url.isString() ? QStringLiteral("not a web address") : QStringLiteral("not a text"));
    }
    update();
    hideLoading();
    co_return;
  }
  hideLoading();
  if (answer.code == kExtractWarningCode) showWarningDialog(answer.message);
  else showToast(answer.message.isEmpty() ? tr_("global_server_error") : answer.message);
}

void AIVELinkLogic::onPreviewInit(bool hasPlayer, const QString& errorKind, const QString& errorText,
                                  qint64 playerDurationMs) {
  log("AIVELink 视频初始化完成 ", hasPlayer && !errorText.isEmpty());
  if (!hasPlayer) {
    showWarningDialog(cutErrorText(2));
    return;
  }
  if (!errorText.isEmpty()) {
    // Any other kind of error leaves videoReady as it was, which is false since clearVideo.
    if (errorKind == QLatin1String("format")) {
      log("AIVELink 解析视频失败: ", errorText);
      state.videoReady.set(true);
    }
    return;
  }
  // A length of 0 means the player gave none; playerDurationMs_ then stays unset and prepareAudio
  // relies on the downloaded file alone.
  if (playerDurationMs > 0) playerDurationMs_ = playerDurationMs;
  state.videoReady.set(true);
}

Task<bool> AIVELinkLogic::downloadVideo() {
  auto self = guard();
  DownloadOptions options;
  options.headers.append({QByteArrayLiteral("referer"), state.video.video.toUtf8()});
  options.onProgress = [](qint64 received, qint64 total) {
    // The download fills the first fifth of the bar: 5 MB of 10 MB gives 0.1. Without a known
    // total the bar stays where it is.
    if (total > 0) setExtractProgress(double(received) / double(total) * 0.2);
  };
  const std::optional<LocalFile> file = co_await downloadFile(state.video.video, options);
  if (!file || isClosed()) co_return false;
  const PickedVideo probed = co_await probeExtractVideo(file->path());
  // The fields are copied one by one because state.video.video must keep the web address: the
  // referer and the page's video card both depend on it.
  state.video.path = probed.path;
  state.video.video_width = probed.video_width;
  state.video.video_height = probed.video_height;
  state.video.duration = probed.duration;
  log("AIVELink logic 下载视频到本地 ", state.video.path, " ", state.video.video_width, "x", state.video.video_height, " ",
      extractDurationMs(state.video));
  co_return true;
}

Task<bool> AIVELinkLogic::prepareAudio() {
  auto self = guard();
  // One copy serves both length checks, so they use the same limit even if the state changes
  // during the download.
  const AudioExtractLimit duration = state.durationLimit;
  // Refuses before the download when the player has already given a length: a limit of 10 allows
  // 600 s, so 725,000 ms (725 s) stops here.
  if (playerDurationMs_ && duration.limit > 0) {
    const qint64 seconds = *playerDurationMs_ / 1000;
    log("AIVELink 音频时长 url ", seconds);
    if (qint64(duration.limit) * 60 < seconds) {
      showWarningDialog(duration.text + QStringLiteral("\n当前视频时长") + formatHourMinSec(seconds));
      co_return false;
    }
  }
  setExtractProgressText(tr_("aivideo_extract_audio_cut"));
  const bool downloaded = co_await downloadVideo();
  if (!downloaded) {
    showWarningDialog(cutErrorText(0));
    co_return false;
  }
  const qint64 durationMs = extractDurationMs(state.video);
  // The file is measured as well, since the player may have reported no length or one that
  // differs.
  if (duration.limit > 0) {
    log("AIVELink 音频时长 file ", durationMs);
    if (qint64(duration.limit) * 60 < durationMs / 1000) {
      showWarningDialog(duration.text);
      co_return false;
    }
  }
  const bool cut = co_await cutAudio(state.video.path, durationMs, 0.2, 0.2);
  if (!cut) {
    showWarningDialog(cutErrorText(1));
    co_return false;
  }
  // The download took the bar to 0.2 and the cut takes it to 0.4, where the upload starts.
  setExtractProgress(0.4);
  if (!audioWithinSizeLimit()) {
    showWarningDialog(state.sizeLimit.text);
    co_return false;
  }
  setExtractProgressText(tr_("aivideo_extract_audio_upload"));
  const bool uploaded = co_await uploadAudio(0.4);
  if (!uploaded) {
    showWarningDialog(tr_("aivideo_extract_audio_upload_error"));
    co_return false;
  }
  co_return true;
}
