// The video tab of the digital-human entry against the in-process local back end under a
// FakeClock, with a fake file dialog, a trim sheet that answers at once and clips made by the
// real ffmpeg: the configuration reaching the own-video sequence, a real run with its ring,
// the six recent videos with covers and the 7-day rule, a stalled upload, the create button,
// the repeat data and the submission.

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <iostream>

#include "app/backend/api_result.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/translations.h"
#include "app/features/inspiration/module_open.h"
#include "app/features/talking_head/digital_human_logic.h"
#include "app/features/talking_head/digital_human_page.h"
#include "app/features/talking_head/oral_create_video_logic.h"
#include "app/features/talking_head/oral_create_video_page.h"
#include "app/features/talking_head/oral_tab_parts.h"
#include "app/media/media_cache.h"
#include "app/media/media_convert.h"
#include "app/media/temp_folder.h"
#include "app/widgets/forms/create_button.h"
#include "app/widgets/media/video_preview.h"
#include "tavrin/channels.h"
#include "tests/talking_head/voice_fixture.h"

using localbackend::LocalBackend;
using localbackend::Reply;
using localbackend::Request;
using namespace std::chrono_literals;

namespace {

// A clip made by ffmpeg from lavfi: `seconds` long at `fps`, `size`, with a tone of
// `channels` channels.
void oralVideoClip(const QString& path, double seconds, int fps, const QString& size = QStringLiteral("160x120"),
                   int channels = 1) {
  // Two generated inputs, a test picture and a sine tone, go into one file. The checks below use
  // ASSERT, which returns from this helper only, so a failed encode is reported but does not stop
  // the calling test by itself.
  QProcess p;
  QStringList args{"-v", "error", "-y", "-f", "lavfi", "-i",
                   QStringLiteral("testsrc=size=%1:rate=%2:duration=%3").arg(size).arg(fps).arg(seconds), "-f", "lavfi",
                   "-i", QStringLiteral("sine=duration=%1").arg(seconds), "-c:v", "libx264", "-preset", "ultrafast",
                   "-pix_fmt", "yuv420p", "-ac", QString::number(channels), "-c:a", "aac", "-shortest"};
  // ffmpeg takes the last value of a repeated output option, so this mp3 wins over the aac above.
  // It has to be added before the path, because output options count only for the file named after
  // them.
  if (path.endsWith(".avi")) args << "-c:a" << "mp3";
  args << path;
  p.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")), args);
  // Without ffmpeg on the PATH the program name is empty, the process never starts and the wait
  // returns false, so a missing tool shows up here.
  ASSERT_TRUE(p.waitForFinished(120000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Asks ffprobe for the streams and the container as JSON. When the output is not a JSON object the
// result is an empty object, so the callers read missing values and fail on their own
// expectations.
QJsonObject oralVideoProbe(const QString& path) {
  QProcess p;
  p.start(QStandardPaths::findExecutable(QStringLiteral("ffprobe")),
          {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", path});
  p.waitForFinished(60000);
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// The id also goes into the address, so two ids give two different voices. A test may pick an id
// for the answer it brings: "warn" leads to a refused submission further down.
DubbingAudio oralVideoAudio(const QString& id, const QString& type = QStringLiteral("clone")) {
  DubbingAudio a;
  a.audio_id = id;
  a.audio_url = QStringLiteral("https://x.test/%1.wav").arg(id);
  a.type = type;
  return a;
}

}  // namespace

// The clips are encoded once and shared by the whole suite, so a test must never change or delete
// them. `stored` works on copies, and the tests that pick a clip check that it is still there
// afterwards. Everything else is set up again for each test.
class OralVideoTest : public VoiceFixture {
 protected:
  // Each clip sits on one side of a configured limit: 9.9 s is just under the 10 s minimum, 10 fps
  // is under the 15 fps minimum, and the 30 fps clips are inside both ranges and differ only in
  // their container and extension.
  static void SetUpTestSuite() {
    clips_ = new QTemporaryDir();
    short_ = clips_->filePath("short.mp4");
    oralVideoClip(short_, 9.9, 25);
    slow_ = clips_->filePath("slow.mp4");
    oralVideoClip(slow_, 10.0, 10);
    // The capital extension is deliberate: the sequence has to accept it and keep its spelling in
    // the output name.
    mov_ = clips_->filePath("clip.MOV");
    oralVideoClip(mov_, 10.0, 30);
    avi_ = clips_->filePath("clip.avi");
    oralVideoClip(avi_, 10.0, 30);
    // No video stream: sound only; and a file ffprobe reads no duration from.
    soundOnly_ = clips_->filePath("sound.m4a");
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
            {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=12", "-c:a", "aac", soundOnly_});
    p.waitForFinished(60000);
    broken_ = clips_->filePath("broken.mp4");
    QFile f(broken_);
    f.open(QIODevice::WriteOnly);
    f.write("no video in here");
  }
  // Deleting the QTemporaryDir also removes the folder and the clips in it.
  static void TearDownTestSuite() { delete clips_; }

  void SetUp() override {
    VoiceFixture::SetUp();
    prefs().clear();
    prefs().remove(kHwAccelKey);
    // The handler captures this fixture and the registry outlives it, so TearDown has to take the
    // handler out again.
    tavrin::ChannelRegistry::instance().setMethodHandler(
        "file_selector", [this](const QString& method, const QVariant&, tavrin::MethodResult result) {
          if (method != QLatin1String("openFile")) return result(tavrin::ChannelReply::success(QVariant()));
          ++picks;
          // With no file set the answer is an invalid QVariant, not an empty text, so a test that
          // forgets `nextPick` picks nothing.
          result(tavrin::ChannelReply::success(nextPick.isEmpty() ? QVariant() : QVariant(nextPick)));
        });
  }
  // The handler goes first, while the fixture it points to still exists. The upload mode is put
  // back because the stall test changes it, and the controller leaves the registry before the base
  // fixture is torn down.
  void TearDown() override {
    tavrin::ChannelRegistry::instance().setMethodHandler("file_selector", {});
    backend.setUploadMode(LocalBackend::UploadMode::Accept);
    registry().remove<OralCreateVideoLogic>();
    VoiceFixture::TearDown();
  }

  // A tab controller with the video module, the gallery chosen and a trim sheet answering
  // `range`, loaded.
  std::shared_ptr<OralCreateVideoLogic> tabLogic(VideoTrimRange range = {0s, 1s}) {
    // The controller is built without its page, so the two questions the page would ask, where the
    // video comes from and which part to keep, are answered by the functions set here.
    auto l = std::make_shared<OralCreateVideoLogic>();
    l->state.module = voiceModule(QStringLiteral("lips_video"));
    l->chooseSource = []() -> Task<std::optional<ImageSource>> { co_return ImageSource::gallery; };
    l->trim = [this, range](LocalFile, TrimDuration max, TrimDuration min, TrimDuration initial)
        -> Task<std::optional<VideoTrimRange>> {
      // Keeps the limits handed to the sheet as "max,min,initial" in whole seconds, for example
      // "300,10,300", so that a test can compare them as one text.
      trims << QStringLiteral("%1,%2,%3")
                   .arg(std::chrono::duration_cast<std::chrono::seconds>(max).count())
                   .arg(std::chrono::duration_cast<std::chrono::seconds>(min).count())
                   .arg(std::chrono::duration_cast<std::chrono::seconds>(initial).count());
      co_return range;
    };
    Task<> t = l->reload(std::nullopt);
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. After
    // a timeout the controller is still returned, and the failure is already recorded.
    EXPECT_TRUE(until([&] { return t.isDone(); }));
    return l;
  }
  // Runs one whole pick, from the dialog to the end of the upload. The limit is two minutes
  // because a real transcode lies in between; false means that the task had not ended by then.
  bool pick(const std::shared_ptr<OralCreateVideoLogic>& l, const QString& file) {
    nextPick = file;
    Task<> t = l->pickVideo();
    return until([&] { return t.isDone(); }, 120000);
  }
  // A prepared video in the media folder with its cover, as the history keeps it.
  PickedVideo stored(const QString& name, const QString& address, bool withCover = true) {
    // QFile::copy does not overwrite, so a name may be used only once in the media folder. The
    // sizes match the real clip, while the 9 s is simply the stored value and is not read from the
    // file.
    PickedVideo v;
    v.path = generateLocalFileNameByName(name + ".mp4");
    EXPECT_TRUE(QFile::copy(short_, v.path));
    if (withCover) {
      v.path_cover = generateLocalFileNameByName(name + ".jpg");
      // A 16 x 12 picture cannot be mistaken for a cover taken from the video, which would be 160
      // x 120.
      QImage img(16, 12, QImage::Format_RGB32);
      img.fill(Qt::red);
      EXPECT_TRUE(img.save(v.path_cover, "JPEG"));
    }
    v.video = address;
    v.video_width = 160;
    v.video_height = 120;
    v.duration = 9s;
    return v;
  }
  // Each entry is stored as its own compact JSON text. The `extra` texts come after the entries,
  // so they can be broken or odd without moving the positions of the good ones.
  void storeHistory(const QList<PickedVideo>& entries, QStringList extra = {}) {
    QStringList texts;
    for (const PickedVideo& v : entries) texts << QString::fromUtf8(QJsonDocument(v.toJson()).toJson(QJsonDocument::Compact));
    prefs().setTextList(QLatin1String(kOralLocalVideosKey), texts + extra);
  }
  // The age of an entry is the modification time of its video file, counted back from the fake
  // clock and not from the system time. The LL keeps the product in 64 bits: 30 days are
  // 2,592,000,000 ms, more than a 32-bit int holds.
  void age(const QString& path, int days) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::fromMSecsSinceEpoch(clock->wallMs() - days * 86400LL * 1000),
                              QFileDevice::FileModificationTime));
  }
  // Goes through the real route and returns the tab only after its first reload has ended, so a
  // caller finds the configuration and the history loaded. It returns null when a step times out,
  // which is why the callers assert the pointer first.
  OralCreateVideoPage* openTab(const RouteArgs& extra = {}) {
    RouteArgs args = extra;
    args.insert("module_info", QVariant::fromValue(voiceModule(QStringLiteral("lips_video"))));
    router->toNamed(QStringLiteral("/aiVideoOralCreate"), args);
    DigitalHumanPage* page = nullptr;
    if (!until([&] { return (page = shown<DigitalHumanPage>()) != nullptr; })) return nullptr;
    auto* tab = dynamic_cast<OralCreateVideoPage*>(page->tab(0));
    if (!tab || !until([&] { return tab->logic()->reloadsEnded() > 0; })) return nullptr;
    return tab;
  }

  static inline QTemporaryDir* clips_ = nullptr;
  static inline QString short_, slow_, mov_, avi_, soundOnly_, broken_;
  QString nextPick;
  int picks = 0;
  QStringList trims;
};

// ---- configuration ----

TEST_F(OralVideoTest, ConfigurationRangesApplyOneByOneAndBadKindsKeepDefaults) {
  struct Row {
    const char* name;
    std::optional<QJsonValue> config;  // none: the studio's answer; Undefined: refused
    MinMaxLimit duration, pixel, fps, bit;
    QStringList suffixes;
    QString placeholder;
  };
  // What a range falls back to when its part of the answer is missing or of the wrong kind. The
  // studio's own answer differs from these in pixel, bit, suffixes and placeholder, so the first
  // row shows that the answer was really used.
  const MinMaxLimit d{10, 300}, px{360, 2048}, f{15, 60}, b{0, 800000};
  const Row rows[] = {
      {"studio", std::nullopt, {10, 300}, {360, 1280}, {15, 60}, {0, 2000000}, {".mp4", ".mov"},
       "支持 mp4/mov 格式，时长 10-300 秒，单人正脸视频效果最佳"},
      {"refused", QJsonValue(QJsonValue::Undefined), d, px, f, b, {".mp4"}, " "},
      {"a list", QJsonArray{QJsonObject{{"fps", QJsonObject{{"min", 1}, {"max", 2}}}}}, d, px, f, b, {".mp4"}, " "},
      {"ranges as lists", QJsonObject{{"duration", QJsonArray{3, 30}}, {"pixel", QJsonArray{}}, {"fps", QJsonObject{{"max", 30}}}},
       d, px, {0, 30}, b, {".mp4"}, " "},
      {"ranges as texts", QJsonObject{{"duration", QJsonObject{{"min", "3"}, {"max", "30"}}}, {"bit", QJsonObject{{"max", 5e5}}},
                                      {"extension", QJsonArray{"MP4", "Mov"}}, {"placeholder", "#EXT# #MIN#..#MAX#"}},
       d, px, f, {0, 500000}, {".mp4", ".mov"}, "MP4/Mov 10..300"},
  };
  // The kind is checked range by range. In "ranges as lists" the two arrays are ignored, yet fps
  // is an object and applies with its missing minimum read as 0, giving 0 to 30. In "ranges as
  // texts" the "3" and "30" are not numbers, so the duration stays 10 to 300, and the placeholder
  // shows 10..300 as well.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    toasts.clear();
    if (r.config && r.config->isUndefined())
      backend.on("/tweetLipsVideo/config", [](const Request&) { return Reply::failure(10010, "配置暂不可用"); });
    else if (r.config)
      backend.on("/tweetLipsVideo/config", [c = *r.config](const Request&) { return Reply::ok(QJsonObject{{"video_config", c}}); });
    auto l = tabLogic();
    EXPECT_EQ(l->state.duration, r.duration);
    EXPECT_EQ(l->state.pixel, r.pixel);
    EXPECT_EQ(l->state.fps, r.fps);
    EXPECT_EQ(l->state.bit, r.bit);
    // Suffixes are lower-cased and get a dot, so "MP4" becomes ".mp4", while the placeholder keeps
    // the spelling of the configuration.
    EXPECT_EQ(l->state.suffixes, r.suffixes);
    EXPECT_EQ(l->state.placeholderText(), r.placeholder);
    EXPECT_EQ(toasts.contains("配置暂不可用"), r.config && r.config->isUndefined());
    // Checked in each row, the refused one included: a failed configuration must not keep the cost
    // from loading.
    EXPECT_EQ(l->state.credits.credits, 60) << "the cost of lips_video_credits";
    const auto cfg = backend.lastRequest("/tweetLipsVideo/config");
    ASSERT_TRUE(cfg);
    EXPECT_EQ(cfg->bodyObject(), (QJsonObject{{"from", "aiVideoOralCreate"}, {"type", "lips_video"}}));
    // Takes the row's answer away again, so that it cannot reach a later row.
    backend.off("/tweetLipsVideo/config");
  }
}

// The tab's configuration reaches the own-video sequence: its length check, its trim sheet,
// its frame rate, its kept extensions and the mono sound before the output.
TEST_F(OralVideoTest, SettingsReachTheSequence) {
  backend.on("/tweetLipsVideo/config", [](const Request&) {
    return Reply::ok(QJsonObject{{"video_config", QJsonObject{{"duration", QJsonObject{{"min", 10}, {"max", 300}}},
                                                              {"fps", QJsonObject{{"min", 15}, {"max", 60}}},
                                                              {"extension", QJsonArray{"mp4", "mov"}}}}});
  });
  struct Row {
    const char* name;
    QString clip;
    bool trimmed;
    bool forcedRate;
    QString extension;
  };
  const Row rows[] = {
      {"9.9 s is refused with the minimum", short_, false, false, ""},
      {"no video stream counts as no length", soundOnly_, false, false, ""},
      {"no readable duration counts as no length", broken_, false, false, ""},
      {"10.0 s at 10 fps opens the sheet and is made 60 fps", slow_, true, true, ".mp4"},
      {"clip.MOV at 30 fps keeps its rate and its extension", mov_, true, false, ".MOV"},
      {"clip.avi becomes .mp4", avi_, true, false, ".mp4"},
  };
  // One controller serves all the rows, so the history grows from row to row, and the sizes below
  // are compared with `before` and not with fixed numbers.
  auto l = tabLogic();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    toasts.clear();
    trims.clear();
    // Created inside the loop, so it holds only the log lines of this row.
    LogCapture logs;
    const int before = int(l->state.history.size());
    ASSERT_TRUE(pick(l, r.clip));
    if (!r.trimmed) {
      // A sound file of 12 s gives the same message as the 9.9 s video: without a video stream its
      // length counts as nothing.
      EXPECT_EQ(toasts, QStringList{"视频时长不足 10 秒"});
      EXPECT_TRUE(trims.isEmpty());
      EXPECT_EQ(l->state.history.size(), before);
      continue;
    }
    EXPECT_EQ(trims, QStringList{"300,10,300"});
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(", ").toStdString();
    ASSERT_EQ(l->state.history.size(), before + 1);
    const PickedVideo& v = l->state.history.first();
    EXPECT_TRUE(v.path.endsWith(r.extension)) << v.path.toStdString();
    EXPECT_TRUE(QFileInfo(v.path).fileName().startsWith("oral_"));
    // Keeps the commands that have a video filter and name this output. Exactly one may remain, so
    // the video is transcoded once.
    const QStringList commands = logs.lines().filter("ffmpeg command: ").filter("-filter:v").filter(v.path);
    ASSERT_EQ(commands.size(), 1) << logs.lines().filter("ffmpeg").join("\n").toStdString();
    const QString& c = commands[0];
    // 10 fps lies under the minimum of 15 and is raised to the maximum, 60. 30 fps lies inside the
    // range and gets no rate option at all, which the next line makes sure of.
    EXPECT_EQ(c.contains(" -r 60.0 "), r.forcedRate) << c.toStdString();
    EXPECT_FALSE(c.contains(" -r ") && !r.forcedRate);
    const qsizetype mono = c.indexOf(" -ac 1 ");
    ASSERT_GE(mono, 0) << c.toStdString();
    // ffmpeg applies an option to the file named after it, so `-ac 1` behind the output path would
    // leave the sound as it was. The last occurrence of the path is taken as the output.
    EXPECT_LT(mono, c.lastIndexOf(v.path)) << "the mono sound is asked before the output";
    EXPECT_TRUE(QFile::exists(r.clip)) << "the picked file stays";
  }
}

// A 12 s 1280 x 720 stereo clip trimmed to 2..12 s with a longest side of 640.
TEST_F(OralVideoTest, RealRunMakesAMonoPartWithinTheLimitsAndTheRingOnlyRises) {
  const QString hd = dir.filePath("hd clip.mp4");
  oralVideoClip(hd, 12.0, 25, QStringLiteral("1280x720"), 2);
  // Makes sure that the source really is stereo; otherwise the mono check at the end would prove
  // nothing. The sound is the second stream because it is the second input.
  ASSERT_EQ(oralVideoProbe(hd).value("streams").toArray().at(1).toObject().value("channels").toInt(), 2);
  backend.on("/tweetLipsVideo/config", [](const Request&) {
    // Only the pixel range is given. The length and the frame rate keep their defaults, which 12 s
    // at 25 fps satisfies.
    return Reply::ok(QJsonObject{{"video_config", QJsonObject{{"pixel", QJsonObject{{"min", 360}, {"max", 640}}}}}});
  });
  auto l = tabLogic({2s, 12s});
  std::vector<std::pair<double, size_t>> ring;  // progress, pre-signs seen
  double peak = 0;
  l->state.progress.observe(window.get(), [&] {
    const double p = l->state.progress.get();
    // The number of pre-sign requests tells the two phases apart: while it is 0 the upload has not
    // begun and the progress belongs to the transcode.
    ring.push_back({p, backend.requestCount("/upload/preSign")});
    peak = std::max(peak, p);
  });
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(pick(l, hd));
  const qint64 took = timer.elapsed();
  std::cout << "[ benchmark ] transcode of the 10 s part and its upload: " << took << " ms" << std::endl;
  RecordProperty("prepare_ms", int(took));

  ASSERT_EQ(l->state.history.size(), 1);
  const PickedVideo& v = l->state.picked.get();
  ASSERT_FALSE(v.video.isEmpty());
  // The length of the part and not of the clip: 12 - 2 = 10.
  EXPECT_EQ(l->state.submission.video_duration, "10");
  EXPECT_EQ(l->state.submission.video_size, QStringLiteral("%1,%2").arg(int(v.video_width)).arg(int(v.video_height)));
  const QJsonObject probe = oralVideoProbe(v.path);
  int audioChannels = -1, longest = 0;
  for (const QJsonValue& s : probe.value("streams").toArray()) {
    const QJsonObject o = s.toObject();
    if (o.value("codec_type") == "audio") audioChannels = o.value("channels").toInt();
    if (o.value("codec_type") == "video") longest = std::max(o.value("width").toInt(), o.value("height").toInt());
  }
  EXPECT_EQ(audioChannels, 1);
  EXPECT_GT(longest, 0);
  EXPECT_LE(longest, 640);
  // A cut falls on whole frames and sound packets, so the length is compared with a margin.
  EXPECT_NEAR(probe.value("format").toObject().value("duration").toString().toDouble(), 10.0, 0.3);
  EXPECT_TRUE(QFile::exists(hd)) << "the picked file is the user's";
  EXPECT_TRUE(QFile::exists(v.path_cover));

  // Up to 0.7 while transcoding, to 0.9 by the end of the upload, never back until the end.
  ASSERT_GE(ring.size(), 3u);
  bool transcoding = false;
  // Begins at 1 to have a step before it, and stops before the last entry, because the ring ends
  // by dropping back to 0, the one fall that is allowed.
  for (size_t i = 1; i + 1 < ring.size(); ++i) {
    EXPECT_GE(ring[i].first, ring[i - 1].first) << "step " << i;
    if (ring[i].second == 0) {
      EXPECT_LE(ring[i].first, 0.7);
      transcoding = true;
    }
  }
  // Without a value seen before the first pre-sign, the 0.7 limit above would never have been
  // tested.
  EXPECT_TRUE(transcoding);
  EXPECT_NEAR(peak, 0.9, 1e-9);
  EXPECT_EQ(ring.back().first, 0.0);
  EXPECT_FALSE(l->state.uploading.get());
}

// ---- the recent videos ----

TEST_F(OralVideoTest, LoadSkipsMissingAndUnreadableEntriesAndWritesMissingCovers) {
  const PickedVideo fresh = stored("fresh", "https://cos.test/fresh.mp4", false);
  PickedVideo noDuration = stored("noduration", "https://cos.test/nd.mp4");
  // Leaves the entry without a length. It has to load with an empty length, not be dropped or
  // given a made-up one.
  noDuration.duration.reset();
  const PickedVideo old = stored("old", "https://cos.test/old.mp4");
  age(old.path, 8);
  PickedVideo gone = stored("gone", "https://cos.test/gone.mp4");
  // Only the video is removed and its cover stays, so it is the missing video that drops the
  // entry.
  QFile::remove(gone.path);
  QJsonObject extra = stored("extra", "https://cos.test/extra.mp4").toJson();
  extra.insert("unknown", "kept apart");
  // A stored cover outside the app's folders is not written.
  const QString outside = dir.filePath("evil.jpg");
  const QJsonObject elsewhere{{"path", short_}, {"path_cover", outside}, {"video", "https://cos.test/e.mp4"}};
  storeHistory({fresh, noDuration, old, gone},
               {"not json", QString::fromUtf8(QJsonDocument(extra).toJson(QJsonDocument::Compact)),
                QString::fromUtf8(QJsonDocument(elsewhere).toJson(QJsonDocument::Compact))});
  // Seven texts go in and five entries come out, in their stored order: "gone" has no file and
  // "not json" cannot be read. The 8 days old one stays and is only marked as expired.
  auto l = tabLogic();
  QStringList paths;
  for (const PickedVideo& e : l->state.history) paths << QFileInfo(e.path).fileName();
  EXPECT_EQ(paths, (QStringList{"fresh.mp4", "noduration.mp4", "old.mp4", "extra.mp4", "short.mp4"}));
  // The cover of the entry without one: beside the video, its first frame.
  const QString cover = QFileInfo(fresh.path).absolutePath() + "/fresh.jpg";
  EXPECT_EQ(l->state.history[0].path_cover, cover);
  // 160 x 120 is the size of the clip, so the cover was taken from the video.
  EXPECT_EQ(QImage(cover).size(), QSize(160, 120));
  EXPECT_FALSE(l->state.history[1].duration.has_value());
  EXPECT_FALSE(l->state.history[1].expired);
  EXPECT_TRUE(l->state.history[2].expired);
  EXPECT_FALSE(QFile::exists(outside));
}

// The list is newest first and holds six. The picked video goes to the front, so v5, the last of
// the stored ones, falls out and takes both of its files along.
TEST_F(OralVideoTest, SeventhPickLeavesSixAndDeletesTheOldestWithItsCover) {
  QList<PickedVideo> six;
  for (int i = 0; i < 6; ++i) six << stored(QStringLiteral("v%1").arg(i), QStringLiteral("https://cos.test/v%1.mp4").arg(i));
  storeHistory(six);
  auto l = tabLogic();
  ASSERT_EQ(l->state.history.size(), 6);
  ASSERT_TRUE(pick(l, mov_));
  ASSERT_TRUE(until([&] { return l->state.history.size() == 6 && !l->state.uploading.get(); }));
  EXPECT_EQ(l->state.history.first().path, l->state.picked.get().path);
  EXPECT_FALSE(QFile::exists(six[5].path));
  EXPECT_FALSE(QFile::exists(six[5].path_cover));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(QFile::exists(six[i].path));
  // The stored list has to shrink as well, or the deleted entry would be read again at the next
  // load.
  EXPECT_EQ(prefs().getTextList(kOralLocalVideosKey).size(), 6);
  EXPECT_TRUE(QFile::exists(mov_));
}

TEST_F(OralVideoTest, AnOldEntryIsUploadedAgainWhenChosenAndAFreshOneIsNot) {
  struct Row {
    const char* name;
    int days;
    bool uploads;
  };
  const Row rows[] = {{"8 days old", 8, true}, {"6 days old", 6, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Clears the history of the row before, so that index 0 is this row's entry.
    prefs().clear();
    PickedVideo e = stored(QStringLiteral("aged%1").arg(r.days), "https://cos.test/aged.mp4");
    age(e.path, r.days);
    storeHistory({e});
    auto l = tabLogic();
    // With a voice chosen, whether the form can be submitted depends on the video alone.
    l->selectAudio(oralVideoAudio("a1"));
    backend.clearRequests();
    Task<> t = l->setPickedVideo(l->state.history[0]);
    // The old address is never submitted, even while the new one is on its way.
    EXPECT_EQ(l->state.canSubmit.get(), !r.uploads);
    ASSERT_TRUE(until([&] { return t.isDone(); }));
    EXPECT_EQ(backend.requestCount("/upload/preSign"), r.uploads ? 1u : 0u);
    EXPECT_TRUE(l->state.canSubmit.get());
    if (!r.uploads) continue;
    const QString address = l->state.picked.get().video;
    EXPECT_NE(address, e.video);
    EXPECT_EQ(l->state.submission.video_url, address);
    // The new address has to reach the picked video, the submission and the history entry; a
    // history left behind would offer the old address again.
    EXPECT_EQ(l->state.history[0].video, address);
    // The upload also sets the file's modification time to now on the fake clock. That starts the
    // 7 days again, and it is why the second choice below sends nothing.
    EXPECT_LT(std::llabs(QFileInfo(e.path).lastModified().toMSecsSinceEpoch() - clock->wallMs()), 2000);
    // Chosen again: fresh now.
    backend.clearRequests();
    Task<> again = l->setPickedVideo(l->state.history[0]);
    ASSERT_TRUE(until([&] { return again.isDone(); }));
    EXPECT_EQ(backend.requestCount("/upload/preSign"), 0u);
  }
}

TEST_F(OralVideoTest, AStalledUploadTimesOutAndResetsTheRing) {
  auto l = tabLogic();
  backend.setUploadMode(LocalBackend::UploadMode::Stall);
  // Set by hand and not through `pick`, which waits for the end, while the state in the middle of
  // the upload is what matters here.
  nextPick = mov_;
  Task<> t = l->pickVideo();
  // Every byte sent, no answer: the ring stands at 0.9.
  ASSERT_TRUE(until([&] { return l->state.progress.get() >= 0.9 - 1e-9; }, 120000));
  EXPECT_TRUE(l->state.uploading.get());
  ASSERT_EQ(l->state.history.size(), 1);
  EXPECT_TRUE(l->state.history[0].video.isEmpty()) << "the placeholder";
  // One second past the limit on the fake clock, so the timeout comes without real waiting.
  step(kUploadStallTimeoutMs + 1000);
  ASSERT_TRUE(until([&] { return t.isDone(); }));
  EXPECT_FALSE(l->state.uploading.get());
  EXPECT_EQ(l->state.progress.get(), 0.0);
  EXPECT_TRUE(l->state.history.isEmpty());
  EXPECT_TRUE(toasts.contains(tr_("aivideo_oral_create_video_upload_error")));
  // Both spellings are searched for because clip.MOV keeps its extension in the output name.
  EXPECT_TRUE(QDir(localMediaDir()).entryList({"oral_*"}, QDir::Files).filter(QRegularExpression("\\.(mp4|MOV)$")).isEmpty())
      << "the output is deleted";
}

// Neither a nor b has an address yet. If empty addresses counted as equal, deleting a would also
// remove b from the list and clear the picked video.
TEST_F(OralVideoTest, EntriesWithoutAddressMatchOnlyThemselves) {
  auto l = tabLogic();
  PickedVideo a, b;
  a.path = generateLocalFileNameByName("oral_a.mp4");
  b.path = generateLocalFileNameByName("oral_b.mp4");
  const PickedVideo withAddress = stored("c", "https://cos.test/c.mp4");
  l->state.history = {a, b, withAddress};
  l->state.picked.set(b);
  Task<> d = l->deleteLocalVideo(a);
  ASSERT_TRUE(until([&] { return d.isDone(); }));
  QStringList left;
  for (const PickedVideo& e : l->state.history) left << e.path;
  EXPECT_EQ(left, (QStringList{b.path, withAddress.path}));
  EXPECT_EQ(l->state.picked.get().path, b.path);
  // Two empty entries share an empty path and an empty address, and even then they are not the
  // same video.
  EXPECT_FALSE(sameOralVideo(PickedVideo(), PickedVideo()));
}

// ---- the page ----

TEST_F(OralVideoTest, TheBoxAndTheButtonFollowTheVideoAndTheVoice) {
  const PickedVideo e = stored("shown", "https://cos.test/shown.mp4");
  storeHistory({e});
  OralCreateVideoPage* tab = openTab();
  ASSERT_TRUE(tab);
  auto l = tab->logic();
  // The tiles are waited for separately, since the end of the reload does not promise that they
  // are built.
  ASSERT_TRUE(until([&] { return tab->thumbs().size() == 1; }));
  EXPECT_TRUE(tab->historySection()->isVisible());
  EXPECT_EQ(tab->uploadBox()->mode(), OralUploadBox::Mode::empty);
  EXPECT_EQ(tab->uploadBox()->placeholder(), "支持 mp4/mov 格式，时长 10-300 秒，单人正脸视频效果最佳");
  EXPECT_FALSE(tab->createButton()->isTapEnabled()) << "no video, no voice";

  tab->chooseHistory(0);
  ASSERT_TRUE(until([&] { return tab->uploadBox()->mode() == OralUploadBox::Mode::picked; }));
  EXPECT_TRUE(tab->thumbs()[0]->isSelected());
  ASSERT_TRUE(tab->uploadBox()->videoPreview());
  EXPECT_FALSE(tab->uploadBox()->videoPreview()->options().autoplay);
  EXPECT_FALSE(tab->uploadBox()->videoPreview()->options().looping);
  EXPECT_TRUE(tab->uploadBox()->closeMark()->isVisible());
  EXPECT_FALSE(tab->createButton()->isTapEnabled()) << "a video, no voice";
  l->selectAudio(oralVideoAudio("a1"));
  EXPECT_TRUE(tab->createButton()->isTapEnabled());
  // A chosen voice takes the place of the cards that offer the voice sources.
  EXPECT_FALSE(tab->voiceCards().first()->isVisible());

  // While a video is prepared the recent tiles refuse taps.
  l->state.uploading.set(true);
  tab->chooseHistory(0);
  EXPECT_TRUE(toasts.contains(tr_("aivideo_oral_create_video_change_limit")));
  EXPECT_EQ(tab->uploadBox()->mode(), OralUploadBox::Mode::uploading);
  l->state.uploading.set(false);

  // Deleting the shown tile empties the box and turns the button off.
  tab->thumbs()[0]->tapAt(tab->thumbs()[0]->removeRect().center());
  ASSERT_TRUE(until([&] { return l->state.history.isEmpty(); }));
  EXPECT_EQ(tab->uploadBox()->mode(), OralUploadBox::Mode::empty);
  EXPECT_FALSE(tab->uploadBox()->videoPreview());
  EXPECT_FALSE(tab->createButton()->isTapEnabled());
  EXPECT_FALSE(QFile::exists(e.path));
  EXPECT_FALSE(QFile::exists(e.path_cover));
  EXPECT_FALSE(tab->historySection()->isVisible());
}

// ---- repeat data and the submission ----

TEST_F(OralVideoTest, ARenewedVideoIsUploadedAgainAtSubmissionAndALocalPathIsRefused) {
  struct Row {
    const char* name;
    QString address;
    bool picked;
  };
  const QString web = QString::fromStdString(backend.baseUrl()) + "media/renew.mp4";
  backend.on("/media/renew.mp4", [](const Request&) {
    QFile f(short_);
    f.open(QIODevice::ReadOnly);
    return Reply::raw(f.readAll().toStdString(), "video/mp4");
  });
  // A local path in repeat data must not become a picked video, even though the file exists and
  // could be read.
  const Row rows[] = {{"web address", web, true}, {"local path", short_, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    backend.clearRequests();
    auto l = std::make_shared<OralCreateVideoLogic>();
    l->state.module = voiceModule(QStringLiteral("lips_video"));
    // The size is left empty on purpose, so "160,120" below can only come from probing the
    // downloaded file. That file is the 9.9 s clip: the 10 s minimum for own videos does not turn
    // repeat data away.
    const OralVideoSubmit renew{r.address, "", "9", "https://x.test/a.wav", "a-renew", "lips_video", "旧作"};
    Task<> t = l->reload(renew);
    ASSERT_TRUE(until([&] { return t.isDone(); }));
    EXPECT_EQ(!l->state.picked.get().path.isEmpty(), r.picked);
    if (!r.picked) {
      EXPECT_FALSE(l->state.canSubmit.get());
      continue;
    }
    EXPECT_TRUE(l->state.picked.get().fromRepeat);
    EXPECT_EQ(l->state.submission.video_size, "160,120") << "probed without a size";
    l->selectAudio(oralVideoAudio("a2"));
    Task<> s = l->submit();
    ASSERT_TRUE(until([&] { return l->submitsEnded() == 1; }));
    // Counted from before the reload, so loading the repeat data and submitting it make one upload
    // together.
    EXPECT_EQ(backend.requestCount("/upload/preSign"), 1u);
    const auto post = backend.lastRequest("/tweetLipsVideo/submitVideoTranslation");
    ASSERT_TRUE(post);
    // What is submitted has to be the address from the new upload, neither the one in the repeat
    // data nor a path on this computer.
    EXPECT_NE(post->bodyObject().value("video_url").toString(), web);
    EXPECT_TRUE(post->bodyObject().value("video_url").toString().startsWith("http"));
    EXPECT_FALSE(post->bodyObject().contains("audio_title"));
  }
}

TEST_F(OralVideoTest, ASuccessOpensTheWorkAndMarksTheGuideAndTheLastSource) {
  // A table of its own lets the detail route record its arguments in place of opening the real
  // page. The tab is still built by the app's own route, and the transitions are off.
  RouteTable table;
  QList<RouteArgs> details;
  table.add("/nav", [](const RouteArgs& a) -> Page* { return new Page(a); }, Transition::none);
  table.add("/aiVideoOralCreate", appRoutes().find("/aiVideoOralCreate")->build, Transition::none);
  table.add("/aiVideoDetail", [&](const RouteArgs& a) -> Page* {
    details << a;
    return new Page(a);
  }, Transition::none);
  router = std::make_unique<Router>(window.get(), std::move(table));
  setRouter(router.get());
  router->toNamed(QStringLiteral("/nav"));
  const PickedVideo e = stored("used", "https://cos.test/used.mp4");
  storeHistory({e});
  OralCreateVideoPage* tab = openTab();
  ASSERT_TRUE(tab);
  auto l = tab->logic();
  ASSERT_TRUE(until([&] { return l->state.history.size() == 1; }));
  Task<> p = l->setPickedVideo(l->state.history[0]);
  // The back end answers this voice with 11005. The form has to stay open, and neither the detail
  // page nor the guide mark may follow from it.
  l->selectAudio(oralVideoAudio("warn", "recording"));
  Task<> refused = l->submit();
  ASSERT_TRUE(until([&] { return l->submitsEnded() == 1; }));
  EXPECT_TRUE(details.isEmpty()) << "11005 keeps the form";
  EXPECT_FALSE(prefs().getBool(kOralHideGuideKey));

  l->selectAudio(oralVideoAudio("a3", "recording"));
  Task<> s = l->submit();
  // The opened detail page is the sign of success, so it is waited for in place of the task.
  ASSERT_TRUE(until([&] { return details.size() == 1; }));
  const VideoWorksInfo work = details[0].value("artinfo").value<VideoWorksInfo>();
  EXPECT_TRUE(work.works_id.startsWith("oral-video-"));
  EXPECT_EQ(work.status, "0");
  // The size travels with the work as text and comes from the stored entry, 160 x 120.
  EXPECT_EQ(work.video_width, "160");
  EXPECT_EQ(work.video_height, "120");
  EXPECT_TRUE(prefs().getBool(kOralHideGuideKey));
  EXPECT_EQ(prefs().getText(kOralLastTypeKey), "recording");
  // The next open of the video module skips its guide; the picture module still has its own.
  EXPECT_EQ(oralVideoRoute(voiceModule("lips_video"), true), "/aiVideoOralCreate");
  EXPECT_EQ(oralVideoRoute(voiceModule("lips_image"), true), "/aiVideoOralGuidImage");

  // Opened again, the card of the source used carries "上次使用".
  OralCreateVideoPage* again = openTab();
  ASSERT_TRUE(again);
  // Each card is compared with the source used, so the mark has to be on the recording card and
  // absent from the others.
  for (VoiceSourceCard* c : again->voiceCards())
    EXPECT_EQ(c->isLast(), c->option().source == DubbingType::recording) << c->option().source.key().toStdString();
}

TEST_F(OralVideoTest, AnExampleRefillsTheVideoTab) {
  OralCreateVideoPage* tab = openTab();
  ASSERT_TRUE(tab);
  auto* entry = shown<DigitalHumanPage>();
  ASSERT_TRUE(entry);
  const int before = tab->logic()->reloadsEnded();
  // An array is not an example object and must be passed over. Only the second call may reload the
  // tab, which is why the count has to stop at exactly `before + 1`.
  entry->logic()->applyExample("lips_video", "[1]");
  entry->logic()->applyExample("lips_video", R"({"audio_url":"https://x.test/e.wav","audio_title":"示例"})");
  ASSERT_TRUE(until([&] { return tab->logic()->reloadsEnded() == before + 1 && tab->logic()->state.selectedAudio; }));
  // The title of the example becomes the start of the voice's name, followed by an underscore and
  // a part that is not compared.
  EXPECT_TRUE(tab->logic()->state.selectedAudio->audio_name.startsWith("示例_"));
  EXPECT_EQ(tab->logic()->state.selectedAudio->type, "extract");
  EXPECT_EQ(entry->currentTab(), 0);
}
