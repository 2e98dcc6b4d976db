/*
 * Carries a video from pick to submission and keeps the list of recent ones. A new pick first
 * enters the history as a placeholder known by its file; the own-video sequence reports progress
 * and at the end hands over the uploaded video, which replaces the placeholder, is saved and
 * becomes the pick. The pick and the submission hold the address separately, and the button needs
 * both, so clearing one blocks the form until a new upload fills them. Repeat data takes its own
 * way through a download and ends in the same setPickedVideo. pendingPath_ links progress, reset
 * and reload to the one upload in progress.
 */
#include "app/features/talking_head/oral_create_video_logic.h"

#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <cmath>
#include <exception>

#include "app/backend/api_result.h"
#include "app/backend/dio_api.h"
#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/prefs.h"
#include "app/features/talking_head/oral_tab_steps.h"
#include "app/media/download.h"
#include "app/media/ffmpeg_runner.h"
#include "app/media/ffprobe.h"
#include "app/media/media_cache.h"
#include "app/media/media_source.h"
#include "app/media/temp_folder.h"
#include "app/media/upload.h"
#include "app/state/module_kind.h"
#include "app/widgets/sheets/media_guide_sheet.h"

namespace {

const QString kOralVideoLog = QStringLiteral("OralCreate ");
const QString kOralVideoError = QStringLiteral("OralCreate logic _fetchData error ");

// Cuts the fraction and turns unreadable text into 0: "720.9" gives 720, while an empty text,
// "abc" or "inf" gives 0.
int oralVideoWhole(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(v) ? int(v) : 0;
}

QString oralVideoJsonText(const PickedVideo& v) {
  return QString::fromUtf8(QJsonDocument(v.toJson()).toJson(QJsonDocument::Compact));
}

}  // namespace

// As soon as either entry has an address, the addresses decide, so a placeholder never equals a
// finished entry of the same file. Two entries with neither address nor path are not the same.
bool sameOralVideo(const PickedVideo& a, const PickedVideo& b) {
  if (!a.video.isEmpty() || !b.video.isEmpty()) return a.video == b.video;
  return !a.path.isEmpty() && a.path == b.path;
}

