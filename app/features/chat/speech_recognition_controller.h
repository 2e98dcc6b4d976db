#pragma once
// The recording controller behind the hold-to-talk button: it runs the platform recogniser
// over the "speech_to_text" channel (Chinese, partial results), collects the recognised
// speech and the sound levels, ends a recording after 60 s and reports each recording once
// to the completion callback given when it started. The desktop registers no recogniser, so
// a recording there ends at once with kInitFailedReason.
//
//   auto src = std::make_shared<SRC>();
//   src->startRec([](const SpeechText& s, qint64 ms, const QString& reason) { ... });
//   src->endRec(QStringLiteral("取消长按"));

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <functional>
#include <memory>

#include "app/core/lifetime.h"
#include "app/core/obs.h"
#include "app/core/task.h"
#include "app/widgets/dialogs/voice_input_overlay.h"

using SoundsButtonStatus = VoiceRecordState;

// The recognised speech of one recording: the confirmed phrases and the one being heard.
struct SpeechText {
  QStringList words;
  QString text;
  // The phrases joined with a full-width comma, the current phrase straight after.
  QString joined() const;
  bool operator==(const SpeechText&) const = default;
};

class SRC : public VoiceInputSource, public std::enable_shared_from_this<SRC> {
 public:
  using Completion = std::function<void(const SpeechText& speech, qint64 elapsedMs, const QString& reason)>;

  static constexpr int kTickMs = 1000;
  static constexpr qint64 kLimitMs = 59999;
  static inline const QString kInitFailedReason = QStringLiteral("初始化语音服务失败");
  static inline const QString kTimeoutReason = QStringLiteral("60秒超时");
  static inline const QString kReleaseReason = QStringLiteral("取消长按");

  Obs<SoundsButtonStatus> status{SoundsButtonStatus::idle};
  Obs<SpeechText> speech;
  Obs<QList<double>> soundLevels;  // newest first
  qint64 startTime = 0;            // milliseconds since the epoch
  bool available = false;          // the recogniser initialised successfully

  SRC();
  ~SRC() override;

  Task<> startRec(Completion done);
  Task<> endRec(QString reason);
  Task<> reset();
  Task<> startListening();
  Task<> initSpeech();

  // The recogniser's events (a map with "event": "result", "soundLevel", "status" or "error").
  void onEvent(const QVariant& event);
  void onResult(const QVariantMap& result);
  void onSoundLevel(const QVariant& level);
  void onTick();
  void onInitError(const QString& message);
  // A level in decibels as a share of the wave's height: -50 and below 0, 0 gives 1.
  static double levelShare(double decibels);
  bool isListening() const { return listening_; }

  VoiceRecordState voiceState() const override { return status.get(); }
  QString voiceText() const override { return speech.get().joined(); }
  QList<double> voiceLevels() const override { return soundLevels.get(); }
  void observeVoice(Context owner, std::function<void()> fn) override;

 private:
  Task<> stopListening();

  Completion done_;
  quint64 recording_ = 0;  // counts recordings, so a late step knows its recording ended
  bool listening_ = false;
  bool eventsOn_ = false;
  Lifetime tick_;
  Lifetime events_;
};
