/*
 * Turns sound from a picked video or a web address into a registered dubbing audio. Both ways fill
 * one shared DubbingAudio with a local file and a length, then meet in uploadAndRegister(), which
 * stores the address and the new id in that same object; the id is then used to look up the
 * finished record. The cut runs as a separate task and reports through the status and file
 * members, which the progress sheet and extractAudio() read. Each await may outlast the logic's
 * use, so results are checked against isClosed() before the work goes on.
 */
#include "app/features/talking_head/oral_file_logic.h"

#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <chrono>
#include <cmath>
#include <exception>

#include "app/backend/dio_api.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/core/url_cache_key.h"
#include "app/features/talking_head/audio_edit_sheet.h"
#include "app/features/talking_head/audio_info.h"
#include "app/features/talking_head/audio_progress_sheet.h"
#include "app/media/audio_extract.h"
#include "app/media/audio_player_client.h"
#include "app/media/download.h"
#include "app/media/ffprobe.h"
#include "app/media/local_file.h"
#include "app/media/media_cache.h"
#include "app/media/media_source.h"
#include "app/media/permissions.h"
#include "app/media/upload.h"
#include "app/widgets/media/trim_sheet.h"

namespace {

// Whole seconds of ffprobe's duration text ("0" when absent or unreadable).
qint64 oralFileProbeSeconds(const std::optional<ProbeStream>& stream) {
  const QString text = stream ? stream->stringValue(QStringLiteral("duration")).value_or(QStringLiteral("0"))
                              : QStringLiteral("0");
  bool ok = false;
  const double s = text.toDouble(&ok);
  // Text such as "nan" or "inf" converts without an error in Qt, so the finite test is needed as
  // well as ok. Such a value counts as 0, like a missing one.
  if (!ok || !std::isfinite(s) || s <= 0) return 0;
  // Rounds down, never up: "59.9996" becomes 59999 ms and then 59 s.
  return qint64(std::trunc(s * 1000)) / 1000;
}

// An audio for the log: its addresses without their queries (which may carry signatures).
QString oralFileLogText(DubbingAudio audio) {
  // The parameter is a copy, so stripping the queries here leaves the caller's addresses whole.
  audio.audio_url = urlWithoutQuery(audio.audio_url);
  audio.voice_avatar = urlWithoutQuery(audio.voice_avatar);
  return json::compactText(audio.toJson());
}

qint64 oralFileWholeSeconds(TrimDuration d) {
  return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

// The dubbing's measured length in whole seconds (0 when the player cannot tell).
Task<qint64> oralFileMeasure(LocalFile file) {
  auto player = std::make_shared<AudioPlayer>();
  qint64 seconds = 0;
  const bool loaded = co_await player->setSourceDeviceFile(file);
  if (loaded) {
    const std::optional<qint64> ms = co_await player->getDuration();
    if (ms && *ms > 0) seconds = *ms / 1000;
  }
  // Outside the branch, so the player is released and disposed after a failed load too.
  co_await player->release();
  co_await player->dispose();
  co_return seconds;
}

}  // namespace

OralFileLogic::OralFileLogic() = default;

QString OralFileLogic::makeOutputPath() {
  return generateCacheFileNameByName(tr_("aivideo_oral_extract") + QStringLiteral("_") + formatNowCompact() +
                                     QStringLiteral(".wav"));
}

// Replaces the whole result, so nothing of an earlier status stays behind for the progress sheet's
// check to read.
void OralFileLogic::setStatus(TaskStatus status) {
  dismissBusyIndicator();
  result_ = TaskResult(status);
}

Task<std::optional<MinMaxLimit>> OralFileLogic::fetchDurationLimit() {
  auto self = guard();
  const ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/tweetLipsVideo/recordingDubbing"));
  if (!answer.success) {
    log("OralFile _fetchData error ", answer.code, " ", answer.message);
    co_return std::nullopt;
  }
  try {
    // toObject() gives an empty object for a value of another type, so an answer without "config"
    // ends in the isObject() test below and does not throw.
    const QJsonValue config = answer.data.toObject().value(QStringLiteral("config"));
    const QJsonValue duration = config.toObject().value(QStringLiteral("duration"));
    if (!duration.isObject()) {
      log("OralFile _fetchData error no duration");
      co_return std::nullopt;
    }
    const MinMaxLimit limit = MinMaxLimit::fromJson(duration.toObject());
    // A range the trim sheet cannot offer is no limit.
    if (limit.max <= 0 || limit.min < 0 || limit.min > limit.max) {
      log("OralFile _fetchData error duration ", json::compactText(limit.toJson()));
      co_return std::nullopt;
    }
    co_return limit;
  } catch (const std::exception& e) {
    log("OralFile _fetchData error ", e.what());
    co_return std::nullopt;
  }
}

Task<std::optional<DubbingAudio>> OralFileLogic::extractAudio() {
  auto self = guard();
  std::weak_ptr<Logic> weak = self;
  const std::optional<LocalFile> video = co_await pickVideoFile();
  if (!video) {
    // The same call stands on each way out before the trim sheet, so that the busy indicator is
    // not left over the page.
    dismissBusyIndicator();
    co_return std::nullopt;
  }
  const std::optional<MinMaxLimit> limit = co_await fetchDurationLimit();
  if (!limit) {
    dismissBusyIndicator();
    co_return std::nullopt;
  }
  const std::optional<ProbeStream> stream = co_await probeVideoStream(video->path());
  const qint64 seconds = oralFileProbeSeconds(stream);
  dismissBusyIndicator();
  if (isClosed()) co_return std::nullopt;
  // The length is already rounded down: with a minimum of 5, a video of 4.9 s counts as 4 and is
  // refused. One whose length cannot be read counts as 0 and is refused for any minimum above 0.
  if (seconds < limit->min) {
    QString text = tr_("aivideo_oral_create_video_duration_limit");
    showToast(text.replace(QStringLiteral("#MIN#"), QString::number(limit->min)));
    co_return std::nullopt;
  }
  const std::optional<VideoTrimRange> range =
      co_await showVideoTrimSheet(*video, std::chrono::seconds(limit->max), std::chrono::seconds(limit->min),
                                  std::chrono::seconds(limit->max));
  if (!range || isClosed()) co_return std::nullopt;
  log("从视频提取音频 3 ", range->start.count() / 1e6, "-", range->end.count() / 1e6);
  // Whole seconds: ffmpeg gets "-ss 00:00:02 -t 00:00:10" for 2.5 to 12.5.
  const qint64 startS = oralFileWholeSeconds(range->start);
  // The difference is rounded by itself, not taken from two rounded ends: 2.9 to 12.4 starts at 2
  // and lasts 9 s, since 9.5 is cut to 9. The same number becomes the audio's duration below.
  const qint64 lengthS = oralFileWholeSeconds(range->end - range->start);
  const QString output = makeOutputPath();
  // Emptied before the start, so that a path found here later can only come from a cut that has
  // finished since.
  cutFile_.reset();
  const int cut = ++cuts_;
  ExtractAudioOptions options;
  options.outputPath = output;
  options.startMs = startS * 1000;
  options.lengthMs = lengthS * 1000;
  // Kept for lastCutArguments() only; the cut itself gets the path and the options.
  cutArguments_ = extractAudioArguments(video->path(), output, options.startMs, options.lengthMs);
  // The lambda captures nothing and takes all it needs as parameters. A coroutine copies its
  // parameters into its frame, while captures would stay in this temporary closure, which is
  // destroyed at the end of the statement with the cut still running. The weak pointer lets the
  // logic go away meanwhile.
  [](std::weak_ptr<Logic> weakLogic, QString path, ExtractAudioOptions o, int number) -> Task<> {
    const std::optional<QString> out = co_await extractAudioTrack(std::move(path), std::move(o));
    log("从视频提取音频 完成 ", out.value_or(QStringLiteral("null")));
    auto logic = std::static_pointer_cast<OralFileLogic>(weakLogic.lock());
    if (!logic) {
      // With the logic gone nobody else knows this path, so the task deletes the file itself.
      if (out) deleteFileByPath(*out);
      co_return;
    }
    // A cut started later has raised the counter; this one then leaves the newer one's file and
    // status untouched.
    if (number != logic->cuts_) co_return;
    // File and status change with no await between them, so whoever sees the status done also
    // finds the path.
    logic->cutFile_ = out;
    logic->setStatus(out ? TaskStatus::done : TaskStatus::failed);
  }(weak, video->path(), options, cut);
  // The cut may already be over (it failed at once): its status stands.
  if (!cutFile_ && result_.status != TaskStatus::failed) setStatus(TaskStatus::running);
  // The sheet's answer decides nothing; the test below goes by cutFile_. A sheet that closes
  // before the cut has ended therefore yields no audio.
  const bool finished = co_await showProgressSheet();
  log("从视频提取音频 4 ", cutFile_.value_or(QStringLiteral("null")));
  if (!cutFile_ || isClosed()) {
    if (cutFile_) deleteFileByPath(*cutFile_);
    co_return std::nullopt;
  }
  (void)finished;
  auto audio = std::make_shared<DubbingAudio>();
  audio->audio_name = QFileInfo(*cutFile_).completeBaseName();
  audio->audio_duration = QString::number(lengthS);
  audio->audio_path = *cutFile_;
  log("OralFile 编辑保存 ", oralFileLogText(*audio));
  const bool saved = co_await showEditSheet(audio);
  // Must stay behind the sheet, whose save callback uploads from this path. It runs whether or not
  // the user saved.
  deleteFileByPath(audio->audio_path);
  log("OralFile 上传录音 6 ", saved);
  if (!saved || isClosed()) co_return std::nullopt;
  // The id was written by submitCustomAudio() into the object shared with the sheet.
  const std::optional<DubbingAudio> stored = co_await fetchAudioInfo(audio->audio_id);
  co_return stored;
}

Task<bool> OralFileLogic::showProgressSheet() {
  std::weak_ptr<Logic> weak = guard();
  // The sheet learns of progress by calling back for result(). The callback holds the logic weakly
  // and answers nothing once it is gone.
  auto* sheet = new AudioProgressSheet(AudioProgressTexts::of(QStringLiteral("aivideo_oral_extract_sheet")), 3000,
                                       [weak]() -> Task<std::optional<TaskResult>> {
                                         auto logic = std::static_pointer_cast<OralFileLogic>(weak.lock());
                                         if (!logic) co_return std::nullopt;
                                         co_return logic->result();
                                       });
  const bool ok = co_await showAudioProgressSheet(sheet);
  log("OralFile 音频提取进度 res: ", ok);
  co_return ok;
}

// Upload and registration run inside the sheet's save callback. The result is true only if the
// sheet hands back an audio.
Task<bool> OralFileLogic::showEditSheet(std::shared_ptr<DubbingAudio> audio) {
  std::weak_ptr<Logic> weak = guard();
  auto* sheet = new AudioEditSheet(audio, AudioEditTexts::of(QStringLiteral("aivideo_oral_extract_sheet")),
                                   [weak](std::shared_ptr<DubbingAudio> a) -> Task<bool> {
                                     auto logic = std::static_pointer_cast<OralFileLogic>(weak.lock());
                                     if (!logic) co_return false;
                                     log("OralFile 上传录音: ", urlWithoutQuery(a->voice_avatar));
                                     const bool ok = co_await logic->uploadAndRegister(std::move(a), true);
                                     co_return ok;
                                   });
  const std::optional<DubbingAudio> saved = co_await showAudioEditSheet(sheet, tr_("aivideo_oral_extract_sheet_edit"));
  log("OralRemake 确认试听: ", saved ? oralFileLogText(*saved) : QStringLiteral("null"));
  co_return saved.has_value();
}

Task<bool> OralFileLogic::uploadAndRegister(std::shared_ptr<DubbingAudio> audio, bool showLoadingOverlay) {
  auto self = guard();
  std::function<void()> closeLoading;
  if (showLoadingOverlay) closeLoading = showLoading();
  // Clears the callback after its use, so a second call does nothing; without an overlay it is
  // empty from the start. Both outcomes hide the overlay before a toast appears.
  auto hide = [&closeLoading] {
    if (closeLoading) closeLoading();
    closeLoading = nullptr;
  };
  const std::optional<QString> address = co_await uploadAudio(audio);
  if (!address) {
    hide();
    showToast(tr_("global_upload_error"));
    co_return false;
  }
  audio->audio_url = *address;
  const std::optional<QString> refused = co_await submitCustomAudio(audio);
  hide();
  // Here an empty optional means success; a value is the refusal text, which may itself be empty.
  if (!refused) co_return true;
  showToast(*refused);
  co_return false;
}

Task<std::optional<QString>> OralFileLogic::uploadAudio(std::shared_ptr<DubbingAudio> audio) {
  auto self = guard();
  // Only a file the program wrote in its temporary folder is sent.
  const std::optional<LocalFile> file = storedRecordFile(audio->audio_path);
  if (!file) {
    log("OralFile upload refused: no own file");
    co_return std::nullopt;
  }
  const std::optional<PreSignResult> pre =
      co_await fetchPreSign(PreSignParams(QStringLiteral("lips_video"), QStringLiteral("audio-extract")), file->path());
  if (!pre) co_return std::nullopt;
  const bool uploaded = co_await uploadFile(*pre, *file);
  if (!uploaded) co_return std::nullopt;
  // The address comes from the pre-sign answer, not from the upload, so it is returned only after
  // the upload succeeded.
  co_return pre->submit_url;
}

Task<std::optional<QString>> OralFileLogic::submitCustomAudio(std::shared_ptr<DubbingAudio> audio) {
  auto self = guard();
  // Both ways in send the type "extract", including an audio that was downloaded by its address.
  const QJsonObject body{{QStringLiteral("audio_text"), QString()},
                         {QStringLiteral("audio_url"), audio->audio_url},
                         {QStringLiteral("audio_name"), audio->audio_name},
                         {QStringLiteral("audio_duration"), audio->audio_duration},
                         {QStringLiteral("type"), DubbingType::extract.key()}};
  const ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/tweetLipsVideo/submitCustomAudio"), body);
  // For this code the message goes to the log only, and the caller gets an empty text.
  if (answer.code == -1) {
    log("OralSystem logic _submitAudio error ", answer.message);
    co_return QString();
  }
  const QJsonValue id = answer.data.toObject().value(QStringLiteral("audio_id"));
  // Success alone is not enough: without a non-empty text as "audio_id" the answer's message is
  // returned as a refusal, because the later lookup needs the id.
  if (answer.success && id.isString() && !id.toString().isEmpty()) {
    audio->audio_id = id.toString();
    co_return std::nullopt;
  }
  co_return answer.message;
}

Task<std::optional<DubbingAudio>> OralFileLogic::registerAudioUrl(DubbingAudio given) {
  auto self = guard();
  // Only a web address: a renewed text naming a local file is never read, sent or deleted.
  if (!isWebAddress(given.audio_url)) {
    log("OralFile registerAudioUrl refused: no web address");
    co_return std::nullopt;
  }
  const std::optional<LocalFile> file = co_await downloadFile(given.audio_url);
  if (!file) co_return std::nullopt;
  auto audio = std::make_shared<DubbingAudio>(given);
  // Drops the id of the given audio, so that after a failed registration the lookup below cannot
  // fetch the old record under it.
  audio->audio_id.clear();
  audio->audio_path = file->path();
  const qint64 seconds = co_await oralFileMeasure(*file);
  // The measured length replaces the one that came with the audio.
  audio->audio_duration = QString::number(seconds);
  co_await uploadAndRegister(audio, false);
  // Comes after measuring and uploading, which both read the file, and before the isClosed() exit,
  // so a closed logic deletes its download too.
  deleteFileByPath(file->path());
  if (isClosed()) co_return std::nullopt;
  const std::optional<DubbingAudio> stored = co_await fetchAudioInfo(audio->audio_id);
  co_return stored;
}
