/*
 * Carries a user's video from the pick to the page as a chain of coroutines: start obtains the
 * file, onVideoPicked measures it and has a part chosen, and processVideo re-encodes, uploads and
 * hands on. The settings travel by value, so each step owns its limits, texts and callbacks while
 * it is suspended. The busy indicator raised during the pick is taken down in onVideoPicked; from
 * then on processVideo reports through the page's progress callback. A refusal or failure before
 * the hand-on ends the chain without giving the page a video.
 */
#include "app/media/own_video.h"

#include <QtCore/QFileInfo>
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "app/backend/backend_hooks.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/translations.h"
#include "app/media/ffmpeg_runner.h"
#include "app/media/ffprobe.h"
#include "app/media/media_cache.h"
#include "app/media/media_convert.h"
#include "app/media/media_hooks.h"
#include "app/media/video_transcode.h"
#include "app/state/presign_params.h"

namespace {

// The texts are UTF-8 literals, so the table can be constexpr; ownVideoSettings converts them to
// QString when a page asks for its row.
struct OwnVideoRow {
  OwnVideoMember member;
  const char* pickLog;
  const char* durationLog;
  const char* checkLog;
  const char* logPrefix;
  int minSeconds;
  int maxSeconds;
  // True lets a .mov source keep its extension for the output; otherwise .mp4 is the sole kept
  // one.
  bool keepsMov;
  const char* namePrefix;
  // Adds "-ac 1" to the re-encoding, which makes FFmpeg write a single audio channel.
  bool monoAudio;
  // An empty scene sends the upload through uploadOralVideo instead of uploadVideo.
  const char* scene;
};

// The pages that take an own video, one row each.
constexpr OwnVideoRow kOwnVideoRows[] = {
    {OwnVideoMember::talkingHead, "AIVEFile 选择视频: ", "OralCreate logic duration ", "OralCreate ",
     "OralCreate ", 10, 300, false, "oral_", true, ""},
    {OwnVideoMember::customLipSync, "自定义口型 选择视频: ", "自定义口型 duration ", "自定义口型 ",
     "自定义口型 ", 5, 600, true, "lipsync_", false, "lips_sync"},
    {OwnVideoMember::customDance, "自定义口型 选择视频: ", "自定义口型 duration ", "自定义口型 ",
     "自定义跳舞 ", 5, 600, true, "showpro_", false, "video_dance_pro"},
};

double ownVideoMb(const QString& path) { return double(QFileInfo(path).size()) / 1048576.0; }

// The probe's "duration" as whole milliseconds; 0 when there is none or it is unreadable.
std::chrono::milliseconds ownVideoLength(const std::optional<ProbeStream>& stream) {
  const QString text = stream ? stream->stringValue(QStringLiteral("duration")).value_or(QStringLiteral("0"))
                              : QStringLiteral("0");
  bool ok = false;
  const double seconds = text.toDouble(&ok);
  if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 1e9) return std::chrono::milliseconds(0);
  // The cast truncates: "12.3456" becomes 12345 ms.
  return std::chrono::milliseconds(qint64(seconds * 1000));
}

// Progress that only moves forward and stays inside its stage.
class OwnVideoStageProgress {
 public:
  explicit OwnVideoStageProgress(std::function<void(double, bool)> report) : report_(std::move(report)) {}
  // Clamps a report to its stage, then drops it unless it exceeds the last one shown. With stage
  // 0.7 to 0.9, a first report of 0.1 shows as 0.7, and a later 0.65 changes nothing.
  void set(double value, double low, double high) {
    // std::clamp would pass a NaN through, and a NaN stored in last_ would defeat the comparison
    // below.
    if (!std::isfinite(value)) return;
    value = std::clamp(value, low, high);
    if (value <= last_) return;
    last_ = value;
    if (report_) report_(value, true);
  }
  // Zeroes last_ directly, because set would refuse to go backwards; the flag tells the page that
  // work is running.
  void begin() {
    last_ = 0;
    if (report_) report_(0, true);
  }
  // The same zero as begin but with the flag off, which is how the page learns that the work has
  // ended, well or badly.
  void reset() {
    last_ = 0;
    if (report_) report_(0, false);
  }

 private:
  std::function<void(double, bool)> report_;
  double last_ = 0;
};

}  // namespace

// Copies the member's row and adds limits common to all rows, which the page may overwrite
// afterwards. A member without a row would get the default-constructed settings.
OwnVideoSettings ownVideoSettings(OwnVideoMember member) {
  OwnVideoSettings s;
  for (const OwnVideoRow& row : kOwnVideoRows) {
    if (row.member != member) continue;
    s.member = member;
    s.pickLog = QString::fromUtf8(row.pickLog);
    s.durationLog = QString::fromUtf8(row.durationLog);
    s.checkLog = QString::fromUtf8(row.checkLog);
    s.logPrefix = QString::fromUtf8(row.logPrefix);
    s.duration = MinMaxLimit(row.minSeconds, row.maxSeconds);
    s.pixel = MinMaxLimit(360, 2048);
    s.fps = MinMaxLimit(15, 60);
    s.bit = MinMaxLimit(0, 800000);
    s.suffixes = row.keepsMov ? QStringList{QStringLiteral(".mp4"), QStringLiteral(".mov")}
                              : QStringList{QStringLiteral(".mp4")};
    s.namePrefix = QString::fromUtf8(row.namePrefix);
    if (row.monoAudio) s.extraArguments = {QStringLiteral("-ac"), QStringLiteral("1")};
    s.scene = QString::fromUtf8(row.scene);
  }
  return s;
}

