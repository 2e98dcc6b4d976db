#pragma once
// Audio the back end does not know yet, made into a registered dubbing audio. Lives for one
// call: the creation tab registers a fresh one, runs one operation and removes it.
//
//   extractAudio: pick a video, check its length against "/tweetLipsVideo/recordingDubbing",
//     trim it, cut its sound track (16 kHz stereo WAV in the cache folder) under the progress
//     sheet, name it in the naming sheet, which uploads ("audio-extract") and registers it
//     ("/submitCustomAudio", type "extract"); the looked-up audio, or nothing. The cut file
//     is deleted once the naming sheet closes.
//   registerAudioUrl: an audio known only by its http(s) address is downloaded, measured,
//     uploaded and registered the same way; its download is deleted afterwards.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>

#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/min_max_limit.h"
#include "app/state/talking_head_records.h"

class OralFileLogic : public Logic {
 public:
  OralFileLogic();

  Task<std::optional<DubbingAudio>> extractAudio();
  Task<std::optional<DubbingAudio>> registerAudioUrl(DubbingAudio audio);
  // Upload and registration of the audio's own file; toasts what failed.
  Task<bool> uploadAndRegister(std::shared_ptr<DubbingAudio> audio, bool showLoading = true);
  // The address to submit, or nothing.
  Task<std::optional<QString>> uploadAudio(std::shared_ptr<DubbingAudio> audio);
  // Nothing when registered (audio_id set), else the text to show ("" after a failed call).
  Task<std::optional<QString>> submitCustomAudio(std::shared_ptr<DubbingAudio> audio);
  // The length limit in seconds; nothing when the back end gives none.
  Task<std::optional<MinMaxLimit>> fetchDurationLimit();
  // "提取音频_<yyyyMMddHHmm>.wav" in the cache folder.
  static QString makeOutputPath();
  void setStatus(TaskStatus status);
  // The progress sheet's check.
  const TaskResult& result() const { return result_; }

  // The cut last started: ffmpeg's arguments, and the file it wrote (nothing on failure).
  const QStringList& lastCutArguments() const { return cutArguments_; }
  const std::optional<QString>& cutFile() const { return cutFile_; }

 private:
  Task<bool> showProgressSheet();
  Task<bool> showEditSheet(std::shared_ptr<DubbingAudio> audio);

  TaskResult result_;
  QStringList cutArguments_;
  std::optional<QString> cutFile_;
  int cuts_ = 0;  // an older cut that ends late changes nothing
};
