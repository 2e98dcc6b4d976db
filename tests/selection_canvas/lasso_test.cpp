// The picture hand-over under a FakeClock, and lassos segmented with the fixture models.
#include <gtest/gtest.h>

#include <QtCore/QFile>

#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "tests/selection_canvas/canvas_harness.h"

namespace {

// Follows a picture from its hand-over to its place on the canvas, and a lasso from its release to
// its selected points, including bad input, failing models and a canvas deleted midway. Two kinds
// of progress are involved: waits end when the fake clock is advanced, while worker results arrive
// when the event loop is pumped, so tests switch between the two. The encoder and decoder run
// counts come from edgeSam(), outside the harness, and go back to zero when a canvas is deleted.
// Overlays are counted through the overlay host, with no host counting as none.
int overlays() { return overlayHost() ? int(overlayHost()->openOverlays().size()) : 0; }

// Drives the clock until `done` holds (worker results arrive on the event loop meanwhile).
bool driveUntil(CanvasHarness& h, const std::function<bool()>& done) {
  // At most 400 rounds of 20 ms, or 8 s of fake time. It may stop up to one round after a wait has
  // ended, so tests that pin an exact moment advance the clock themselves.
  for (int i = 0; i < 400 && !done(); ++i) {
    h.clock.advance(20);
    pumpUntil(done, 25);
  }
  return done();
}

TEST(CanvasLoading, TheBusyIndicatorShowsAfterAHundredMillisecondsUntilTheLastWait) {
  CanvasHarness h;
  LogCapture logs;
  const QString file = h.picture();
  Task<> done = h.state().handleSelectImage(file);
  EXPECT_TRUE(logs.contains("handleSelectImage: " + file));
  // Stopping at 99 and then adding 1 pins the delay to exactly 100 ms.
  h.clock.advance(99);
  EXPECT_EQ(overlays(), 0);
  h.clock.advance(1);
  EXPECT_EQ(overlays(), 1);
  h.clock.advance(200);  // the 300 ms wait ends: the picture is read and decoded
  // Fake time stands still while pumping, so however long the decoding takes, the picture arrives
  // at 300 ms on the clock.
  ASSERT_TRUE(pumpUntil([&] { return h.state().enginePicture.has_value(); }));
  EXPECT_EQ(overlays(), 1);
  h.clock.advance(100);
  ASSERT_TRUE(pumpUntil([&] { return done.isDone(); }));
  // The result is not checked here because the count below reports a failure more clearly.
  pumpUntil([] { return overlays() == 0; }, 2000);
  EXPECT_EQ(overlays(), 0);
  EXPECT_FALSE(h.state().laidOut) << "measured 500 ms after the picture came";
  // The picture came at 300 ms and the clock is at 400 ms, so these 400 ms reach 800, which is 500
  // after its arrival.
  h.clock.advance(400);
  EXPECT_TRUE(h.state().laidOut);
}

TEST(CanvasLoading, MeasuresEveryFiveHundredMillisecondsUntilTheLayerHasASize) {
  CanvasHarness h;
  int measured = 0, refusals = 3;
  h.state().onMeasure = [&] { ++measured; };
  h.state().measureLayer = [&]() -> std::optional<QSizeF> {
    // Refuses while the counter is 3, 2 and 1, and gives a size on the fourth call.
    if (refusals-- > 0) return std::nullopt;
    return QSizeF(400, 300);
  };
  Task<> done = h.state().handleSelectImage(h.picture());
  ASSERT_TRUE(driveUntil(h, [&] { return h.state().enginePicture.has_value(); }));
  // Starts the count at the picture's arrival. driveUntil() stops in the pump that delivers it, so
  // each 500 ms step below lands on exactly one attempt.
  measured = 0;
  for (int tries = 1; tries <= 3; ++tries) {
    h.clock.advance(500);
    EXPECT_EQ(measured, tries);
    EXPECT_FALSE(h.state().laidOut);
  }
  h.clock.advance(500);
  EXPECT_EQ(measured, 4);
  EXPECT_TRUE(h.state().laidOut);
  // The width is the 400 that measureLayer returned, not the 640 the canvas would measure itself.
  EXPECT_DOUBLE_EQ(h.state().displayWidth, 400);
}

TEST(CanvasLoading, DisposalStopsTheMeasuringAndThePanAnimation) {
  struct Case {
    const char* name;
    std::function<void(CanvasHarness&)> arrange;
    // How many pending timers belong to the canvas in this state and must go when it is deleted.
    int canvasTimers;
  } cases[] = {
      {"measuring",
       [](CanvasHarness& h) {
         // A layer that never has a size keeps the retry timer alive, which is the one timer
         // expected to vanish.
         h.state().measureLayer = [] { return std::nullopt; };
         Task<> again = h.state().handleSelectImage(h.picture());
         ASSERT_TRUE(driveUntil(h, [&] { return again.isDone(); }));
         h.clock.advance(1000);
         EXPECT_FALSE(h.state().laidOut);
       },
       1},
      {"pan settling",
       [](CanvasHarness& h) {
         h.wheel(h.at({300, 200}), 3);
         h.clock.advance(110);  // the wheel ends, the pan starts settling
         EXPECT_TRUE(h.state().panAnimation()->isAnimating());
       },
       2},  // the frame tick and the end of zooming
  };
  for (const Case& c : cases) {
    CanvasHarness h;
    ASSERT_TRUE(h.load(h.picture()));
    c.arrange(h);
    // The timers of the window's other parts stay.
    const int running = h.clock.pendingTimers();
    delete h.canvas;
    // Deleting a child widget also takes it out of its parent, so the window does not delete it a
    // second time.
    h.canvas = nullptr;
    EXPECT_EQ(h.clock.pendingTimers(), running - c.canvasTimers) << c.name << ": nothing outlives the canvas";
    // Lets the remaining timers fire, so a callback still pointing at the canvas would run here
    // and not go unnoticed.
    h.clock.advance(2000);
  }
}

TEST(CanvasLoading, ACanvasClosedDuringAHandOverTakesItsIndicatorWithIt) {
  CanvasHarness h;
  Task<> done = h.state().handleSelectImage(h.picture());
  // 150 ms lies after the indicator's 100 ms and before the 300 ms wait ends, so the canvas is
  // deleted with the indicator open and the picture still unread.
  h.clock.advance(150);
  ASSERT_EQ(overlays(), 1);
  delete h.canvas;
  h.canvas = nullptr;
  h.clock.advance(1000);
  EXPECT_TRUE(pumpUntil([] { return overlays() == 0; }, 3000));
}

TEST(CanvasLoading, ALassoModePictureIsEncodedOnLoad) {
  CanvasHarness h(BrushMode::lasso);
  ASSERT_TRUE(h.load(h.picture()));
  EXPECT_EQ(edgeSam().stats().encoderRuns, 1);
  ASSERT_TRUE(h.state().cachedEmbeddings);
  // This is the size in picture pixels, not the 640 × 480 it is shown at.
  EXPECT_EQ(*h.state().pixelSize, QSizeF(800, 600));
}

TEST(CanvasLoading, BadPicturesLeaveNoOverlayAndStartNothing) {
  struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {{"not a picture", "plain text"}, {"empty", ""}};
  for (const Case& c : cases) {
    CanvasHarness h(BrushMode::lasso);
    LogCapture logs;
    const QString file = h.box.scratch() + "/bad.png";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.bytes);
    f.close();
    Task<> done = h.state().handleSelectImage(file);
    ASSERT_TRUE(driveUntil(h, [&] { return done.isDone(); })) << c.name;
    // Goes past the 500 ms after which a good picture would be measured, so laidOut staying false
    // means that no measuring was started.
    h.clock.advance(1000);
    pumpUntil([] { return overlays() == 0; }, 2000);
    EXPECT_EQ(overlays(), 0) << c.name;
    EXPECT_TRUE(logs.contains("handleSelectImage error :")) << c.name;
    EXPECT_FALSE(h.state().laidOut);
    h.drag({{100, 100}, {200, 200}});
    EXPECT_EQ(h.strokes(), 0u);
  }
}

