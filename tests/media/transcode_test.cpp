// The re-encoding of picked videos: its argument list against hand-written ones, real runs on
// clips made here, the hardware-first encoder with its software fallback, and bad probe
// answers.

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <algorithm>
#include <iostream>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/media/ffmpeg_runner.h"
#include "app/media/ffprobe.h"
#include "app/media/media_convert.h"
#include "app/media/temp_folder.h"
#include "app/media/video_transcode.h"
#include "tests/media/media_test_support.h"

using namespace std::chrono_literals;

namespace {

// Text that does not parse gives an empty object, so a mistyped row would behave like a stream
// without fields instead of stopping the test.
ProbeStream streamOf(const char* json) { return ProbeStream(QJsonDocument::fromJson(json).object()); }

// The runner logs a line with this text when it starts ffmpeg, so the size of the list is the
// number of runs and its order is the order of the encoders tried.
QStringList commandsIn(const LogCapture& logs) { return logs.lines().filter(QStringLiteral("ffmpeg command: ")); }

// Whole lists are compared, so the position of an argument counts as much as its value: "-ss" has
// to stand before "-i", where ffmpeg takes it as a seek in the input, and "-t" after it, where it
// limits the output.
TEST(TranscodeArguments, AgainstHandWrittenLists) {
  // The double quotes are part of the argument itself. The expected lists hold the quoted path as
  // one element, while the request further down gets the bare path.
  const QString in = QStringLiteral("\"/v/in.mp4\"");
  const QString out = QStringLiteral("\"/c/out.mp4\"");
  struct Row {
    const char* name;
    const char* stream;
    // The cap applies to the longer side of the turned picture, and the other side follows in
    // proportion: 1920 x 1080 at 1280 gives 1280 * 1080 / 1920 = 720. A source below the cap is
    // not enlarged to reach it.
    int longestSide;
    // Zero leaves "-ss" out. Fractions of a second are dropped, so 2700 ms becomes 00:00:02.
    std::chrono::microseconds start;
    // Zero leaves "-t" out, which encodes up to the end of the clip.
    std::chrono::microseconds length;
    // A value of -1 stands for "keep the source's rate" and adds no "-r".
    double frameRate;
    // This is a limit and not a target. A source at 800000 gets no rate arguments; one at 800001
    // gets "-b:v 800000" together with "-b:a 128k".
    const char* bitRate;
    QStringList extra;
    QString encoder;
    QStringList expected;
  };
  const QStringList head{"-v", "error", "-y"};
  // The expected sides are even even where the source's are not: 641 x 361 becomes 640 x 362, and
  // 361 x 641 capped at 500 becomes 282 x 500, since 500 * 361 / 641 is about 281.6. A rotation of
  // 90 or -90 swaps the sides before the cap is applied, while 180 leaves them. The blank at the
  // end of the scale text belongs to the argument and is compared too.
  const std::vector<Row> rows = {
      {"1920 x 1080 at 2048", R"({"width":1920,"height":1080})", 2048, 0us, 10s, -1, "800000", {}, "libx264",
       head + QStringList{"-i", in, "-t", "00:00:10", "-filter:v", "scale='1920:1080' ", "-c:v", "libx264", out}},
      {"1920 x 1080 at 1280", R"({"width":1920,"height":1080})", 1280, 0us, 10s, -1, "800000", {}, "libx264",
       head + QStringList{"-i", in, "-t", "00:00:10", "-filter:v", "scale='1280:720' ", "-c:v", "libx264", out}},
      {"rotation -90 swaps the sides", R"({"width":1920,"height":1080,"side_data_list":[{"side_data_type":"Display Matrix","rotation":-90}]})",
       2048, 0us, 10s, -1, "800000", {}, "libx264",
       head + QStringList{"-i", in, "-t", "00:00:10", "-filter:v", "scale='1080:1920' ", "-c:v", "libx264", out}},
      {"rotation 180 keeps them", R"({"width":1920,"height":1080,"side_data_list":[{"rotation":180}]})", 2048, 0us,
       10s, -1, "800000", {}, "libx264",
       head + QStringList{"-i", in, "-t", "00:00:10", "-filter:v", "scale='1920:1080' ", "-c:v", "libx264", out}},
      {"the first entry with a rotation counts", R"({"width":640,"height":360,"side_data_list":[{"side_data_type":"x"},{"rotation":90},{"rotation":0}]})",
       2048, 0us, 0us, -1, "800000", {}, "libx264",
       head + QStringList{"-i", in, "-filter:v", "scale='360:640' ", "-c:v", "libx264", out}},
      {"square: height capped first", R"({"width":1000,"height":1000})", 720, 0us, 5s, -1, "800000", {}, "libx264",
       head + QStringList{"-i", in, "-t", "00:00:05", "-filter:v", "scale='720:720' ", "-c:v", "libx264", out}},
      {"odd 641 x 361: the capped side made even", R"({"width":641,"height":361})", 2048, 0us, 5s, -1, "800000", {},
       "libx264", head + QStringList{"-i", in, "-t", "00:00:05", "-filter:v", "scale='640:362' ", "-c:v", "libx264", out}},
      {"odd portrait 361 x 641 capped at 500", R"({"width":361,"height":641})", 500, 0us, 5s, -1, "800000", {},
       "libx264", head + QStringList{"-i", in, "-t", "00:00:05", "-filter:v", "scale='282:500' ", "-c:v", "libx264", out}},
      {"start 2.7 s and a frame rate", R"({"width":640,"height":360})", 2048, 2700ms, 5s, 60, "800000", {}, "libx264",
       head + QStringList{"-ss", "00:00:02", "-i", in, "-t", "00:00:05", "-r", "60.0", "-filter:v", "scale='640:360' ",
                          "-c:v", "libx264", out}},
      {"bit rate equal to the limit", R"({"width":640,"height":360,"bit_rate":"800000"})", 2048, 0us, 5s, -1,
       "800000", {}, "libx264",
       head + QStringList{"-i", in, "-t", "00:00:05", "-filter:v", "scale='640:360' ", "-c:v", "libx264", out}},
      {"bit rate one above the limit", R"({"width":640,"height":360,"bit_rate":"800001"})", 2048, 0us, 5s, -1,
       "800000", {}, "libx264",
       head + QStringList{"-i", in, "-t", "00:00:05", "-filter:v", "scale='640:360' ", "-c:v", "libx264", "-b:v",
                          "800000", "-b:a", "128k", out}},
      {"extra arguments and the hardware encoder", R"({"width":640,"height":360})", 2048, 0us, 5s, 30, "800000",
       {"-ac", "1"}, "hevc_mediacodec",
       head + QStringList{"-i", in, "-t", "00:00:05", "-r", "30.0", "-filter:v", "scale='640:360' ", "-c:v",
                          "hevc_mediacodec", "-ac", "1", out}},
  };
  for (const Row& row : rows) {
    TranscodeRequest r;
    r.input = QStringLiteral("/v/in.mp4");
    r.output = QStringLiteral("/c/out.mp4");
    r.longestSide = row.longestSide;
    r.start = row.start;
    r.length = row.length;
    r.frameRate = row.frameRate;
    r.bitRate = QString::fromLatin1(row.bitRate);
    r.extraArguments = row.extra;
    // The encoder is a parameter of its own rather than part of the request, so one request can
    // serve both the hardware run and the software run after it.
    EXPECT_EQ(transcodeArguments(streamOf(row.stream), r, row.encoder), row.expected) << row.name;
  }

  // A path that reads like an option stays a path.
  TranscodeRequest dashed;
  // Without a "./" in front, ffmpeg could take a name that begins with a dash for an option.
  dashed.input = QStringLiteral("-in.mp4");
  dashed.output = QStringLiteral("-out.mp4");
  dashed.longestSide = 2048;
  // If "-i" were missing, indexOf would give -1 and the lookup below would read element 0, "-v",
  // so the comparison fails instead of reading out of range.
  const QStringList args = transcodeArguments(streamOf(R"({"width":64,"height":48})"), dashed, "libx264");
  EXPECT_EQ(args.value(args.indexOf("-i") + 1), "\"./-in.mp4\"");
  EXPECT_EQ(args.last(), "\"./-out.mp4\"");

  // The source rate decides the "-r": inside 15..60 it is kept.
  const std::vector<std::pair<const char*, double>> rates = {
      {"25/1", -1}, {"10/1", 60}, {"120/1", 60}, {"15/1", -1}, {"60/1", -1}, {"30000/1001", -1}, {"0/0", -1}};
  // Both limits count as inside: 15/1 and 60/1 give -1, and so does 30000/1001, about 29.97.
  // Outside them the result is 60 on either side, so 10/1 goes up to 60 and not to 15. 0/0 has no
  // value and is treated like a rate that may stay.
  for (const auto& [text, expected] : rates)
    EXPECT_EQ(targetFrameRate(parseFrameRate(QString::fromLatin1(text)), 15, 60), expected) << text;
  // Decimals are kept as they are, while a whole rate is written with one decimal, as the "60.0"
  // in the rows above shows.
  EXPECT_EQ(frameRateArgument(29.97), "29.97");
}

// Probe answers that lack what the rule needs: missing or zero sides are the longest side, a
// rotation that is no number counts as none, an unreadable rate or bit rate adds nothing.
TEST(TranscodeArguments, BadProbeAnswers) {
  // A row gives just the scale text and whether a video bit rate is set, because the rest of the
  // list does not depend on the broken field.
  struct Row {
    const char* name;
    const char* stream;
    int longestSide;
    const char* scale;
    bool hasBitRate;
  };
  // A missing side is replaced on its own: without a width, 1080 stays the height and 2048 becomes
  // the width. Sizes given as text count as missing, and so do zeros. The one-pixel source comes
  // out as 2 x 2, so making a side even must not take it down to 0, a size the encoder could not
  // use.
  const std::vector<Row> rows = {
      {"no width", R"({"height":1080})", 2048, "scale='2048:1080' ", false},
      {"no height", R"({"width":640})", 720, "scale='640:720' ", false},
      {"no sizes at all", R"({})", 720, "scale='720:720' ", false},
      {"zero sizes", R"({"width":0,"height":0})", 720, "scale='720:720' ", false},
      {"sizes as text", R"({"width":"640","height":"360"})", 720, "scale='720:720' ", false},
      {"rotation as text", R"({"width":1920,"height":1080,"side_data_list":[{"rotation":"-90"}]})", 2048,
       "scale='1920:1080' ", false},
      {"side data that is no list", R"({"width":1920,"height":1080,"side_data_list":"x"})", 2048,
       "scale='1920:1080' ", false},
      {"bit rate unreadable", R"({"width":640,"height":360,"bit_rate":"N/A"})", 2048, "scale='640:360' ", false},
      {"a one-pixel source", R"({"width":1,"height":1})", 2048, "scale='2:2' ", false},
  };
  for (const Row& row : rows) {
    TranscodeRequest r;
    r.input = QStringLiteral("/v/in.mp4");
    r.output = QStringLiteral("/c/out.mp4");
    r.longestSide = row.longestSide;
    r.bitRate = QStringLiteral("800000");
    // The rate goes through the same two calls a real probe answer would. 0/0 ends as -1, which is
    // why no row may contain "-r".
    r.frameRate = targetFrameRate(parseFrameRate(QStringLiteral("0/0")), 15, 60);
    const QStringList args = transcodeArguments(streamOf(row.stream), r, "libx264");
    EXPECT_EQ(args.value(args.indexOf("-filter:v") + 1), row.scale) << row.name;
    EXPECT_EQ(args.contains("-b:v"), row.hasBitRate) << row.name;
    EXPECT_FALSE(args.contains("-r")) << row.name;
  }
}

// Real ffmpeg runs on clips that are made once for the whole suite and serve as inputs, while
// results go to the temporary folder of the single test. The hardware encoder setting and its
// stored switch outlive a test, so both are reset around each one; otherwise a failed run in one
// test would decide which encoder the next one starts with.
class TranscodeRun : public TempFolderTest {
 protected:
  // The order matters in one place: the landscape clip has to exist before the rotated one, which
  // is copied from it.
  static void SetUpTestSuite() {
    clips_ = new QTemporaryDir();
    odd_ = makeVideo(clips_->filePath("odd.mp4"), 161, 121, 1.0);
    odd641_ = makeVideo(clips_->filePath("odd641.mp4"), 641, 361, 1.0, false);
    // The space in the name sends a path through a real run that would fall apart if it were split
    // at blanks.
    landscape_ = makeVideo(clips_->filePath("landscape clip.mp4"), 320, 240, 3.0);
    // The display matrix of a quarter turn, written by remuxing.
    rotated_ = clips_->filePath("rotated.mp4");
    // The stream is copied, not encoded again, so the stored picture stays 320 x 240 and just the
    // rotation entry says that it is shown as 240 x 320.
    makeMedia({"-i", landscape_, "-c", "copy", "-metadata:s:v:0", "rotate=90", rotated_});
  }
  // Deleting the QTemporaryDir also removes its folder with the clips in it.
  static void TearDownTestSuite() { delete clips_; }
  void SetUp() override {
    TempFolderTest::SetUp();
    // With no stored value the hardware encoder counts as allowed, which is the state the tests
    // expect to start from.
    prefs().remove(kHwAccelKey);
  }
  void TearDown() override {
    setHardwareVideoEncoder(std::nullopt);
    prefs().remove(kHwAccelKey);
    TempFolderTest::TearDown();
  }
  // Builds a request with the usual limits and the source's own frame rate. It names an output in
  // the temporary folder but does not create that folder, so a test has to call mkpath(tempDir)
  // before its first run.
  TranscodeRequest requestFor(const QString& input, const QString& outName, int longestSide = 2048) {
    TranscodeRequest r;
    r.input = input;
    r.output = tempPath(outName);
    r.longestSide = longestSide;
    r.bitRate = QStringLiteral("800000");
    r.frameRate = -1;
    return r;
  }

