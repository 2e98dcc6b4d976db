#pragma once
// Controllers of the three voice-source screens, one family: each restores its source's last
// script after the first frame, loads its dubbing configuration (and, for the reading
// sources, its voices) with the AI-writing modules, stores the script on every change and,
// for the reading sources, checks script and voice before a dubbing. What differs lives in
// one member record (OralMember).
//
//   OralSystemLogic  "/aiVideoOralSystem"  stock voices, takes a picked voice's speed
//   OralRemakeLogic  "/aiVideoOralRemake"  cloned voices, keeps the current speed; clone job
//   OralRecordLogic  "/aiVideoOralRecord"  no voices; upload and registration of a take

#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/features/talking_head/oral_state_holder.h"
#include "app/features/talking_head/text_to_audio_job.h"
#include "app/state/oral_voice_state.h"

struct ApiResult;

struct OralMember {
  QString name;        // log prefix: "OralRecord", "OralRemake", "OralSystem"
  DubbingType type;
  QString configPath;  // "/tweetLipsVideo/recordingDubbing" ...
  QString voiceType;   // the voice list's type; "" without one
  QString textPrefix;  // the check's toast keys: prefix + "_empty_text", "_length_text", "_empty_sound"
};

class OralScriptLogic : public Logic {
 public:
  OralScriptState& script() { return *script_; }
  const OralMember& member() const { return member_; }

  void onInit() override;
  void onReady() override;
  // The first load: the restored script, then the loading requests together; one rebuild.
  Task<> loadPageData();
  // Puts a text in as it stands (the page's field follows, cursor at the end).
  void setScriptText(const QString& text);
  // The field's change handler: the script, its length and the stored last script.
  virtual void descChange(const QString& text);

  Task<> fetchData();
  Task<> fetchModuleList();
  virtual Task<> fetchVoiceList();
  void updateDisplayPrompt(const QJsonValue& config);
  void updateDisplayPromptLabels(const QJsonValue& example);
  int loadsFinished() const { return loadsFinished_; }

 protected:
  OralScriptLogic(OralMember member, OralScriptState& state, MinMaxLimit* durationLimit);

 private:
  OralMember member_;
  OralScriptState* script_;
  MinMaxLimit* durationLimit_;
  int loadsFinished_ = 0;
};

class OralRecordLogic : private OralStateHolder<OralRecordState>, public OralScriptLogic {
 public:
  OralRecordLogic();
  using OralStateHolder<OralRecordState>::state;

  // Always passes: the recording sheet's recorder check is the gate.
  bool checkScript() const { return true; }
  // Pre-sign ("lips_video", "audio-recording") and upload of the take's own file: the address
  // to submit, or nothing.
  Task<std::optional<QString>> uploadRecording(std::shared_ptr<DubbingAudio> take);
  // Registers the take as a recording: nothing on success (audio_id set), else the text to
  // show ("" after a request error).
  Task<std::optional<QString>> submitCustomAudio(std::shared_ptr<DubbingAudio> take, SampleText sample);
  // The naming sheet's save: loading overlay, upload, registration; toasts what failed.
  Task<bool> saveRecording(std::shared_ptr<DubbingAudio> take, SampleText sample);
};

// The two reading sources.
class OralVoiceLogic : public OralScriptLogic {
 public:
  OralVoiceState& voice() { return *voice_; }

  void descChange(const QString& text) override;
  Task<> fetchVoiceList() override;
  void updateDisplaySpeaker(const QJsonValue& voices);
  virtual void speakerSelect(const VoiceInfo& voice) = 0;
  bool checkCanSubmit(bool showTip = false);
  void setDubbingSpeed(double speed);

  TextToAudioJob& textToAudio() { return *job_; }
  Task<bool> submitTextToAudio();
  Task<TaskResult> checkTextToAudio();
  Task<bool> confirmDubbingAudio(std::shared_ptr<DubbingAudio> audio);

 protected:
  OralVoiceLogic(OralMember member, OralVoiceState& state, MinMaxLimit* durationLimit);
  ~OralVoiceLogic() override;

 private:
  OralVoiceState* voice_;
  std::unique_ptr<TextToAudioJob> job_;
};

class OralSystemLogic : private OralStateHolder<OralSystemState>, public OralVoiceLogic {
 public:
  OralSystemLogic();
  using OralStateHolder<OralSystemState>::state;

  // Takes the voice and its own speed; a speed that is no number leaves the speed as it was.
  void speakerSelect(const VoiceInfo& voice) override;
};

class OralRemakeLogic : private OralStateHolder<OralRemakeState>, public OralVoiceLogic {
 public:
  static constexpr int kSampleMinSeconds = 10;
  static constexpr int kSampleMaxSeconds = 30;

  OralRemakeLogic();
  using OralStateHolder<OralRemakeState>::state;
  // The sample texts' order: a shuffle drawing from this (0 <= n < bound).
  std::function<quint32(quint32 bound)> random;

  // Takes the voice with the current speed; the page moves the speed to the voice's own.
  void speakerSelect(const VoiceInfo& voice) override;
  void shuffleSamples(QList<SampleText>& samples) const;

  // The tips sheet's continue: the texts to read when a clone is allowed, else nothing.
  Task<std::optional<QList<SampleText>>> checkAllowCloneVoice();
  // Pre-sign ("lips_video", "audio-clone") and upload of the take; toasts a failure.
  Task<bool> uploadSample(std::shared_ptr<DubbingAudio> take);

  // The clone job: the submission runs on without being awaited; checks report its state.
  void submitCloneVoice(std::shared_ptr<DubbingAudio> take, SampleText sample);
  Task<TaskResult> checkCloneVoice();
  Task<> queryCloneVoice();
  void onCloneReply(const ApiResult& answer, bool submitted);
  int cloneSubmissions() const { return cloneSubmissions_; }

 private:
  int cloneSubmissions_ = 0;
};
