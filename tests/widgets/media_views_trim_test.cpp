// The video trimmer: the strip's layout, the controller's corrections and playback, and the
// trim sheet over a real 30 s video with its thumbnails from ffmpeg.

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtWidgets/QAbstractButton>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/page.h"
#include "app/core/router.h"
#include "app/core/translations.h"
#include "app/core/units.h"
#include "app/media/media_convert.h"
#include "app/media/thumbnail_strip.h"
#include "app/media/video_player_client.h"
#include "app/media/video_trim_controller.h"
#include "app/widgets/media/trim_sheet.h"
#include "media_views_support.h"
#include "tests/support/shown_toast.h"
#include "tavrin/texture_registry.h"
#include "video_player/video_player_plugin.h"

using namespace media_views;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

TEST(MediaViewsTrim, StripLayoutTable) {
  struct Row {
    const char* name;
    double visibleWidth;
    TrimDuration duration;
    double aspect;
    double fullWidth;
    int count;
  };
  // At the same scale 4 s would take only about 146 px, yet the expected strip is the full 476: a
  // video shorter than the span is stretched to the visible width. A width of zero must give an
  // empty layout.
  const std::vector<Row> rows = {
      // Editor 500 with handles of 12: 476 visible, 13 s of video in it.
      {"30 s video scrolls", 476, seconds(30), 16.0 / 9.0, 30000.0 / (13000.0 / 476.0), 10},
      {"4 s video fits", 476, seconds(4), 16.0 / 9.0, 476, 4},
      {"square video", 476, seconds(30), 1.0, 30000.0 / (13000.0 / 476.0), 18},
      {"no width", 0, seconds(30), 1.0, 0, 0},
  };
  for (const Row& row : rows) {
    const TrimThumbnailLayout l = layoutTrimThumbnails(row.visibleWidth, 60, row.duration, seconds(13), row.aspect);
    EXPECT_NEAR(l.fullWidth, row.fullWidth, 1e-6) << row.name;
    EXPECT_EQ(l.thumbnailCount, row.count) << row.name;
    // The cells share the strip's width exactly, so each is a little wider than its natural 106.7
    // px (about 109.8 for ten cells). The row without cells has no such sum to check.
    if (row.count) EXPECT_NEAR(l.thumbnailWidth * row.count, row.fullWidth, 1e-6) << row.name;
  }
  EXPECT_NEAR(layoutTrimThumbnails(476, 60, seconds(30), seconds(13), 16.0 / 9.0).fullWidth, 1098.5, 0.05);
  // The index counts from 1 here: cell 1 of 10 samples 3000 ms, not 0, and cell 10 samples the
  // full duration.
  EXPECT_EQ(trimThumbnailTimeMs(30000, 10, 1), 3000);
  EXPECT_EQ(trimThumbnailTimeMs(30000, 10, 10), 30000) << "the last one is taken at the very end";
  EXPECT_EQ(qualityToQscale(80), 6);
}

// Runs the controller against a fake player plugin, so durations, playing states and time are set
// by the test and nothing is decoded.
class MediaViewsTrimController : public ::testing::Test {
 protected:
  // The duration must be in the fake's answer before loadVideo() runs, because the controller
  // corrects its limits from it. The fixture never writes a video to the path. A failed ASSERT
  // here leaves this helper only; the calling test goes on.
  void load(VideoTrimController& c, qint64 durationMs) {
    fake.initialized["duration"] = durationMs;
    ASSERT_TRUE(waitFor(c.loadVideo(LocalFile::own(temp.path("fake.mp4")))));
  }
  // Varies the length limits and keeps the geometry fixed, so pixel positions can be compared
  // between the tests.
  static VideoTrimConfig config(TrimDuration min, TrimDuration max) {
    VideoTrimConfig c;
    c.editorWidth = 500;
    c.handleWidth = 12;
    c.minLength = min;
    c.maxLength = max;
    c.visibleSpan = seconds(13);
    return c;
  }
  TempFolder temp;
  FakeVideoPlugin fake;
};

