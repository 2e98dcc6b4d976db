/*
 * Puts the lip-sync home and create pages in a real window and router against a local back end,
 * and records what they cause. SetUp connects the client, hooks the loading, toast, warning and
 * file-picker channels so that they write into the fixture's fields, then builds the route table
 * and lands on /home. The open methods push a route and return the page on top. The waits step the
 * fake clock until request counts have passed a baseline taken before the push and nothing is
 * under way. TearDown clears the handlers first and the clock last.
 */
#include "tests/lipsync_home/lipsync_home_fixture.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtGui/QImage>

#include "app/backend/backend_hooks.h"
#include "app/backend/dio_api.h"
#include "app/core/event_bus.h"
#include "app/core/overlay_host.h"
#include "app/core/page.h"
#include "app/core/units.h"
#include "app/features/lipsync_dance/lipsync_create_page.h"
#include "app/features/lipsync_dance/lipsync_home_page.h"
#include "app/media/media_source.h"
#include "app/media/temp_folder.h"
#include "app/shell/app_logic.h"
#include "app/state/events.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/forms/create_button.h"
#include "tavrin/channels.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"
#include "app/widgets/media/media_sheet_hooks.h"

namespace {

// A null receiver covers every object with a pending deleteLater. Plain processEvents calls
// outside an event loop leave such deletes waiting, so each pump here needs this as well.
void flushLipSyncHomeDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Routes the real pages can open. Each gets a plain Page and an entry in `opened`, so a test reads
// the arguments there.
const char* const kStandInRoutes[] = {"/aiVideoDetail", "/inspireList", "/aiVideoLipSyncCustom"};

QByteArray lipSyncJpeg(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(0xaa5533));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return bytes;
}

}  // namespace

// A failed ASSERT leaves SetUp early and skips the test body, but TearDown still runs, so it has
// to cope with a router or window that was never made.
void LipSyncHomeFixture::SetUp() {
  installMediaSheetHooks();  // the flows' sheets and warnings are the app's own
  ASSERT_TRUE(dir.isValid());
  clock = std::make_unique<FakeClock>();
  ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
  AppLogic::ensureRegistered()->state.isWideLayout = false;
  setAppTempDir(dir.filePath(QStringLiteral("tmp")));
  setAssetsDirForTests(QStringLiteral(TAVRIN_SOURCE_DIR "/assets"));
  warningMessage().set(QString());
  // `lifetime` is declared after the lists these callbacks fill, so it is destroyed before them.
  warningMessage().observe(lifetime, [this] {
    // Clearing the message is a change too, so empty texts are left out and `warnings` holds only
    // what was shown.
    if (!warningMessage().get().isEmpty()) warnings << warningMessage().get();
  });
  appEventBus().on<MineWorksTabEvent>(lifetime, [this](const MineWorksTabEvent& e) { minePageTabs.push_back(e.tab.value); });
  BackendHooks& hooks = backendHooks();
  // The flag drops as soon as hiding is asked for, without waiting for the overlay widget to be
  // destroyed.
  hooks.hideLoading = [this] {
    loadingUp = false;
    ::hideLoading();
  };
  window = std::make_unique<QWidget>();
  window->resize(1200, 800);
  // The scale comes from the same 1200 by 800 as the window, so change both together.
  Units::setScale(Units::scaleFor(1200, 800));
  OverlayHost::install(window.get());
  OverlayLook look;
  look.loading = [this]() -> QWidget* {
    loadingUp = true;
    auto* w = new QWidget;
    // Covers an overlay that goes away without the hideLoading hook, for example together with its
    // window.
    QObject::connect(w, &QObject::destroyed, [this] { loadingUp = false; });
    return w;
  };
  look.toast = [this](const QString& text) -> QWidget* {
    toasts << text;
    return new QWidget;
  };
  setOverlayLook(look);
  tavrin::ChannelRegistry::instance().setMethodHandler(
      "file_selector", [this](const QString& method, const QVariant&, tavrin::MethodResult result) {
        // Other methods on this channel get an empty success and do not count as picks.
        if (method != QLatin1String("openFile")) {
          result(tavrin::ChannelReply::success(QVariant()));
          return;
        }
        ++picks;
        // Runs after `picks` has gone up and before `nextPick` is read, so a test can still choose
        // the file here. A userPicture(300, 200) made inside the first pick is named
        // face_300x200_1.jpg.
        if (onPick) onPick();
        result(tavrin::ChannelReply::success(nextPick.isEmpty() ? QVariant() : QVariant(nextPick)));
      });
  RouteTable table;
  table.add("/home", [](const RouteArgs& a) { return new Page(a); }, Transition::none);
  table.add("/aiVideoLipSync", [](const RouteArgs& a) -> Page* { return new LipSyncHomePage(a); }, Transition::none);
  table.add("/aiVideoLipSyncCreate", [](const RouteArgs& a) -> Page* { return new LipSyncCreatePage(a); },
            Transition::fade);
  for (const char* name : kStandInRoutes) {
    const QString route = QString::fromLatin1(name);
    table.add(name,
              [this, route](const RouteArgs& a) -> Page* {
                opened.push_back({route, a});
                return new Page(a);
              },
              Transition::none);
  }
  addRoutes(table);
  // The table is moved into the router, so every route has to be added before this point.
  router = std::make_unique<Router>(window.get(), std::move(table));
  setRouter(router.get());
  router->toNamed(QStringLiteral("/home"));
  window->show();
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/home"); }));
}

