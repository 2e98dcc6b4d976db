/*
 * Runs the dance screens in a real window against a local backend, with a fake clock, a fake video
 * plugin and a scripted file picker. Setup puts these in place before it builds the routes and
 * goes to the home page, and teardown takes the pages down before the window and the clock. The
 * opening helpers go to a route and then hand a condition to the settle loop, which pumps events
 * and moves fake time until the condition holds. Hooks installed in setup record warnings, toasts,
 * picks and opened pages in fixture fields for tests to read.
 */
#include "tests/dance_templates/dance_fixture.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QImage>

#include "app/backend/backend_hooks.h"
#include "app/backend/dio_api.h"
#include "app/core/event_bus.h"
#include "app/core/overlay_host.h"
#include "app/core/page.h"
#include "app/core/prefs.h"
#include "app/core/units.h"
#include "app/features/lipsync_dance/ai_video_show_page.h"
#include "app/features/lipsync_dance/custom_dance_logic.h"
#include "app/features/lipsync_dance/custom_dance_tab.h"
#include "app/features/lipsync_dance/dance_template_logic.h"
#include "app/features/lipsync_dance/dance_template_pager_page.h"
#include "app/features/lipsync_dance/dance_template_tab.h"
#include "app/features/lipsync_dance/template_grid.h"
#include "app/media/file_cache_manager.h"
#include "app/media/media_convert.h"
#include "app/media/media_source.h"
#include "app/media/temp_folder.h"
#include "app/shell/app_logic.h"
#include "app/state/events.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/forms/create_button.h"
#include "tavrin/channels.h"
#include "tests/backend/dance_studio.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"
#include "app/widgets/media/media_sheet_hooks.h"

namespace {

// Destroys at once whatever was given to deleteLater(). A loop that only calls processEvents() can
// leave such objects alive, so the helpers here flush them by hand.
void flushDanceDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

QByteArray danceJpeg(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(0x5533aa));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return bytes;
}

}  // namespace

void DanceFixture::SetUp() {
  installMediaSheetHooks();  // the flows' sheets and warnings are the app's own
  // A failed ASSERT leaves SetUp early, yet gtest still runs TearDown, so TearDown has to cope
  // with a router or window that was never made.
  ASSERT_TRUE(dir.isValid());
  clock = std::make_unique<FakeClock>();
  ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
  AppLogic::ensureRegistered()->state.isWideLayout = false;
  setAppTempDir(dir.filePath(QStringLiteral("tmp")));
  setAssetsDirForTests(QStringLiteral(TAVRIN_SOURCE_DIR "/assets"));
  video = std::make_unique<FakeVideoPlugin>();
  // The software encoder from the start: no failed hardware run before it.
  prefs().setInt(QString::fromLatin1(kHwAccelKey), 2);
  // Emptied before the observer is attached, so text left by an earlier test does not end up in
  // this test's warnings.
  warningMessage().set(QString());
  warningMessage().observe(lifetime, [this] {
    if (!warningMessage().get().isEmpty()) warnings << warningMessage().get();
  });
  appEventBus().on<MineWorksTabEvent>(lifetime, [this](const MineWorksTabEvent& e) { minePageTabs.push_back(e.tab.value); });
  BackendHooks& hooks = backendHooks();
  // The flag drops as soon as the backend asks for loading to hide, before the real function runs.
  // The destroyed handler on the loading widget covers an overlay that goes away by another path.
  hooks.hideLoading = [this] {
    loadingUp = false;
    ::hideLoading();
  };
  window = std::make_unique<QWidget>();
  window->resize(1200, 800);
  // The scale is computed from the same size as the window; the two must change together, as they
  // do in resizeWindow().
  Units::setScale(Units::scaleFor(1200, 800));
  OverlayHost::install(window.get());
  OverlayLook look;
  look.loading = [this]() -> QWidget* {
    loadingUp = true;
    auto* w = new QWidget;
    QObject::connect(w, &QObject::destroyed, [this] { loadingUp = false; });
    return w;
  };
  look.toast = [this](const QString& text) -> QWidget* {
    toasts << text;
    return new QWidget;
  };
  setOverlayLook(look);
  // Answers openFile with whatever nextPick holds at the moment of the call, so a test sets it
  // beforehand. An empty nextPick gives a reply with no value, and that call still counts in
  // picks. Other methods get an empty success.
  tavrin::ChannelRegistry::instance().setMethodHandler(
      "file_selector", [this](const QString& method, const QVariant&, tavrin::MethodResult result) {
        if (method != QLatin1String("openFile")) {
          result(tavrin::ChannelReply::success(QVariant()));
          return;
        }
        ++picks;
        result(tavrin::ChannelReply::success(nextPick.isEmpty() ? QVariant() : QVariant(nextPick)));
      });
  RouteTable table;
  table.add("/home", [](const RouteArgs& a) { return new Page(a); }, Transition::none);
  table.add(kDanceTabRoute, [](const RouteArgs&) -> Page* { return new DanceTemplateTab(danceModule()); },
            Transition::none);
  table.add("/aiVideoShowCreateTemplate", [](const RouteArgs& a) -> Page* { return new DanceTemplatePagerPage(a); },
            Transition::none);
  table.add("/aiVideoShow", [](const RouteArgs& a) -> Page* { return new AiVideoShowPage(a); }, Transition::none);
  for (const char* name : {"/aiVideoDetail", "/inspireList", "/paintList"}) {
    // Copied into a QString that the lambda captures by value, because the page builder runs long
    // after this loop has ended.
    const QString route = QString::fromLatin1(name);
    table.add(name,
              [this, route](const RouteArgs& a) -> Page* {
                opened.push_back({route, a});
                return new Page(a);
              },
              Transition::none);
  }
  router = std::make_unique<Router>(window.get(), std::move(table));
  setRouter(router.get());
  router->toNamed(QStringLiteral("/home"));
  window->show();
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/home"); }));
}

