#pragma once
// The one sequence by which the creation pages take a video of the user's own: pick, probe,
// refuse one shorter than the page's minimum, choose the part in the trim sheet, re-encode it
// to the page's limits (longest side, frame rate, bit rate), upload it, grab a cover and hand
// a PickedVideo to the page, with the progress for the page's ring (up to 0.7 re-encoding,
// 0.7 to 0.9 uploading, then 0). The pages differ only in an OwnVideoSettings value: one row
// per page, from ownVideoSettings(member), completed with what the page's configuration gives.
//
//   OwnVideoSettings s = ownVideoSettings(OwnVideoMember::customLipSync);
//   s.duration = config.duration;  // and pixel, fps, bit, suffixes
//   s.setProgress = [weak](double p, bool busy) { if (auto me = weak.lock()) me->showProgress(p, busy); };
//   s.handOn = [weak](PickedVideo v) -> Task<> { if (auto me = weak.lock()) me->setVideo(v); co_return; };
//   ownvideo::start(s);  // the add-video tap
//
// The picked file is the user's own and is never deleted; the sequence deletes only what it
// wrote, the output, after a failed upload.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <chrono>
#include <functional>
#include <optional>

#include "app/core/task.h"
#include "app/media/local_file.h"
#include "app/media/permissions.h"
#include "app/media/picked_video.h"
#include "app/media/upload.h"
#include "app/media/video_trim_controller.h"
#include "app/state/min_max_limit.h"

enum class OwnVideoMember { talkingHead, customLipSync, customDance };

// The trim sheet's question: file, maximum, minimum and initial length; the confirmed part or
// nothing when the sheet was closed.
using OwnVideoTrimFn = std::function<Task<std::optional<VideoTrimRange>>(LocalFile, TrimDuration max,
                                                                           TrimDuration min, TrimDuration initial)>;

struct OwnVideoSettings {
  OwnVideoMember member = OwnVideoMember::customLipSync;

  // The video source; nothing means the file dialog. A guide sheet that answers nothing ends
  // the pick before the dialog opens.
  std::function<Task<std::optional<ImageSource>>()> chooseSource;

  // Log prefixes: the whole pick line, the length line, the pick's and length check's own
  // prefix, and the prefix of everything after.
  QString pickLog;
  QString durationLog;
  QString checkLog;
  QString logPrefix;

  // Lengths in seconds, the longest side in pixels (max), frames per second, bits per
  // second (max).
  MinMaxLimit duration;
  MinMaxLimit pixel;
  MinMaxLimit fps;
  MinMaxLimit bit;
  // Lower-case dotted extensions whose source extension the output keeps (as written).
  QStringList suffixes;
  // Output "<prefix><ms><extension>" and cover "<prefix><ms>.jpg" in the local media folder.
  QString namePrefix;
  QStringList extraArguments;
  // The upload's pre-sign scene; empty: the talking-head upload (uploadOralVideo).
  QString scene;

  // The trim sheet (the media hooks') unless a test answers in its place.
  OwnVideoTrimFn trim;
  // The page's progress (0..1) and uploading flag, for its ring; every path ends with 0, false.
  std::function<void(double progress, bool uploading)> setProgress;
  // The output and cover files named, before the re-encoding starts (a page's placeholder).
  std::function<void(const QString& output, const QString& cover)> onPrepare;
  // Given the prepared video; the sequence waits for it.
  std::function<Task<>(PickedVideo)> handOn;
  // The page's picked video as it stands after the hand-on, for the result log line.
  std::function<PickedVideo()> picked;
};

// The fixed settings of a page's row with the default limits; the page adds its
// configuration's limits, source, progress, hand-on and picked video.
OwnVideoSettings ownVideoSettings(OwnVideoMember member);

// "<prefix><ms><extension>": the source's extension as written when its lower-case form is in
// `suffixes`, else ".mp4".
QString ownVideoOutputName(const QString& prefix, qint64 ms, const QString& sourcePath, const QStringList& suffixes);

namespace ownvideo {

// The whole pick: source, pickVideoFile, then onVideoPicked.
Task<> start(OwnVideoSettings s);
// Length check and trim sheet, then processVideo; nothing picked: the busy indicator goes.
Task<> onVideoPicked(OwnVideoSettings s, std::optional<LocalFile> file);
// Re-encodes the chosen part, uploads it, grabs the cover and hands on.
Task<> processVideo(OwnVideoSettings s, LocalFile file, std::chrono::milliseconds length, VideoTrimRange range);
// Pre-sign in `scene` (type "video") and PUT: the submit address, or nothing (a refused PUT
// after the upload toast, a failed pre-sign silently).
Task<std::optional<QString>> uploadVideo(QString scene, LocalFile file, UploadProgressFn progress = {});

}  // namespace ownvideo
