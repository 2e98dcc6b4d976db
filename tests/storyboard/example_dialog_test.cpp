// The daily example dialog on the text-to-video page, against the local back end's examples
// (their clips and covers) with a stand-in video player: one card or a carousel with dots,
// what it draws, and what a choice, the close button, Esc and the backdrop do.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/storyboard/avtc_logic.h"
#include "app/features/storyboard/avtc_page.h"
#include "app/features/storyboard/example_dialog.h"
#include "app/media/video_player_client.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/lists/carousel.h"
#include "app/widgets/media/video_preview.h"
#include "tests/support/fake_video_plugin.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

namespace {

// Each test runs the real text-to-video page in a 1200 x 800 window over a local back end, with
// fake time and a fake video plugin. `openWithExamples` brings the page to the point where its
// dialog is up and playing; after that, `settle` or `stepFrames` must move the clock for anything
// animated to go on.
class ExampleDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_unique<FakeClock>();
    // A fixed day and hour keep whatever reads the wall clock independent of the day the tests
    // run.
    clock->setWallMs(QDateTime(QDate(2026, 12, 17), QTime(12, 0)).toMSecsSinceEpoch());
    ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
    AppLogic::ensureRegistered();
    // The examples' clips are portrait, 376 x 508.
    video.initialized = {{"event", "initialized"}, {"duration", 2000}, {"width", 376}, {"height", 508}};
    installAVTCPage();
    window = std::make_unique<QWidget>();
    window->resize(1200, 800);
    // The scale comes from the same size as the window, so `suPx` and `suRounded` in the tests
    // give the pixels the page is laid out in.
    Units::setScale(Units::scaleFor(1200, 800));
    OverlayHost::install(window.get());
    RouteTable table;
    // The table holds a plain start page and the page under test, whose builder is taken from the
    // app's own routes. Without transitions a page is in place as soon as it is opened.
    table.add("/nav", [](const RouteArgs& a) -> Page* { return new Page(a); }, Transition::none)
        .add("/aiVideoTextCreate", appRoutes().find("/aiVideoTextCreate")->build, Transition::none);
    router = std::make_unique<Router>(window.get(), std::move(table));
    // The global router is a plain pointer; the fixture keeps the ownership, and `TearDown` sets
    // the pointer back to null.
    setRouter(router.get());
    router->toNamed(QStringLiteral("/nav"));
    window->show();
  }
  void TearDown() override {
    closeAllOverlays();
    // The condition is never true, so this runs the full 50 ms and lets the closing overlays
    // finish while the router and the window still exist.
    settle([] { return false; }, 50);
    router.reset();
    window.reset();
    // Objects given to `deleteLater` wait for an event loop that no longer turns here, so their
    // deletion is forced before the client and the clock go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    setRouter(nullptr);
    testsupport::disconnectClient(backend);
    clock.reset();
  }

  // Fake time a frame at a time (at most a second ahead of real time), the event loop turning,
  // until `done` or `limitMs` real time.
  bool settle(const std::function<bool()>& done, int limitMs = 10000) {
    return testsupport::settleInRealTime(*clock, done, limitMs);
  }

  // The page of `type` and its dialog, open with the card on show playing. Fake time moves
  // only once the start's requests have answered (their time-outs run on it).
  AVTCPage* openWithExamples(const QString& type) {
    // The module's type decides which examples the back end offers: "text2video" has one,
    // "videomix" three.
    ModuleInfo m;
    m.type = type;
    m.from = QStringLiteral("create");
    RouteArgs args;
    args.insert("module_info", QVariant::fromValue(m));
    router->toNamed(QStringLiteral("/aiVideoTextCreate"), args);
    AVTCPage* page = nullptr;
    // This function returns a value, so it can't use the `ASSERT_` macros; a page that never comes
    // is returned as null, and callers check for that first.
    EXPECT_TRUE(pumpUntil([&] {
      // The page is found by its type among all widgets of the window. Disposed pages are passed
      // over, since one on its way out may still be a child.
      for (QWidget* w : window->findChildren<QWidget*>())
        if (auto* p = dynamic_cast<AVTCPage*>(w); p && !p->isDisposed()) page = p;
      return page && openExampleDialog();
    })) << type.toStdString();
    for (const char* path : {"/tweetText2Video/config", "/tweet/toolModule", "/credits/check"})
      EXPECT_TRUE(testsupport::waitAnswered(backend, path, 1)) << path;
    EXPECT_TRUE(settle([] { return openExampleDialog() && shownReady(openExampleDialog()); }));
    testsupport::stepFrames(*clock, 250);  // the fade-in
    return page;
  }
  // Only the card on show is asked, as the others need not have a running player. The preview may
  // still be null while the dialog is being built.
  static bool shownReady(ExampleDialog* d) {
    VideoPreview* v = d->preview(d->currentIndex());
    return v && v->isInitialised() && v->isPlaying();
  }

  QImage shot(const QString& name) {
    // The picture is returned in any case and written to disk only if the environment variable
    // names a directory, so a normal run leaves no files.
    const QImage picture = window->grab().toImage();
    if (const QString dir = qEnvironmentVariable("TAVRIN_GRAB_DIR"); !dir.isEmpty())
      picture.save(QDir(dir).filePath(name));
    return picture;
  }
  // `w` has to lie inside the window for `mapTo` to work. The result indexes the grabbed image
  // directly, which fits at a device pixel ratio of 1.
  QPoint inWindow(QWidget* w, QPoint p) const { return w->mapTo(window.get(), p); }

  std::unique_ptr<FakeClock> clock;
  localbackend::LocalBackend backend;
  FakeVideoPlugin video;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
};