class CanvasLasso : public testing::Test {
 protected:
  // A lasso around display (100, 75)-(300, 225) of the 800 × 600 picture shown 640 wide.
  void lassoBox(CanvasHarness& h) {
    // The path has three drawn sides, and the release repeats the last corner. Picture pixels are
    // 800 / 640 = 1.25 times these units, so the box spans 125 to 375 across and 93.75 to 281.25
    // down.
    h.press(h.at({100, 75}));
    h.move(h.at({300, 75}));
    h.move(h.at({300, 225}));
    h.move(h.at({100, 225}));
    h.release(h.at({100, 225}));
  }
};

TEST_F(CanvasLasso, SelectsPointsInsideItsBoxWithGesturesBlockedMeanwhile) {
  CanvasHarness h(BrushMode::lasso);
  LogCapture logs;
  ASSERT_TRUE(h.load(h.picture()));
  lassoBox(h);
  EXPECT_TRUE(h.state().busy);
  // Blocked while it runs.
  h.drag({h.at({400, 300}), h.at({450, 300})});
  h.wheel(h.at({400, 300}), 3);
  ASSERT_TRUE(driveUntil(h, [&] { return !h.state().busy; }));
  EXPECT_DOUBLE_EQ(h.state().zoom, 1);
  ASSERT_EQ(h.strokes(), 1u);
  const CanvasStroke& s = *h.state().step->strokes[0];
  ASSERT_TRUE(s.points);
  ASSERT_GT(s.points->size(), 1000u);
  // The points are in display units, like the stroke's path. The small tolerance allows for
  // rounding when they are converted back from picture pixels.
  for (const QPointF& p : *s.points) {
    ASSERT_GE(p.x(), 100 - 1e-9);
    ASSERT_LE(p.x(), 300 + 1e-9);
    ASSERT_GE(p.y(), 75 - 1e-9);
    ASSERT_LE(p.y(), 225 + 1e-9);
  }
  EXPECT_TRUE(logs.contains("圈选: FloatTensor[1, 3, 64, 64] "));
  // One entry means the lasso hands its step over once, not first as a bare outline and again with
  // its points, and that the blocked drag added nothing.
  ASSERT_EQ(h.history.size(), 1u);
  ASSERT_TRUE(h.history[0]->strokes[0]->points) << "the step handed over carries the selection";
  pumpUntil([] { return overlays() == 0; }, 2000);
  EXPECT_EQ(overlays(), 0);

  // Another lasso on the same picture runs only the decoder.
  lassoBox(h);
  ASSERT_TRUE(driveUntil(h, [&] { return !h.state().busy; }));
  // The one encoder run dates from the load; both lassos used its cached embeddings.
  EXPECT_EQ(edgeSam().stats().encoderRuns, 1);
  EXPECT_EQ(edgeSam().stats().decoderRuns, 2);

  // Steps with another picture drop the embeddings: the next lasso encodes again.
  for (const QString& address : {QStringLiteral("https://cdn.example/other.png"), QString()}) {
    // Works on a copy, so the step the canvas holds still has its old address and the change can
    // be noticed.
    auto next = copyCanvasState(*h.state().step);
    next->base.works_url = address;
    h.inputs.step = next;
    h.canvas->setInputs(h.inputs);
  }
  lassoBox(h);
  ASSERT_TRUE(driveUntil(h, [&] { return !h.state().busy; }));
  // Two, not three: changing the address twice drops the embeddings but encodes nothing by itself.
  // The loop ends on an empty address, so the lasso has nothing to download.
  EXPECT_EQ(edgeSam().stats().encoderRuns, 2);
}

