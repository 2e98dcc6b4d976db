/*
 * Records a microphone to a file, with one Recorder per recorder id, and answers the record
 * channel's calls. `start` checks the arguments, then either writes 16-bit WAV itself from a
 * QAudioSource or leaves the encoding to QMediaRecorder, with a second audio source for the level.
 * `stop` finishes the file and `cancel` also deletes it; both release the capture through
 * discardCapture. State changes travel through an EventSinkHolder shared by the plugin, its
 * recorders and the stream handlers.
 */
#include "record/record_plugin.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtCore/QtEndian>
#include <QtCore/QVariant>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QAudioFormat>
#include <QtMultimedia/QAudioInput>
#include <QtMultimedia/QAudioSource>
#include <QtMultimedia/QMediaCaptureSession>
#include <QtMultimedia/QMediaDevices>
#include <QtMultimedia/QMediaFormat>
#include <QtMultimedia/QMediaRecorder>
#include <cmath>
#include <cstring>

#include "common/method_args.h"
#include "common/wait_until.h"
#include "tavrin/channels.h"

namespace tavrin::plugins {

const QString RecordPlugin::kChannel = QStringLiteral("record");
const QString RecordPlugin::kStateChannel = QStringLiteral("record/state");

namespace {

// Floor of every level here: peakDbfs returns it for silence and clamps lower results to it.
constexpr double kSilenceDb = -160;
constexpr int kAnswerLimitMs = 3000;

// A call without an id falls to "default", so listeners and method calls that both leave it out
// meet at the same recorder.
QString recorderIdOf(const QVariantMap& args) {
  const QString id = argString(args, QStringLiteral("recorderId"));
  return id.isEmpty() ? QStringLiteral("default") : id;
}

}  // namespace

// The state listeners by recorder id.
class EventSinkHolder {
 public:
  void set(const QString& id, std::shared_ptr<EventSink> sink) { sinks_[id] = std::move(sink); }
  void remove(const QString& id) { sinks_.remove(id); }
  // States are not queued: with no sink for the id, or an inactive one, the state is dropped.
  void send(const QString& id, const QString& state) {
    auto it = sinks_.find(id);
    if (it != sinks_.end() && *it && (*it)->isActive()) (*it)->success(QVariantMap{{QStringLiteral("state"), state}});
  }

