#pragma once
// The state of the three voice-source screens of a talking-head video: recording one's own
// voice, reading a script with a cloned voice, reading it with a stock voice. They share the
// script part; the two reading screens add the voices, the speed and the text-to-audio job,
// the clone screen its clone job.

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

#include "app/core/obs.h"
#include "app/state/min_max_limit.h"
#include "app/state/talking_head_records.h"
#include "app/state/works_records.h"

// One example script of a dubbing configuration: the chip's title and the text it puts in.
struct ScriptExample {
  QString title;
  QString content;

  static ScriptExample fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  bool operator==(const ScriptExample&) const = default;
};

// The script and voice of a dubbing, the body of "/tweetLipsVideo/submitTextToAudio".
// voice_speed is written with one decimal ("1.0").
struct TextToAudioPostData {
  QString audio_text;
  QString voice_id;
  QString voice_speed;

  QJsonObject toJson() const;
  // The same three keys in this order, for the log.
  QString toText() const;
  bool operator==(const TextToAudioPostData&) const = default;
};
using TextToAudioSubmit = TextToAudioPostData;

// What every voice-source screen keeps of its script.
struct OralScriptState {
  std::optional<ModuleInfo> moduleInfo;
  QList<ModuleInfo> moduleList;
  TextToAudioPostData postData;
  bool configLoaded = true;  // the script section shows while set
  MinMaxLimit textLimit{15, 500};
  QString placeholder;
  Obs<int> textLength{0};
  // Counts the texts put into the field by the program (restore, paste, clear, chip, AI):
  // the page puts the script into its field, cursor at the end, on each.
  Obs<int> scriptSets{0};
  QList<ScriptExample> examples;
};

struct OralRecordState : OralScriptState {
  MinMaxLimit durationLimit{10, 180};  // seconds of a take
  OralRecordState();
};

// A reading screen: the voices, the speed and the text-to-audio job.
struct OralVoiceState : OralScriptState {
  Obs<bool> canSubmit{false};
  bool hasVoices = false;  // the voice section shows while set
  QList<VoiceInfo> voices;
  Obs<VoiceInfo> selectedVoice;
  Obs<double> speed{1.0};
  Obs<VoiceInfo> sampleVoice;  // the voice whose sample the page's player holds
  TaskResult textToAudioResult;
  bool textToAudioRunning = false;  // the back end said the job runs: checks ask it
  std::optional<DubbingAudio> dubbingAudio;
};

struct OralRemakeState : OralVoiceState {
  MinMaxLimit durationLimit{10, 30};  // the configured sample length, shown by the tips
  TaskResult cloneResult;
  bool cloneRunning = false;
  QString clonedVoiceId;
  OralRemakeState();
};

struct OralSystemState : OralVoiceState {
  OralSystemState();
};

// The saved last scripts: one JSON map per key, by DubbingType key. lips_image keeps its own.
inline constexpr const char* kOralLastTextKey = "AI_VIDEO_ORAL_LAST_TEXT";
inline constexpr const char* kOralLastTextImageKey = "AI_VIDEO_ORAL_LAST_TEXT_IMAGE";
QString oralLastTextKey(const QString& moduleKind);
// Stores `text` as the source's last script for the module kind; false when the store is
// not loaded.
bool saveLastOralScript(const QString& moduleKind, const DubbingType& type, const QString& text);
// The source's last script; "" when nothing (or something unreadable) is stored.
QString loadLastOralScript(const QString& moduleKind, const DubbingType& type);

// A speed with one decimal ("1.0", "1.5").
QString speedText(double speed);
// A voice_speed read as a decimal; nothing for a text that is no finite number.
std::optional<double> readSpeed(const QString& text);