// The tolerance holds for each channel by itself, and alpha is not compared.
bool exNear(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// The runs of dot pixels along a row: 'W' white, 'h' half white (brighter than the backdrop
// beside them), runs of fewer than three pixels (antialiased edges) dropped.
QString exDotRuns(const QImage& image, int y, int left, int right) {
  // The reference brightness is read one pixel in from the left edge, so no dot may lie there.
  const int backdrop = qGray(image.pixel(left + 1, y));
  QString runs;
  QChar last;
  int length = 0;
  auto flush = [&] {
    // A two-pixel grey edge before a white dot is dropped here, so the dot reads as "W" and not as
    // "hW".
    if (length >= 3 && last != QLatin1Char('.')) runs += last;
    length = 0;
  };
  for (int x = left; x < right; ++x) {
    const QColor c = image.pixelColor(x, y);
    const int lowest = std::min({c.red(), c.green(), c.blue()});
    // White is tested first because it also passes the second test. Over a backdrop of grey 100, a
    // pixel of 150 is 'h' and one of 130 still counts as backdrop.
    const QChar kind = lowest > 235 ? QLatin1Char('W') : qGray(c.rgb()) > backdrop + 40 ? QLatin1Char('h') : QLatin1Char('.');
    // `last` starts as a null character, so the first pixel always begins a run; the flush then
    // sees a length of 0 and adds nothing.
    if (kind != last) {
      flush();
      last = kind;
    }
    ++length;
  }
  // A run that reaches the right edge has no change of kind to end it.
  flush();
  return runs;
}

}  // namespace

