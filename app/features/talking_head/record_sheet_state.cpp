/*
 * Takes one recording from idle through countdown, recording and stopping back to idle, calling
 * notify() so the sheet can redraw. start() checks permission and encoder, startCountdown() names
 * the file and counts, beginRecording() starts the recorder, and stopRecording() re-encodes the
 * result and hands it to onDone. These waits can outlast the sheet, so a coroutine that goes on
 * using the object afterwards holds a token of alive_ and leaves once it has expired.
 */
#include "app/features/talking_head/record_sheet_state.h"

#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/media/audio_recorder.h"
#include "app/media/ffmpeg_runner.h"
#include "app/media/media_cache.h"
#include "app/media/upload.h"

namespace {

const QString kUnsupportedDevice = QStringLiteral("暂时不支持当前设备");

QString megabytesOf(const QString& path) { return QString::number(double(QFileInfo(path).size()) / 1048576.0); }

// The encoders named in the log when WAV is refused, in this order.
const char* const kLoggedEncoders[] = {"aacLc", "aacEld", "aacHe", "amrNb", "amrWb", "opus", "flac", "wav", "pcm16bits"};

QString compressedPathOf(const QString& path) {
  // The prefix keeps the output apart from the input, so ffmpeg does not write over the file it is
  // reading: take_1.wav becomes compress_take_1.wav.
  return generateCacheFileNameByName(QStringLiteral("compress_") + QFileInfo(path).completeBaseName() +
                                     QStringLiteral(".wav"));
}

// Built outside the coroutine (braced lists of literals there trip GCC 12).
QStringList compressArguments(const QString& path, const QString& out) {
  // With -y an existing output is overwritten without a prompt that nobody could answer. The rate
  // drops from the recorded 44100 to 16000 with two channels kept, which leaves about 36 percent
  // of the samples.
  return QStringList{QStringLiteral("-v"),    QStringLiteral("error"), QStringLiteral("-y"),
                     QStringLiteral("-i"),    QLatin1Char('"') + path + QLatin1Char('"'),
                     QStringLiteral("-b:a"),  QStringLiteral("64k"),   QStringLiteral("-ar"),
                     QStringLiteral("16000"), QStringLiteral("-ac"),   QStringLiteral("2"),
                     out};
}

}  // namespace

RecordConfig recordSheetConfig() {
  RecordConfig c;
  // Must agree with the encoder start() asks the recorder about and with the .wav ending that
  // prepareOutputFile() gives the file.
  c.encoder = QStringLiteral("wav");
  c.bitRate = 128000;
  c.sampleRate = 44100;
  c.numChannels = 2;
  return c;
}

Task<std::optional<QString>> compressAudioForClone(QString path) {
  const QString out = compressedPathOf(path);
  const QStringList arguments = compressArguments(path, out);
  log("ffmpeg ", arguments.join(QLatin1Char(' ')));
  const bool ok = co_await runFfmpeg(arguments);
  if (!ok) co_return std::nullopt;
  co_return out;
}

RecordSheetState::RecordSheetState(RecordSheetArgs args, std::function<void()> changed)
    : args_(std::move(args)),
      changed_(std::move(changed)),
      recorder_(std::make_unique<AudioRecorder>()),
      take_(std::make_shared<DubbingAudio>()) {
  current_ = nextSampleText();
  recorder_->onState(subscriptions_, [](const QString& state) { log("录音状态: ", state); });
  recorder_->onAmplitude(subscriptions_, kAmplitudeMs, [](double, double) {});
}

RecordSheetState::~RecordSheetState() {
  // The token goes first, so a coroutine resumed later finds it expired and leaves without
  // touching the members.
  alive_.release();
  countdownTimer_.release();
  ticker_.release();
  subscriptions_.release();
}

std::optional<SampleText> RecordSheetState::nextSampleText() {
  if (args_.samples.isEmpty()) return std::nullopt;
  // The index only grows and the remainder wraps it: three samples come in the order 0, 1, 2, 0.
  // The empty check above also keeps the remainder from dividing by zero.
  const SampleText s = args_.samples.at(sampleIndex_ % args_.samples.size());
  ++sampleIndex_;
  return s;
}

void RecordSheetState::changeSample() {
  if (!canChange() || !(phase_ == RecordSheetPhase::idle)) return;
  current_ = nextSampleText();
  notify();
}

Task<> RecordSheetState::start() {
  // A take still being re-encoded keeps the sheet busy: its end would land in the new take.
  if (phase_ == RecordSheetPhase::countdown || phase_ == RecordSheetPhase::recording || checking_ || encoding_)
    co_return;
  std::weak_ptr<void> alive = alive_.token();
  // Set before the first wait, so a second tap while the permission is being asked for is turned
  // away by the test above.
  checking_ = true;
  const bool permitted = co_await recorder_->hasPermission();
  if (alive.expired()) co_return;
  if (!permitted) {
    checking_ = false;
    showToast(tr_("global_no_permission_microphone_title"));
    co_return;
  }
  const bool wav = co_await recorder_->isEncoderSupported(QStringLiteral("wav"));
  if (alive.expired()) co_return;
  if (!wav) {
    showToast(kUnsupportedDevice);
    for (const char* e : kLoggedEncoders) {
      const bool supported = co_await recorder_->isEncoderSupported(QString::fromLatin1(e));
      if (alive.expired()) co_return;
      if (supported) log("- ", QString::fromLatin1(e));
    }
    checking_ = false;
    co_return;
  }
  checking_ = false;
  co_await startCountdown();
}

