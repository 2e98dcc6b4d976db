// The video preview and its progress slider: a real local mp4 through the video player
// plugin, and the view's rules against a fake plugin on the fake clock.

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/units.h"
#include "app/media/video_player_client.h"
#include "app/widgets/media/video_preview.h"
#include "app/widgets/media/video_time_label.h"
#include "media_views_support.h"
#include "tavrin/texture_registry.h"
#include "video_player/video_player_plugin.h"

using namespace media_views;

namespace {

// Alternates event handling with single frames, so work posted by one frame can run before the
// next. The last processEvents() delivers what the final frame posted.
void settle(FakeClock& clock, int frames = 3) {
  for (int i = 0; i < frames; ++i) {
    QCoreApplication::processEvents();
    clock.advance(Clock::kFrameMs);
  }
  QCoreApplication::processEvents();
}

// A scrolling page with one preview at its top.
struct ScrollPage {
  QScrollArea area;
  // QScrollArea takes ownership in setWidget(), so content and the preview inside it die with
  // area.
  QWidget* content = new QWidget;
  VideoPreview* preview = nullptr;
  explicit ScrollPage(VideoPreviewOptions o, QSize viewport = QSize(360, 240)) {
    // Narrower than the viewport by 20, which leaves room for the vertical scroll bar, and tall
    // enough that scrolling to 1500 takes the preview wholly out of view.
    content->setFixedSize(viewport.width() - 20, 3000);
    preview = new VideoPreview(std::move(o), content);
    // The size is read back from the preview because o has been moved from by now.
    preview->setGeometry(0, 0, int(preview->options().width), int(preview->options().height));
    area.setWidget(content);
    area.setFrameShape(QFrame::NoFrame);
    area.resize(viewport);
    area.show();
    QCoreApplication::processEvents();
  }
  void scrollTo(int y) { area.verticalScrollBar()->setValue(y); }
};

// ---- the real player

class MediaViewsVideoReal : public ::testing::Test {
 protected:
  // One clip serves the whole suite; a failed ffmpeg run leaves the path empty, and SetUp() then
  // skips the tests.
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir;
    path_ = dir_->filePath("clip.mp4");
    if (!makeVideo(path_, 160, 90, 8)) path_.clear();
  }
  static void TearDownTestSuite() { delete dir_; }
  void SetUp() override {
    if (path_.isEmpty()) GTEST_SKIP() << "ffmpeg could not make the test video";
    Units::setScale(1);
  }
  static QTemporaryDir* dir_;
  static QString path_;
  // As a fixture member it outlives the ScrollPage that a test body keeps on its stack, so the
  // preview can still release its player.
  tavrin::plugins::VideoPlayerPlugin plugin{tavrin::TextureRegistry::instance(), {true}};
};
QTemporaryDir* MediaViewsVideoReal::dir_ = nullptr;
QString MediaViewsVideoReal::path_;

