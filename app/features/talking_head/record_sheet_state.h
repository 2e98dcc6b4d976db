#pragma once
// What the recording sheet does, apart from its look: the permission and encoder checks, the
// three-second countdown, the recorder, the elapsed ticker with its limits, the end of a take
// (its re-encoding) and the sample texts read in turn. One take record is filled by every take
// and handed to on-done; the sheet stays open and idle meanwhile.

#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/lifetime.h"
#include "app/core/task.h"
#include "app/core/value_kind.h"
#include "app/state/talking_head_records.h"

class AudioRecorder;
struct RecordConfig;

struct RecordSheetPhase : ValueKind<RecordSheetPhase, int> {
  using ValueKind::ValueKind;
  static const RecordSheetPhase idle;
  static const RecordSheetPhase countdown;
  static const RecordSheetPhase recording;
  static const RecordSheetPhase stopping;
};
inline constexpr RecordSheetPhase RecordSheetPhase::idle{0};
inline constexpr RecordSheetPhase RecordSheetPhase::countdown{1};
inline constexpr RecordSheetPhase RecordSheetPhase::recording{2};
inline constexpr RecordSheetPhase RecordSheetPhase::stopping{4};

// The settings of every take: 44.1 kHz stereo WAV at 128 kbit/s from the default input.
RecordConfig recordSheetConfig();

// Re-encodes a take for upload (64 kbit/s, 16 kHz, 2 channels) into the cache folder as
// "compress_" + its name without extension + ".wav": that path, or nothing when ffmpeg failed.
Task<std::optional<QString>> compressAudioForClone(QString path);

struct RecordSheetArgs {
  using OnDone = std::function<Task<>(std::shared_ptr<DubbingAudio> take, std::optional<SampleText> sample)>;
  QList<SampleText> samples;
  int minSeconds = 10;
  int maxSeconds = 180;
  QString title;  // the prefix of the takes' names
  OnDone onDone;
};

class RecordSheetState {
 public:
  static constexpr int kCountdownFrom = 3;
  static constexpr int kCountdownTickMs = 1000;
  static constexpr int kElapsedTickMs = 500;
  static constexpr int kAmplitudeMs = 300;

  // Makes the recorder and subscribes to its state and level; `changed` runs after every
  // change that the sheet shows.
  RecordSheetState(RecordSheetArgs args, std::function<void()> changed);
  ~RecordSheetState();  // cancels both timers and both subscriptions, disposes the recorder
  RecordSheetState(const RecordSheetState&) = delete;
  RecordSheetState& operator=(const RecordSheetState&) = delete;

  // The start button: nothing during the countdown or a take; else the two checks, then the
  // countdown.
  Task<> start();
  Task<> startCountdown();
  Task<> beginRecording();
  // The stop button: only while recording with the minimum reached.
  void stopPressed();
  Task<> stopRecording();
  Task<> cancelRecording();
  void prepareOutputFile();
  // The sample at index modulo the count, then index + 1; nothing for no samples.
  std::optional<SampleText> nextSampleText();
  // The change button: only in phase idle, with more than one sample.
  void changeSample();

  const RecordSheetArgs& args() const { return args_; }
  RecordSheetPhase phase() const { return phase_; }
  int countdown() const { return countdown_; }
  int elapsed() const { return elapsed_; }
  bool canStop() const { return canStop_; }
  bool canChange() const { return args_.samples.size() > 1; }
  const QString& outputPath() const { return outputPath_; }
  const std::optional<SampleText>& currentSample() const { return current_; }
  const std::shared_ptr<DubbingAudio>& take() const { return take_; }
  const AudioRecorder& recorder() const { return *recorder_; }
  bool isCountdownRunning() const { return !countdownTimer_.empty(); }
  bool isTickerRunning() const { return !ticker_.empty(); }
  bool isEncoding() const { return encoding_; }
  // "mm:ss" of the elapsed seconds.
  QString elapsedText() const;

 private:
  void onElapsedTick();
  void notify() {
    if (changed_) changed_();
  }

  RecordSheetArgs args_;
  std::function<void()> changed_;
  std::unique_ptr<AudioRecorder> recorder_;
  std::shared_ptr<DubbingAudio> take_;
  RecordSheetPhase phase_ = RecordSheetPhase::idle;
  int countdown_ = kCountdownFrom;
  qint64 startSecond_ = 0;
  int elapsed_ = 0;
  bool canStop_ = false;
  bool checking_ = false;
  bool encoding_ = false;
  QString outputPath_;
  int sampleIndex_ = 0;
  std::optional<SampleText> current_;
  Lifetime countdownTimer_;
  Lifetime ticker_;
  Lifetime subscriptions_;
  Lifetime alive_;
};