// Undoes SetUp. Preferences, temp and asset folders, the layout flag and the upload mode live
// outside this object, so the next test would inherit them if they were not put back.
void DanceFixture::TearDown() {
  tavrin::ChannelRegistry::instance().setMethodHandler("file_selector", {});
  setAiPrivacyAsker({});
  // The router goes first and its deferred deletes are flushed while the window still exists; only
  // then is the window destroyed. The video plugin and the clock outlast both, so pages being torn
  // down still find them.
  router.reset();
  flushDanceDeletes();
  window.reset();
  flushDanceDeletes();
  setRouter(nullptr);
  setOverlayLook({});
  video.reset();
  backend.setUploadMode(localbackend::LocalBackend::UploadMode::Accept);
  prefs().remove(QString::fromLatin1(kHwAccelKey));
  testsupport::disconnectClient(backend);
  setAppTempDir(QString());
  setAssetsDirForTests(QString());
  AppLogic::ensureRegistered()->state.isWideLayout = false;
  clock.reset();
}

namespace {

// The requests and downloads whose time-outs run on the fake clock.
constexpr const char* kDancePaths[] = {"/credits/check", "/tweetVideoDance/config", "/tweetVideoDance/template",
                                       "/tweetVideoDance/submitVideoDance", "/tweetVideoDance/submitVideoDancePro",
                                       "/upload/preSign", "/upload/checkImageSafety"};

// Tells settleUntil() whether to hold the clock. Downloads still waiting in the queue count as
// well as running ones. A request whose path is not in kDancePaths does not hold the clock, so its
// time-out can pass in a few loop turns.
bool danceRequestsUnderWay() {
  const FileCacheManager& cache = FileCacheManager::instance();
  if (cache.runningDownloads() + cache.waitingDownloads() > 0) return true;
  for (const char* path : kDancePaths)
    if (DioApi::requestsUnderWay(QString::fromLatin1(path)) > 0) return true;
  return false;
}

// What held the clock, for a settle that ran out.
std::string underWayText() {
  // Download counts are always printed, paths only when busy, for example "downloads running 1,
  // waiting 0, /credits/check 2".
  const FileCacheManager& cache = FileCacheManager::instance();
  std::string text = "downloads running " + std::to_string(cache.runningDownloads()) + ", waiting " +
                     std::to_string(cache.waitingDownloads());
  for (const char* path : kDancePaths)
    if (const int n = DioApi::requestsUnderWay(QString::fromLatin1(path)); n > 0)
      text += std::string(", ") + path + " " + std::to_string(n);
  return text;
}

}  // namespace