// Separates two kinds of pause on a real player: one caused by scrolling away, which ends when the
// video is back in view, and one made by the user's tap, which must survive the same scrolling.
TEST_F(MediaViewsVideoReal, LocalMp4PlaysPausesOutOfViewAndStaysPausedAfterUserPause) {
  VideoPreviewOptions o;
  o.file = LocalFile::own(path_);
  o.width = 320;
  o.height = 200;
  o.autoplay = true;
  o.initDelayMs = 20;
  o.showProgress = true;
  ScrollPage page(o);
  VideoPreview* preview = page.preview;

  ASSERT_TRUE(pumpUntil([&] { return preview->isPlaying(); }));
  // The clip is 160 x 90, so a width of 320 gives a height of 180 instead of the 200 asked for.
  EXPECT_EQ(preview->videoBox().size(), QSizeF(320, 180)) << "the height follows the video's proportions";
  ASSERT_TRUE(pumpUntil([&] { return preview->controller()->value().positionMs > 300; }));
  EXPECT_FALSE(preview->controller()->currentFrame().isNull());
  const QImage shot = preview->grab().toImage();
  // The probe is taken from the picture's own size, since grab() returns device pixels and may be
  // larger than the widget.
  EXPECT_GT(qAlpha(shot.pixel(shot.width() / 4, shot.height() / 2)), 200) << "the frame is painted";

  page.scrollTo(1500);
  // Waits for both sides: the view's own state and the state the player reports, which can follow
  // later.
  ASSERT_TRUE(pumpUntil([&] { return !preview->isPlaying() && !preview->controller()->value().isPlaying; }));
  const qint64 held = preview->controller()->value().positionMs;
  pumpFor(400);
  // A player still running would have moved on by about 400 ms, well beyond the 150 allowed for a
  // late last position.
  EXPECT_NEAR(double(preview->controller()->value().positionMs), double(held), 150) << "it rests out of view";

  page.scrollTo(0);
  ASSERT_TRUE(pumpUntil([&] { return preview->isPlaying(); })) << "back in view, it plays again";

  // A tap lands on the video itself (above the slider), the view's child under the pointer.
  const QPoint centre = (preview->videoBox().topLeft() + QPointF(160, 30)).toPoint();
  // QTest delivers the click straight to the widget it is given, so childAt() does the hit test a
  // real pointer would get, and mapFrom() turns the point into that child's coordinates.
  QWidget* video = preview->childAt(centre);
  ASSERT_NE(video, nullptr);
  QTest::mouseClick(video, Qt::LeftButton, {}, video->mapFrom(preview, centre));
  EXPECT_TRUE(preview->isUserPaused());
  EXPECT_FALSE(preview->isPlaying());
  page.scrollTo(1500);
  pumpFor(200);
  page.scrollTo(0);
  // Gives a wrong restart time to show itself before the state is read.
  pumpFor(400);
  EXPECT_FALSE(preview->isPlaying()) << "a video the user paused stays paused";
  EXPECT_FALSE(preview->controller()->value().isPlaying);

  QTest::mouseClick(video, Qt::LeftButton, {}, video->mapFrom(preview, centre));
  EXPECT_TRUE(pumpUntil([&] { return preview->controller()->value().isPlaying; }));
  EXPECT_FALSE(preview->isUserPaused());
}

// ---- rules on the fake player

class MediaViewsVideo : public ::testing::Test {
 protected:
  void SetUp() override { Units::setScale(1); }
  // The members are destroyed in reverse order, after the test's own widgets, so a preview that
  // logs or calls the plugin in its destructor still finds all three.
  FakeClock clock;
  FakeVideoPlugin fake;
  LogCapture logs;

  static VideoPreviewOptions options() {
    VideoPreviewOptions o;
    // The address carries a query so that the logging test can prove it is left out of the log.
    o.url = "https://cdn.example.com/v/work.mp4?sign=secret";
    o.width = 320;
    o.height = 240;
    o.showProgress = true;
    return o;
  }
};

// Checks both sides of the 300 ms delay before a player is created: a view destroyed at 299 ms
// must take its timer with it, and one that is kept opens exactly one player at 300.
TEST_F(MediaViewsVideo, DisposedWithinTheDelayNeverOpensItsPlayer) {
  {
    VideoPreview preview(options());
    clock.advance(299);
    EXPECT_FALSE(preview.controller()->isCreated());
  }
  // Runs well past the moment at which a surviving timer would have fired.
  clock.advance(1000);
  EXPECT_TRUE(fake.named("create").isEmpty());
  EXPECT_TRUE(fake.named("dispose").isEmpty()) << "nothing was made, nothing to release";
  EXPECT_TRUE(logs.contains("video dispose https://cdn.example.com//v/work.mp4"));
  for (const QString& line : logs.lines()) EXPECT_FALSE(line.contains("secret")) << line.toStdString();

  VideoPreview kept(options());
  clock.advance(300);
  ASSERT_EQ(fake.named("create").size(), 1);
  EXPECT_EQ(fake.named("create").first().args.value("uri"), options().url);
  EXPECT_TRUE(kept.isInitialised());
}