QString ownVideoOutputName(const QString& prefix, qint64 ms, const QString& sourcePath, const QStringList& suffixes) {
  const QString suffix = QFileInfo(sourcePath).suffix();
  // QFileInfo gives the suffix without its dot, while the list holds dotted ones.
  const QString extension = suffix.isEmpty() ? QString() : u'.' + suffix;
  const bool kept = !extension.isEmpty() && suffixes.contains(extension.toLower());
  // With prefix "lipsync_", ms 1700 and source "Clip.MOV", a list holding ".mov" gives
  // "lipsync_1700.MOV"; a list of only ".mp4" gives "lipsync_1700.mp4".
  return prefix + QString::number(ms) + (kept ? extension : QStringLiteral(".mp4"));
}

namespace ownvideo {

Task<> start(OwnVideoSettings s) {
  ImageSource source = ImageSource::gallery;
  if (s.chooseSource) {
    std::optional<ImageSource> chosen = co_await s.chooseSource();
    if (!chosen) co_return;
    source = *chosen;
  }
  std::optional<LocalFile> file = co_await pickVideoFile(s.duration.max, source);
  // Runs even when nothing was picked, since onVideoPicked is what takes down the indicator that
  // the picker may have left up.
  co_await onVideoPicked(std::move(s), std::move(file));
}

Task<> onVideoPicked(OwnVideoSettings s, std::optional<LocalFile> file) {
  log(s.pickLog, file ? file->path() : QStringLiteral("null"));
  if (!file) {
    hooks::dismissBusyIndicator();
    co_return;
  }
  const std::optional<ProbeStream> stream = co_await probeVideoStream(file->path());
  const std::chrono::milliseconds length = ownVideoLength(stream);
  log(s.durationLog, length.count());
  // Taken down before the toast or the trim sheet appears, but after the probe, so the wait for
  // the probe stays covered.
  hooks::dismissBusyIndicator();
  // Whole seconds are compared: with a minimum of 5, 4999 ms counts as 4 and is refused, while
  // 5000 ms passes.
  if (length.count() / 1000 < s.duration.min) {
    log(s.checkLog, "视频时长不足: ", length.count());
    QString text = tr_("aivideo_oral_create_video_duration_limit");
    hooks::showToast(text.replace(QLatin1String("#MIN#"), QString::number(s.duration.min)));
    co_return;
  }
  const TrimDuration maxLength = std::chrono::seconds(s.duration.max);
  const TrimDuration minLength = std::chrono::seconds(s.duration.min);
  std::optional<VideoTrimRange> range;
  if (s.trim) {
    range = co_await s.trim(*file, maxLength, minLength, maxLength);
  } else {
    // The maximum is passed twice: once as the limit and once as the initial length of the
    // selection.
    range = co_await mediahooks::showVideoTrimSheet(*file, maxLength, minLength, maxLength);
  }
  if (!range) {
    log(s.logPrefix, "视频裁切: ", "null, ", file->path());
    co_return;
  }
  // An empty or reversed part would re-encode the whole file under a wrong length.
  if (range->start.count() < 0 || range->end <= range->start) {
    log(s.logPrefix, "视频裁切 error ", videoTrimRangeText(*range));
    co_return;
  }
  log(s.logPrefix, "视频裁切: ", videoTrimRangeText(*range), ", ", file->path());
  co_await processVideo(s, *file, length, *range);
  hooks::dismissBusyIndicator();
}

Task<> processVideo(OwnVideoSettings s, LocalFile file, std::chrono::milliseconds length, VideoTrimRange range) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  // Refers into this coroutine's own copy of the settings, so it stays valid across every co_await
  // below.
  const QString& p = s.logPrefix;
  // Shared with the callbacks, which the runs may hold a moment longer than this frame.
  auto progress = std::make_shared<OwnVideoStageProgress>(s.setProgress);
  try {
    log(p, "logic duration ", length.count());
    const TrimDuration part = range.end - range.start;
    const double partMs = double(duration_cast<milliseconds>(part).count());
    progress->begin();
    log(p, "选择视频是否裁剪 ", videoTrimRangeText(range));
    log(p, "选择的视频大小 ", ownVideoMb(file.path()), " Mb");
    const qint64 startedMs = appClock().wallMs();

    const std::optional<ProbeStream> source = co_await probeVideoStream(file.path());
    const int width = source ? source->width().value_or(0) : 0;
    const int height = source ? source->height().value_or(0) : 0;
    const std::optional<QString> rateText = source ? source->frameRateText() : std::nullopt;
    const double rate = parseFrameRate(rateText);
    log("OralCreate 视频帧率 fps: ", rate, ", ", rateText.value_or(QStringLiteral("null")));
    const double target = targetFrameRate(rate, s.fps.min, s.fps.max);
    const double sourceBits = source ? source->bitRate().value_or(QString()).toDouble() : 0.0;

    // One time stamp names both files, so an output and its cover can be matched by name.
    const qint64 ms = appClock().wallMs();
    const QString output = generateLocalFileNameByName(ownVideoOutputName(s.namePrefix, ms, file.path(), s.suffixes));
    const QString cover = generateLocalFileNameByName(s.namePrefix + QString::number(ms) + QStringLiteral(".jpg"));
    log(p, "视频信息 时长: ", length.count());
    log(p, "视频信息 bit: ", sourceBits, ", ", s.bit.max);
    log(p, "视频信息 fps: ", target, ", ", rateText.value_or(QStringLiteral("null")));
    log(p, "视频信息 w: ", width, ", h: ", height, ", ", s.pixel.min, ", ", s.pixel.max);
    log(p, "视频信息 格式: ", QFileInfo(file.path()).suffix(), ", ", s.suffixes.join(u','));
    // Called before either file is written, so the page may use the names but not yet expect
    // content.
    if (s.onPrepare) s.onPrepare(output, cover);

    TranscodeRequest request;
    request.input = file.path();
    request.bitRate = QString::number(s.bit.max);
    request.length = part;
    request.longestSide = s.pixel.max;
    request.output = output;
    request.start = range.start;
    request.extraArguments = s.extraArguments;
    request.frameRate = target;
    // Captures by value: the shared pointer keeps the progress object alive, and partMs is the
    // chosen part's length, not the whole source's, because only that part is encoded.
    FfmpegProgressFn onTranscode = [progress, partMs](const FfmpegProgress& f) {
      progress->set(transcodeProgress(f.ms, partMs), 0, 0.7);
    };
    const std::optional<QString> out = co_await transcodeVideo(request, onTranscode);
    log(p, "视频剪辑结果 ", out.value_or(QStringLiteral("null")));
    log(p, "视频剪辑耗时 ", appClock().wallMs() - startedMs);
    if (!out) {
      hooks::showToast(tr_("aivideo_oral_create_video_cut_error"));
      progress->reset();
      co_return;
    }

    log(p, "处理后视频大小 ", ownVideoMb(*out), " Mb");
    UploadProgressFn onUpload = [progress](qint64 sent, qint64 total) {
      progress->set(uploadProgress(sent, total), 0.7, 0.9);
    };
    // Marked as the app's own file, unlike the picked source.
    const LocalFile prepared = LocalFile::own(*out);
    std::optional<QString> address;
    if (s.scene.isEmpty()) {
      address = co_await uploadOralVideo(prepared, onUpload);
    } else {
      address = co_await uploadVideo(s.scene, prepared, onUpload);
    }
    if (!address) {
      // The output is of no use without an address. The cover has not been grabbed at this point,
      // so there is nothing else to remove.
      deleteFileByPath(*out);
      progress->reset();
      co_return;
    }

    // Probes the result rather than reusing the source's width and height, because the re-encoding
    // limits the longest side and may change both.
    const std::optional<ProbeStream> made = co_await probeVideoStream(*out);
    // The record names the cover whether or not the grab succeeded, as the page expects.
    const std::optional<QString> grabbed = co_await grabVideoFrame(*out, cover);
    if (!grabbed) log(p, "cover failed ", cover);
    PickedVideo video;
    video.video = *address;
    video.video_width = made ? made->width().value_or(0) : 0;
    video.video_height = made ? made->height().value_or(0) : 0;
    video.path_cover = cover;
    video.path = *out;
    // The length comes from the chosen range, not from a probe of the output.
    video.duration = part;
    if (s.handOn) {
      // Awaited before the reset, so the progress flag stays on until the page has taken the
      // video.
      co_await s.handOn(video);
    }
    progress->reset();
    log(p, "video ", (s.picked ? s.picked() : video).toJson());
  } catch (const std::exception& e) {
    // Also catches what the hand-on throws; the reset that follows keeps the page from being left
    // in its busy state.
    log(p, "video error ", QString::fromUtf8(e.what()));
    progress->reset();
  }
}

// Returns the submit address obtained with the pre-sign, but only once the PUT has succeeded, so a
// caller never receives an address whose file was not uploaded.
Task<std::optional<QString>> uploadVideo(QString scene, LocalFile file, UploadProgressFn progress) {
  const std::optional<PreSignResult> pre =
      co_await fetchPreSign(PreSignParams(scene, QStringLiteral("video")), file.path());
  if (!pre) co_return std::nullopt;
  const bool uploaded = co_await uploadFile(*pre, file, std::move(progress));
  if (!uploaded) {
    hooks::showToast(tr_("aivideo_oral_create_video_upload_error"));
    co_return std::nullopt;
  }
  co_return pre->submit_url;
}

}  // namespace ownvideo