bool DanceFixture::settleUntil(const std::function<bool()>& done, int limitMs) {
  // While one of them is under way, fake time runs no faster than real time: a loaded
  // machine's slow loopback is not taken for a dead server, and a transfer that never ends
  // still meets its time-out instead of holding the clock for every test after it.
  QElapsedTimer real;
  real.start();
  qint64 heldSince = -1;
  qint64 steppedSince = 0;
  const bool settled = pumpUntil(
      [&] {
        // With nothing under way, each pass moves fake time a whole frame without waiting for real
        // time. Resetting heldSince makes the next request start a fresh hold.
        if (clock && !danceRequestsUnderWay()) {
          heldSince = -1;
          clock->advance(Clock::kFrameMs);
        } else if (clock) {
          if (heldSince < 0) {
            heldSince = real.elapsed();
            steppedSince = 0;
          }
          // Steps one frame only when that much real time has passed since the hold began. If a
          // frame were 16 ms and 32 ms had been stepped, the next step would come at 48 ms. One
          // pass makes at most one step, so after a long stall fake time catches up over several
          // passes.
          if (steppedSince + Clock::kFrameMs <= real.elapsed() - heldSince) {
            clock->advance(Clock::kFrameMs);
            steppedSince += Clock::kFrameMs;
          }
        }
        // Flushed before the condition is asked, so a page already given to deleteLater() is gone
        // when done() looks.
        flushDanceDeletes();
        return done();
      },
      limitMs);
  // Adds a failure without stopping the test, so callers carry on and get false.
  if (!settled) ADD_FAILURE() << "not settled; under way: " << underWayText();
  return settled;
}

// Moves time in whole frames, rounding up: with a 16 ms frame, 40 ms becomes three steps, or 48
// ms. Unlike settleUntil(), it ignores requests under way, so a long advance can run them into
// their time-outs.
void DanceFixture::advance(int ms) {
  for (int t = 0; t < ms; t += Clock::kFrameMs) {
    clock->advance(Clock::kFrameMs);
    QCoreApplication::processEvents();
    flushDanceDeletes();
  }
}

void DanceFixture::resizeWindow(int w, int h) {
  window->resize(w, h);
  Units::setScale(Units::scaleFor(w, h));
  advance(Clock::kFrameMs * 2);
}

QString DanceFixture::userPicture(int width, int height) {
  // The pick count is part of the name, for example me_300x400_0.jpg, so the same size asked for
  // after another pick is a new file. With the count unchanged, the same path is written again.
  const QString path = dir.filePath(QStringLiteral("me_%1x%2_%3.jpg").arg(width).arg(height).arg(picks));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(danceJpeg(width, height));
  return path;
}

ModuleInfo DanceFixture::danceModule() {
  ModuleInfo m;
  m.type = QStringLiteral("video_dance");
  m.title = QStringLiteral("视频舞蹈秀");
  return m;
}

// Pass false for waitLoaded to look at the tab while it is still loading, or when the template
// list is meant to stay empty, since the wait needs at least one template.
DanceTemplateTab* DanceFixture::openTab(bool waitLoaded) {
  router->toNamed(kDanceTabRoute);
  auto* tab = top<DanceTemplateTab>();
  if (tab && waitLoaded) {
    EXPECT_TRUE(settleUntil([&] {
      // Nothing under way is also true before a request is sent, so the backend's count must show
      // that it arrived.
      return backend.requestCount("/tweetVideoDance/template") > 0 && backend.requestCount("/credits/check") > 0 &&
             DioApi::requestsUnderWay(QStringLiteral("/tweetVideoDance/template")) == 0 &&
             DioApi::requestsUnderWay(QStringLiteral("/credits/check")) == 0 && !tab->logic()->state.templates->isEmpty();
    }));
  }
  return tab;
}

DanceTemplatePagerPage* DanceFixture::openPagerAt(DanceTemplateTab* tab, int index) {
  tab->openTemplate(index);
  EXPECT_TRUE(settleUntil([&] { return top<DanceTemplatePagerPage>() != nullptr; }));
  return top<DanceTemplatePagerPage>();
}

// Opens the pager without going through the tab. The templates are built from catalogue items by
// the app's own parser, and the page receives the shared list itself, not a copy.
DanceTemplatePagerPage* DanceFixture::openPagerOn(int count, int index, const RouteArgs& extra) {
  auto list = std::make_shared<QList<DanceTemplate>>();
  for (int i = 0; i < count; ++i)
    list->append(DanceTemplate::fromPageItem(localbackend::DanceStudio::catalogueTemplate(i, backend.baseUrl())));
  RouteArgs args = extra;
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(danceModule()));
  args.insert(QStringLiteral("list_data"), QVariant::fromValue(list));
  args.insert(QStringLiteral("initial_page"), index);
  router->toNamed(QStringLiteral("/aiVideoShowCreateTemplate"), args);
  EXPECT_TRUE(settleUntil([&] { return top<DanceTemplatePagerPage>() != nullptr; }));
  return top<DanceTemplatePagerPage>();
}