// A press at the middle of the slider stands for 50 percent, and half of 90000 ms is the seek to
// 45000. The label follows the thumb while the button is down, and the thumb has a size only
// during the drag.
TEST_F(MediaViewsVideo, DraggingTheSliderToFiftyOnA90SecondVideoSeeksTo45000) {
  ScrollPage page(options(), QSize(400, 400));
  // The first step ends the delay and creates the player; the frames that follow let the view take
  // in the fake's answer.
  clock.advance(300);
  settle(clock);
  VideoPreview* preview = page.preview;
  ASSERT_TRUE(preview->isInitialised());
  VideoTimeLabel* slider = preview->slider();
  ASSERT_TRUE(slider->isVisible());
  EXPECT_EQ(slider->label(), "00:00 / 01:30");

  const QPoint middle(slider->width() / 2, slider->height() / 2);
  ASSERT_EQ(slider->valueAt(middle.x()), 50);
  QTest::mousePress(slider, Qt::LeftButton, {}, middle);
  EXPECT_TRUE(slider->isDragging());
  EXPECT_EQ(slider->thumbSize(), su(VideoTimeLabel::kDragThumbSu));
  EXPECT_EQ(slider->label(), "00:45 / 01:30");
  QTest::mouseRelease(slider, Qt::LeftButton, {}, middle);
  EXPECT_FALSE(slider->isDragging());
  EXPECT_EQ(slider->thumbSize(), 0);
  ASSERT_FALSE(fake.named("seekTo").isEmpty());
  EXPECT_EQ(fake.named("seekTo").last().args.value("position").toLongLong(), 45000);
}

TEST_F(MediaViewsVideo, SliderPositionAndLabel) {
  struct Row {
    const char* name;
    qint64 position;
    qint64 duration;
    QString label;
  };
  // Times are cut to whole seconds, not rounded: 59999 ms reads 00:59. There is no hour field, so
  // 65 minutes read 65:00.
  const std::vector<Row> labels = {
      {"nothing yet", 0, 0, "00:00 / 00:00"},
      {"half of 90 s", 45000, 90000, "00:45 / 01:30"},
      {"seconds are whole", 59999, 61000, "00:59 / 01:01"},
      {"a 65-minute video counts its minutes past the hour", 3'900'000, 3'900'000, "65:00 / 65:00"},
  };
  for (const Row& row : labels) EXPECT_EQ(videoTimeLabelText(row.position, row.duration), row.label) << row.name;

  ScrollPage page(options(), QSize(400, 400));
  clock.advance(300);
  settle(clock);
  VideoTimeLabel* slider = page.preview->slider();
  // Mind the order of arguments: setPosition() takes the duration first, while
  // videoTimeLabelText() above takes the position first. 120000 of 90000 is held at 100 percent, a
  // negative position at 0, and 9000 gives 10.
  slider->setPosition(90000, 120000);
  EXPECT_EQ(slider->percentage(), 100) << "past the duration shows the end";
  slider->setPosition(90000, -5);
  EXPECT_EQ(slider->percentage(), 0);
  slider->setPosition(90000, 9000);
  EXPECT_DOUBLE_EQ(slider->percentage(), 10);
  EXPECT_EQ(slider->label(), "00:00 / 01:30") << "setPosition leaves the label";
  // No release follows, so the drag is still on when the next position arrives. Player updates
  // must not pull the thumb away from the finger.
  slider->dragStart();
  slider->setPosition(90000, 45000);
  EXPECT_DOUBLE_EQ(slider->percentage(), 10) << "ignored while the user drags";
}

TEST_F(MediaViewsVideo, EndOfVideoRewindsUnlessLooping) {
  for (bool looping : {false, true}) {
    // Both rounds share the fixture's fake, so the calls of the first must not be counted in the
    // second.
    fake.calls.clear();
    VideoPreviewOptions o = options();
    o.looping = looping;
    o.autoplay = true;
    ScrollPage page(o, QSize(400, 400));
    clock.advance(300);
    settle(clock);
    VideoPreview* preview = page.preview;
    ASSERT_TRUE(preview->isPlaying()) << looping;
    const qint64 id = preview->controller()->textureId();
    fake.send(id, {{"event", "isPlayingStateUpdate"}, {"isPlaying", true}});
    // A position equal to the 90000 ms duration is what tells the view that the video has ended.
    fake.send(id, {{"event", "position"}, {"position", 90000}});
    if (!looping) {
      ASSERT_FALSE(fake.named("seekTo").isEmpty());
      EXPECT_EQ(fake.named("seekTo").last().args.value("position").toLongLong(), 0);
      EXPECT_FALSE(preview->isPlaying()) << "it rests on its first frame with the play icon";
      EXPECT_FALSE(fake.named("pause").isEmpty());
    } else {
      EXPECT_TRUE(fake.named("seekTo").isEmpty());
      EXPECT_TRUE(preview->isPlaying());
      // With looping the repeat is left to the player: the view passes the flag on and neither
      // seeks nor pauses at the end.
      EXPECT_EQ(fake.named("setLooping").last().args.value("looping"), true);
    }
  }
}

