#pragma once
// The records every talking-head screen shares: the voice source, the voices and audios of
// the back end, the two submission bodies, the text read aloud while recording, and the
// status pair a job's waiting sheet polls.
//
// Readers take a missing or null text as "" and a missing number as 0; a value of another
// type raises JsonTypeError, which the reader's caller catches and logs. Reals are cut to
// integers toward zero.

#include <QtCore/QJsonObject>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <optional>

#include "app/core/value_kind.h"

// Where a talking-head video's voice comes from.
struct DubbingType : ValueKind<DubbingType, QString> {
  using ValueKind::ValueKind;
  const QString& key() const { return value; }

  static const DubbingType recording;  // the user's own recorded voice
  static const DubbingType clone;      // a cloned voice
  static const DubbingType system;     // a stock voice reading a script
  static const DubbingType extract;    // the sound track of a video file
};

// One voice of "/tweetLipsVideo/getVoiceList".
struct VoiceInfo {
  QString voice_id;
  QString voice_name;
  QString voice_sub_name;
  QString voice_gender;
  QString voice_avatar;
  QString audio_url;
  QString voice_speed;
  QString create_time;

  static VoiceInfo fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const VoiceInfo&) const = default;
};

// One finished audio: a history item, the answer of "/tweetLipsVideo/getAudioInfo", or the
// take a voice flow hands back. audio_duration is whole seconds as decimal text.
struct DubbingAudio {
  QString audio_id;
  QString type;  // a DubbingType key
  int status = 0;
  QString audio_name;
  QString audio_url;
  QString audio_path;  // a local file while one exists
  QString voice_avatar;
  QString audio_duration;
  QString create_time;
  QString error;

  static DubbingAudio fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const DubbingAudio&) const = default;
};

// The body of "/tweetLipsVideo/submitImageTranslation" and a picture work's renew data.
// audio_title is read from renew data only and never sent.
struct OralImageSubmit {
  QString image_url;
  QString image_size;  // "width,height"
  QString audio_url;
  QString audio_id;
  QString type;
  QString audio_title;

  static OralImageSubmit fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const OralImageSubmit&) const = default;
};

// The body of "/tweetLipsVideo/submitVideoTranslation" and a video work's renew data.
struct OralVideoSubmit {
  QString video_url;
  QString video_size;      // "width,height"
  QString video_duration;  // whole seconds, "" when unknown
  QString audio_url;
  QString audio_id;
  QString type;
  QString audio_title;

  static OralVideoSubmit fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const OralVideoSubmit&) const = default;
};

// One text read aloud in the recording sheet.
struct SampleText {
  QString id;
  QString text;

  static SampleText fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const SampleText&) const = default;
};

// The status of a polled job.
struct TaskStatus : ValueKind<TaskStatus, int> {
  using ValueKind::ValueKind;
  static const TaskStatus running;
  static const TaskStatus done;
  static const TaskStatus failed;
  static const TaskStatus closed;  // the poll asks the sheet to close without a result
};
inline constexpr TaskStatus TaskStatus::running{1};
inline constexpr TaskStatus TaskStatus::done{2};
inline constexpr TaskStatus TaskStatus::failed{3};
inline constexpr TaskStatus TaskStatus::closed{4};

// One status check's answer; a message replaces the sheet's own description.
struct TaskResult {
  TaskStatus status = TaskStatus::running;
  std::optional<QString> message;

  TaskResult() = default;
  explicit TaskResult(TaskStatus s, std::optional<QString> m = std::nullopt) : status(s), message(std::move(m)) {}
};

Q_DECLARE_METATYPE(DubbingAudio)
