// The audio of a video file made into a registered dubbing audio, with the file dialog
// faked, generated clips, the real ffmpeg and the local back end; and an audio known only by
// its address registered the same way.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <chrono>

#include "app/core/log.h"
#include "app/features/talking_head/audio_edit_sheet.h"
#include "app/features/talking_head/audio_progress_sheet.h"
#include "app/features/talking_head/oral_file_logic.h"
#include "app/media/media_cache.h"
#include "app/media/temp_folder.h"
#include "app/widgets/media/trim_sheet.h"
#include "tavrin/channels.h"
#include "tavrin/texture_registry.h"
#include "video_player/video_player_plugin.h"
#include "tests/backend/voice_studio.h"
#include "tests/support/pump.h"
#include "tests/talking_head/voice_fixture.h"

using localbackend::Reply;

namespace {

// Reads the first audio stream as ffprobe describes it. If ffprobe fails or finds no stream the
// object is empty, and the caller's checks on its values fail. ffprobe writes the sample rate and
// duration as strings but the channel count as a number, so callers convert them differently.
QJsonObject fileFlowProbeAudio(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_streams", "-select_streams", "a", "-of", "json", path});
  p.waitForFinished(30000);
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("streams").toArray().first().toObject();
}

}  // namespace

// Runs the flow with its real sheets and a real ffmpeg, so waits on outside work use until() with
// long limits, while step() moves the fake time that the sheets' polls and animations run on.
class FileFlowTest : public VoiceFixture {
 public:
  void SetUp() override {
    VoiceFixture::SetUp();
    // The trim sheet plays the clip on the real player.
    videoPlayer = std::make_unique<tavrin::plugins::VideoPlayerPlugin>(tavrin::TextureRegistry::instance(),
                                                                      tavrin::plugins::VideoPlayerOptions{true});
    // Stands in for the file dialog. The handler holds `this`, so TearDown has to take it out
    // before the fixture goes.
    tavrin::ChannelRegistry::instance().setMethodHandler(
        "file_selector", [this](const QString&, const QVariant&, tavrin::MethodResult result) {
          ++picks;
          // An empty answer is sent as a success without a value, which the flow takes as nothing
          // picked, not as an error.
          result(pickAnswer.isEmpty() ? tavrin::ChannelReply::success(QVariant()) : tavrin::ChannelReply::success(pickAnswer));
        });
  }
  void TearDown() override {
    tavrin::ChannelRegistry::instance().setMethodHandler("file_selector", {});
    VoiceFixture::TearDown();
    videoPlayer.reset();
  }
  // Makes a small test picture with a 440 Hz tone, which encodes quickly and gives the flow a real
  // sound track to cut. A failure is reported with EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  QString makeClip(const QString& name, double seconds) {
    const QString path = dir.filePath(name);
    QProcess ff;
    ff.start(QStringLiteral("ffmpeg"),
             {"-v", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("testsrc=size=64x48:rate=5:duration=%1").arg(seconds),
              "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), "-c:v", "libx264",
              "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path});
    ff.waitForFinished(60000);
    EXPECT_EQ(ff.exitCode(), 0);
    return path;
  }
  // Gives null until the sheet is both shown and ready, so it can be polled.
  VideoTrimSheet* trimSheet() {
    VideoTrimSheet* sheet = shown<VideoTrimSheet>();
    return sheet && sheet->isReady() ? sheet : nullptr;
  }
  // Drags a handle in `px` steps while `far`, then a pixel at a time until `done`.
  void dragHandle(VideoTrimSheet* sheet, bool left, const std::function<bool()>& far,
                  const std::function<bool()>& done) {
    VideoTrimEditor* editor = sheet->editorView();
    // A reference, so every pass sees where the last drag left the handles.
    const TrimEditorState& e = sheet->controller()->editor();
    // Each pass is a complete drag of its own. The limit of 2000 ends the loop if the handle can't
    // reach its goal, and the caller's checks on the times then fail.
    for (int i = 0; i < 2000 && !done(); ++i) {
      // The middle of the handle. The right one is measured from the right edge: with a width of
      // 300, `right` at 20 and a handle of 10 it is 300 - 20 - 5 = 275.
      const double x = left ? e.left + e.handleWidth / 2 : e.editorWidth - e.right - e.handleWidth / 2;
      const double px = far() ? 8 : 1;
      editor->dragStart(x);
      // Trimming moves the left handle to the right and the right handle to the left, hence the
      // sign.
      editor->dragUpdate(left ? px : -px);
      editor->dragEnd();
    }
  }
  // Runs the flow up to the naming sheet with the trim chosen as 2.5 to 12.5 s.
  AudioEditSheet* extractTo(std::shared_ptr<OralFileLogic> logic, Task<std::optional<DubbingAudio>>& task) {
    pickAnswer = makeClip(QStringLiteral("clip15.mp4"), 15);
    // The task goes into the caller's variable because the flow is still running when this
    // returns; the test waits for its end there.
    task = logic->extractAudio();
    VideoTrimSheet* sheet = nullptr;
    if (!until([&] { return (sheet = trimSheet()) != nullptr; }, 30000)) return nullptr;
    using std::chrono::milliseconds;
    // The upper limit of 60 s cannot exceed the 15 s clip, while the lower one stays at 10 s.
    EXPECT_EQ(sheet->controller()->editor().maxLength, std::chrono::seconds(15)) << "60 s held to the clip";
    EXPECT_EQ(sheet->controller()->editor().minLength, std::chrono::seconds(10));
    // Coarse steps end 600 ms before the goal, so the last stretch goes pixel by pixel and does
    // not overshoot. A start near 2.4 s and an end near 12.6 s leave about 10.2 s, just above the
    // minimum.
    dragHandle(sheet, true, [&] { return sheet->start() < milliseconds(1800); },
               [&] { return sheet->start() >= milliseconds(2400); });
    dragHandle(sheet, false, [&] { return sheet->end() > milliseconds(13200); },
               [&] { return sheet->end() <= milliseconds(12600); });
    // Below 3 s the start still cuts down to the whole second 2 that the test of the ffmpeg
    // arguments expects.
    EXPECT_LT(sheet->start(), milliseconds(3000));
    EXPECT_GE(sheet->end() - sheet->start(), milliseconds(10000));
    sheet->confirmButton()->click();
    // The cut runs in real time; the sheet's poll then sees it done.
    if (!until([&] { return logic->cutFile().has_value(); }, 60000)) return nullptr;
    // The cut is over: fake time on to the sheet's next poll and its done view's close.
    AudioEditSheet* edit = nullptr;
    // Gives up after 100 steps; the pointer is then null and the caller's ASSERT stops the test.
    for (int i = 0; i < 100 && !(edit = shown<AudioEditSheet>()); ++i) step(100);
    step(800);  // the sheet has slid in
    return edit;
  }

  // Read at the moment the dialog is asked for, so it must be set before extractAudio() is called.
  QString pickAnswer;
  int picks = 0;
  std::unique_ptr<tavrin::plugins::VideoPlayerPlugin> videoPlayer;
};

TEST_F(FileFlowTest, TrimmedCutIsNamedUploadedAndRegistered) {
  auto logic = std::make_shared<OralFileLogic>();
  LogCapture logs;
  Task<std::optional<DubbingAudio>> task;
  AudioEditSheet* edit = extractTo(logic, task);
  ASSERT_TRUE(edit);
  // ffmpeg got whole seconds: from 2 s for 10 s, into "提取音频_<minute>.wav" in the cache.
  const QStringList args = logic->lastCutArguments();
  // The start of at least 2.4 s becomes 2 and the length of 10 to 10.2 s becomes 10: both are cut
  // down, not rounded up.
  EXPECT_EQ(args.mid(args.indexOf("-ss"), 2), (QStringList{"-ss", "00:00:02"}));
  EXPECT_EQ(args.mid(args.indexOf("-t"), 2), (QStringList{"-t", "00:00:10"}));
  EXPECT_TRUE(logs.contains("-ss 00:00:02 -i"));
  EXPECT_TRUE(logs.contains("OralFile 音频提取进度 res: true")) << "the progress sheet ended on its done view";
  const QString cut = *logic->cutFile();
  EXPECT_TRUE(QFileInfo(cut).fileName().startsWith("提取音频_"));
  EXPECT_TRUE(cut.endsWith(".wav"));
  EXPECT_EQ(QFileInfo(cut).absolutePath(), QFileInfo(imageCacheDir()).absoluteFilePath());
  const QJsonObject stream = fileFlowProbeAudio(cut);
  EXPECT_EQ(stream.value("codec_name").toString(), "pcm_s16le");
  EXPECT_EQ(stream.value("sample_rate").toString(), "16000");
  EXPECT_EQ(stream.value("channels").toInt(), 2);
  // Read from the file itself, so this checks what ffmpeg wrote, not just what it was asked for.
  EXPECT_NEAR(stream.value("duration").toString().toDouble(), 10.0, 0.1);
  EXPECT_EQ(edit->audio()->audio_duration, "10");
  // Until the user types a name, the file's own name without ".wav" is proposed.
  EXPECT_EQ(edit->audio()->audio_name, QFileInfo(cut).completeBaseName());

  // From here on the recorded requests come from saving alone.
  backend.clearRequests();
  edit->nameField()->setText("开场白");
  tap(edit->saveButton());
  ASSERT_TRUE(until([&] { return task.isDone(); }, 30000));
  const std::optional<DubbingAudio> audio = task.result();
  ASSERT_TRUE(audio);
  EXPECT_TRUE(audio->audio_id.startsWith("ra"));
  EXPECT_EQ(audio->type, "extract");
  EXPECT_EQ(audio->audio_name, "开场白");
  const QJsonObject pre = backend.lastRequest("/upload/preSign")->bodyObject();
  EXPECT_EQ(pre.value("scene").toString(), "lips_video");
  EXPECT_EQ(pre.value("type").toString(), "audio-extract");
  const QJsonObject registered = backend.lastRequest("/tweetLipsVideo/submitCustomAudio")->bodyObject();
  EXPECT_EQ(registered.value("type").toString(), "extract");
  EXPECT_EQ(registered.value("audio_duration").toString(), "10");
  EXPECT_EQ(registered.value("audio_text").toString(), "");
  EXPECT_TRUE(backend.lastRequest("/tweetLipsVideo/getAudioInfo"));
  EXPECT_FALSE(QFile::exists(cut)) << "the cut goes once the naming sheet has closed";
}

TEST_F(FileFlowTest, CancellingTheNamingDeletesTheCut) {
  auto logic = std::make_shared<OralFileLogic>();
  Task<std::optional<DubbingAudio>> task;
  AudioEditSheet* edit = extractTo(logic, task);
  ASSERT_TRUE(edit);
  const QString cut = *logic->cutFile();
  // Shows that the cut was there, so its absence below means it was deleted.
  ASSERT_TRUE(QFile::exists(cut));
  tap(edit->cancelButton());
  ASSERT_TRUE(until([&] { return task.isDone(); }));
  EXPECT_FALSE(task.result());
  EXPECT_FALSE(QFile::exists(cut));
  EXPECT_FALSE(backend.lastRequest("/tweetLipsVideo/submitCustomAudio"));
}

TEST_F(FileFlowTest, ShortClipsAndMissingLimitsEndWithoutATrim) {
  // Encoded once before the loop, as the rows share the two clips.
  const QString shortClip = makeClip(QStringLiteral("clip5.mp4"), 5);
  const QString longClip = makeClip(QStringLiteral("clip15.mp4"), 15);
  struct Row {
    const char* name;
    QString clip;
    std::optional<Reply> limit;  // nothing: the back end's own
    QStringList toasts;
  };
  // Only the clip that is too short tells the user why. A limit that failed or has the wrong shape
  // ends the flow silently, and so does an empty pick.
  const Row rows[] = {
      {"a 5 s clip", shortClip, std::nullopt, {"视频时长不足 10 秒"}},
      {"a failed limit request", longClip, Reply::failure(10500, "服务繁忙"), {}},
      {"a limit as a list", longClip, Reply::ok(QJsonObject{{"config", QJsonObject{{"duration", QJsonArray{10, 60}}}}}), {}},
      {"no config", longClip, Reply::ok(QJsonObject()), {}},
      {"nothing picked", QString(), std::nullopt, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.limit) {
      // Copied into the handler, which stays with the back end after this pass of the loop is
      // over.
      const Reply r = *row.limit;
      backend.on("/tweetLipsVideo/recordingDubbing", [r](const localbackend::Request&) { return r; });
    } else {
      // Takes away the answer an earlier row put in, so the back end's own limit applies again.
      backend.off("/tweetLipsVideo/recordingDubbing");
    }
    toasts.clear();
    pickAnswer = row.clip;
    auto logic = std::make_shared<OralFileLogic>();
    Task<std::optional<DubbingAudio>> task = logic->extractAudio();
    ASSERT_TRUE(until([&] { return task.isDone(); }, 30000));
    EXPECT_FALSE(task.result());
    EXPECT_EQ(toasts, row.toasts);
    EXPECT_FALSE(shown<VideoTrimSheet>());
    // No arguments means that ffmpeg was never started.
    EXPECT_TRUE(logic->lastCutArguments().isEmpty());
  }
}

TEST_F(FileFlowTest, RegisterAudioUrlTakesOnlyWebAddresses) {
  // In milliseconds. The audio below claims a duration of "0", so the flow measures it: 7800
  // becomes "7".
  player->duration = 7800;
  QDir cache(imageCacheDir());
  auto media = [&] {
    QStringList files = cache.entryList(QDir::Files);
    files.removeIf([](const QString& f) { return f.endsWith(".json"); });  // the cache's index
    return files;
  };
  // Compared with the list after the flow, so a download left behind would show up as an extra
  // file.
  const QStringList before = media();
  auto logic = std::make_shared<OralFileLogic>();
  DubbingAudio remote;
  remote.type = "extract";
  remote.audio_name = "AI 配音_202612171200";
  remote.audio_url = QString::fromStdString(backend.baseUrl()) + "voice/sample/renew1.wav";
  remote.audio_duration = "0";
  Task<std::optional<DubbingAudio>> task = logic->registerAudioUrl(remote);
  ASSERT_TRUE(until([&] { return task.isDone(); }, 30000));
  ASSERT_TRUE(task.result());
  EXPECT_TRUE(task.result()->audio_id.startsWith("ra"));
  const QJsonObject registered = backend.lastRequest("/tweetLipsVideo/submitCustomAudio")->bodyObject();
  EXPECT_EQ(registered.value("audio_duration").toString(), "7") << "measured by the player, whole seconds";
  EXPECT_EQ(registered.value("type").toString(), "extract");
  EXPECT_EQ(backend.lastRequest("/upload/preSign")->bodyObject().value("type").toString(), "audio-extract");
  EXPECT_EQ(media(), before) << "the download is deleted";

  // Local texts are never read, sent or deleted.
  const QString own = QDir(appTempDir()).filePath("own.wav");
  // A real sample inside the app's own folder, so it is refused for the form of its address, not
  // because it is missing or unreadable.
  QFile f(own);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray::fromStdString(localbackend::VoiceStudio::sampleWav("own")));
  f.close();
  // An absolute path, the app's own file, the same file as a file address, and the path of an
  // asset.
  for (const QString& text : {QStringLiteral("/etc/hosts"), own, QStringLiteral("file://") + own, QStringLiteral("assets/media/incoming-call.aac")}) {
    SCOPED_TRACE(text.toStdString());
    backend.clearRequests();
    DubbingAudio local = remote;
    local.audio_url = text;
    Task<std::optional<DubbingAudio>> t = logic->registerAudioUrl(local);
    ASSERT_TRUE(until([&] { return t.isDone(); }));
    EXPECT_FALSE(t.result());
    // No request at all, so nothing was uploaded or registered.
    EXPECT_TRUE(backend.requests().empty());
  }
  EXPECT_TRUE(QFile::exists(own));
  EXPECT_TRUE(QFile::exists("/etc/hosts"));
}