TEST_F(MediaViewsVideo, WaitsUntilMoreThanTheThresholdShows) {
  VideoPreviewOptions o = options();
  o.autoplay = true;
  // The visible share of the 180 px view decides: 90 px is 0.5 and too little, 190 shows it all,
  // 170 is 0.94 and keeps it playing, and 150 is 0.83 and pauses it.
  o.visibleThreshold = 0.9;
  o.height = 180;  // a 16 : 9 video keeps the view 320 x 180
  ScrollPage page(o, QSize(360, 90));  // half of it shows
  clock.advance(300);
  settle(clock);
  VideoPreview* preview = page.preview;
  ASSERT_TRUE(preview->isInitialised());
  EXPECT_FALSE(preview->isPlaying());
  page.area.resize(360, 190);
  settle(clock);
  EXPECT_TRUE(preview->isPlaying()) << "fully visible now";
  page.area.resize(360, 170);
  settle(clock);
  EXPECT_TRUE(preview->isPlaying()) << "170 of 180 is still above 0.9";
  page.area.resize(360, 150);
  settle(clock);
  EXPECT_FALSE(preview->isPlaying());
}

TEST_F(MediaViewsVideo, FailuresKeepTheLoadingViewAndTellThePage) {
  int told = 0;
  VideoPreviewOptions o = options();
  // Counts only calls that carry an error, so a call for any other reason does not disturb the
  // total.
  o.onController = [&](VideoPlayerController* c) {
    if (c->value().hasError()) ++told;
  };
  // Keeps the player waiting after its creation, so that the error arrives before it has been
  // initialised.
  fake.autoInitialize = false;
  VideoPreview preview(o);
  clock.advance(300);
  fake.sendError(fake.lastId, "cannot open");
  EXPECT_TRUE(preview.isFailed());
  EXPECT_FALSE(preview.isInitialised());
  EXPECT_EQ(told, 1);

  // A text naming a local file plays nothing: no player is even asked for.
  fake.calls.clear();
  VideoPreviewOptions local = options();
  local.url = "/home/user/private.mp4";
  local.onController = o.onController;
  VideoPreview refused(local);
  clock.advance(300);
  EXPECT_TRUE(refused.isFailed());
  EXPECT_TRUE(fake.named("create").isEmpty());
  // The refused address is reported through the same callback as a player's error, which brings
  // the count from 1 to 2.
  EXPECT_EQ(told, 2);
}

}  // namespace

namespace {

// A player that starts on its own (or later than play() returned) tells it through its state:
// the view follows it and draws no play mark over the playing picture.
TEST_F(MediaViewsVideo, APlayerThatReportsPlayingLateDropsThePlayMark) {
  VideoPreviewOptions o = options();
  o.autoplay = false;
  ScrollPage page(o, QSize(400, 400));
  clock.advance(300);
  settle(clock);
  VideoPreview* preview = page.preview;
  ASSERT_TRUE(preview->isInitialised());
  ASSERT_FALSE(preview->isPlaying()) << "not asked to play: the play mark shows";
  const qint64 id = preview->controller()->textureId();
  // No tap and no autoplay came before this event: the view has to take its playing state from the
  // player's report alone.
  fake.send(id, {{"event", "isPlayingStateUpdate"}, {"isPlaying", true}});
  fake.send(id, {{"event", "position"}, {"position", 1000}});
  settle(clock);
  EXPECT_TRUE(preview->isPlaying()) << "the player plays: no play mark over its picture";
}

}  // namespace