// The router goes before the window it was built on, and each is followed by a flush, so that
// widgets whose destroyed handlers write to the fixture die while it still stands.
void LipSyncHomeFixture::TearDown() {
  tavrin::ChannelRegistry::instance().setMethodHandler("file_selector", {});
  // SetUp installs no asker; this drops one that a test may have set.
  setAiPrivacyAsker({});
  router.reset();
  flushLipSyncHomeDeletes();
  window.reset();
  flushLipSyncHomeDeletes();
  setRouter(nullptr);
  setOverlayLook({});
  testsupport::disconnectClient(backend);
  setAppTempDir(QString());
  setAssetsDirForTests(QString());
  clock.reset();
}

// Without a clock there is nothing to step, so it only pumps events. With one, the delete flush is
// handed along to the settling loop.
bool LipSyncHomeFixture::settleUntil(const std::function<bool()>& done, int limitMs) {
  if (!clock) return pumpUntil(done, limitMs);
  return testsupport::settleInRealTime(*clock, done, limitMs, flushLipSyncHomeDeletes);
}

// Time moves in whole frames, so `ms` rounds up: one frame plus 1 ms takes two steps. `stop` is
// asked after each frame, so at least one passes when `ms` is positive; zero does nothing.
void LipSyncHomeFixture::advance(int ms, const std::function<bool()>& stop) {
  for (int t = 0; t < ms; t += Clock::kFrameMs) {
    clock->advance(Clock::kFrameMs);
    QCoreApplication::processEvents();
    flushLipSyncHomeDeletes();
    if (stop && stop()) return;
  }
}

// The pick count in the name keeps pictures of one size apart between picks. Two calls with the
// same size and count write the same file.
QString LipSyncHomeFixture::userPicture(int width, int height) {
  const QString path = dir.filePath(QStringLiteral("face_%1x%2_%3.jpg").arg(width).arg(height).arg(picks));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(lipSyncJpeg(width, height));
  return path;
}

ModuleInfo LipSyncHomeFixture::lipSyncModule(const QString& from) {
  ModuleInfo m;
  m.type = QStringLiteral("lips_sync");
  m.title = QStringLiteral("AI对口型");
  m.from = from;
  return m;
}

LipSyncHomePage* LipSyncHomeFixture::openHome(const QString& from, bool waitForPage) {
  RouteArgs args;
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(lipSyncModule(from)));
  // Counts from before the push, so that requests of an earlier opening cannot satisfy the wait.
  // With 1 template request already made, the wait needs a second.
  const size_t pages = backend.requestCount("/tweetLipsSync/template");
  const size_t configs = backend.requestCount("/tweetLipsSync/config");
  router->toNamed(QStringLiteral("/aiVideoLipSync"), args);
  auto* page = top<LipSyncHomePage>();
  // Arrival at the server does not mean the client has the reply, hence the check that nothing is
  // under way. If another type of page is on top, the wait is skipped and null is returned.
  if (page && waitForPage)
    EXPECT_TRUE(settleUntil([&] { return backend.requestCount("/tweetLipsSync/template") > pages &&
                                         backend.requestCount("/tweetLipsSync/config") > configs &&
                                         DioApi::requestsUnderWay(QStringLiteral("/tweetLipsSync/template")) == 0 &&
                                         DioApi::requestsUnderWay(QStringLiteral("/tweetLipsSync/config")) == 0; }));
  return page;
}

// Only notes the counts and pushes, so a test can look at the page before its replies are in.
// waitLoaded compares against these counts and so belongs after this call.
LipSyncCreatePage* LipSyncHomeFixture::openCreate(const RouteArgs& args) {
  configsBefore_ = backend.requestCount("/tweetLipsSync/config");
  creditsBefore_ = backend.requestCount("/credits/check");
  router->toNamed(QStringLiteral("/aiVideoLipSyncCreate"), args);
  return top<LipSyncCreatePage>();
}

void LipSyncHomeFixture::waitLoaded() {
  EXPECT_TRUE(settleUntil([&] {
    return backend.requestCount("/tweetLipsSync/config") > configsBefore_ &&
           backend.requestCount("/credits/check") > creditsBefore_ &&
           DioApi::requestsUnderWay(QStringLiteral("/tweetLipsSync/config")) == 0 &&
           DioApi::requestsUnderWay(QStringLiteral("/credits/check")) == 0;
  }));
}

// Builds the template by hand instead of asking the back end. The width and height texts match the
// size in the cover address: id ls1 gives drawn/lipsync-ls1.png?w=270&h=480.
LipSyncCreatePage* LipSyncHomeFixture::openCreateOf(const QString& id, const QString& from, const QString& video) {
  LipSyncTemplate t;
  t.template_id = id;
  t.title = QStringLiteral("模板 ") + id;
  t.cover_url = QString::fromStdString(backend.baseUrl()) + QStringLiteral("drawn/lipsync-%1.png?w=270&h=480").arg(id);
  t.video_url = video;
  t.width = QStringLiteral("270");
  t.height = QStringLiteral("480");
  RouteArgs args;
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(lipSyncModule(from)));
  args.insert(QStringLiteral("demo_info"), QVariant::fromValue(t));
  return openCreate(args);
}

int LipSyncHomeFixture::sent(const std::string& path) const {
  return DioApi::requestsUnderWay(QString::fromStdString(path)) + int(backend.requestCount(path));
}

// One entry for each recorded request. A page number that is missing or not sent as text shows up
// as an empty string.
QStringList LipSyncHomeFixture::sentPages() const {
  QStringList pages;
  for (const auto& r : backend.requestsTo("/tweetLipsSync/template"))
    pages << r.bodyObject().value(QStringLiteral("page")).toString();
  return pages;
}
