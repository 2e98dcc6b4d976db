/*
 * Drives the recording bottom sheet through its phases on a fake clock with a fake recorder, and
 * runs the audio compression on real files. A test opens a sheet, taps its buttons, moves time
 * with step() or stepTo(), then reads the sheet's state, its widgets, the shown toasts and the
 * plugin's log of calls. What leaves the sheet comes by two ways: the on-done callback fills
 * `done`, and closing the sheet completes `result`. Compression happens outside fake time, so
 * those tests wait in real time and read the output back with ffprobe.
 */
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QProcess>
#include <QtCore/QtEndian>

#include "app/features/talking_head/record_sheet.h"
#include "app/media/media_cache.h"
#include "app/media/temp_folder.h"
#include "app/widgets/sheets/bottom_sheet.h"
#include "tests/support/fake_record_plugin.h"
#include "tests/support/pump.h"
#include "tests/talking_head/sheet_fixture.h"

namespace {

// A 16-bit PCM WAV of silence.
QByteArray wavOf(int rate, int channels, double seconds) {
  // Samples times channels times two bytes: 44100 Hz, 2 channels and 1 second give 176400. The
  // cast cuts a part sample before the multiplication, so the data stays a whole number of frames.
  const quint32 dataBytes = quint32(rate * seconds) * channels * 2;
  QByteArray b;
  // RIFF numbers are little-endian, so the bytes are laid out explicitly and not in the host's
  // order.
  auto u32 = [&](quint32 v) {
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
  };
  auto u16 = [&](quint16 v) {
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
  };
  b.append("RIFF");
  // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the fmt chunk, 8 of the
  // data header, then the samples. 176400 data bytes give 176436.
  u32(36 + dataBytes);
  b.append("WAVEfmt ");
  // A fmt chunk of 16 bytes with format tag 1 is plain PCM without an extension.
  u32(16);
  u16(1);
  u16(quint16(channels));
  u32(quint32(rate));
  // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
  u32(quint32(rate * channels * 2));
  u16(quint16(channels * 2));
  u16(16);
  b.append("data");
  u32(dataBytes);
  b.append(QByteArray(int(dataBytes), '\0'));
  return b;
}

// "sample_rate,channels" of the file's first audio stream.
QString probeAudio(const QString& path) {
  QProcess p;
  // `p=0` drops the section name from each row, leaving a bare "16000,2". The arguments go as a
  // list with no shell between, so a path with quotes or spaces needs no escaping.
  p.start("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=sample_rate,channels", "-of",
                      "csv=p=0", path});
  // waitForFinished() is also false when the process could not start, so "timeout" covers a
  // missing ffprobe too.
  if (!p.waitForFinished(20000)) return "timeout";
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A slide has ended by the first frame at or after its duration.
constexpr qint64 kSlideDone = RecordSheet::kSlideMs + Clock::kFrameMs;

// What the on-done callback received. `calls` tells a callback that never came from one that came
// with empty values.
struct Done {
  int calls = 0;
  DubbingAudio take;
  std::optional<SampleText> sample;
};

// `plugin` and `done` are made afresh for each test, but within one test they outlive a sheet:
// counts add up when a test opens several sheets or records several times, unless it clears them.
class RecordSheetTest : public SheetFixture {
 protected:
  // Replaces `sheet` and `result`, so a test that opens a second sheet closes the first one
  // beforehand. The 400 ms leave the opening time to run before anything is tapped.
  RecordSheet* open(QList<SampleText> samples = {{"", "请朗读这段文字"}}, int min = 10, int max = 30,
                    QString title = "录音配音") {
    RecordSheetArgs args;
    args.samples = std::move(samples);
    args.minSeconds = min;
    args.maxSeconds = max;
    args.title = std::move(title);
    // Copies the record out of the shared pointer, so later changes to the shared one do not reach
    // `done.take`.
    args.onDone = [this](std::shared_ptr<DubbingAudio> take, std::optional<SampleText> sample) -> Task<> {
      ++done.calls;
      done.take = *take;
      done.sample = sample;
      co_return;
    };
    sheet = new RecordSheet(std::move(args));
    result = showRecordSheet(sheet);
    step(400);
    return sheet;
  }
  RecordSheetState& st() { return sheet->state(); }
  // Taps start and steps to the recording phase; the time recording began.
  qint64 record() {
    // Goes to the next whole second even when already on one: 12345 and 12000 both lead to 13000.
    stepTo((clock->nowMs() / 1000 + 1) * 1000);  // on a whole second, so readings are exact
    const qint64 tapped = clock->nowMs();
    tap(sheet->startButton());
    // Three seconds of countdown lie between the tap and the recording, so the returned time is
    // the zero point for elapsed readings.
    stepTo(tapped + 3000);
    EXPECT_TRUE(st().phase() == RecordSheetPhase::recording);
    return tapped + 3000;
  }