TEST_F(ExampleDialogTest, OneExampleIsACardThatPlaysOverItsCover) {
  AVTCPage* page = openWithExamples(QStringLiteral("text2video"));
  ASSERT_NE(page, nullptr);
  ExampleDialog* d = openExampleDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->carousel(), nullptr) << "one example: no carousel, no dots";
  EXPECT_EQ(d->examples().size(), 1);
  EXPECT_EQ(exampleDialogList().size(), 1);
  VideoPreview* v = d->preview(0);
  // Just the end of the address is compared, because the part in front belongs to the back end
  // that serves it.
  EXPECT_TRUE(v->options().url.endsWith("static/examples/example_0.mp4"));
  EXPECT_FALSE(v->options().looping);
  EXPECT_FALSE(v->controller()->value().isLooping);
  // Looping is checked in the options, in the controller and in what reached the plugin; a call
  // that switches it off is allowed.
  for (const FakeVideoPlugin::Call& call : video.named("setLooping")) EXPECT_FALSE(call.args.value("looping").toBool());
  EXPECT_FALSE(video.named("play").isEmpty()) << "it plays at once";

  // The cover, as the back end serves it, under the (not yet drawing) video surface.
  const QImage cover(QStringLiteral(TAVRIN_SOURCE_DIR "/tests/backend/data/static/examples/example_0.jpg"));
  ASSERT_FALSE(cover.isNull());
  const QRect box = QRect(inWindow(v, QPoint()), v->size());
  auto coverShows = [&](const QImage& s) {
    // The points are fractions of the box, read at the same fractions of the cover file, so the
    // comparison does not depend on the scale. The tolerance of 24 leaves room for resampling.
    for (QPointF at : {QPointF(0.75, 0.25), QPointF(0.2, 0.85)})
      if (!exNear(s.pixelColor(box.left() + int(box.width() * at.x()), box.top() + int(box.height() * at.y())),
                  cover.pixelColor(int(cover.width() * at.x()), int(cover.height() * at.y())), 24))
        return false;
    return true;
  };
  // The cover comes from the back end on its own time, so the window is grabbed again until it
  // shows.
  EXPECT_TRUE(pumpUntil([&] { return coverShows(window->grab().toImage()); })) << "cover drawn";
  const QImage s = shot("example_dialog_one.png");
  // The panel: light green at the top, white from halfway down.
  QWidget* card = d->card(0);
  const int pad = suRounded(ExampleDialog::kPad);
  EXPECT_TRUE(exNear(s.pixelColor(inWindow(card, QPoint(card->width() / 2, 2))), QColor(0xDF, 0xFF, 0xF0), 6));
  // Half the padding in from the left lies beside the card's content, so the panel's own colour is
  // read.
  EXPECT_TRUE(exNear(s.pixelColor(inWindow(card, QPoint(pad / 2, card->height() * 3 / 4))), Qt::white, 3));
  // The button is blue.
  QAbstractButton* b = d->chooseButton(0);
  EXPECT_TRUE(exNear(s.pixelColor(inWindow(b, QPoint(4 + b->height() / 2, b->height() / 2))), kPrimaryColor, 10));
}

TEST_F(ExampleDialogTest, ThreeExamplesTurnInACarouselWithThreeDots) {
  AVTCPage* page = openWithExamples(QStringLiteral("videomix"));
  ASSERT_NE(page, nullptr);
  ExampleDialog* d = openExampleDialog();
  ASSERT_NE(d, nullptr);
  Carousel* c = d->carousel();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->count(), 3);
  EXPECT_FALSE(c->isAutoPlaying());
  // The dots sit in a strip below the card, so their row is the card's height plus half the strip.
  const int dotsY = suPx(ExampleDialog::kCardHeight) + suPx(ExampleDialog::kDotsHeight) / 2;
  const int left = inWindow(c, QPoint()).x(), right = left + c->width();
  const int y = inWindow(c, QPoint(0, dotsY)).y();
  // The string gives number and state at once: three dots, the white one first. A fourth dot would
  // add a letter.
  EXPECT_EQ(exDotRuns(shot("example_dialog_three.png"), y, left, right), "Whh") << "the first dot is the white one";

  c->animateToPage(1);
  // The turn runs on fake time, so the clock has to move until the second page is current and its
  // clip plays.
  ASSERT_TRUE(settle([&] { return c->currentIndex() == 1 && shownReady(d); }));
  // The current index can change before the turn and the dots come to rest; 400 ms more make the
  // picture a still one.
  testsupport::stepFrames(*clock, 400);
  EXPECT_EQ(exDotRuns(shot("example_dialog_three_second.png"), y, left, right), "hWh");
  EXPECT_FALSE(d->preview(0)->isPlaying()) << "the card turned away stops";

  // Its button closes the dialog first, then renews from this card's example.
  const size_t asked = backend.requestCount("/tweetText2Video/config");
  LogCapture logs;
  QTest::mouseClick(d->chooseButton(1), Qt::LeftButton);
  // Nothing is pumped between the click and this check: the dialog must be gone from
  // `openExampleDialog` within the click itself.
  EXPECT_EQ(openExampleDialog(), nullptr);
  // The log line, matched as it is spelt, shows that the example's content is being filled in; the
  // state below is read after it.
  ASSERT_TRUE(settle([&] { return logs.contains("AVTC logic fille content "); }));
  const std::shared_ptr<AVTCLogic> l = page->logic();
  ASSERT_TRUE(l->state.renewData);
  EXPECT_EQ(l->state.renewData->title, "示例2");
  EXPECT_EQ(l->state.titleController.text, "示例2");
  EXPECT_EQ(backend.requestCount("/tweetText2Video/config"), asked + 1);
  // The size came from the chosen example too, not just the title.
  EXPECT_EQ(l->state.size.get()->size_id, "s2");
}