// Loading clamps the configured lengths to the real duration: a 5 s maximum on a 4 s video becomes
// 4 s, a maximum of zero means the whole video, and a 1 s minimum on a 0.5 s video drops to 0. The
// first selection starts at 0 and is as long as the corrected maximum.
TEST_F(MediaViewsTrimController, LoadingCorrectsTheLengthsAndSelectsFromTheStart) {
  struct Row {
    const char* name;
    qint64 durationMs;
    TrimDuration min, max;
    TrimDuration wantMin, wantMax;
    VideoTrimRange first;
  };
  const std::vector<Row> rows = {
      {"30 s video, 13 s at most", 30000, seconds(1), seconds(13), seconds(1), seconds(13), {seconds(0), seconds(13)}},
      {"4 s video, 5 s at most", 4000, seconds(1), seconds(5), seconds(1), seconds(4), {seconds(0), seconds(4)}},
      {"0.5 s video, 1 s at least", 500, seconds(1), seconds(5), seconds(0), milliseconds(500), {seconds(0), milliseconds(500)}},
      {"no maximum", 8000, seconds(1), seconds(0), seconds(1), seconds(8), {seconds(0), seconds(8)}},
  };
  for (const Row& row : rows) {
    VideoTrimController c(config(row.min, row.max));
    load(c, row.durationMs);
    EXPECT_EQ(c.editor().minLength, row.wantMin) << row.name;
    EXPECT_EQ(c.editor().maxLength, row.wantMax) << row.name;
    // Counts are microseconds, so the tolerance of 2000 is 2 ms. It leaves room for a selection
    // that went through pixel positions, which would not come back exact.
    const VideoTrimRange got = c.selection();
    EXPECT_NEAR(double(got.start.count()), double(row.first.start.count()), 2000) << row.name;
    EXPECT_NEAR(double(got.end.count()), double(row.first.end.count()), 2000) << row.name << " " << got.end.count();
    EXPECT_EQ(c.trimAreaLeft(), 10) << row.name;
    EXPECT_EQ(c.editor().playhead, c.trimAreaLeft()) << row.name;
  }
}

// Follows one 13 s selection through two plays: from its right edge, where play has to seek back
// first, and from its middle, where it must not seek.
TEST_F(MediaViewsTrimController, PlaybackFromTheEndRestartsAndFromTheMiddleContinues) {
  FakeClock clock;
  VideoTrimController c(config(seconds(1), seconds(13)));
  load(c, 30000);
  c.attachView({});
  const qint64 id = c.player()->textureId();

  // Resting at the right edge: play seeks to the selection's start, the playhead restarts.
  c.setPlayhead(c.trimAreaRight());
  // Drops the calls recorded while loading and placing the playhead, so that the seek found below
  // can only come from play().
  fake.calls.clear();
  c.play();
  ASSERT_FALSE(fake.named("seekTo").isEmpty());
  EXPECT_EQ(fake.named("seekTo").last().args.value("position").toLongLong(), 0);
  EXPECT_EQ(c.editor().playhead, c.trimAreaLeft());
  EXPECT_FALSE(fake.named("play").isEmpty());
  // The test reports the playing state itself, in the form the plugin would send it. 6500 ms is
  // then half of the 13 s selection.
  fake.send(id, {{"event", "isPlayingStateUpdate"}, {"isPlaying", true}});
  clock.advance(6500);
  EXPECT_NEAR(c.editor().playhead, (c.trimAreaLeft() + c.trimAreaRight()) / 2, 2) << "halfway after half the part";
  c.pause();
  fake.send(id, {{"event", "isPlayingStateUpdate"}, {"isPlaying", false}});

  // From the middle it goes on from there, and stops at the end of the part.
  fake.calls.clear();
  c.play();
  EXPECT_TRUE(fake.named("seekTo").isEmpty());
  fake.send(id, {{"event", "isPlayingStateUpdate"}, {"isPlaying", true}});
  // Half of the 13 s was left, so 7000 ms runs 500 ms past the end. The playhead must still rest
  // exactly on the right edge.
  clock.advance(7000);
  EXPECT_FALSE(fake.named("pause").isEmpty()) << "stopped at the end of the selection";
  EXPECT_EQ(c.editor().playhead, c.trimAreaRight());
}

// ---- the sheet over a real video

