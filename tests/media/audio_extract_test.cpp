// The audio cut of speech-text extraction and dubbing: its arguments, its output file, and a
// real run on lavfi fixtures checked with ffprobe.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <algorithm>
#include <vector>

#include "app/media/audio_extract.h"
#include "app/media/media_cache.h"
#include "tests/media/media_test_support.h"

namespace {

// The first audio stream as ffprobe reports it.
QJsonObject firstAudioStream(const QString& path) {
  QProcess probe;
  probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-print_format", "json", "-show_streams", path});
  probe.waitForFinished(30000);
  // If ffprobe cannot run or prints no valid JSON, the stream list is empty and an empty object
  // comes back. Callers then see empty strings and zeros, which fail their comparisons.
  for (const QJsonValue& s : QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value("streams").toArray())
    if (s.toObject().value("codec_type").toString() == "audio") return s.toObject();
  return {};
}

}  // namespace

TEST(AudioExtractArguments, FollowTheCutsOrder) {
  struct Row {
    const char* name;
    qint64 startMs, lengthMs;
    QString output;
    QStringList expected;
  };
  const QStringList tail{"-vn", "-b:a", "128k", "-ar", "16000", "-ac", "2", "/c/a.aac"};
  // Times are cut to whole seconds: 65'000 ms gives 00:01:05, 10'500 ms gives 00:00:10, and a
  // start of 1 ms still adds -ss, with 00:00:00. The start stands before the input and the length
  // after it. The input path is expected inside literal quotes, the output path without them.
  const std::vector<Row> rows{
      {"neither", 0, 0, "/c/a.aac", QStringList{"-v", "error", "-y", "-i", "\"/v/my clip.mp4\""} + tail},
      {"start and length", 65'000, 10'500, "/c/a.aac",
       QStringList{"-v", "error", "-y", "-ss", "00:01:05", "-i", "\"/v/my clip.mp4\"", "-t", "00:00:10"} + tail},
      {"below 1 ms counts as none", 0, -5, "/c/a.aac", QStringList{"-v", "error", "-y", "-i", "\"/v/my clip.mp4\""} + tail},
      {"wav has no bit rate", 1, 0, "/c/a.wav",
       {"-v", "error", "-y", "-ss", "00:00:00", "-i", "\"/v/my clip.mp4\"", "-vn", "-ar", "16000", "-ac", "2", "/c/a.wav"}},
  };
  for (const Row& r : rows)
    EXPECT_EQ(extractAudioArguments("/v/my clip.mp4", r.output, r.startMs, r.lengthMs), r.expected) << r.name;
}

class AudioExtractRun : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // The test writes its fixture video straight into this folder, so it has to exist before the
    // body runs.
    QDir().mkpath(tempDir);
  }
};

TEST_F(AudioExtractRun, CutsSixteenKilohertzStereoAndReportsGrowingProgress) {
  const QString video = makeVideo(tempPath("talk show.mp4"), 64, 48, 3.0);
  std::vector<double> progress;
  ExtractAudioOptions options;
  // The callback writes to a local by reference, which holds because waitFor() below keeps the
  // test here while the extraction runs.
  options.onProgress = [&](double ms) { progress.push_back(ms); };
  const std::optional<QString> out = waitFor(extractAudioTrack(video, options), 30000);
  ASSERT_TRUE(out);
  // With no output path given, the name is built from the video's base name, \"extract_\" and
  // .aac, and the file is placed in the image cache folder. The space in the name also takes the
  // path through the quoting.
  EXPECT_EQ(*out, generateCacheFileNameByName("extract_talk show.aac"));
  EXPECT_EQ(QFileInfo(*out).absolutePath(), QFileInfo(imageCacheDir()).absoluteFilePath());
  const QJsonObject a = firstAudioStream(*out);
  EXPECT_EQ(a.value("codec_name").toString(), "aac");
  EXPECT_EQ(a.value("sample_rate").toString(), "16000");
  EXPECT_EQ(a.value("channels").toInt(), 2);
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // Progress counts milliseconds of media, not a fraction or percentage: for a 3 s clip the last
  // report has to lie above 2000.
  EXPECT_GT(progress.back(), 2000.0);

  // Again over the old file: overwritten, not refused.
  EXPECT_TRUE(waitFor(extractAudioTrack(video), 30000));

  ExtractAudioOptions wav;
  wav.outputPath = tempPath("dub.wav");
  wav.startMs = 1000;
  wav.lengthMs = 1000;
  ASSERT_TRUE(waitFor(extractAudioTrack(video, wav), 30000));
  const QJsonObject pcm = firstAudioStream(wav.outputPath);
  EXPECT_EQ(pcm.value("codec_name").toString(), "pcm_s16le");
  // One second is cut out of the middle of the 3 s clip. A start or length that was ignored would
  // give about 2 s or more, far outside the 0.1 s tolerance.
  EXPECT_NEAR(pcm.value("duration").toString().toDouble(), 1.0, 0.1);

  // An input that exists but cannot be decoded has to end in an empty result, not in a path to an
  // unusable file.
  QFile broken(tempPath("broken.mp4"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a video at all");
  broken.close();
  EXPECT_FALSE(waitFor(extractAudioTrack(broken.fileName()), 30000));
}

// Not a check: how the cut compares with the bare command on ten minutes of video. Run with
// --gtest_also_run_disabled_tests --gtest_filter=*Speed*; it takes most of a minute.
TEST_F(AudioExtractRun, DISABLED_SpeedAgainstTheBareCommand) {
  // Tiny frames at one per second keep the fixture cheap to encode, while the ten minutes of sound
  // give the cut real work.
  makeMedia({"-f", "lavfi", "-i", "testsrc=size=32x32:rate=1:duration=600", "-f", "lavfi", "-i",
             "sine=frequency=300:duration=600", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
             "-c:a", "aac", "-shortest", tempPath("ten.mp4")});
  QElapsedTimer t;
  t.start();
  ASSERT_TRUE(waitFor(extractAudioTrack(tempPath("ten.mp4")), 60000));
  // restart() returns the time so far and begins the second measurement in one step, so making the
  // bare process counts towards the bare command. The floor of 1 ms on that side keeps the ratio
  // below from dividing by zero.
  const qint64 ours = t.restart();
  QProcess bare;
  bare.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", tempPath("ten.mp4"), "-vn", "-b:a", "128k", "-ar",
                                        "16000", "-ac", "2", tempPath("bare.aac")});
  ASSERT_TRUE(bare.waitForFinished(60000));
  const qint64 plain = std::max<qint64>(1, t.elapsed());
  std::printf("extractAudioTrack %lld ms, bare ffmpeg %lld ms, ratio %.2f\n", (long long)ours, (long long)plain,
              double(ours) / double(plain));
}
