/*
 * Takes one local video from the pick to an uploaded audio track. pickVideo hands the chosen file
 * to selectVideo, which stores the probe's result in state.pickedVideo. prepareAudio later works
 * from that value through the length check, the cut, the size check and the upload, and the first
 * step that fails ends it with false.
 */
#include "app/features/extract/aive_file_logic.h"

#include <chrono>
#include <cmath>

#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/features/extract/extract_video_probe.h"
#include "app/media/local_file.h"
#include "app/media/media_cache.h"
#include "app/media/permissions.h"

AIVEFileLogic::AIVEFileLogic(std::shared_ptr<AppLogic> app)
    : ExtractTabLogic(QStringLiteral("AIVEFile"), QStringLiteral("shipin"), std::move(app)) {}

Task<> AIVEFileLogic::pickVideo() {
  auto self = guard();
  const std::optional<LocalFile> file = co_await pickVideoFile();
  log("AIVEFile 选择视频: ", file ? file->path() : QStringLiteral("null"));
  if (file && !isClosed()) co_await selectVideo(*file);
  dismissBusyIndicator();
}

Task<> AIVEFileLogic::selectVideo(LocalFile file) {
  auto self = guard();
  const PickedVideo video = co_await probeExtractVideo(file.path());
  if (isClosed()) co_return;
  state.pickedVideo.set(video);
  log("AIVEFile logic videoSelect ", video.toJson());
  update();
}

void AIVEFileLogic::clearVideo() {
  // This may refer into the observable itself, so the path is used before the set below replaces
  // the value.
  const PickedVideo& video = state.pickedVideo.get();
  if (!video.path.isEmpty()) deleteFileByPath(video.path);
  if (!state.audioPath.isEmpty()) deleteFileByPath(state.audioPath);
  state.pickedVideo.set(PickedVideo{});
  state.audioMd5.clear();
  state.audioPath.clear();
  state.resultText.set(QString());
}

Task<bool> AIVEFileLogic::prepareAudio() {
  auto self = guard();
  // A copy, so a clear during the awaits cannot empty the path this run works on.
  const PickedVideo video = state.pickedVideo.get();
  const qint64 durationMs = extractDurationMs(video);
  if (state.durationLimit.limit > 0) {
    log("AIVEFile 音频时长 ", durationMs);
    // The limit is in minutes and part seconds are dropped: with a limit of 10, 600,900 ms counts
    // as 600 s and passes, while 601,000 ms is refused.
    if (qint64(state.durationLimit.limit) * 60 < durationMs / 1000) {
      showToast(state.durationLimit.text);
      co_return false;
    }
  }
  setExtractProgressText(tr_("aivideo_extract_audio_cut"));
  const bool cut = co_await cutAudio(video.path, durationMs, 0, 0.2);
  if (!cut) {
    showToast(tr_("aivideo_extract_audio_cut_error"));
    co_return false;
  }
  setExtractProgress(0.2);
  if (!audioWithinSizeLimit()) {
    showToast(state.sizeLimit.text);
    co_return false;
  }
  setExtractProgressText(tr_("aivideo_extract_audio_upload"));
  const bool uploaded = co_await uploadAudio(0.2);
  if (!uploaded) {
    showToast(tr_("aivideo_extract_audio_upload_error"));
    co_return false;
  }
  co_return true;
}