class MediaViewsTrimSheet : public ::testing::Test {
 protected:
  // The video is made once for the suite, since each one costs an ffmpeg run. An empty path is the
  // sign of failure that SetUp() turns into a skip.
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir;
    path_ = dir_->filePath("thirty.mp4");
    if (!makeVideo(path_, 160, 90, 30, 4)) path_.clear();
  }
  // Deleting the QTemporaryDir also removes the video from disk.
  static void TearDownTestSuite() { delete dir_; }
  void SetUp() override {
    if (path_.isEmpty()) GTEST_SKIP() << "ffmpeg could not make the test video";
    Units::setScale(1);
    window.resize(600, 800);  // the editor: min(1024, 600) - 100 = 500 wide
    window.show();
    RouteTable table;
    table.add("/home", [](const RouteArgs&) { return new Page(); }, Transition::none);
    router = std::make_unique<Router>(&window, table);
    setRouter(router.get());
    // The home page leaves the router at depth 1, the value the tests wait for to see that the
    // sheet has closed.
    router->toNamed("/home");
    pumpFor(50);
  }
  // This runs after a skipped SetUp() too, when router is still null. The global pointer is
  // cleared first so that it never refers to a destroyed router.
  void TearDown() override {
    setRouter(nullptr);
    router.reset();
  }
  // The sheet opened last, ready or not; nullptr before one opens.
  VideoTrimSheet* newestSheet() {
    const auto sheets = descendants<VideoTrimSheet>(&window);
    return sheets.isEmpty() ? nullptr : sheets.last();
  }
  // Looks the sheet up again on each turn of the event loop, because it appears some time after
  // showVideoTrimSheet() has returned and becomes ready later still.
  VideoTrimSheet* openSheet() {
    VideoTrimSheet* sheet = nullptr;
    pumpUntil([&] { return (sheet = newestSheet()) && sheet->isReady(); });
    return sheet;
  }

  static QTemporaryDir* dir_;
  static QString path_;
  TempFolder temp;
  // Declared before window and router and so destroyed after them: a player still held by a sheet
  // keeps its plugin until the widgets are gone.
  tavrin::plugins::VideoPlayerPlugin plugin{tavrin::TextureRegistry::instance(), {true}};
  QWidget window;
  std::unique_ptr<Router> router;
};
QTemporaryDir* MediaViewsTrimSheet::dir_ = nullptr;
QString MediaViewsTrimSheet::path_;

// The returned task finishes only once the sheet is answered, so the test keeps it and pumps the
// event loop while it plays the user: load, drag, play, pause, confirm.
TEST_F(MediaViewsTrimSheet, ReturnsTheChosenRangeWithTenThumbnails) {
  Task<std::optional<VideoTrimRange>> result =
      showVideoTrimSheet(LocalFile::own(path_), seconds(13), seconds(1), seconds(13));
  VideoTrimSheet* sheet = openSheet();
  ASSERT_NE(sheet, nullptr);
  VideoTrimController* c = sheet->controller();
  EXPECT_EQ(c->editor().editorWidth, 500);
  EXPECT_EQ(c->editor().handleWidth, 12);
  EXPECT_EQ(c->strip().layoutInfo().thumbnailCount, 10);
  // Ten ffmpeg runs: a loaded machine takes far longer than the second or two they take alone.
  ASSERT_TRUE(pumpUntil([&] {
    // The size alone is not enough, since an entry can be there before its picture is; each one
    // must also test true.
    const TrimThumbnails& t = c->strip().thumbnails();
    return t.size() == 10 && std::count_if(t.begin(), t.end(), [](const auto& b) { return bool(b); }) == 10;
  }, 90000)) << "ffmpeg grabs one thumbnail per cell";
  EXPECT_EQ(sheet->startText(), "00:00");
  EXPECT_EQ(sheet->lengthText(), "00:13");
  EXPECT_EQ(sheet->endText(), "00:13");

  // The left handle two seconds in: 2 s of a 30 s strip 1098.5 wide is 73 pixels.
  mouseDrag(sheet->editorView(), QPoint(6, 30), QPoint(6 + 73, 30));
  // 73 px times 13000 / 476 ms per px is 1993.7 ms. The labels cut to whole seconds: 1.994 s reads
  // 00:01, and the 11.006 s left read 00:11.
  EXPECT_NEAR(double(sheet->start().count()) / 1000, 1994, 5);
  EXPECT_EQ(sheet->startText(), "00:01");
  EXPECT_EQ(sheet->lengthText(), "00:11");
  EXPECT_EQ(sheet->endText(), "00:13");

  sheet->togglePlayback();
  // The real player reports its state later, so each toggle is awaited before the next one.
  ASSERT_TRUE(pumpUntil([&] { return c->isPlaying(); }));
  sheet->togglePlayback();
  ASSERT_TRUE(pumpUntil([&] { return !c->isPlaying(); }));

  // Read before the click, because the sheet may be gone once the task is done.
  const TrimDuration start = sheet->start();
  const TrimDuration end = sheet->end();
  sheet->confirmButton()->click();
  ASSERT_TRUE(pumpUntil([&] { return result.isDone(); }));
  ASSERT_TRUE(result.result().has_value());
  EXPECT_EQ(*result.result(), (VideoTrimRange{start, end}));
  EXPECT_TRUE(pumpUntil([&] { return router->depth() == 1; })) << "the sheet closed";
}