TEST_F(CanvasLasso, DisposingReleasesTheSessionsAndASecondCanvasSegmentsAgain) {
  {
    CanvasHarness h(BrushMode::lasso);
    ASSERT_TRUE(h.load(h.picture()));
    lassoBox(h);
    ASSERT_TRUE(driveUntil(h, [&] { return !h.state().busy; }));
    ASSERT_EQ(edgeSam().stats().decoderRuns, 1);
    delete h.canvas;
    h.canvas = nullptr;
    // The sessions are released with the canvas, and the counts start over with them, which is why
    // the second canvas below reports one decoder run.
    EXPECT_FALSE(edgeSam().isInitialized());
    EXPECT_EQ(edgeSam().stats().decoderRuns, 0);
  }
  CanvasHarness h(BrushMode::lasso);
  ASSERT_TRUE(h.load(h.picture()));
  lassoBox(h);
  ASSERT_TRUE(driveUntil(h, [&] { return !h.state().busy; }));
  EXPECT_EQ(edgeSam().stats().decoderRuns, 1);
  EXPECT_TRUE(h.state().step->strokes.back()->points);
}

TEST_F(CanvasLasso, FailuresLeaveAnOutlineNoOverlayAndTheCanvasFree) {
  struct Case {
    const char* name;
    std::function<void(CanvasHarness&)> arrange;
  } cases[] = {
      {"a download that fails",
       [](CanvasHarness& h) {
         auto step = std::make_shared<CanvasStep>();
         // A changed address drops the embeddings made on load, so the lasso has to fetch the
         // picture again and meets the failure.
         step->base.works_url = QStringLiteral("http://127.0.0.1:9/missing.png");
         h.inputs.step = step;
         h.canvas->setInputs(h.inputs);
       }},
      {"a local path as the address",
       [](CanvasHarness& h) {
         auto step = std::make_shared<CanvasStep>();
         // The file exists and can be read, yet a path is not accepted as an address, so this case
         // must end like the failed download.
         step->base.works_url = h.picture();
         h.inputs.step = step;
         h.canvas->setInputs(h.inputs);
       }},
      {"no models", [](CanvasHarness& h) {
         // The release has to come first: sessions already loaded would not need the file, and
         // removing it would change nothing.
         edgeSam().release();
         QFile::remove(h.box.modelDir() + "/" + EdgeSamService::kDecoderFileName);
       }},
  };
  for (const Case& c : cases) {
    CanvasHarness h(BrushMode::lasso);
    ASSERT_TRUE(h.load(h.picture()));
    c.arrange(h);
    lassoBox(h);
    ASSERT_TRUE(driveUntil(h, [&] { return !h.state().busy; })) << c.name;
    ASSERT_EQ(h.strokes(), 1u) << c.name;
    // The stroke stays without points, so it is still shown as an outline.
    EXPECT_FALSE(h.state().step->strokes[0]->points) << c.name;
    EXPECT_EQ(edgeSam().stats().decoderRuns, 0) << c.name;
    if (overlayHost()) overlayHost()->closeAll();  // the models' warning dialog
    h.drag({h.at({400, 300}), h.at({450, 300})});
    // Read straight after the release, without driving the clock, so the new stroke has to be in
    // the step by then.
    EXPECT_EQ(h.strokes(), 2u) << c.name << ": the canvas draws again";
  }
}

TEST_F(CanvasLasso, APictureOnePixelWideSelectsNothingAndDoesNotCrash) {
  CanvasHarness h(BrushMode::lasso);
  ASSERT_TRUE(h.load(h.picture(1, 600)));
  ASSERT_TRUE(h.state().laidOut);
  // Both ends have x = 0, so the lasso's box has no width either, besides the picture being a
  // single pixel wide.
  h.drag({h.at({0, 100}), h.at({0, 300})});
  ASSERT_TRUE(driveUntil(h, [&] { return !h.state().busy; }));
  ASSERT_EQ(h.strokes(), 1u);
  EXPECT_FALSE(h.state().step->strokes[0]->points);
  pumpUntil([] { return overlays() == 0; }, 2000);
  EXPECT_EQ(overlays(), 0);
}

}  // namespace
