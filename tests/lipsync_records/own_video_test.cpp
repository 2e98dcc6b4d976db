// The own-video sequence over the creation pages' settings, against the local back end with a
// fake file dialog and a trim sheet that answers at once: the length check, the part chosen,
// the re-encoding, the upload, the cover, the progress for the ring and every failure's end.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <cmath>
#include <optional>
#include <vector>

#include "app/backend/backend_hooks.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/core/translations.h"
#include "app/media/media_convert.h"
#include "app/media/own_video.h"
#include "app/media/temp_folder.h"
#include "app/widgets/media/own_video_ring.h"
#include "app/widgets/media/trim_sheet.h"
#include "tavrin/texture_registry.h"
#include "video_player/video_player_plugin.h"
#include "app/paint/colors.h"
#include "tests/lipsync_records/lipsync_fixture.h"

using localbackend::LocalBackend;
using localbackend::Reply;
using localbackend::Request;
using VM = OwnVideoMember;
using namespace std::chrono_literals;

namespace {

// Without a default the compiler can warn about a member that has no name here; the last return
// covers values outside the enumeration.
const char* videoMemberName(VM m) {
  switch (m) {
    case VM::talkingHead: return "talking head";
    case VM::customLipSync: return "custom lip sync";
    case VM::customDance: return "custom dance";
  }
  return "?";
}

// A clip of `seconds` at 160 x 120 with a tone, made by ffmpeg from lavfi.
void makeClip(const QString& path, double seconds) {
  // Both sources are generated by ffmpeg itself, so no media files have to be kept with the tests,
  // and "-shortest" ends the clip with the shorter stream.
  QProcess p;
  p.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
          {"-v", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("testsrc=size=160x120:rate=25:duration=%1").arg(seconds),
           "-f", "lavfi", "-i", QStringLiteral("sine=duration=%1").arg(seconds), "-c:v", "libx264", "-preset",
           "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path});
  // Also false when ffmpeg was not found or did not start. The ASSERT macros need a function
  // returning void, so a helper like this cannot hand back a result.
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// One call of the page's setProgress. The request count places it in time: 0 means the re-encoding
// phase, 1 or more means the upload has begun.
struct ProgressStep {
  double progress;
  bool uploading;
  size_t preSigns;  // pre-sign requests seen when it was reported
};

// The limits one trim request came with, kept in the order the trim function receives them.
struct TrimAsked {
  TrimDuration max, min, initial;
};

// Runs the video sequence with real ffmpeg work against the local back end. The trim sheet is
// replaced by an immediate answer, and toasts, trim requests, progress steps and handed-on videos
// are recorded for comparison.
class OwnVideoTest : public LipSyncFixture {
 protected:
  // The clips are encoded once for the whole suite because that is slow; tests must leave them
  // unchanged. They lie on either side of a 5 s minimum, and the third has a video's name but
  // plain text inside. The space and the capital .MOV in the second name also put path handling
  // and suffix matching to the test.
  static void SetUpTestSuite() {
    clips_ = new QTemporaryDir();
    short_ = clips_->filePath("short.mp4");
    makeClip(short_, 4.9);
    enough_ = clips_->filePath("enough clip.MOV");
    makeClip(enough_, 5.0);
    broken_ = clips_->filePath("broken.mp4");
    QFile f(broken_);
    f.open(QIODevice::WriteOnly);
    f.write("no video in here");
  }
  // Deleting the QTemporaryDir removes the folder with all the clips.
  static void TearDownTestSuite() { delete clips_; }

  // The base SetUp() runs first because it brings up the client and the window; the toast hook is
  // saved before it is replaced.
  void SetUp() override {
    LipSyncFixture::SetUp();
    previousToast_ = backendHooks().showToast;
    backendHooks().showToast = [this](const QString& text, int, QPointF) { toasts << text; };
    // Cleared before and after each test, so that a stored value cannot carry over from one test
    // to another.
    prefs().remove(kHwAccelKey);
  }
  void TearDown() override {
    // The recording hook captures this fixture, so the earlier one must be back before the fixture
    // is destroyed.
    backendHooks().showToast = previousToast_;
    // Puts the upload mode and the pre-sign handler back even when a test stopped early, and does
    // so before the base class disconnects the back end.
    backend.setUploadMode(LocalBackend::UploadMode::Accept);
    backend.off("/upload/preSign");
    prefs().remove(kHwAccelKey);
    LipSyncFixture::TearDown();
  }

  // The member's row with a minimum length, a trim sheet that answers `range` and records
  // what it was asked, and a page that records its progress and what it was handed.
  OwnVideoSettings settingsOf(VM member, int minSeconds, std::optional<VideoTrimRange> range) {
    OwnVideoSettings s = ownVideoSettings(member);
    // Replaces the minimum alone; the maximum stays the page's own, which lets the tests compare
    // what the sheet was asked with the real row.
    s.duration.min = minSeconds;
    // Ignores the file and answers at once. An empty `range` stands for a sheet that was closed
    // without a choice.
    s.trim = [this, range](LocalFile, TrimDuration max, TrimDuration min, TrimDuration initial)
        -> Task<std::optional<VideoTrimRange>> {
      trims.push_back({max, min, initial});
      co_return range;
    };
    s.setProgress = [this](double p, bool uploading) {
      // Reads the request count at the moment of the report; taken later, it could no longer tell
      // the two phases apart.
      steps.push_back({p, uploading, backend.requestCount("/upload/preSign")});
    };
    s.handOn = [this](PickedVideo v) -> Task<> {
      handed.push_back(v);
      co_return;
    };
    return s;
  }
  void run(OwnVideoSettings s, const QString& pick) {
    nextPick = pick;
    Task<> task = ownvideo::start(std::move(s));
    // ffmpeg works in real time, so this pumps for up to 60 s and does not step the FakeClock as
    // settleUntil() does.
    ASSERT_TRUE(pumpUntil([&] { return task.isDone(); }, 60000));
  }
  // Lists every file and not just JPEGs, so a leftover video is noticed as well as a leftover
  // cover.
  QStringList customFiles() const {
    return QDir(customDir()).entryList(QDir::Files, QDir::Name);
  }
  // Called at the start of each row. It also resets the back end's request list, on which
  // ProgressStep::preSigns depends; files written by earlier rows stay.
  void clearRecords() {
    toasts.clear();
    trims.clear();
    steps.clear();
    handed.clear();
    backend.clearRequests();
  }
  // Every path ends with progress 0 and uploading off; nothing reported means nothing began.
  void expectEndedClean() {
    // Callers that need proof that something began must check `steps` themselves, as an empty list
    // passes here.
    if (steps.empty()) return;
    EXPECT_EQ(steps.back().progress, 0.0);
    EXPECT_FALSE(steps.back().uploading);
  }

  // Static because SetUpTestSuite() fills them before any fixture object exists; inline allows the
  // definition inside the class.
  static inline QTemporaryDir* clips_ = nullptr;
  static inline QString short_, enough_, broken_;
  decltype(BackendHooks::showToast) previousToast_;
  QStringList toasts;
  std::vector<TrimAsked> trims;
  std::vector<ProgressStep> steps;
  std::vector<PickedVideo> handed;
};

TEST(OwnVideoRows, EachPageHasItsRow) {
  struct Row {
    VM member;
    const char* pickLog;
    const char* logPrefix;
    MinMaxLimit duration;
    QStringList suffixes;
    const char* prefix;
    QStringList extra;
    const char* scene;
  };
  // The talking head differs from the custom pages in its 10 to 300 s range, in accepting .mp4
  // alone and in asking ffmpeg for one audio channel. The pixel, frame rate and bit limits checked
  // below are the same for all three.
  const Row rows[] = {
      {VM::talkingHead, "AIVEFile 选择视频: ", "OralCreate ", {10, 300}, {".mp4"}, "oral_", {"-ac", "1"}, ""},
      {VM::customLipSync, "自定义口型 选择视频: ", "自定义口型 ", {5, 600}, {".mp4", ".mov"}, "lipsync_", {}, "lips_sync"},
      {VM::customDance, "自定义口型 选择视频: ", "自定义跳舞 ", {5, 600}, {".mp4", ".mov"}, "showpro_", {}, "video_dance_pro"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(videoMemberName(r.member));
    const OwnVideoSettings s = ownVideoSettings(r.member);
    EXPECT_EQ(s.pickLog, QString::fromUtf8(r.pickLog));
    EXPECT_EQ(s.logPrefix, QString::fromUtf8(r.logPrefix));
    EXPECT_EQ(s.duration, r.duration);
    EXPECT_EQ(s.pixel, MinMaxLimit(360, 2048));
    EXPECT_EQ(s.fps, MinMaxLimit(15, 60));
    EXPECT_EQ(s.bit, MinMaxLimit(0, 800000));
    EXPECT_EQ(s.suffixes, r.suffixes);
    EXPECT_EQ(s.namePrefix, QString::fromUtf8(r.prefix));
    EXPECT_EQ(s.extraArguments, r.extra);
    EXPECT_EQ(s.scene, QString::fromUtf8(r.scene));
  }

  const QStringList mov{".mp4", ".mov"};
  // The picked file's suffix is kept, in its own spelling, when the list holds it regardless of
  // case: ".MOV" matches ".mov" and stays ".MOV". A suffix that is not in the list, or no suffix
  // at all, gives ".mp4".
  EXPECT_EQ(ownVideoOutputName("lipsync_", 12, "/a/clip.MOV", mov), "lipsync_12.MOV");
  EXPECT_EQ(ownVideoOutputName("lipsync_", 12, "/a/clip.avi", mov), "lipsync_12.mp4");
  EXPECT_EQ(ownVideoOutputName("oral_", 12, "/a/clip.mov", {".mp4"}), "oral_12.mp4");
  EXPECT_EQ(ownVideoOutputName("showpro_", 12, "/a/clip", mov), "showpro_12.mp4");
}

// Before anything is prepared: no pick, too short, no video, the sheet closed or an empty part.
TEST_F(OwnVideoTest, LengthCheckAndTrimSheet) {
  // The translated text has a #MIN# placeholder. Every row that expects this toast has a minimum
  // of 5, so one text serves them all.
  const QString tooShort = tr_("aivideo_oral_create_video_duration_limit").replace("#MIN#", "5");
  struct Row {
    const char* name;
    VM member;
    int minSeconds;
    QString pick;  // "": cancelled
    bool trimAsked;
    QString toast;
    std::optional<VideoTrimRange> answer = std::nullopt;  // the sheet's; nothing: closed
  };
  // The limit is inclusive and nothing is rounded: 4.9 s fails against 5 and 5.0 s passes. A file
  // without video counts as too short under a minimum of 5 but gets through with 0. The last two
  // rows give parts of 0 s and -2 s, which must end like a closed sheet; rows without an answer
  // are a closed sheet.
  const std::vector<Row> rows = {
      {"cancelled", VM::customLipSync, 5, "", false, ""},
      {"4.9 s against 5 is refused", VM::customLipSync, 5, short_, false, tooShort},
      {"4.9 s refused for the talking head too", VM::talkingHead, 5, short_, false, tooShort},
      {"5.0 s reaches the sheet", VM::customDance, 5, enough_, true, ""},
      {"5.0 s reaches the sheet for the talking head", VM::talkingHead, 5, enough_, true, ""},
      {"no video has no length", VM::customLipSync, 5, broken_, false, tooShort},
      {"no minimum lets it reach the sheet", VM::customLipSync, 0, broken_, true, ""},
      {"an empty part prepares nothing", VM::customLipSync, 5, enough_, true, "", VideoTrimRange{2s, 2s}},
      {"a reversed part prepares nothing", VM::customDance, 5, enough_, true, "", VideoTrimRange{3s, 1s}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearRecords();
    run(settingsOf(row.member, row.minSeconds, row.answer), row.pick);
    EXPECT_EQ(toasts, row.toast.isEmpty() ? QStringList() : QStringList{row.toast});
    ASSERT_EQ(trims.size(), row.trimAsked ? 1u : 0u);
    // The sheet is offered the page's maximum as both limit and first selection, 600 s on the
    // custom pages, although the clip lasts 5 s. Holding that to the clip's length is left to the
    // sheet.
    if (row.trimAsked) {
      const int max = ownVideoSettings(row.member).duration.max;
      EXPECT_EQ(trims[0].max, std::chrono::seconds(max));
      EXPECT_EQ(trims[0].min, std::chrono::seconds(row.minSeconds));
      EXPECT_EQ(trims[0].initial, std::chrono::seconds(max));
    }
    // Not even a report of 0 is allowed here: the ring must not appear for a video that was never
    // accepted.
    EXPECT_TRUE(steps.empty()) << "nothing was prepared";
    EXPECT_TRUE(handed.empty());
    EXPECT_FALSE(busyUp);
    EXPECT_TRUE(customFiles().isEmpty());
  }
}

// Pick, trim, re-encode, upload, cover and hand on, for each page.
TEST_F(OwnVideoTest, PreparedAndHandedOn) {
  // Puts a picked file into the app's own temporary folder, to prove that the sequence does not
  // delete it as one of its own. The folder is made first since QFile::copy() does not create it.
  const QString inside = QDir(appTempDir()).filePath("picked inside.mp4");
  QDir().mkpath(appTempDir());
  ASSERT_TRUE(QFile::copy(enough_, inside));
  struct Row {
    const char* name;
    VM member;
    QString pick;
    const char* scene;
    const char* extension;
  };
  // The suffix follows the picked name: custom lip sync keeps .MOV, the copy is named .mp4, and
  // the talking head turns .MOV into .mp4 because its list does not hold .mov.
  const std::vector<Row> rows = {
      {"custom lip sync keeps .MOV", VM::customLipSync, enough_, "lips_sync", ".MOV"},
      {"custom dance from the temporary folder", VM::customDance, inside, "video_dance_pro", ".mp4"},
      {"talking head", VM::talkingHead, enough_, "lips_video", ".mp4"},
  };
  LogCapture logs;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearRecords();
    // From 1 s to 5 s, so the prepared video must report 4 s and not the clip's full 5 s.
    const VideoTrimRange range{1s, 5s};
    run(settingsOf(row.member, 5, range), row.pick);
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(", ").toStdString();
    ASSERT_EQ(handed.size(), 1u);
    const PickedVideo& v = handed[0];
    EXPECT_TRUE(v.video.startsWith(QString::fromStdString(backend.baseUrl()) + "cos/")) << v.video.toStdString();
    EXPECT_EQ(v.cover, "");
    EXPECT_EQ(v.duration, std::optional<std::chrono::microseconds>(4s));
    // The frame keeps the clip's 160 x 120, and the cover taken from it has the same size.
    EXPECT_EQ(v.video_width, 160);
    EXPECT_EQ(v.video_height, 120);
    const QFileInfo out(v.path);
    EXPECT_EQ(out.absolutePath(), QFileInfo(customDir()).absoluteFilePath());
    EXPECT_TRUE(out.fileName().startsWith(ownVideoSettings(row.member).namePrefix)) << v.path.toStdString();
    EXPECT_TRUE(out.fileName().endsWith(row.extension)) << v.path.toStdString();
    EXPECT_TRUE(out.size() > 0);
    EXPECT_EQ(QImage(v.path_cover).size(), QSize(160, 120));
    // Video and cover share one name and differ in the suffix, which keeps the pair recognisable
    // in the folder.
    EXPECT_EQ(QFileInfo(v.path_cover).completeBaseName(), out.completeBaseName());
    EXPECT_TRUE(QFileInfo::exists(row.pick)) << "the picked file is the user's and stays";

    const auto preSigns = backend.requestsTo("/upload/preSign");
    ASSERT_EQ(preSigns.size(), 1u);
    EXPECT_EQ(preSigns[0].bodyObject().value("scene").toString(), row.scene);
    EXPECT_EQ(preSigns[0].bodyObject().value("type").toString(), "video");

    // The ring: starts at 0, only moves forward, at most 0.7 before the upload, 0.7 to 0.9
    // while it runs, then 0 with uploading off.
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps.front().progress, 0.0);
    EXPECT_TRUE(steps.front().uploading);
    bool transcoded = false;
    bool uploaded = false;
    // Leaves out the first and last steps: the first is checked above, and the last falls back to
    // 0, so it would break the rule that progress only rises.
    for (size_t i = 1; i + 1 < steps.size(); ++i) {
      const ProgressStep& st = steps[i];
      EXPECT_TRUE(st.uploading);
      // Strictly greater, so a repeated value fails too. If the re-encoding ended on exactly 0.7,
      // the first upload step has to be above it.
      EXPECT_GT(st.progress, steps[i - 1].progress) << "step " << i;
      if (st.preSigns == 0) {
        EXPECT_LE(st.progress, 0.7);
        transcoded = true;
      } else {
        EXPECT_GE(st.progress, 0.7);
        EXPECT_LE(st.progress, 0.9);
        uploaded = true;
      }
    }
    // Without these two flags the loop would also pass when one of the phases reported nothing.
    EXPECT_TRUE(transcoded);
    EXPECT_TRUE(uploaded);
    expectEndedClean();
    EXPECT_FALSE(busyUp);
  }
  for (const QString& line : logs.lines()) EXPECT_FALSE(line.contains("sign=")) << line.toStdString();
  EXPECT_TRUE(logs.contains(QString::fromUtf8("自定义口型 video {")));
  // The talking head's mono audio.
  const QStringList commands = logs.lines().filter("ffmpeg command: ").filter("-filter:v");
  // The talking head is the last row, so the last matching command is its own. Filtering on
  // "-filter:v" leaves the ffmpeg runs that re-encode and drops others without a video filter.
  ASSERT_FALSE(commands.isEmpty());
  // The space after the 1 keeps a longer number, such as 10, from matching.
  EXPECT_TRUE(commands.last().contains("-ac 1 ")) << commands.last().toStdString();
}

// A failure after the sheet: the message, the output gone, the ring back to 0.
TEST_F(OwnVideoTest, FailuresEndClean) {
  using UM = LocalBackend::UploadMode;
  struct Row {
    const char* name;
    QString pick;
    int minSeconds;
    UM mode;
    bool preSignFails;
    QString toast;
    size_t preSigns;
  };
  // Each row breaks a later or earlier stage. The first two get as far as one pre-sign; the failed
  // pre-sign shows no toast from this sequence. The broken file needs a minimum of 0 to pass the
  // length check and then fails in ffmpeg, before any request.
  const std::vector<Row> rows = {
      {"refused PUT", enough_, 5, UM::Refuse, false, tr_("aivideo_oral_create_video_upload_error"), 1},
      {"failed pre-sign", enough_, 5, UM::Accept, true, "", 1},
      {"failed re-encoding", broken_, 0, UM::Accept, false, tr_("aivideo_oral_create_video_cut_error"), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearRecords();
    backend.setUploadMode(row.mode);
    if (row.preSignFails)
      backend.on("/upload/preSign", [](const Request&) { return Reply::failure(10010, "busy"); });
    run(settingsOf(VM::customLipSync, row.minSeconds, VideoTrimRange{0s, 5s}), row.pick);
    // Removed straight after the run, so the next row meets the back end's usual answer.
    backend.off("/upload/preSign");
    EXPECT_EQ(toasts, row.toast.isEmpty() ? QStringList() : QStringList{row.toast});
    EXPECT_EQ(backend.requestCount("/upload/preSign"), row.preSigns);
    EXPECT_TRUE(handed.empty());
    // Nothing may stay in the folder, whichever stage failed, while the picked file must still
    // exist.
    EXPECT_TRUE(customFiles().isEmpty()) << customFiles().join(", ").toStdString();
    EXPECT_TRUE(QFileInfo::exists(row.pick));
    // Proves that preparation had begun; otherwise expectEndedClean() would pass on an empty list.
    ASSERT_FALSE(steps.empty());
    EXPECT_TRUE(steps.front().uploading);
    expectEndedClean();
    EXPECT_FALSE(busyUp);
  }
}

// The ring fills clockwise from twelve o'clock, over its track, and holds odd values to 0..1.
TEST_F(OwnVideoTest, RingShowsTheProgress) {
  // A local child of the window: it is destroyed at the end of the test, before TearDown() deletes
  // the window, so it is not deleted twice.
  OwnVideoRing ring(window.get());
  // Larger than the size hint, so the ring's place has to be taken from ringRect() and not from
  // the widget's edges.
  ring.resize(ring.sizeHint() + QSize(40, 40));
  ring.show();
  const QColor arc = kPrimaryColor;
  // The colour on the ring's middle line at `degrees` clockwise from twelve o'clock.
  auto colourAt = [&](double degrees) {
    const QImage image = ring.grab().toImage();
    const QRectF box = QRectF(ring.ringRect());
    // su(5) inwards from the edge of the ring's box, which puts the sample inside the stroke and
    // away from its smoothed edges.
    const double radius = box.width() / 2 - su(5);
    const double a = degrees * M_PI / 180;
    // Widget y grows downwards, hence the minus: 0 degrees gives (0, -radius), the top, and 90
    // degrees gives (radius, 0), the right.
    const QPointF at = box.center() + QPointF(radius * std::sin(a), -radius * std::cos(a));
    return image.pixelColor(at.toPoint());
  };
  struct Row {
    double progress;
    double held;
    std::vector<std::pair<double, bool>> arcAt;  // degrees, arc colour there
  };
  // Progress times 360 is the end of the arc: 0.25 ends at 90 degrees, so 45 is coloured and 135
  // is not; 0.75 ends at 270, so 200 is coloured and 300 is not. 1.5 is held to 1, while -1 and
  // NaN become 0. The samples keep clear of the arc's ends, where colours blend.
  const std::vector<Row> rows = {
      {0, 0, {{10, false}, {180, false}}},
      {0.25, 0.25, {{45, true}, {135, false}, {300, false}}},
      {0.75, 0.75, {{45, true}, {200, true}, {300, false}}},
      {1.5, 1, {{300, true}}},
      {-1, 0, {{45, false}}},
      {std::nan(""), 0, {{45, false}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.progress);
    ring.setProgress(row.progress);
    // Exact comparison also settles the NaN row, since a stored NaN would equal nothing, not even
    // itself.
    EXPECT_EQ(ring.progress(), row.held);
    for (const auto& [degrees, isArc] : row.arcAt) {
      const QColor c = colourAt(degrees);
      EXPECT_EQ(c == arc, isArc) << degrees << " degrees: " << c.name().toStdString();
    }
  }
  auto* text = ring.findChild<QWidget*>("own_video_ring_text");
  ASSERT_TRUE(text);
  EXPECT_GT(text->geometry().top(), ring.ringRect().bottom()) << "the text sits under the ring";
  // Saves a picture for looking at when the variable names a folder; no check depends on it.
  if (qEnvironmentVariableIsSet("OWN_VIDEO_SHOTS")) {
    ring.setProgress(0.6);
    ring.grab().save(qEnvironmentVariable("OWN_VIDEO_SHOTS") + "/ring.png");
  }
}

// Without a stand-in the real trim sheet asks for the part: its limits are the page's, and the
// range it confirms is the part prepared.
TEST_F(OwnVideoTest, TheTrimSheetChoosesThePart) {
  // Serves the real sheet's video player. Declared before the task, it is destroyed after it, so
  // the player outlasts the sequence that uses it.
  tavrin::plugins::VideoPlayerPlugin player{tavrin::TextureRegistry::instance(), {true}};
  OwnVideoSettings s = settingsOf(VM::customLipSync, 5, std::nullopt);
  // An empty trim function is what makes start() open the app's own sheet.
  s.trim = {};
  nextPick = enough_;
  Task<> task = ownvideo::start(s);
  VideoTrimSheet* sheet = nullptr;
  ASSERT_TRUE(settleUntil([&] {
    // Reset on each poll, so a sheet deleted since the last one is not used again. The search
    // covers all of the application's widgets and does not rely on the sheet being inside
    // `window`.
    sheet = nullptr;
    for (QWidget* w : QApplication::allWidgets())
      if (auto* found = dynamic_cast<VideoTrimSheet*>(w)) sheet = found;
    return sheet && sheet->isReady();
  }, 30000));
  EXPECT_EQ(sheet->controller()->editor().minLength, std::chrono::seconds(5));
  // The page's 600 s held to the clip's own length.
  EXPECT_EQ(sheet->controller()->editor().maxLength, std::chrono::seconds(5));
  // Copied before the click, because confirming closes the sheet and its range may no longer be
  // readable.
  const VideoTrimRange chosen{sheet->start(), sheet->end()};
  EXPECT_GT(chosen.end, chosen.start);
  sheet->confirmButton()->click();
  ASSERT_TRUE(pumpUntil([&] { return task.isDone(); }, 60000));
  ASSERT_EQ(handed.size(), 1u);
  // The duration handed on comes from the confirmed range, so it must match to the microsecond.
  EXPECT_EQ(handed[0].duration, std::optional<std::chrono::microseconds>(chosen.end - chosen.start));
  EXPECT_TRUE(toasts.isEmpty());
  expectEndedClean();
}

}  // namespace