Task<> RecordSheetState::startCountdown() {
  phase_ = RecordSheetPhase::countdown;
  countdownTimer_.release();
  countdown_ = kCountdownFrom;
  prepareOutputFile();
  notify();
  appClock().every(kCountdownTickMs, countdownTimer_, [this] {
    // Read before the decrement: counting from 3, the third tick finds 1, ends the timer, shows 0
    // and begins the recording.
    const bool last = countdown_ <= 1;
    if (last) countdownTimer_.release();
    --countdown_;
    notify();
    // After the count moved: a start that fails at once resets it to 3.
    if (last) beginRecording();
  });
  co_return;
}

void RecordSheetState::prepareOutputFile() {
  const QString name = args_.title + QLatin1Char('_') + formatNowCompact();
  outputPath_ = generateCacheFileNameByName(name + QStringLiteral(".wav"));
  take_->audio_name = name;
}

Task<> RecordSheetState::beginRecording() {
  std::weak_ptr<void> alive = alive_.token();
  const ChannelResult r = co_await recorder_->start(recordSheetConfig(), outputPath_);
  if (alive.expired()) co_return;
  if (!r.ok) {
    // Back to a sheet that can start again, rather than a countdown stuck at 0.
    log("OralRecord 录音启动失败 ", r.error.code, " ", r.error.message);
    phase_ = RecordSheetPhase::idle;
    countdown_ = kCountdownFrom;
    showToast(kUnsupportedDevice);
    notify();
    co_return;
  }
  phase_ = RecordSheetPhase::recording;
  ticker_.release();
  elapsed_ = 0;
  // Both ends are cut to whole seconds: a start at 12900 ms is second 12, and a tick at 15100 ms
  // gives 15 - 12 = 3.
  startSecond_ = appClock().nowMs() / 1000;
  canStop_ = false;
  appClock().every(kElapsedTickMs, ticker_, [this] { onElapsedTick(); });
  notify();
}

void RecordSheetState::onElapsedTick() {
  elapsed_ = int(appClock().nowMs() / 1000 - startSecond_);
  log("录音时长: ", QString::number(elapsed_));
  canStop_ = elapsed_ >= args_.minSeconds;
  // Strictly greater: with a maximum of 30 the take runs on at 30 and is stopped at 31. This path
  // calls stopRecording() directly, which does not look at canStop_.
  if (elapsed_ > args_.maxSeconds) {
    showToast(tr_("aivideo_oral_sheet_record_limit_max").replace(QStringLiteral("##"), QString::number(args_.maxSeconds)));
    stopRecording();
  }
  notify();
}

void RecordSheetState::stopPressed() {
  if (phase_ == RecordSheetPhase::recording && canStop_) stopRecording();
}

Task<> RecordSheetState::stopRecording() {
  if (!(phase_ == RecordSheetPhase::recording)) co_return;
  std::weak_ptr<void> alive = alive_.token();
  // Changed before the first wait, so a further stop or a cancel finds the phase no longer
  // recording and returns.
  phase_ = RecordSheetPhase::stopping;
  ticker_.release();
  notify();
  const std::optional<QString> path = co_await recorder_->stop();
  if (alive.expired()) co_return;
  if (!path) {
    log("OralRecord 录音文件为空");
    co_return;
  }
  take_->audio_duration = QString::number(elapsed_);
  log("OralRecord 录音文件大小1 ", megabytesOf(*path), " Mb");
  encoding_ = true;
  const std::optional<QString> compressed = co_await compressAudioForClone(*path);
  if (alive.expired()) {
    // The sheet closed meanwhile: nobody takes the take, so its files go.
    deleteFileByPath(*path);
    if (compressed) deleteFileByPath(*compressed);
    co_return;
  }
  encoding_ = false;
  // A failed re-encoding does not lose the take: the original recording is used instead. After a
  // successful one the original is deleted.
  if (compressed) {
    log("OralRecord 录音文件大小2 ", megabytesOf(*compressed), " Mb");
    deleteFileByPath(*path);
    take_->audio_path = *compressed;
  } else {
    take_->audio_path = *path;
  }
  canStop_ = false;
  phase_ = RecordSheetPhase::idle;
  notify();
  // Not waited for: the naming sheet opens above this idle sheet.
  if (args_.onDone) args_.onDone(take_, current_);
}

// The phase turns idle before the recorder has finished cancelling, so the sheet slides back at
// once. onDone is not called for a cancelled take.
Task<> RecordSheetState::cancelRecording() {
  if (!(phase_ == RecordSheetPhase::recording)) co_return;
  std::weak_ptr<void> alive = alive_.token();
  phase_ = RecordSheetPhase::idle;
  ticker_.release();
  canStop_ = false;
  notify();
  co_await recorder_->cancel();
  (void)alive;
}

// 75 seconds read 01:15. Two digits are a minimum width, and the clamp shows 00:00 should the
// clock be set back during a take.
QString RecordSheetState::elapsedText() const {
  const int e = std::max(0, elapsed_);
  return QStringLiteral("%1:%2").arg(e / 60, 2, 10, QLatin1Char('0')).arg(e % 60, 2, 10, QLatin1Char('0'));
}