  FakeRecordPlugin plugin;
  Done done;
  RecordSheet* sheet = nullptr;
  Task<std::optional<DubbingAudio>> result;
};

// The permission is looked at first: a refusal asks nothing about encoders. With the permission
// given, support for other formats does not help when wav is missing.
TEST_F(RecordSheetTest, ChecksBeforeTheCountdown) {
  struct Case {
    const char* name;
    bool permission;
    QSet<QString> encoders;
    const char* toast;
    int encoderQuestions;
  };
  const Case cases[] = {
      {"refused microphone", false, {"wav"}, "麦克风权限未开启", 0},
      {"no wav", true, {"aacLc", "opus"}, "暂时不支持当前设备", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases share one plugin, so the log is emptied to keep the first case's calls out of the
    // second's counts.
    plugin.calls.clear();
    plugin.permission = c.permission;
    plugin.encoders = c.encoders;
    toasts.clear();
    open();
    tap(sheet->startButton());
    // Longer than the three-second countdown, so a recording that slipped past the checks would
    // show up in the count of starts.
    step(5000);
    EXPECT_TRUE(st().phase() == RecordSheetPhase::idle);
    EXPECT_EQ(toasts, QStringList{QString::fromUtf8(c.toast)});
    EXPECT_EQ(plugin.count("isEncoderSupported"), c.encoderQuestions);
    EXPECT_EQ(plugin.count("start"), 0);
    MiSheet::close(sheet);
    step(400);
  }
}

// Follows the count at its edges: 3 at the tap, 2 after 1000 ms, 1 after 2000 ms, and the
// recorder's start at 3000 ms but not at 2999.
TEST_F(RecordSheetTest, CountsDownThenRecords) {
  open();
  const qint64 tapped = clock->nowMs();
  tap(sheet->startButton());
  EXPECT_TRUE(st().phase() == RecordSheetPhase::countdown);
  EXPECT_TRUE(sheet->countdownDisc()->isVisible());
  EXPECT_EQ(st().countdown(), 3);
  // Five characters are the four of the default title and the underscore; what follows them is
  // left open here.
  EXPECT_EQ(st().take()->audio_name.left(5), "录音配音_");
  EXPECT_TRUE(st().outputPath().endsWith(st().take()->audio_name + ".wav"));
  stepTo(tapped + 1000);
  EXPECT_EQ(st().countdown(), 2);
  tap(sheet->startButton());  // inert during the countdown
  stepTo(tapped + 2000);
  // Had the tap at 1000 ms restarted the count, this would read 2.
  EXPECT_EQ(st().countdown(), 1);
  stepTo(tapped + 2999);
  EXPECT_EQ(plugin.count("start"), 0);
  stepTo(tapped + 3000);
  EXPECT_EQ(plugin.count("start"), 1);
  EXPECT_TRUE(st().phase() == RecordSheetPhase::recording);
  const QVariantMap args = plugin.last("start")->args;
  EXPECT_EQ(args.value("encoder").toString(), "wav");
  EXPECT_EQ(args.value("sampleRate").toInt(), 44100);
  EXPECT_EQ(args.value("numChannels").toInt(), 2);
  EXPECT_EQ(args.value("bitRate").toInt(), 128000);
  EXPECT_FALSE(args.contains("device"));
  // Both views can be visible during the slide, so visibility is checked only after it has ended.
  step(kSlideDone);
  EXPECT_FALSE(sheet->closeButton()->isVisible());
  EXPECT_TRUE(sheet->recordingBar()->isVisible());
  EXPECT_FALSE(sheet->startButton()->isVisible());
  EXPECT_EQ(sheet->headerText(), "录音中，请朗读...");
}

// The header and the bottom area: into recording the idle view rises out of its slot while
// the recording view comes up from below; the cancel runs it back. Linear over 200 ms.
TEST_F(RecordSheetTest, HeaderAndBottomSlideBetweenTheViews) {
  open();
  struct Slot {
    const char* name;
    QWidget* slot;
    QWidget* idle;
    QWidget* recording;
  };
  const Slot areas[] = {
      {"header", sheet->headerSlot(), sheet->closeButton()->parentWidget(),
       sheet->findChild<QWidget*>(QStringLiteral("record_head_running"))},
      {"bottom", sheet->bottomSlot(), sheet->startButton()->parentWidget(), sheet->recordingBar()},
  };
  // Heights are taken before the first slide; later checks compare with them to catch a slot that
  // resizes while its views change.
  QHash<QString, int> heights;
  for (const Slot& s : areas) {
    // findChild() gives null for an unknown name, so the test stops here before top() would use
    // the pointer.
    ASSERT_TRUE(s.recording) << s.name;
    heights[s.name] = s.slot->height();
  }
  // Where a view's top stands in its slot, in slot heights; nothing when it is hidden.
  auto top = [](const Slot& s, QWidget* view) -> std::optional<double> {
    if (!view->isVisible()) return std::nullopt;
    // Minus 0.5 is a view risen by half a slot, 0.5 one still half a slot below its place, and 0
    // one that fills the slot.
    return double(view->mapTo(s.slot, QPoint(0, 0)).y()) / s.slot->height();
  };
  // `idleTop` and `recordingTop`: none for a hidden view; checked within a frame's share.
  auto expect = [&](const char* when, std::optional<double> idleTop, std::optional<double> recordingTop) {
    for (const Slot& s : areas) {
      SCOPED_TRACE(std::string(s.name) + " " + when);
      const std::optional<double> idle = top(s, s.idle), recording = top(s, s.recording);
      // Presence is settled first, so the values below are read only when both the measured and
      // the expected one exist.
      ASSERT_EQ(idle.has_value(), idleTop.has_value());
      ASSERT_EQ(recording.has_value(), recordingTop.has_value());
      if (idle) {
        // A tenth of the slot is 20 ms of the 200 ms slide, leeway for a frame that falls beside
        // the wanted time. The distance between the views is held to 0.02, since both are read at
        // the same moment.
        EXPECT_NEAR(*idle, *idleTop, 0.1);
      }
      if (recording) {
        EXPECT_NEAR(*recording, *recordingTop, 0.1);
      }
      if (idle && recording) {
        EXPECT_NEAR(*recording - *idle, 1, 0.02) << "the two views move together";
      }
      EXPECT_EQ(s.slot->height(), heights[s.name]) << "the slot keeps its height";
    }
  };

  expect("idle", 0.0, std::nullopt);
  const qint64 began = record();
  EXPECT_EQ(sheet->headerText(), "录音中，请朗读...");
  // Recording has begun, yet the slide has not moved: the idle view is still in place and the
  // recording view still hidden.
  expect("at the start", 0.0, std::nullopt);
  stepTo(began + RecordSheet::kSlideMs / 2);
  expect("half way", -0.5, 0.5);
  stepTo(began + kSlideDone);
  expect("at the end", std::nullopt, 0.0);

  stepTo(began + 4000);
  tap(sheet->cancelButton());
  const qint64 cancelled = clock->nowMs();
  // The text changes at once with the tap, while the views have yet to slide back.
  EXPECT_EQ(sheet->headerText(), "准备录音");
  expect("back, at the start", std::nullopt, 0.0);
  stepTo(cancelled + RecordSheet::kSlideMs / 2);
  expect("back, half way", -0.5, 0.5);
  stepTo(cancelled + kSlideDone);
  expect("back, at the end", 0.0, std::nullopt);
}

// With a minimum of 10 and a maximum of 30, a tap at 5 s does nothing, 10 s already allows
// stopping, and the take ends by itself at 31 s. The reading is cut to whole seconds, so 30999 ms
// still counts as 30 and lies within the maximum.
TEST_F(RecordSheetTest, StopWaitsForTheMinimumAndTheMaximumEndsTheTake) {
  plugin.noPathOnStop = true;  // the take's end is not what this looks at
  open({{"", "文字"}}, 10, 30);
  const qint64 began = record();
  stepTo(began + 5000);
  EXPECT_TRUE(sheet->isStopDimmed());
  tap(sheet->stopButton());
  EXPECT_TRUE(st().phase() == RecordSheetPhase::recording);
  EXPECT_EQ(plugin.count("stop"), 0);
  EXPECT_EQ(sheet->elapsedText(), "00:05");
  stepTo(began + 10000);
  EXPECT_TRUE(st().canStop());
  EXPECT_FALSE(sheet->isStopDimmed());
  // The maximum: the first tick that reads 31 ends the take with the toast.
  stepTo(began + 30999);
  EXPECT_TRUE(st().phase() == RecordSheetPhase::recording);
  EXPECT_EQ(st().elapsed(), 30);
  EXPECT_TRUE(toasts.isEmpty());
  stepTo(began + 31000);
  EXPECT_EQ(st().elapsed(), 31);
  EXPECT_EQ(plugin.count("stop"), 1);
  EXPECT_EQ(toasts, QStringList{"录音最长支持30s"});
  EXPECT_FALSE(st().isTickerRunning());
}

TEST_F(RecordSheetTest, TheLimitToastNamesTheMaximum) {
  plugin.noPathOnStop = true;
  open({{"", "文字"}}, 10, 180);
  const qint64 began = record();
  // One second past the maximum of 180, the first reading above it.
  stepTo(began + 181000);
  EXPECT_EQ(toasts, QStringList{"录音最长支持180s"});
}

// Three ends follow one another on the same sheet, so each also shows that the state left by the
// one before allows a new start.
TEST_F(RecordSheetTest, CancelAndFailedEnds) {
  // Cancel: idle, the take discarded, no on-done.
  open();
  qint64 began = record();
  stepTo(began + 4000);
  tap(sheet->cancelButton());
  step(100);
  EXPECT_TRUE(st().phase() == RecordSheetPhase::idle);
  EXPECT_EQ(plugin.count("cancel"), 1);
  EXPECT_FALSE(st().isTickerRunning());
  // Leaves time for a late on-done call to arrive before the count is read.
  step(3000);
  EXPECT_EQ(done.calls, 0);

  // No path from the recorder: the sheet stays stopping and can start anew.
  plugin.noPathOnStop = true;
  began = record();
  // Beyond the default minimum of 10 s, so the tap on stop is accepted.
  stepTo(began + 12000);
  tap(sheet->stopButton());
  step(kSlideDone);
  EXPECT_TRUE(st().phase() == RecordSheetPhase::stopping);
  EXPECT_TRUE(sheet->startButton()->isVisible());
  EXPECT_EQ(done.calls, 0);
  tap(sheet->startButton());
  EXPECT_TRUE(st().phase() == RecordSheetPhase::countdown);
  step(3000 + kSlideDone);
  EXPECT_TRUE(st().phase() == RecordSheetPhase::recording);

  // A recorder that fails to start after the countdown: idle again, count 3, a toast.
  tap(sheet->cancelButton());
  step(kSlideDone);
  plugin.failStart = true;
  toasts.clear();
  const qint64 tapped = clock->nowMs();
  tap(sheet->startButton());
  // The countdown's 3000 ms and another 100 for the failed start to be answered.
  stepTo(tapped + 3100);
  EXPECT_TRUE(st().phase() == RecordSheetPhase::idle);
  EXPECT_EQ(st().countdown(), 3);
  EXPECT_EQ(toasts, QStringList{"暂时不支持当前设备"}) << toasts.join("|").toStdString();
  EXPECT_FALSE(st().isCountdownRunning());
  tap(sheet->startButton());
  EXPECT_TRUE(st().phase() == RecordSheetPhase::countdown);
}

TEST_F(RecordSheetTest, ClosingDuringTheCountdownEndsEverything) {
  // Read before the sheet exists, so the equal count at the end shows that neither the sheet nor
  // its countdown left a timer behind.
  const int timersBefore = clock->pendingTimers();
  open();
  tap(sheet->startButton());
  step(1500);
  EXPECT_TRUE(st().isCountdownRunning());
  tap(sheet->closeButton());
  ASSERT_TRUE(result.isDone());
  // Closed without a confirmed audio, the task completes with an empty optional.
  EXPECT_FALSE(result.result());
  step(5000);
  EXPECT_EQ(plugin.count("start"), 0);
  EXPECT_EQ(plugin.count("dispose"), 1);
  EXPECT_EQ(clock->pendingTimers(), timersBefore);
}

// One sample leaves nothing to change to and hides the button, two wrap round to the first, and an
// empty list gives an empty text and no current sample.
TEST_F(RecordSheetTest, ChangeCyclesTheSamples) {
  open({{"1", "一"}});
  EXPECT_FALSE(sheet->changeButton()->isVisible());
  EXPECT_EQ(sheet->sampleText(), "一");
  MiSheet::close(sheet);
  step(400);

  open({{"1", "一"}, {"2", "二"}});
  ASSERT_TRUE(sheet->changeButton()->isVisible());
  tap(sheet->changeButton());
  EXPECT_EQ(sheet->sampleText(), "二");
  tap(sheet->changeButton());
  EXPECT_EQ(sheet->sampleText(), "一");
  tap(sheet->startButton());
  tap(sheet->changeButton());  // inert outside idle
  EXPECT_EQ(sheet->sampleText(), "一");
  MiSheet::close(sheet);
  step(400);

  open({});
  EXPECT_EQ(sheet->sampleText(), "");
  EXPECT_FALSE(st().currentSample());
}

TEST(CompressAudioForClone, NamesWithQuotesAndSpaces) {
  QTemporaryDir tmp;
  setAppTempDir(tmp.filePath("tmp"));
  // QTemporaryDir creates only its own folder; the "tmp" below it has to be made before the source
  // can be written.
  QDir().mkpath(appTempDir());
  const QString source = QDir(appTempDir()).filePath(R"(a "b".wav)");
  QFile f(source);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(wavOf(44100, 2, 1));
  // Closing flushes the bytes before another process reads the file.
  f.close();
  const std::optional<QString> out = waitFor(compressAudioForClone(source), 30000);
  ASSERT_TRUE(out);
  EXPECT_EQ(QFileInfo(*out).fileName(), R"(compress_a "b".wav)");
  // The output belongs in the cache folder, found here by asking where a cache file named "x"
  // would go.
  EXPECT_EQ(QFileInfo(*out).absolutePath(), QFileInfo(generateCacheFileNameByName("x")).absolutePath());
  // The rate drops from 44100 to 16000 while both channels stay.
  EXPECT_EQ(probeAudio(*out), "16000,2");
  EXPECT_FALSE(waitFor(compressAudioForClone(QDir(appTempDir()).filePath("missing.wav")), 30000));
  setAppTempDir(QString());
}

// The fake recorder hands over a WAV of one second, yet the duration reads "12": it comes from the
// sheet's elapsed time and not from the file.
TEST_F(RecordSheetTest, ATakeIsReencodedAndHandedOn) {
  plugin.takeBytes = wavOf(44100, 2, 1);
  open({{"", "文字"}}, 10, 30, R"(a "b")");
  const qint64 began = record();
  stepTo(began + 12000);
  tap(sheet->stopButton());
  // While the take is re-encoded the start button waits.
  ASSERT_TRUE(stepUntil([&] { return st().isEncoding() || done.calls > 0; }));
  ASSERT_TRUE(st().isEncoding());
  tap(sheet->startButton());
  EXPECT_TRUE(st().phase() == RecordSheetPhase::stopping);
  // Re-encoding takes real time, so this waits on the real clock while fake frames go on.
  ASSERT_TRUE(settleUntil([&] { return done.calls == 1; }, 30000));
  EXPECT_TRUE(st().phase() == RecordSheetPhase::idle);
  EXPECT_EQ(done.take.audio_duration, "12");
  const QString recorded = plugin.path;
  EXPECT_EQ(QFileInfo(done.take.audio_path).fileName(), "compress_" + QFileInfo(recorded).completeBaseName() + ".wav");
  EXPECT_TRUE(QFileInfo(done.take.audio_path).fileName().startsWith(R"(compress_a "b"_)"));
  EXPECT_EQ(probeAudio(done.take.audio_path), "16000,2");
  EXPECT_FALSE(QFile::exists(recorded));  // the recording went once compressed
  ASSERT_TRUE(done.sample);
  EXPECT_EQ(done.sample->text, "文字");
  // The opener's confirmed audio closes the sheet.
  DubbingAudio confirmed = done.take;
  // A new id tells the audio given to closeWith() from the take the sheet produced.
  confirmed.audio_id = "a9";
  EXPECT_TRUE(sheet->closeWith(confirmed));
  ASSERT_TRUE(result.isDone());
  ASSERT_TRUE(result.result());
  EXPECT_EQ(result.result()->audio_id, "a9");
}

}  // namespace