std::optional<OralVideoSubmit> readOralVideoRenewData(const std::optional<QJsonObject>& map) {
  if (!map) return std::nullopt;
  try {
    return OralVideoSubmit::fromJson(*map);
  } catch (const std::exception& e) {
    // Repeat data that cannot be read is dropped and the tab opens like a new one.
    log(QStringLiteral("口播视频-视频 renewData error "), QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

// The keys are filled by position and all have the same type, so the compiler would not notice two
// of them swapped; the order is that of Keys.
OralCreateVideoLogic::OralCreateVideoLogic()
    : OralCreateTabLogic(state, {"lips_video", "lips_video_credits", "/tweetLipsVideo/submitVideoTranslation",
                                 kOralHideGuideKey, kOralLastTypeKey}) {}

OralCreateVideoLogic::~OralCreateVideoLogic() = default;

Task<> OralCreateVideoLogic::reload(std::optional<OralVideoSubmit> renew) {
  auto self = guard();
  // Stored before the wait, because applyRenewData reads it at the end of the load. Passing
  // nothing also removes the repeat data of an earlier reload.
  state.renewData = std::move(renew);
  co_await runReload();
}

Task<> OralCreateVideoLogic::fetchConfig() {
  auto self = guard();
  const QJsonObject body{{"from", state.module ? state.module->from : QString()},
                         {"type", state.module ? state.module->type : ModuleKind::lips_video.key()}};
  const ApiResult answer = co_await DioApi::instance()->request(QStringLiteral("/tweetLipsVideo/config"), body);
  if (isClosed()) co_return;
  try {
    // Whatever fails while reading the answer is logged, and the limits already in the state stay
    // in use.
    applyVideoConfig(answer);
  } catch (const std::exception& e) {
    log(kOralVideoError, QString::fromUtf8(e.what()));
  }
}

void OralCreateVideoLogic::applyVideoConfig(const ApiResult& answer) {
  if (!answer.success) {
    showToast(answer.message);
    return;
  }
  const QJsonValue config = answer.data.toObject().value(QLatin1String("video_config"));
  log(kOralVideoLog, "logic aconfig: ", config);
  if (config.isObject()) readVideoConfig(config.toObject());
  update();
}

void OralCreateVideoLogic::readVideoConfig(const QJsonObject& config) {
  // Each field on its own: one of the wrong kind keeps its default, the rest still apply.
  const QJsonValue placeholder = config.value(QLatin1String("placeholder"));
  if (placeholder.isString() && !placeholder.toString().isEmpty()) state.placeholder = placeholder.toString();
  const QJsonValue extension = config.value(QLatin1String("extension"));
  if (extension.isArray()) {
    // A list replaces the defaults completely, and an empty one leaves no extension. Both lists
    // grow together: "MP4" stays as it is in extensions and becomes ".mp4" in suffixes.
    state.extensions.clear();
    state.suffixes.clear();
    for (const QJsonValue& v : extension.toArray()) {
      const QString text = oralConfigText(v);
      state.extensions << text;
      state.suffixes << u'.' + text.toLower();
    }
  }
  const std::pair<const char*, MinMaxLimit*> ranges[] = {
      {"duration", &state.duration}, {"pixel", &state.pixel}, {"fps", &state.fps}, {"bit", &state.bit}};
  for (const auto& [key, range] : ranges) {
    const QJsonValue v = config.value(QLatin1String(key));
    if (!v.isObject()) continue;
    // The catch sits inside the loop, so a bad "duration" does not keep "pixel", "fps" or "bit"
    // from being read.
    try {
      *range = MinMaxLimit::fromJson(v.toObject());
    } catch (const std::exception& e) {
      log(kOralVideoLog, "config ", key, " skipped ", QString::fromUtf8(e.what()));
    }
  }
}

// Rebuilds the history from the preferences and the files on disk. An entry that cannot be read or
// has lost its file is left out of the list, and the next saveLocalVideos then drops it from the
// preferences too.
Task<> OralCreateVideoLogic::loadLocalVideos() {
  auto self = guard();
  state.lastSource = DubbingType(prefs().getText(QLatin1String(kOralLastTypeKey)));
  // The last voice source is shown at once, before the slower work on the files.
  update();
  QStringList stored;
  try {
    stored = prefs().getTextList(QLatin1String(kOralLocalVideosKey));
  } catch (const std::exception& e) {
    log(kOralVideoLog, "local videos error ", QString::fromUtf8(e.what()));
  }
  QList<PickedVideo> loaded;
  const qint64 now = appClock().wallMs();
  for (const QString& text : stored) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject()) {
      log(kOralVideoLog, "本地视频 skipped ", text.left(80));
      continue;
    }
    PickedVideo entry;
    try {
      entry = PickedVideo::fromJson(doc.object());
    } catch (const std::exception& e) {
      log(kOralVideoLog, "本地视频 skipped ", QString::fromUtf8(e.what()));
      continue;
    }
    log(kOralVideoLog, "加载本地视频: ", entry.path);
    const QFileInfo file(entry.path);
    if (entry.path.isEmpty() || !file.isFile()) {
      log(kOralVideoLog, "本地视频不存在: ", entry.path, " 跳过");
      continue;
    }
    const qint64 modified = file.lastModified().toMSecsSinceEpoch();
    log(kOralVideoLog, "修改时间: ", modified, ", ", now);
    // The age counts from the file's last change. An expired entry stays in the list;
    // setPickedVideo uploads it again when it is chosen.
    entry.expired = now - modified > kOralHistoryMaxAgeMs;
    if (entry.path_cover.isEmpty()) {
      // The cover lies next to the video under the same name: "clip.v2.mp4" gives "clip.v2.jpg",
      // since completeBaseName cuts only the last suffix.
      entry.path_cover = file.absolutePath() + u'/' + file.completeBaseName() + QStringLiteral(".jpg");
      log(kOralVideoLog, "logic pathCover: ", entry.path_cover, ", ", entry.path);
    }
    // Only a cover inside the media folder is written: the stored text chooses no other place.
    if (!QFileInfo::exists(entry.path_cover) && isInsideAppTempDir(entry.path_cover)) {
      co_await grabVideoFrame(entry.path, entry.path_cover);
      if (isClosed()) co_return;
    }
    loaded.append(entry);
  }
  // A pick that started meanwhile keeps its placeholder at the head.
  QList<PickedVideo> pending;
  // An entry qualifies by having no address and the path of the running upload; other entries come
  // from the stored list again.
  for (const PickedVideo& e : state.history)
    if (e.video.isEmpty() && !pendingPath_.isEmpty() && e.path == pendingPath_) pending << e;
  state.history = pending + loaded;
  update();
}

// Writes the whole list, one compact JSON text per video. A placeholder present at that moment is
// written as well, without an address.
void OralCreateVideoLogic::saveLocalVideos() {
  QStringList texts;
  for (const PickedVideo& v : state.history) texts << oralVideoJsonText(v);
  prefs().setTextList(QLatin1String(kOralLocalVideosKey), texts);
}

OwnVideoSettings OralCreateVideoLogic::videoSettings() {
  OwnVideoSettings s = ownVideoSettings(OwnVideoMember::talkingHead);
  // The limits are copied when the pick starts, so a configuration that arrives later counts for
  // the next pick.
  s.duration = state.duration;
  s.pixel = state.pixel;
  s.fps = state.fps;
  s.bit = state.bit;
  s.suffixes = state.suffixes;
  s.chooseSource = chooseSource ? chooseSource : [] { return showOralVideoPickSheet(); };
  s.trim = trim;
  // The sequence can outlast the tab; its callbacks hold the logic weakly and do nothing once it
  // is gone.
  std::weak_ptr<OralCreateVideoLogic> weak = std::static_pointer_cast<OralCreateVideoLogic>(guard());
  s.setProgress = [weak](double progress, bool busy) {
    auto me = weak.lock();
    if (!me) return;
    if (!busy) {
      // The end of the work also comes through here. After a success fillPlaceholder has emptied
      // pendingPath_, so the reset finds no entry to remove and just sets the progress back.
      me->resetUpload(me->pendingPath_);
      return;
    }
    me->state.uploading.set(true);
    me->state.progress.set(progress);
  };
  s.onPrepare = [weak](const QString& output, const QString&) {
    if (auto me = weak.lock()) me->addPlaceholder(output);
  };
  s.handOn = [weak](PickedVideo v) -> Task<> {
    if (auto me = weak.lock()) co_await me->fillPlaceholder(std::move(v));
  };
  s.picked = [weak] { return weak.lock() ? weak.lock()->state.picked.get() : PickedVideo(); };
  return s;
}

Task<> OralCreateVideoLogic::pickVideo() {
  auto self = guard();
  co_await ownvideo::start(videoSettings());
}

// Enters the same sequence with a file already chosen, skipping the pick sheet; settings and
// callbacks are the same as for pickVideo.
Task<> OralCreateVideoLogic::processPickedVideo(LocalFile file, std::chrono::milliseconds length, VideoTrimRange range) {
  auto self = guard();
  co_await ownvideo::processVideo(videoSettings(), std::move(file), length, range);
}

void OralCreateVideoLogic::addPlaceholder(const QString& output) {
  // The placeholder knows its file from the start: it is the one entry without an address
  // that the cut and the reset may touch.
  PickedVideo placeholder;
  placeholder.path = output;
  pendingPath_ = output;
  state.history.prepend(placeholder);
  update();
  // deleteLocalVideo removes its entry only after a wait, so the size does not shrink inside the
  // loop and the index has to count down. With a limit of 6 and 8 entries, i is 8 and then 7,
  // which deletes the entries at 7 and 6, the oldest ones.
  for (int i = int(state.history.size()); i > kOralHistoryLimit; --i) {
    log(kOralVideoLog, "删除本地视频 ", i);
    deleteLocalVideo(state.history.at(i - 1));
  }
}

// Swaps the finished video in at the placeholder's position, so no second entry appears.
Task<> OralCreateVideoLogic::fillPlaceholder(PickedVideo video) {
  auto self = guard();
  bool found = false;
  for (PickedVideo& e : state.history) {
    if (e.video.isEmpty() && e.path == video.path) {
      e = video;
      found = true;
      break;
    }
  }
  // The placeholder may have been deleted during the upload; the video then enters at the head as
  // a new entry.
  if (!found) state.history.prepend(video);
  // Cleared before the pick is set, so that a later reset no longer takes this video for an upload
  // in progress.
  pendingPath_.clear();
  saveLocalVideos();
  co_await setPickedVideo(video);
}

void OralCreateVideoLogic::resetUpload(const QString& path) {
  if (!path.isEmpty()) {
    for (int i = 0; i < state.history.size(); ++i) {
      // An entry of the same file that already has an address is left alone.
      if (state.history.at(i).video.isEmpty() && state.history.at(i).path == path) {
        state.history.removeAt(i);
        break;
      }
    }
  }
  // The path may be a reference to pendingPath_ itself, so it is cleared only after the search;
  // earlier, the search would run with an empty path and leave the placeholder standing.
  if (path == pendingPath_) pendingPath_.clear();
  state.progress.set(0);
  state.uploading.set(false);
  update();
}

// Writes the fields the request needs: 720 by 1280 becomes "720,1280", and a length of 7.9 seconds
// becomes "7" because the cast cuts the fraction. An unknown length gives an empty text.
void OralCreateVideoLogic::writeVideoSize(const PickedVideo& video) {
  state.submission.video_size =
      QStringLiteral("%1,%2").arg(qRound(video.video_width)).arg(qRound(video.video_height));
  state.submission.video_url = video.video;
  state.submission.video_duration =
      video.duration ? QString::number(std::chrono::duration_cast<std::chrono::seconds>(*video.duration).count())
                     : QString();
}

Task<> OralCreateVideoLogic::setPickedVideo(PickedVideo video) {
  auto self = guard();
  // Done before an expired address is cleared, so size and duration are in the submission even
  // while the upload runs.
  writeVideoSize(video);
  if (video.expired) video.video.clear();
  const bool needsUpload = video.video.isEmpty() && !video.path.isEmpty();
  // An old address is not trusted: the form waits for the new one.
  if (needsUpload) state.submission.video_url.clear();
  state.picked.set(video);
  // While the pick has no address this turns the button off; reuploadPicked checks again when the
  // upload has ended.
  checkCanSubmit();
  update();
  if (needsUpload) co_await reuploadPicked(video);
}

Task<> OralCreateVideoLogic::reuploadPicked(PickedVideo video) {
  auto self = guard();
  showLoading();
  const std::optional<QString> url = co_await uploadOralVideo(LocalFile::own(video.path));
  hideLoading();
  if (isClosed()) co_return;
  // Another video chosen meanwhile keeps its own form.
  if (url && !url->isEmpty() && state.picked.get().path == video.path && state.picked.get().video.isEmpty()) {
    // The pick's own address was cleared, so the old one is looked up in the history. It then
    // limits the change to entries with this file and that address.
    QString oldAddress;
    for (const PickedVideo& e : state.history)
      if (e.path == video.path) oldAddress = e.video;
    state.picked.mutate([&](PickedVideo& p) {
      p.video = *url;
      p.expired = false;
    });
    writeVideoSize(state.picked.get());
    for (PickedVideo& e : state.history) {
      if (e.path != video.path || e.video != oldAddress) continue;
      e.video = *url;
      e.expired = false;
    }
    // loadLocalVideos judges an entry by its file's last change, so a new address alone would
    // leave it expired at the next load.
    touchOralFile(video.path);
    saveLocalVideos();
    update();
  }
  // Runs after a failed upload too: the pick then still has no address and the button stays off.
  // Choosing the entry again starts another try.
  checkCanSubmit();
}

void OralCreateVideoLogic::clearPickedVideo() {
  state.picked.set(PickedVideo());
  state.submission.video_size.clear();
  state.submission.video_url.clear();
  checkCanSubmit();
  update();
}

Task<> OralCreateVideoLogic::deleteLocalVideo(PickedVideo entry) {
  auto self = guard();
  // The pick goes first, so the form does not keep pointing to a file about to be deleted.
  if (sameOralVideo(entry, state.picked.get())) clearPickedVideo();
  deleteFileByPath(entry.path);
  deleteFileByPath(entry.path_cover);
  // Lets the caller finish before the list changes; the loop in addPlaceholder still reads it by
  // index.
  co_await delay(0);
  if (isClosed()) co_return;
  // Positions may have shifted during the wait, so the entry is found by its identity and not by
  // an index.
  state.history.removeIf([&](const PickedVideo& e) { return sameOralVideo(e, entry); });
  saveLocalVideos();
  update();
}

void OralCreateVideoLogic::setSubmissionAudio(const QString& id, const QString& url) {
  state.submission.audio_id = id;
  state.submission.audio_url = url;
}

Task<> OralCreateVideoLogic::applyRenewData() {
  auto self = guard();
  if (!state.renewData) co_return;
  // A copy, because another reload can replace the stored data during the waits below.
  const OralVideoSubmit renew = *state.renewData;
  log(QStringLiteral("口播视频-视频 renewData "), renew.toJson());
  state.submission = renew;
  // Set again below once each is here: until then the form has neither video nor voice.
  state.submission.video_url.clear();
  state.submission.audio_id.clear();
  state.submission.audio_url.clear();
  state.selectedAudio.reset();
  checkCanSubmit();
  if (!renew.video_url.isEmpty()) {
    if (!isWebAddress(renew.video_url)) {
      // A refused address leaves the video out; the voice further down is still applied.
      log(QStringLiteral("口播视频-视频 renewData video refused"));
    } else {
      const std::optional<LocalFile> file = co_await downloadFile(renew.video_url);
      if (isClosed()) co_return;
      if (file) {
        PickedVideo v;
        v.video = renew.video_url;
        // Marks the video for reuploadRepeat, which uploads the downloaded file before the
        // submission.
        v.fromRepeat = true;
        v.path = file->path();
        // The stored size is used when it can be split; otherwise the file is probed, and a side
        // that stays unknown becomes 0.
        if (const std::optional<QStringList> parts = oralSizeParts(renew.video_size)) {
          v.video_width = oralVideoWhole(parts->at(0));
          v.video_height = oralVideoWhole(parts->at(1));
        } else {
          const std::optional<ProbeStream> stream = co_await probeVideoStream(file->path());
          if (isClosed()) co_return;
          v.video_width = stream ? stream->width().value_or(0) : 0;
          v.video_height = stream ? stream->height().value_or(0) : 0;
        }
        const int seconds = oralVideoWhole(renew.video_duration);
        // "12.8" gives 12 seconds; 0 or unreadable text leaves the duration unset and so the
        // submission's text empty.
        if (seconds > 0) v.duration = std::chrono::seconds(seconds);
        log(QStringLiteral("口播视频-视频 videoData "), v.toJson());
        co_await setPickedVideo(v);
        if (isClosed()) co_return;
      }
    }
  }
  // The voice comes after the video, so its lookup does not start until the download has ended.
  co_await applyRenewAudio(renew.audio_id, renew.audio_url, renew.audio_title);
  if (isClosed()) co_return;
  checkCanSubmit();
  update();
}

bool OralCreateVideoLogic::checkCanSubmit() {
  const OralVideoSubmit& s = state.submission;
  // The pick and the submission must both have an address, since either may be cleared for an
  // upload. For the voice an id or an address is enough; submit() registers a voice without an id.
  const bool can = !state.picked.get().video.isEmpty() && !s.video_url.isEmpty() &&
                   (!s.audio_id.isEmpty() || !s.audio_url.isEmpty());
  state.canSubmit.set(can);
  return can;
}

Task<bool> OralCreateVideoLogic::reuploadRepeat() {
  auto self = guard();
  const PickedVideo picked = state.picked.get();
  // A video that does not come from repeat data has nothing to upload and lets the submission go
  // on.
  if (!picked.fromRepeat) co_return true;
  const std::optional<QString> url = co_await uploadOralVideo(LocalFile::own(picked.path));
  if (isClosed() || !url || url->isEmpty()) co_return false;
  // The new address goes into the pick and the submission alike, as checkCanSubmit reads both. The
  // repeat mark stays, so another submission uploads the file again.
  state.picked.mutate([&](PickedVideo& p) { p.video = *url; });
  state.submission.video_url = *url;
  co_return true;
}

QJsonObject OralCreateVideoLogic::submissionBody(const QString& type) {
  // The type is stored in the submission itself, so it remains there after the request.
  state.submission.type = type;
  return state.submission.toJson();
}