  static inline QTemporaryDir* clips_ = nullptr;
  static inline QString odd_, odd641_, landscape_, rotated_;
};

// Compares the sizes ffprobe finds in finished files with the size rule, then takes a cover from
// the re-encoded file and expects the same size there. A rotation applied twice, or not at all,
// would show up as swapped sides in one of the two.
TEST_F(TranscodeRun, ProbedSizesOfTheRuleAndACover) {
  QDir().mkpath(tempDir);
  struct Row {
    const char* name;
    QString clip;
    int longestSide;
    QSize size;
  };
  // The quarter turn is applied before the cap: 320 x 240 is seen as 240 x 320, and capped at 160
  // it becomes 120 x 160.
  const std::vector<Row> rows = {
      {"odd 161 x 121", odd_, 2048, {160, 122}},
      {"odd 641 x 361", odd641_, 2048, {640, 362}},
      {"320 x 240 capped at 160", landscape_, 160, {160, 120}},
      {"quarter turn", rotated_, 2048, {240, 320}},
      {"quarter turn capped at 160", rotated_, 160, {120, 160}},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The counter gives each row files of its own, so a leftover from an earlier row cannot pass
    // for this row's result.
    const TranscodeRequest r = requestFor(row.clip, QStringLiteral("out%1.mp4").arg(++n), row.longestSide);
    const std::optional<QString> out = waitFor(transcodeVideo(r), 60000);
    ASSERT_EQ(out, r.output);
    const auto made = waitFor(runFfprobe(*out));
    ASSERT_TRUE(made);
    EXPECT_EQ(QSize(made->width().value_or(0), made->height().value_or(0)), row.size);
    const QString cover = tempPath(QStringLiteral("cover%1.jpg").arg(n));
    EXPECT_EQ(waitFor(grabVideoFrame(*out, cover), 30000), cover);
    // A cover that cannot be read loads as a null image of size 0 x 0 and fails here too.
    EXPECT_EQ(QImage(cover).size(), row.size);
  }

  // A part: from 1 s, 1 s long, of a 3 s clip.
  TranscodeRequest part = requestFor(landscape_, QStringLiteral("part.mp4"));
  part.start = 1s;
  part.length = 1s;
  std::vector<double> progress;
  // The callback writes to a local vector. That is sound because waitFor returns after the run has
  // ended, while the vector still exists.
  const auto out = waitFor(transcodeVideo(part, [&](const FfmpegProgress& p) { progress.push_back(p.ms); }), 60000);
  ASSERT_EQ(out, part.output);
  const auto made = waitFor(runFfprobe(*out));
  ASSERT_TRUE(made);
  EXPECT_NEAR(made->stringValue("duration").value_or("0").toDouble(), 1.0, 0.2);
  ASSERT_FALSE(progress.empty());
  // The reported time counts from the start of the part, not of the source: it ends near 1000 ms,
  // where a position in the source would end near 2000 ms.
  EXPECT_LE(progress.back(), 1200.0);
}

// The three blocks build on each other. The failed hardware run in the second one stores the
// switch that the third one then obeys, so they cannot be reordered or split without setting that
// value by hand.
TEST_F(TranscodeRun, HardwareFirstThenSoftware) {
  QDir().mkpath(tempDir);
  {
    // This platform has no hardware encoder: the software one runs at once and the switch stays.
    LogCapture logs;
    const TranscodeRequest r = requestFor(odd_, QStringLiteral("plain.mp4"));
    EXPECT_EQ(waitFor(transcodeVideo(r), 60000), r.output);
    const QStringList commands = commandsIn(logs);
    ASSERT_EQ(commands.size(), 1);
    EXPECT_TRUE(commands[0].contains("-c:v libx264")) << commands[0].toStdString();
    EXPECT_TRUE(isHwAccelEnabled());
  }
  setHardwareVideoEncoder(QStringLiteral("hevc_mediacodec"));  // this ffmpeg lacks it
  {
    LogCapture logs;
    const TranscodeRequest r = requestFor(odd_, QStringLiteral("fallback.mp4"));
    EXPECT_EQ(waitFor(transcodeVideo(r), 60000), r.output);
    const QStringList commands = commandsIn(logs);
    ASSERT_EQ(commands.size(), 2);
    EXPECT_TRUE(commands[0].contains("-c:v hevc_mediacodec")) << commands[0].toStdString();
    EXPECT_FALSE(commands[0].contains(" -r ")) << "the first run keeps the source's rate";
    // The request asks for the source's rate, yet the software run after a failed hardware run is
    // given a fixed 30.
    EXPECT_TRUE(commands[1].contains("-r 30.0 ")) << commands[1].toStdString();
    EXPECT_TRUE(commands[1].contains("-c:v libx264")) << commands[1].toStdString();
    // This stored 2 is what keeps later calls away from the hardware encoder.
    EXPECT_EQ(prefs().getInt(kHwAccelKey), 2);
    EXPECT_TRUE(QFileInfo(r.output).size() > 0);
  }
  {
    // The hardware encoder is still set here, so the single software run can come from nothing but
    // the stored switch.
    LogCapture logs;
    const TranscodeRequest r = requestFor(odd_, QStringLiteral("later.mp4"));
    EXPECT_EQ(waitFor(transcodeVideo(r), 60000), r.output);
    const QStringList commands = commandsIn(logs);
    ASSERT_EQ(commands.size(), 1);
    EXPECT_TRUE(commands[0].contains("-c:v libx264")) << "later calls start with the software encoder";
  }
}

// A file that no encoder can read must end in an empty result after the planned runs, with no loop
// of further attempts: one run if software comes first, two if a hardware run comes before it.
TEST_F(TranscodeRun, BrokenInputFailsOnceAndLeavesNoOutput) {
  QDir().mkpath(tempDir);
  const QString broken = tempPath(QStringLiteral("broken.mp4"));
  QFile f(broken);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("this is no video");
  f.close();
  struct Row {
    const char* name;
    std::optional<QString> hardware;
    int runs;
  };
  const std::vector<Row> rows = {{"software first", std::nullopt, 1}, {"hardware first", QString("hevc_mediacodec"), 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The row before has left 2 in the switch. Without this line the hardware row would start with
    // the software encoder and count one run instead of two.
    prefs().remove(kHwAccelKey);
    setHardwareVideoEncoder(row.hardware);
    LogCapture logs;
    const TranscodeRequest r = requestFor(broken, QStringLiteral("out.mp4"));
    EXPECT_EQ(waitFor(transcodeVideo(r), 60000), std::nullopt);
    EXPECT_EQ(commandsIn(logs).size(), row.runs);
    // The switch is stored after a failure in both rows, even where no hardware encoder was
    // involved.
    EXPECT_EQ(prefs().getInt(kHwAccelKey), 2);
    EXPECT_FALSE(QFileInfo::exists(r.output)) << "no half-written output";
    EXPECT_TRUE(QFileInfo::exists(broken));
  }
}

// A 10 s 1080p clip at the default limits, timed and reported; the UI thread keeps serving a
// 16 ms timer meanwhile.
TEST_F(TranscodeRun, FullHdClipWhileTheUiRuns) {
  QDir().mkpath(tempDir);
  const QString hd = makeVideo(clips_->filePath("hd10.mp4"), 1920, 1080, 10.0);
  QElapsedTimer sinceTick;
  qint64 worstGap = 0;
  ClockTimer ticker;
  sinceTick.start();
  ticker.start(16, true, [&] {
    // restart() returns the time since the previous tick and begins the next measurement, so the
    // maximum is the longest pause between two ticks.
    worstGap = std::max(worstGap, sinceTick.restart());
  });
  // The default cap of 2048 lies above 1920, so the size checked at the end is the source's own.
  TranscodeRequest r = requestFor(hd, QStringLiteral("hd_out.mp4"));
  QElapsedTimer took;
  took.start();
  const auto out = waitFor(transcodeVideo(r), 300000);
  const qint64 ms = took.elapsed();
  ticker.stop();
  ASSERT_EQ(out, r.output);
  std::cout << "[ speed ] 10 s 1080p clip re-encoded with libx264 in " << ms << " ms; longest UI gap "
            << worstGap << " ms (goal 250 ms)" << std::endl;
  // The goal is 250 ms; a loaded machine can starve any thread that long now and then, while a
  // blocking wait stalls the timer for about the whole run.
  EXPECT_LT(worstGap, std::max<qint64>(250, ms / 4)) << "the UI thread was blocked while ffmpeg ran";
  const auto made = waitFor(runFfprobe(*out));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->width(), 1920);
  EXPECT_EQ(made->height(), 1080);
}

}  // namespace