// Adds requests the client still has under way to those the backend has counted, so one shows up
// before it has reached the backend.
int DanceFixture::sent(const std::string& path) const {
  return DioApi::requestsUnderWay(QString::fromStdString(path)) + int(backend.requestCount(path));
}

QStringList DanceFixture::sentPages() const {
  QStringList pages;
  for (const auto& r : backend.requestsTo("/tweetVideoDance/template"))
    pages << r.bodyObject().value(QStringLiteral("page")).toString();
  return pages;
}

// Three creates and one dispose give 2. Both sizes become int before the subtraction, so a surplus
// of disposes shows as a negative number.
int DanceFixture::livePlayers() const {
  return int(video->named(QStringLiteral("create")).size()) - int(video->named(QStringLiteral("dispose")).size());
}

ModuleInfo DanceFixture::danceProModule() {
  ModuleInfo m;
  m.type = QStringLiteral("video_dance_pro");
  m.title = QStringLiteral("自定义舞蹈");
  m.from = QStringLiteral("create");
  return m;
}

AiVideoShowPage* DanceFixture::openShow(const RouteArgs& args) {
  router->toNamed(QStringLiteral("/aiVideoShow"), args);
  EXPECT_TRUE(settleUntil([&] { return top<AiVideoShowPage>() != nullptr; }));
  return top<AiVideoShowPage>();
}

// The counts must be taken before the page is opened. If one config request was counted earlier,
// the wait needs a second; a count taken too late could already include it, and the wait would run
// out.
void DanceFixture::waitCustomLoaded(CustomDanceTab* tab, size_t configsBefore, size_t creditsBefore) {
  EXPECT_TRUE(settleUntil([&] {
    return backend.requestCount("/tweetVideoDance/config") > configsBefore &&
           backend.requestCount("/credits/check") > creditsBefore &&
           DioApi::requestsUnderWay(QStringLiteral("/tweetVideoDance/config")) == 0 &&
           DioApi::requestsUnderWay(QStringLiteral("/credits/check")) == 0 && tab->logic()->state.configLoaded &&
           tab->logic()->state.creditsKnown;
  }));
}

CustomDanceTab* DanceFixture::openCustom(const QString& renew) {
  RouteArgs args;
  args.insert(QStringLiteral("module_info"), QVariant::fromValue(danceProModule()));
  // Only a null string leaves the key out; an empty but non-null one is still passed on.
  if (!renew.isNull()) args.insert(QStringLiteral("renew_data"), renew);
  const size_t configs = backend.requestCount("/tweetVideoDance/config");
  const size_t credits = backend.requestCount("/credits/check");
  AiVideoShowPage* page = openShow(args);
  if (!page || !page->customTab()) return nullptr;
  CustomDanceTab* tab = page->customTab();
  // Replaces the trim step with one that ignores its arguments and answers with a range ending at
  // trimLength. The value is read when the trim runs, so a test may change it after the tab is
  // open.
  tab->logic()->trim = [this](LocalFile, TrimDuration, TrimDuration, TrimDuration)
      -> Task<std::optional<VideoTrimRange>> {
    ++trims;
    VideoTrimRange part;
    part.end = trimLength;
    co_return part;
  };
  waitCustomLoaded(tab, configs, credits);
  return tab;
}

QString DanceFixture::userClip(const QString& name, double seconds, int width, int height, int fps) {
  const QString path = dir.filePath(name);
  // Reuse goes by name alone, so a clip with another size, length or rate needs another name.
  if (QFileInfo::exists(path)) return path;
  QProcess p;
  p.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
          {"-v", "error", "-y", "-f", "lavfi", "-i",
           QStringLiteral("testsrc=size=%1x%2:rate=%3:duration=%4").arg(width).arg(height).arg(fps).arg(seconds),
           "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-f", "mp4", path});
  // Both checks are non-fatal: the path is returned even if ffmpeg fails or takes over a minute.
  EXPECT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return path;
}
