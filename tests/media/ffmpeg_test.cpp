/*
 * Checks the ffmpeg and ffprobe wrappers on three levels: converters and parsers against tables,
 * the progress reader with reads cut by hand, and real runs of the programs on generated clips.
 * The real runs share clips made once for the suite and write their results into the same
 * temporary folder under names of their own. One of them points TAVRIN_FFMPEG_DIR at an empty
 * folder, and the fixture unsets the variable after each test so that it does not reach the next.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <cmath>
#include <limits>

#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/media/ffmpeg_runner.h"
#include "app/media/ffprobe.h"
#include "app/media/media_convert.h"
#include "app/media/media_programs.h"
#include "tests/media/media_test_support.h"

using namespace std::chrono_literals;

namespace {

TEST(MediaConverters, Tables) {
  // The scale runs backwards: quality 100 gives 1 and quality 0 gives 31. Input outside 0 to 100
  // lands on the nearer end, so -50 gives 31 and 150 gives 1.
  const std::vector<std::pair<int, int>> qscale = {{100, 1}, {80, 6}, {1, 30}, {0, 31}, {-50, 31}, {101, 1}, {150, 1}};
  for (auto [quality, q] : qscale) EXPECT_EQ(qualityToQscale(quality), q) << "quality " << quality;

  // Fractions of a second are dropped, not rounded, so 59999 ms stays at 59 seconds. Hours do not
  // wrap into days and may take three digits.
  const std::vector<std::pair<std::chrono::microseconds, const char*>> hms = {
      {0us, "00:00:00"},      {3725s, "01:02:05"},          {59999ms, "00:00:59"},
      {36'000s, "10:00:00"},  {100h, "100:00:00"},          {61min + 1s, "01:01:01"}};
  for (auto [d, text] : hms) EXPECT_EQ(formatDurationHms(d), text) << d.count() << " us";

  // A final k multiplies by 1000 and a final m by 1,000,000, so 1.5m is 1,500,000. The ending kb
  // is not taken as k: 128kb gives 128. Text without a number and a null value give 0.
  const std::vector<std::pair<QVariant, double>> bitRates = {
      {"800k", 800'000}, {"2m", 2'000'000}, {"1500", 1500}, {"128kb", 128}, {"", 0},
      {"abc", 0},        {2000, 2000},      {QVariant(), 0}, {"1.5m", 1'500'000}};
  for (const auto& [value, bps] : bitRates) EXPECT_DOUBLE_EQ(parseBitRate(value), bps) << value.toString().toStdString();

  // -1 stands for no usable rate: missing text, parts that are not numbers, a zero denominator or
  // more than one slash. 30000/1001 is about 29.97.
  const std::vector<std::pair<std::optional<QString>, double>> rates = {
      {"25", 25},   {"30000/1001", 30000.0 / 1001}, {"0/0", -1}, {"30/1/2", -1}, {std::nullopt, -1},
      {"abc", -1},  {"25/0", -1},                   {"x/2", -1}, {"50/2", 25}};
  for (const auto& [text, fps] : rates) EXPECT_DOUBLE_EQ(parseFrameRate(text), fps) << text.value_or("none").toStdString();

  // Progress is mapped onto one bar: half of a transcode shows as 0.35, half of an upload as 0.8,
  // and a finished upload as 0.9, not 1.
  EXPECT_DOUBLE_EQ(transcodeProgress(1500, 3000), 0.35);
  EXPECT_DOUBLE_EQ(uploadProgress(50, 100), 0.8);
  EXPECT_DOUBLE_EQ(uploadProgress(100, 100), 0.9);
}

TEST(MediaConverters, HardwareEncoderSwitch) {
  // The key is removed first because an absent preference must count as enabled. Of the stored
  // values, 1 means on and 2 means off.
  prefs().remove(kHwAccelKey);
  EXPECT_TRUE(isHwAccelEnabled());
  prefs().setInt(kHwAccelKey, 1);
  EXPECT_TRUE(isHwAccelEnabled());
  disableHwAccel();
  EXPECT_EQ(prefs().getInt(kHwAccelKey), 2);
  EXPECT_FALSE(isHwAccelEnabled());
  // Preferences outlive the test, so the switch must not stay off for the tests that run real
  // encodes.
  prefs().remove(kHwAccelKey);
}

TEST(FfmpegProgressParsing, BlocksAndQuotes) {
  struct Row {
    const char* name;
    const char* block;
    // No value means that the block held no key=value pair at all. Zero means that there were
    // pairs, but no readable out_time_ms among them.
    std::optional<double> ms;
  };
  const std::vector<Row> rows = {
      {"out_time_ms is microseconds", "frame=10\nout_time_ms=1500000", 1500.0},
      {"no pair at all", "nothing here\n\n", std::nullopt},
      {"no out_time_ms", "frame=10\nfps=25.0", 0.0},
      {"three parts are skipped", "a=b=c\nout_time_ms=2000", 2.0},
      {"unreadable value", "out_time_ms=N/A\nprogress=continue", 0.0},
      {"a later line wins", "out_time_ms=1000\nout_time_ms=5000000", 5000.0},
  };
  for (const Row& row : rows) {
    const auto p = progressOfBlock(QString::fromUtf8(row.block));
    // Stops the test on a mismatch, so that row.ms surely holds a value when it is dereferenced
    // below.
    ASSERT_EQ(p.has_value(), row.ms.has_value()) << row.name;
    if (p) {
      EXPECT_DOUBLE_EQ(p->ms, *row.ms) << row.name;
    }
  }

  // At most one quote is taken from each end: two quotes on both sides of a leave one on both
  // sides. A quote inside the text stays, and a lone quote becomes empty text.
  const std::vector<std::pair<QString, QString>> quotes = {
      {"\"/a b/c.mp4\"", "/a b/c.mp4"}, {"a\"b", "a\"b"}, {"\"", ""},       {"\"\"", ""},
      {"\"x", "x"},                     {"x\"", "x"},     {"\"\"a\"\"", "\"a\""}, {"-y", "-y"}};
  for (const auto& [in, out] : quotes) EXPECT_EQ(stripOuterQuotes(in), out) << in.toStdString();
  // ffmpeg would read a leading dash as an option, so a relative name gets ./ in front. An
  // absolute path starts with a slash and needs no change.
  EXPECT_EQ(pathArgument("-i.mp4"), "./-i.mp4");
  EXPECT_EQ(pathArgument("/x/-i.mp4"), "/x/-i.mp4");
}

// ffmpeg flushes its progress in reads that may end inside a line or a block; each block is
// reported once, with the value it ends with.
TEST(FfmpegProgressParsing, ReadsSplitInsideLinesAndBlocks) {
  std::vector<double> reported;
  FfmpegProgressReader reader([&](const FfmpegProgress& p) { reported.push_back(p.ms); });
  // The value 1500000 is cut after 15. Parsed read by read, it would come out as 0.015 ms instead
  // of 1500 ms.
  reader.feed("frame=1\nout_time_ms=15");
  reader.feed("00000\nspeed=1x\n");
  EXPECT_TRUE(reported.empty()) << "a block is reported only once it has ended";
  reader.feed("progress=continue\nframe=2\nout_time_ms=30");
  reader.feed("00000\nprogress=end\n");
  // A multi-byte character split between two reads stays one character.
  const QByteArray tail = QStringLiteral("note=进度\nout_time_ms=4000000\n").toUtf8();
  // note= takes five bytes and the next character three, so a cut after seven bytes leaves that
  // character's last byte to the second read.
  reader.feed(tail.left(7));
  reader.feed(tail.mid(7));
  // The last block has no progress= line to end it, so its 4000 ms is reported only because
  // finish() closes what is still open.
  reader.finish();
  EXPECT_EQ(reported, (std::vector<double>{1500.0, 3000.0, 4000.0}));
}

class FfmpegRun : public ::testing::Test {
 protected:
  // Runs once for all tests of the fixture, so a test must not change these clips: later tests
  // read the same files.
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir();
    QDir().mkpath(dir_->filePath("with space"));
    small_ = makeVideo(dir_->filePath("with space/small clip.mp4"), 160, 120, 2.0);
    odd_ = makeVideo(dir_->filePath("odd.mp4"), 161, 121, 1.0, false);
    // Ten minutes, tiny and at one frame a second, so it is made in a moment.
    makeMedia({"-f", "lavfi", "-i", "testsrc=size=32x32:rate=1:duration=600", "-c:v", "libx264",
               "-preset", "ultrafast", "-pix_fmt", "yuv420p", dir_->filePath("long.mp4")});
    long_ = dir_->filePath("long.mp4");
    // The audio stream first, the video second.
    makeMedia({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1", "-f", "lavfi", "-i",
               "sine=duration=1", "-map", "1:a", "-map", "0:v", "-c:v", "libx264", "-preset", "ultrafast",
               "-c:a", "aac", dir_->filePath("audio_first.mp4")});
    audioFirst_ = dir_->filePath("audio_first.mp4");
    hd_ = makeVideo(dir_->filePath("hd.mp4"), 1920, 1080, 1.0, false);
  }
  // Deleting the QTemporaryDir also removes the folder, with the clips and everything the tests
  // wrote there.
  static void TearDownTestSuite() { delete dir_; }
  void TearDown() override { qunsetenv("TAVRIN_FFMPEG_DIR"); }

  static inline QTemporaryDir* dir_ = nullptr;
  static inline QString small_, odd_, long_, audioFirst_, hd_;
};

TEST_F(FfmpegRun, ReportsProgressAndFinishes) {
  LogCapture logs;
  std::vector<double> progress;
  const QString out = dir_->filePath("with space/out clip.mp4");
  const bool ok = waitFor(runFfmpeg({"-v", "error", "-y", "-i", "\"" + small_ + "\"", "-c:v", "libx264", "-preset",
                                     "ultrafast", "\"" + out + "\""},
                                    [&](const FfmpegProgress& p) { progress.push_back(p.ms); }),
                          30000);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(QFileInfo(out).size() > 0) << "the quoted path with spaces reached ffmpeg as one argument";
  ASSERT_FALSE(progress.empty());
  EXPECT_NEAR(progress.back(), 2000.0, 100.0) << "the last block reports the whole 2 s";
  // The reported time must not step back from one block to the next; equal values are allowed.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // value(0) gives empty text when no such line was logged, so the check below fails instead of
  // reading past the end. It also shows that the runner puts -progress - before the caller's own
  // arguments.
  const QString command = logs.lines().filter("ffmpeg command: ").value(0);
  EXPECT_TRUE(command.contains(" -progress - -v error")) << command.toStdString();
}

TEST_F(FfmpegRun, CutsAtTimesWrittenByTheFormatter) {
  const QString out = dir_->filePath("cut.mp4");
  // Both times stand before -i, so they apply to the input: ffmpeg starts at 00:01:05 and reads
  // 00:00:10 from there.
  ASSERT_TRUE(waitFor(runFfmpeg({"-v", "error", "-y", "-ss", formatDurationHms(65s), "-t", formatDurationHms(10s),
                                 "-i", "\"" + long_ + "\"", "-c", "copy", "\"" + out + "\""}),
                      30000));
  const auto stream = waitFor(runFfprobe(out));
  ASSERT_TRUE(stream);
  const double seconds = stream->stringValue("duration").value_or("0").toDouble();
  // The clip has one frame a second and is copied without encoding, so the tolerance is one frame
  // and a little more.
  EXPECT_NEAR(seconds, 10.0, 1.01);
  // The source still measures 600 s, so the ten seconds above come from the cut and not from a
  // short clip.
  const auto whole = waitFor(runFfprobe(long_));
  ASSERT_TRUE(whole);
  EXPECT_NEAR(whole->stringValue("duration").value_or("0").toDouble(), 600.0, 1.0);
}

TEST_F(FfmpegRun, FailuresGiveFalseOrNothing) {
  EXPECT_FALSE(waitFor(runFfmpeg({"-v", "error", "-y", "-i", dir_->filePath("missing.mp4"), dir_->filePath("x.mp4")})));
  EXPECT_FALSE(waitFor(grabVideoFrame(dir_->filePath("missing.mp4"), dir_->filePath("x.jpg"))));
  EXPECT_FALSE(waitFor(runFfprobe(dir_->filePath("missing.mp4"))));

  // Only the named folder is searched: no PATH fallback.
  QTemporaryDir empty;
  // Stays set for the rest of this test; TearDown unsets it even when an assertion ends the test
  // early.
  qputenv("TAVRIN_FFMPEG_DIR", empty.path().toUtf8());
  EXPECT_TRUE(mediaProgramPath("ffmpeg").isEmpty());
  Task<bool> run = runFfmpeg({"-version"});
  // The result is read on the next line without waiting, so the task has to be complete already.
  ASSERT_TRUE(run.isDone()) << "nothing is started without the program";
  EXPECT_FALSE(run.result());
  EXPECT_FALSE(waitFor(runFfprobe(small_)));
}

TEST_F(FfmpegRun, ProbeReadsTheFirstVideoStream) {
  const auto odd = waitFor(runFfprobe(odd_));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->width(), 161);
  EXPECT_EQ(odd->height(), 121);
  EXPECT_DOUBLE_EQ(parseFrameRate(odd->frameRateText()), 25.0);
  EXPECT_TRUE(odd->bitRate().has_value());

  const auto second = waitFor(runFfprobe(audioFirst_));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->stringValue("codec_type"), "video");
  EXPECT_EQ(second->width(), 64);
  // Streams are numbered from 0 and the audio was mapped first, so index 1 shows that it was
  // passed over.
  EXPECT_EQ(second->numberValue("index"), 1.0);

  struct Row {
    const char* name;
    const char* json;
    // No value means that no video stream may be found. In the row with a numeric codec_type a
    // valid video entry follows, yet nothing is expected: one malformed entry voids the list.
    std::optional<int> width;
  };
  const std::vector<Row> rows = {
      {"audio then video", R"({"streams":[{"codec_type":"audio"},{"codec_type":"video","width":8}]})", 8},
      {"no streams key", R"({"format":{}})", std::nullopt},
      {"audio only", R"({"streams":[{"codec_type":"audio"}]})", std::nullopt},
      {"streams not a list", R"({"streams":{}})", std::nullopt},
      {"codec_type of the wrong kind", R"({"streams":[{"codec_type":1},{"codec_type":"video"}]})", std::nullopt},
      {"not JSON", "Invalid data found", std::nullopt},
  };
  for (const Row& row : rows) {
    const auto s = firstVideoStream(row.json);
    EXPECT_EQ(s.has_value(), row.width.has_value()) << row.name;
    if (s && row.width) {
      EXPECT_EQ(s->width(), row.width) << row.name;
    }
  }
}

// The 300 ms goal is reported, not asserted: wall time on a loaded machine says nothing. What
// fails is a grab that costs far more than a tiny one in the same run (decoding the whole
// clip, a slow scaling path); the best of three keeps a passing burst of load out.
TEST_F(FfmpegRun, GrabsAFullHdFrameQuickly) {
  const QString out = dir_->filePath("frame.jpg");
  const QString reference = dir_->filePath("reference.jpg");
  waitFor(grabVideoFrame(hd_, out), 30000);  // warm the disk cache and the program
  auto bestOfThree = [](const QString& video, const QString& to) {
    qint64 best = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 3; ++i) {
      QElapsedTimer timer;
      timer.start();
      const auto grabbed = waitFor(grabVideoFrame(video, to), 30000);
      EXPECT_EQ(grabbed, to);
      // The minimum is kept because other load on the machine can only lengthen a grab.
      best = std::min(best, timer.elapsed());
    }
    return best;
  };
  const qint64 hdMs = bestOfThree(hd_, out);
  // elapsed() counts whole milliseconds. A grab reported as 0 would make the limit below 0, which
  // no time could pass, hence at least 1.
  const qint64 smallMs = std::max<qint64>(1, bestOfThree(small_, reference));
  std::cout << "[ speed ] 1080p frame grab " << hdMs << " ms (goal 300 ms), 160x120 grab " << smallMs
            << " ms" << std::endl;
  // Guards the timing: a grab that shrank the picture would be quicker without doing the same
  // work.
  EXPECT_EQ(QImage(out).size(), QSize(1920, 1080));
  // The limit moves with the machine: if the small grab takes 40 ms, the full-HD one must stay
  // under 400 ms.
  EXPECT_LT(hdMs, 10 * smallMs) << "a full-HD grab costs more than ten tiny ones";
}

}  // namespace