 private:
  QHash<QString, std::shared_ptr<EventSink>> sinks_;
};

RecordDevices systemRecordDevices() {
  return {[] { return !QMediaDevices::audioInputs().isEmpty(); }};
}

// Pairs a container with a codec. "pcm16bits" gives the same pair as "wav", so its output is a WAV
// file too, not bare samples.
std::optional<EncoderFormat> encoderFormat(const QString& encoder) {
  if (encoder == QLatin1String("wav") || encoder == QLatin1String("pcm16bits"))
    return EncoderFormat{QMediaFormat::Wave, int(QMediaFormat::AudioCodec::Wave)};
  if (encoder == QLatin1String("aacLc"))
    return EncoderFormat{QMediaFormat::MPEG4, int(QMediaFormat::AudioCodec::AAC)};
  if (encoder == QLatin1String("opus"))
    return EncoderFormat{QMediaFormat::Ogg, int(QMediaFormat::AudioCodec::Opus)};
  if (encoder == QLatin1String("flac"))
    return EncoderFormat{QMediaFormat::FLAC, int(QMediaFormat::AudioCodec::FLAC)};
  return std::nullopt;  // aacEld, aacHe, amrNb, amrWb and unknown names
}

// Knowing the name is not enough: which codecs Qt can encode depends on the multimedia backend at
// hand.
bool isEncoderSupported(const QString& encoder) {
  const auto format = encoderFormat(encoder);
  if (!format) return false;
  QMediaFormat media(static_cast<QMediaFormat::FileFormat>(format->fileFormat));
  return media.supportedAudioCodecs(QMediaFormat::Encode)
      .contains(static_cast<QMediaFormat::AudioCodec>(format->audioCodec));
}

// Builds 44 bytes, little-endian on any host. Sizes follow from 16-bit samples: 44100 Hz stereo
// gives a byte rate of 44100 * 2 * 2 = 176400 and a frame of 4 bytes. finishPcm writes the header
// again over the first one, so its length must not change.
QByteArray wavHeader(int sampleRate, int channels, quint32 dataBytes) {
  QByteArray b;
  b.reserve(44);
  auto u32 = [&b](quint32 v) {
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
  };
  auto u16 = [&b](quint16 v) {
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
  };
  b.append("RIFF", 4);
  // Counts what follows this field, so the first 8 of the 44 bytes are left out: 176400 sample
  // bytes give 176436.
  u32(36 + dataBytes);
  b.append("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(quint16(channels));
  u32(quint32(sampleRate));
  u32(quint32(sampleRate) * quint32(channels) * 2);
  u16(quint16(channels * 2));
  u16(16);
  b.append("data", 4);
  u32(dataBytes);
  return b;
}

// Scales the loudest sample to full scale and turns it into decibels, so the result lies between
// -160 and 0. An Int16 sample of 16384 gives 0.5 and so about -6 dB; -32768 gives 1 and 0 dB.
double peakDbfs(const QByteArray& samples, int sampleFormat) {
  double peak = 0;
  const char* data = samples.constData();
  switch (static_cast<QAudioFormat::SampleFormat>(sampleFormat)) {
    case QAudioFormat::UInt8:
      // Unsigned samples rest at 128, so that is taken off first: 0 gives 1.0 and 255 gives
      // 127/128.
      for (qsizetype i = 0; i < samples.size(); ++i)
        peak = std::max(peak, std::abs((quint8(data[i]) - 128) / 128.0));
      break;
    case QAudioFormat::Int16:
      // The bound skips a cut-off sample at the end, and memcpy avoids reading through a pointer
      // that may not be aligned. The wider formats below do the same.
      for (qsizetype i = 0; i + 1 < samples.size(); i += 2) {
        qint16 v;
        memcpy(&v, data + i, 2);
        peak = std::max(peak, std::abs(v / 32768.0));
      }
      break;
    case QAudioFormat::Int32:
      for (qsizetype i = 0; i + 3 < samples.size(); i += 4) {
        qint32 v;
        memcpy(&v, data + i, 4);
        peak = std::max(peak, std::abs(v / 2147483648.0));
      }
      break;
    case QAudioFormat::Float:
      for (qsizetype i = 0; i + 3 < samples.size(); i += 4) {
        float v;
        memcpy(&v, data + i, 4);
        // Float samples can pass full scale; the cap keeps the level from rising above 0 dB.
        peak = std::max(peak, double(std::min(1.0f, std::abs(v))));
      }
      break;
    default:
      return kSilenceDb;
  }
  // log10(0) is minus infinity, so silence and an empty buffer return here.
  if (peak <= 0) return kSilenceDb;
  // The floor matters for Int32: a peak of 1 is about -187 dB and comes back as -160.
  return std::max(kSilenceDb, 20 * std::log10(peak));
}

// Holds one take at a time, in one of two ways: `pcm_` with `file_`, or `recorder_` with
// `session_` and `input_`. `start` clears both before it sets up either.
class Recorder : public QObject {
 public:
  Recorder(QString id, std::shared_ptr<EventSinkHolder> sinks, QObject* parent)
      : QObject(parent), id_(std::move(id)), sinks_(std::move(sinks)) {}
  ~Recorder() override { discardCapture(); }

  // Starts; `answer` gets an empty code once recording runs, else the error code and text.
  void start(const QVariantMap& args, const RecordDevices& devices,
             std::function<void(QString code, QString message)> answer) {
    // A paused take counts as active as well, so it has to be stopped or cancelled before a new
    // one.
    if (isActive()) return answer(QStringLiteral("record_failed"), QStringLiteral("already recording"));
    if (!devices.hasMicrophone || !devices.hasMicrophone())
      return answer(QStringLiteral("no_microphone"), QStringLiteral("no microphone is connected"));
    const QString encoder = argString(args, QStringLiteral("encoder"));
    const auto format = encoderFormat(encoder.isEmpty() ? QStringLiteral("aacLc") : encoder);
    if (!format || !isEncoderSupported(encoder.isEmpty() ? QStringLiteral("aacLc") : encoder))
      return answer(QStringLiteral("unsupported_encoder"), QStringLiteral("cannot encode ") + encoder);
    const QFileInfo target(argString(args, QStringLiteral("path")));
    if (target.filePath().isEmpty() || !target.isAbsolute() || !target.absoluteDir().exists())
      return answer(QStringLiteral("bad_path"), QStringLiteral("the output folder does not exist"));

    QAudioDevice device = QMediaDevices::defaultAudioInput();
    const QString wanted = argString(args, QStringLiteral("device"));
    // An id that matches no input leaves the default input in place.
    for (const QAudioDevice& d : QMediaDevices::audioInputs())
      if (!wanted.isEmpty() && QString::fromUtf8(d.id()) == wanted) device = d;
    if (device.isNull())
      return answer(QStringLiteral("no_microphone"), QStringLiteral("no microphone is connected"));

    // Clears what is left of a take that QMediaRecorder ended by itself. It comes after the
    // checks, so a rejected start changes nothing.
    discardCapture();
    path_ = target.absoluteFilePath();
    error_.clear();
    // WAV is written directly when the device can deliver the wanted 16-bit format, by default
    // 44100 Hz and 2 channels. Otherwise the code falls through and QMediaRecorder is given the
    // WAV format.
    if (format->audioCodec == int(QMediaFormat::AudioCodec::Wave)) {
      QAudioFormat pcm;
      pcm.setSampleRate(int(argNumber(args, QStringLiteral("sampleRate")).value_or(44100)));
      pcm.setChannelCount(int(argNumber(args, QStringLiteral("numChannels")).value_or(2)));
      pcm.setSampleFormat(QAudioFormat::Int16);
      if (pcm.sampleRate() > 0 && pcm.channelCount() > 0 && device.isFormatSupported(pcm))
        return startPcm(device, pcm, answer);
    }
    session_ = new QMediaCaptureSession(this);
    input_ = new QAudioInput(device, this);
    recorder_ = new QMediaRecorder(this);
    session_->setAudioInput(input_);
    session_->setRecorder(recorder_);
    QMediaFormat media(static_cast<QMediaFormat::FileFormat>(format->fileFormat));
    media.setAudioCodec(static_cast<QMediaFormat::AudioCodec>(format->audioCodec));
    recorder_->setMediaFormat(media);
    if (auto v = argNumber(args, QStringLiteral("bitRate"))) recorder_->setAudioBitRate(int(*v));
    if (auto v = argNumber(args, QStringLiteral("sampleRate"))) recorder_->setAudioSampleRate(int(*v));
    if (auto v = argNumber(args, QStringLiteral("numChannels"))) recorder_->setAudioChannelCount(int(*v));
    recorder_->setOutputLocation(QUrl::fromLocalFile(path_));
    // Connected before record(), so a failure during the start is caught. The stored text is never
    // empty, because the wait below takes an empty `error_` as no error.
    connect(recorder_, &QMediaRecorder::errorOccurred, this,
            [this](QMediaRecorder::Error, const QString& message) {
              error_ = message.isEmpty() ? QStringLiteral("recording failed") : message;
            });
    // Sends the states of the QMediaRecorder way and ties the level source to them: it runs only
    // while recording.
    connect(recorder_, &QMediaRecorder::recorderStateChanged, this, [this](QMediaRecorder::RecorderState s) {
      sinks_->send(id_, s == QMediaRecorder::RecordingState ? QStringLiteral("record")
                        : s == QMediaRecorder::PausedState  ? QStringLiteral("pause")
                                                            : QStringLiteral("stop"));
      if (s == QMediaRecorder::RecordingState)
        startLevels(input_->device());
      else
        stopLevels();
    });
    recorder_->record();
    // The recorder may reach its state, or fail, after record() returns, so the answer waits for
    // whichever comes first. On failure the capture is released before the caller hears of it,
    // which leaves the recorder ready for another start.
    waitUntil(
        this,
        [this] { return !error_.isEmpty() || (recorder_ && recorder_->recorderState() == QMediaRecorder::RecordingState); },
        kAnswerLimitMs, [this, answer](bool met) {
          if (met && error_.isEmpty()) return answer({}, {});
          const QString message = error_.isEmpty() ? QStringLiteral("the recorder did not start") : error_;
          discardCapture();
          answer(QStringLiteral("record_failed"), message);
        });
  }

  // Answers the file once the recorder has finished writing it.
  void stop(std::function<void(std::optional<QString>)> answer) {
    // A PCM take is finished and answered at once, while a QMediaRecorder take has to be waited
    // for. With nothing running the answer is empty.
    if (pcm_) return answer(finishPcm());
    if (!recorder_ || recorder_->recorderState() == QMediaRecorder::StoppedState) return answer(std::nullopt);
    recorder_->stop();
    waitUntil(this, [this] { return !recorder_ || recorder_->recorderState() == QMediaRecorder::StoppedState; },
              kAnswerLimitMs, [this, answer](bool) {
                const QString path = path_;
                discardCapture();
                answer(QFileInfo::exists(path) ? std::optional<QString>(path) : std::nullopt);
              });
  }

  void cancel(std::function<void()> answer) {
    // `stop` releases the capture before giving the path, so the file can be removed here. Without
    // a path the caller is still answered.
    stop([answer](std::optional<QString> path) {
      if (path) QFile::remove(*path);
      answer();
    });
  }

  void pause() {
    // The PCM way has to send its own states; for QMediaRecorder the recorderStateChanged
    // connection does it.
    if (pcm_ && pcm_->state() == QAudio::ActiveState) {
      pcm_->suspend();
      sinks_->send(id_, QStringLiteral("pause"));
    }
    if (recorder_ && recorder_->recorderState() == QMediaRecorder::RecordingState) recorder_->pause();
  }
  void resume() {
    if (pcm_ && pcm_->state() == QAudio::SuspendedState) {
      pcm_->resume();
      sinks_->send(id_, QStringLiteral("record"));
    }
    if (recorder_ && recorder_->recorderState() == QMediaRecorder::PausedState) recorder_->record();
  }
  bool isActive() const { return pcm_ || (recorder_ && recorder_->recorderState() != QMediaRecorder::StoppedState); }
  bool isRecording() const {
    // Idle counts as recording: a source with no samples at the moment has not been paused.
    if (pcm_) return pcm_->state() != QAudio::SuspendedState;
    return recorder_ && recorder_->recorderState() == QMediaRecorder::RecordingState;
  }
  bool isPaused() const {
    if (pcm_) return pcm_->state() == QAudio::SuspendedState;
    return recorder_ && recorder_->recorderState() == QMediaRecorder::PausedState;
  }
  // `current_` can still hold the last block's level after a pause, so a take that is not
  // recording reports -160 instead.
  QVariantMap amplitude() const {
    return {{QStringLiteral("current"), isRecording() ? current_ : kSilenceDb}, {QStringLiteral("max"), max_}};
  }

 private:
  // The plugin's own WAV: the header first with no length, the samples as they come, the
  // lengths written at the end. Its samples also give the level.
  void startPcm(const QAudioDevice& device, const QAudioFormat& format,
                const std::function<void(QString, QString)>& answer) {
    file_ = std::make_unique<QFile>(path_);
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      file_.reset();
      return answer(QStringLiteral("bad_path"), QStringLiteral("cannot write the output file"));
    }
    pcmFormat_ = format;
    dataBytes_ = 0;
    file_->write(wavHeader(format.sampleRate(), format.channelCount(), 0));
    pcm_ = new QAudioSource(device, format, this);
    pcmIo_ = pcm_->start();
    // discardCapture closes the file before it is removed, since some systems refuse to delete an
    // open one. `path_` survives that call.
    if (!pcmIo_) {
      discardCapture();
      QFile::remove(path_);
      return answer(QStringLiteral("record_failed"), QStringLiteral("the microphone did not start"));
    }
    connect(pcmIo_, &QIODevice::readyRead, this, [this] {
      const QByteArray data = pcmIo_->readAll();
      if (data.isEmpty() || !file_) return;
      file_->write(data);
      dataBytes_ += quint32(data.size());
      current_ = peakDbfs(data, int(QAudioFormat::Int16));
      max_ = std::max(max_, current_);
    });
    sinks_->send(id_, QStringLiteral("record"));
    answer({}, {});
  }
  // Ends the take: the file with its lengths, or nothing when it could not be finished.
  std::optional<QString> finishPcm() {
    // Samples that arrived since the last readyRead are fetched before the source stops, and
    // counted, so the header's length covers them.
    if (pcmIo_) {
      const QByteArray rest = pcmIo_->readAll();
      if (file_ && !rest.isEmpty()) {
        file_->write(rest);
        dataBytes_ += quint32(rest.size());
      }
    }
    bool ok = false;
    // Success needs the seek, all 44 header bytes, and no error after close(), since buffered
    // bytes may fail only when closing flushes them.
    if (file_) {
      ok = file_->seek(0) &&
           file_->write(wavHeader(pcmFormat_.sampleRate(), pcmFormat_.channelCount(), dataBytes_)) == 44;
      file_->close();
      ok = ok && file_->error() == QFileDevice::NoError;
    }
    const QString path = path_;
    discardCapture();
    sinks_->send(id_, QStringLiteral("stop"));
    if (!ok) {
      QFile::remove(path);
      return std::nullopt;
    }
    return path;
  }
  // Opens a second capture of the same device, since the QMediaRecorder way gives this class no
  // samples. stopLevels runs first, so a resume leaves one source running. If the source cannot
  // start, recording goes on and the level stays at -160.
  void startLevels(const QAudioDevice& device) {
    stopLevels();
    QAudioFormat format = device.preferredFormat();
    levels_ = new QAudioSource(device, format, this);
    levelIo_ = levels_->start();
    if (!levelIo_) return stopLevels();
    connect(levelIo_, &QIODevice::readyRead, this, [this, sampleFormat = int(format.sampleFormat())] {
      current_ = peakDbfs(levelIo_->readAll(), sampleFormat);
      max_ = std::max(max_, current_);
    });
  }
  void stopLevels() {
    if (levels_) {
      levels_->stop();
      levels_->deleteLater();
    }
    levels_ = nullptr;
    levelIo_ = nullptr;
    current_ = kSilenceDb;
  }
  // Releases both ways and may be called with nothing open. The PCM source and QMediaRecorder are
  // disconnected before they stop, so discarding sends no state. Pointers are cleared at once
  // though the objects go by deleteLater, so the next check sees an idle recorder.
  void discardCapture() {
    stopLevels();
    if (pcm_) {
      pcm_->disconnect(this);
      if (pcmIo_) pcmIo_->disconnect(this);
      pcm_->stop();
      pcm_->deleteLater();
    }
    pcm_ = nullptr;
    pcmIo_ = nullptr;
    file_.reset();
    if (recorder_) {
      recorder_->disconnect(this);
      if (recorder_->recorderState() != QMediaRecorder::StoppedState) recorder_->stop();
      recorder_->deleteLater();
    }
    if (input_) input_->deleteLater();
    if (session_) session_->deleteLater();
    recorder_ = nullptr;
    input_ = nullptr;
    session_ = nullptr;
  }

  QString id_;
  std::shared_ptr<EventSinkHolder> sinks_;
  QMediaCaptureSession* session_ = nullptr;
  QAudioInput* input_ = nullptr;
  QMediaRecorder* recorder_ = nullptr;
  QAudioSource* levels_ = nullptr;
  QIODevice* levelIo_ = nullptr;
  QAudioSource* pcm_ = nullptr;
  QIODevice* pcmIo_ = nullptr;
  std::unique_ptr<QFile> file_;
  QAudioFormat pcmFormat_;
  // Sample bytes written so far, without the header.
  quint32 dataBytes_ = 0;
  double current_ = kSilenceDb;
  double max_ = kSilenceDb;
  QString path_;
  QString error_;
};

RecordPlugin::RecordPlugin(RecordDevices devices, QObject* parent)
    : QObject(parent), devices_(std::move(devices)), sinks_(std::make_shared<EventSinkHolder>()) {
  ChannelRegistry::instance().setMethodHandler(
      kChannel, [this](const QString& method, const QVariant& rawArgs, MethodResult result) {
        const QVariantMap args = argMap(rawArgs);
        const QString id = recorderIdOf(args);
        if (method == QLatin1String("hasPermission"))
          return result(ChannelReply::success(devices_.hasMicrophone && devices_.hasMicrophone()));
        if (method == QLatin1String("isEncoderSupported"))
          return result(ChannelReply::success(isEncoderSupported(argString(args, QStringLiteral("encoder")))));
        // `result` is captured by value, because `start`, `stop` and `cancel` may answer after
        // this handler has returned.
        if (method == QLatin1String("start"))
          return recorder(id)->start(args, devices_, [result](QString code, QString message) {
            result(code.isEmpty() ? ChannelReply::success() : ChannelReply::error(code, message));
          });
        if (method == QLatin1String("stop"))
          return recorder(id)->stop([result](std::optional<QString> path) {
            result(ChannelReply::success(path ? QVariant(*path) : QVariant()));
          });
        if (method == QLatin1String("cancel"))
          return recorder(id)->cancel([result] { result(ChannelReply::success()); });
        if (method == QLatin1String("pause")) {
          recorder(id)->pause();
          return result(ChannelReply::success());
        }
        if (method == QLatin1String("resume")) {
          recorder(id)->resume();
          return result(ChannelReply::success());
        }
        if (method == QLatin1String("isRecording")) return result(ChannelReply::success(recorder(id)->isRecording()));
        if (method == QLatin1String("isPaused")) return result(ChannelReply::success(recorder(id)->isPaused()));
        if (method == QLatin1String("getAmplitude")) return result(ChannelReply::success(recorder(id)->amplitude()));
        if (method == QLatin1String("dispose")) {
          // Taken out of the map first, so a later call with the same id gets a new recorder; the
          // old one releases its capture in its destructor.
          if (Recorder* r = recorders_.take(id)) r->deleteLater();
          return result(ChannelReply::success());
        }
        result(ChannelReply::notImplemented());
      });
  StreamHandler states;
  // The stream handlers capture the holder, not `this`, so they do not depend on the plugin's
  // lifetime.
  states.onListen = [sinks = sinks_](const QVariant& args, std::shared_ptr<EventSink> sink) {
    sinks->set(recorderIdOf(argMap(args)), std::move(sink));
  };
  states.onCancel = [sinks = sinks_](const QVariant& args) { sinks->remove(recorderIdOf(argMap(args))); };
  ChannelRegistry::instance().setStreamHandler(kStateChannel, states);
}

// The method handler captures `this`, so it must go before the plugin does. The recorders are
// children, deleted by QObject's destructor after the plugin's own members; each holds its own
// reference to the sink holder.
RecordPlugin::~RecordPlugin() {
  ChannelRegistry::instance().setMethodHandler(kChannel, {});
  ChannelRegistry::instance().setStreamHandler(kStateChannel, {});
}

Recorder* RecordPlugin::recorder(const QString& id) {
  // Creates the recorder on first use, even for a query such as isPaused. `r` refers to the map's
  // slot, so the assignment stores the new one.
  Recorder*& r = recorders_[id];
  if (!r) r = new Recorder(id, sinks_, this);
  return r;
}

}  // namespace tavrin::plugins
