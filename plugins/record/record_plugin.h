#pragma once
// The audio recorder: QMediaRecorder with QAudioInput on the default (or a named)
// microphone, writing to the file the caller names with the encoder settings it asks for.
// The level for the level bars comes from a second, light capture of the same input. "wav"
// and "pcm16bits" are written by the plugin itself from a QAudioSource in exactly the asked
// rate and channels (16-bit PCM with its own header), since the media recorder may ignore
// them; an input that cannot give that format falls back to the media recorder. Nothing
// processes the sound (no gain, echo or noise handling).
//
// Channel "record" (every call may carry recorderId; "default" when absent):
//   hasPermission                     -> bool (a microphone exists)
//   isEncoderSupported {encoder}      -> bool; encoders aacLc, aacEld, aacHe, amrNb, amrWb,
//                                        opus, flac, wav, pcm16bits
//   start {path, encoder, bitRate, sampleRate, numChannels, device}
//                                     -> null; errors no_microphone, unsupported_encoder,
//                                        bad_path, record_failed
//   stop                              -> the file's path, or null when nothing was recording
//   pause, resume, cancel (deletes the take), dispose -> null
//   isRecording, isPaused             -> bool
//   getAmplitude                      -> {current, max} in dBFS (-160 for silence)
// Event channel "record/state" {recorderId}: {state: "record"|"pause"|"stop"} on each change.

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <functional>
#include <memory>
#include <optional>

class QMediaFormat;
class QAudioDevice;

namespace tavrin::plugins {

class EventSinkHolder;
class Recorder;

struct RecordDevices {
  std::function<bool()> hasMicrophone;
};
RecordDevices systemRecordDevices();

// The container and codec of an encoder name; nothing for one the desktop cannot write.
struct EncoderFormat {
  int fileFormat = 0;  // QMediaFormat::FileFormat
  int audioCodec = 0;  // QMediaFormat::AudioCodec
};
std::optional<EncoderFormat> encoderFormat(const QString& encoder);
bool isEncoderSupported(const QString& encoder);

// The 44-byte header of a 16-bit PCM WAV holding `dataBytes` of samples.
QByteArray wavHeader(int sampleRate, int channels, quint32 dataBytes);

// The peak of 16-bit, 32-bit, float or unsigned 8-bit samples in dBFS; -160 for silence.
double peakDbfs(const QByteArray& samples, int sampleFormat);

class RecordPlugin : public QObject {
 public:
  static const QString kChannel;       // "record"
  static const QString kStateChannel;  // "record/state"
  explicit RecordPlugin(RecordDevices devices = systemRecordDevices(), QObject* parent = nullptr);
  ~RecordPlugin() override;

 private:
  Recorder* recorder(const QString& id);
  RecordDevices devices_;
  QHash<QString, Recorder*> recorders_;
  std::shared_ptr<EventSinkHolder> sinks_;
};

}  // namespace tavrin::plugins
