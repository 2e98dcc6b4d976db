#pragma once
// The app side of the recorder plugin: one recorder per object, released with it.
//
//   AudioRecorder recorder;
//   recorder.onAmplitude(this, 300, [](double current, double max) { ... });
//   if ((co_await recorder.start(RecordConfig{}, path)).ok) ...
//   std::optional<QString> file = co_await recorder.stop();

#include <QtCore/QString>
#include <functional>
#include <optional>

#include "app/core/channel.h"
#include "app/core/lifetime.h"
#include "app/core/task.h"

struct RecordConfig {
  QString encoder = QStringLiteral("wav");  // aacLc, opus, flac, wav, pcm16bits, ...
  int bitRate = 128000;
  int sampleRate = 44100;
  int numChannels = 2;
  QString device;  // empty: the default input
};

class AudioRecorder {
 public:
  AudioRecorder();
  ~AudioRecorder();  // disposes the plugin's recorder
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;

  Task<bool> hasPermission() const;
  Task<bool> isEncoderSupported(QString encoder) const;
  // ok, or the plugin's error (no_microphone, unsupported_encoder, bad_path, record_failed).
  Task<ChannelResult> start(RecordConfig config, QString path);
  // The recorded file, or nothing when nothing was recording.
  Task<std::optional<QString>> stop();
  // Stops and discards the take.
  Task<bool> cancel();
  Task<bool> pause();
  Task<bool> resume();

  // "record", "pause" or "stop" on each change, for as long as `owner` lives.
  void onState(Context owner, std::function<void(const QString& state)> fn);
  // The level every `intervalMs` on the Clock, in dBFS (-160 for silence).
  void onAmplitude(Context owner, int intervalMs, std::function<void(double current, double max)> fn);

  const QString& id() const { return id_; }

 private:
  QVariantMap args() const;
  QString id_;
};