// A confirm tapped before the clip has loaded waits for it and answers the loaded selection,
// never 0..0.
TEST_F(MediaViewsTrimSheet, ConfirmBeforeTheClipLoadsWaitsForIt) {
  Task<std::optional<VideoTrimRange>> result =
      showVideoTrimSheet(LocalFile::own(path_), seconds(13), seconds(1), seconds(13));
  VideoTrimSheet* sheet = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (sheet = newestSheet()) != nullptr; }));
  // Without this check the test could pass on a sheet that had already loaded, and the wait would
  // go untested. That is also why openSheet() is not used here.
  ASSERT_FALSE(sheet->isReady()) << "the player starts on a later turn";
  sheet->confirmButton()->click();
  EXPECT_TRUE(sheet->confirmPending());
  ASSERT_TRUE(pumpUntil([&] { return result.isDone(); }));
  ASSERT_TRUE(result.result().has_value());
  EXPECT_EQ(*result.result(), (VideoTrimRange{TrimDuration(0), seconds(13)}));
  EXPECT_TRUE(pumpUntil([&] { return router->depth() == 1; })) << "the sheet closed";
}

// A clip that cannot be loaded: confirm says why and answers nothing; the close icon still closes.
TEST_F(MediaViewsTrimSheet, ConfirmOnAClipThatCannotLoadSaysWhy) {
  // Gives the toast a host in this window; the text is read back from overlayHost() below.
  OverlayHost::install(&window);
  const QString broken = temp.path("broken.mp4");
  {
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file object dies with this block, which flushes and closes the file before the sheet
    // opens it.
    f.write("this is no video");
  }
  // Has to exist before the sheet opens, or the load error could be logged unseen.
  LogCapture logs;
  Task<std::optional<VideoTrimRange>> result =
      showVideoTrimSheet(LocalFile::own(broken), seconds(13), seconds(1), seconds(13));
  VideoTrimSheet* sheet = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (sheet = newestSheet()) != nullptr; }));
  sheet->confirmButton()->click();  // tapped while the clip still loads
  ASSERT_TRUE(pumpUntil([&] { return logs.contains("VideoTrimSheet load error "); }));
  EXPECT_TRUE(pumpUntil([&] { return shownToastText(overlayHost()) == tr_("global_video_load_error"); }));
  EXPECT_FALSE(result.isDone()) << "no range to answer";
  sheet->closeButton()->click();
  ASSERT_TRUE(pumpUntil([&] { return result.isDone(); }));
  EXPECT_FALSE(result.result().has_value());
}

TEST_F(MediaViewsTrimSheet, CloseAnswersNothing) {
  Task<std::optional<VideoTrimRange>> result =
      showVideoTrimSheet(LocalFile::own(path_), seconds(13), seconds(1), seconds(13));
  VideoTrimSheet* sheet = openSheet();
  ASSERT_NE(sheet, nullptr);
  sheet->closeButton()->click();
  ASSERT_TRUE(pumpUntil([&] { return result.isDone(); }));
  EXPECT_FALSE(result.result().has_value());
  // Either there is nothing left to go back from, or the home page alone remains. The depth is
  // read only if the back request was handled.
  EXPECT_TRUE(router->handleBackRequest() == false || router->depth() == 1);
}

}  // namespace