TEST_F(ExampleDialogTest, ClosingWithoutAChoiceAppliesNothing) {
  AVTCPage* page = openWithExamples(QStringLiteral("text2video"));
  ASSERT_NE(page, nullptr);
  // Each case closes the dialog in its own way; the loop then expects the same outcome from all
  // three.
  struct Case {
    const char* name;
    std::function<void(ExampleDialog*)> close;
  } cases[] = {
      {"close button", [](ExampleDialog* d) { QTest::mouseClick(d->closeButton(0), Qt::LeftButton); }},
      {"Esc", [](ExampleDialog*) { ASSERT_TRUE(overlayHost()->handleBackRequest()); }},
      {"backdrop",
       [this](ExampleDialog*) {
         // The point (20, 20) is in the window's corner, outside the card, so the topmost widget
         // there is the mask. The click needs the point in the mask's own coordinates.
         QWidget* mask = window->childAt(20, 20);
         ASSERT_NE(mask, nullptr);
         QTest::mouseClick(mask, Qt::LeftButton, {}, mask->mapFrom(window.get(), QPoint(20, 20)));
       }},
  };
  const size_t asked = backend.requestCount("/tweetText2Video/config");
  for (const Case& c : cases) {
    // The first case uses the dialog the page opened by itself; the later ones ask the page to
    // show it again.
    if (!openExampleDialog()) page->showExamples();
    ExampleDialog* d = openExampleDialog();
    ASSERT_NE(d, nullptr) << c.name;
    testsupport::stepFrames(*clock, 250);
    c.close(d);
    // Both conditions are needed: the dialog can be gone from `openExampleDialog` while its
    // overlay is still fading out.
    EXPECT_TRUE(settle([] { return openExampleDialog() == nullptr && overlayHost()->shownCount() == 0; })) << c.name;
    EXPECT_FALSE(page->logic()->state.renewData) << c.name;
  }
  // One comparison after the loop covers all three ways of closing, since any request made by one
  // of them would raise the count.
  EXPECT_EQ(backend.requestCount("/tweetText2Video/config"), asked);
  EXPECT_EQ(exampleDialogList().size(), 1) << "the list stays after the dialog closed";
}

TEST_F(ExampleDialogTest, ANewDialogReplacesTheOpenOneAndThePageTakesItsDialogAlong) {
  AVTCPage* page = openWithExamples(QStringLiteral("text2video"));
  ASSERT_NE(page, nullptr);
  // `first` serves for comparing addresses and is not dereferenced, as the dialog behind it may be
  // deleted.
  ExampleDialog* first = openExampleDialog();
  ExampleWork other;
  other.title = QStringLiteral("另一个");
  bool chosen = false;
  // This dialog is opened past the page, with its own list and callback, while the page's dialog
  // is still up.
  showExampleDialog({other, other}, [&](const ExampleWork&) { chosen = true; });
  ASSERT_NE(openExampleDialog(), nullptr);
  EXPECT_NE(openExampleDialog(), first);
  // The replaced dialog closes over time, so two overlays may be open for a moment.
  EXPECT_TRUE(settle([] { return overlayHost()->openOverlays().size() == 1; })) << "one example dialog at a time";
  EXPECT_EQ(exampleDialogList().size(), 2);
  // The call with an empty list returns non-null, yet the overlay count stays at one and the open
  // dialog stays.
  EXPECT_TRUE(showExampleDialog({}, {}) != nullptr) << "an empty list shows nothing";
  EXPECT_EQ(overlayHost()->openOverlays().size(), 1u);
  // Being replaced does not count as a choice, so the callback has not run.
  EXPECT_FALSE(chosen);

  // The page's own dialog takes the place of the foreign one, so what `back` removes next is
  // really the page's.
  page->showExamples();
  ASSERT_NE(openExampleDialog(), nullptr);
  router->back();
  EXPECT_TRUE(settle([] { return openExampleDialog() == nullptr; })) << "the page's dialog goes with it";
}
