/*
 * Builds the small app that the generator tests run in: a fake clock, a client connected to the
 * local back end, and a window with a router and overlays. Outside effects are recorded instead of
 * shown: opened routes, toasts, warnings, loading displays and file picks end up in fixture
 * members that tests read or clear. Tests start work as tasks and wait through finish or
 * settleUntil, which keep the clock and the event loop moving. SetUp ends on the home page;
 * TearDown takes the parts down again, with the clock last.
 */
#include "tests/generators/generator_fixture.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>

#include "app/backend/backend_hooks.h"
#include "app/core/event_bus.h"
#include "app/core/overlay_host.h"
#include "app/core/page.h"
#include "app/core/units.h"
#include "app/media/temp_folder.h"
#include "app/shell/app_logic.h"
#include "app/state/events.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "tavrin/channels.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"
#include "app/widgets/media/media_sheet_hooks.h"

namespace {

// Runs the deletions queued by deleteLater for all objects, which otherwise wait for an event loop
// to reach them.
void flushGeneratorDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Besides "/home" these are the only routes in the table, so a test that opens another page needs
// its name added here.
const char* const kGeneratorRoutes[] = {"/aiVideoDetail", "/aiVideoDuanju", "/aiVideoImageAiDaihuo", "/aiVideoTextAiVideo", "/gen",
                                        "/inspireList"};

}  // namespace

// A properly encoded picture in one flat colour, so code that decodes it finds the requested width
// and height.
QByteArray jpegOf(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(0x3366aa));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return bytes;
}

void GeneratorFixture::SetUp() {
  installMediaSheetHooks();  // the flows' sheets and warnings are the app's own
  ASSERT_TRUE(dir.isValid());
  clock = std::make_unique<FakeClock>();
  ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
  AppLogic::ensureRegistered();
  setAppTempDir(dir.filePath(QStringLiteral("tmp")));
  warningMessage().set(QString());
  // The empty text is skipped, so a test can reset the message, which it must do before the same
  // warning can notify again.
  warningMessage().observe(lifetime, [this] {
    if (!warningMessage().get().isEmpty()) warnings << warningMessage().get();
  });
  appEventBus().on<MineWorksTabEvent>(lifetime, [this](const MineWorksTabEvent& e) { minePageTabs.push_back(e.tab.value); });
  BackendHooks& hooks = backendHooks();
  hooks.hideLoading = [this] {
    loadingUp = false;
    ::hideLoading();
  };
  window = std::make_unique<QWidget>();
  window->resize(1200, 800);
  Units::setScale(Units::scaleFor(1200, 800));
  OverlayHost::install(window.get());
  OverlayLook look;
  look.loading = [this]() -> QWidget* {
    loadingUp = true;
    ++loadingShown;
    auto* w = new QWidget;
    // Also clears the flag when the overlay is removed without the hideLoading hook being called.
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
        if (method != QLatin1String("openFile")) {
          result(tavrin::ChannelReply::success(QVariant()));
          return;
        }
        ++picks;
        // An empty nextPick answers with a null value, as if the user had closed the picker
        // without choosing.
        result(tavrin::ChannelReply::success(nextPick.isEmpty() ? QVariant() : QVariant(nextPick)));
      });
  RouteTable table;
  table.add("/home", [](const RouteArgs& a) { return new Page(a); }, Transition::none);
  for (const char* name : kGeneratorRoutes) {
    const QString route = QString::fromLatin1(name);
    table.add(name,
              [this, route](const RouteArgs& a) -> Page* {
                // Recorded before the page is made, so the entry exists whether realPages supplies
                // a page or the plain one is used.
                opened.push_back({route, a});
                if (realPages)
                  if (Page* p = realPages(route, a)) return p;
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

void GeneratorFixture::TearDown() {
  realPages = {};
  tavrin::ChannelRegistry::instance().setMethodHandler("file_selector", {});
  // The router goes before the window it was built on, and queued deletions are run after each,
  // while the back end and clock still exist.
  router.reset();
  flushGeneratorDeletes();
  window.reset();
  flushGeneratorDeletes();
  setRouter(nullptr);
  setOverlayLook({});
  testsupport::disconnectClient(backend);
  setAppTempDir(QString());
  clock.reset();
}

bool GeneratorFixture::settleUntil(const std::function<bool()>& done, int limitMs) {
  // Without a fake clock there is nothing to step, so only the event loop is pumped.
  if (!clock) return pumpUntil(done, limitMs);
  return testsupport::settleInRealTime(*clock, done, limitMs, flushGeneratorDeletes);
}

void GeneratorFixture::finish(Task<> task) {
  // An EXPECT, so a task that runs out of time is reported and the test carries on with its next
  // line.
  EXPECT_TRUE(settleUntil([&] { return task.isDone(); })) << "task did not finish in time";
}

// Written outside the app's temp folder, like a file the user owns. The name depends on the size
// alone, so the same size overwrites the earlier file.
QString GeneratorFixture::userPicture(int width, int height) {
  const QString path = dir.filePath(QStringLiteral("pick_%1x%2.jpg").arg(width).arg(height));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(jpegOf(width, height));
  return path;
}

QString GeneratorFixture::ownPicture(int width, int height) {
  // The temp folder is only named in SetUp, so it may have to be created here.
  QDir().mkpath(appTempDir());
  const QString path = QDir(appTempDir()).filePath(QStringLiteral("own_%1x%2_crop.jpg").arg(width).arg(height));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(jpegOf(width, height));
  return path;
}

std::shared_ptr<AiVideoDuanjuAnimeLogic> GeneratorFixture::configuredAnime() {
  auto l = member<AiVideoDuanjuAnimeLogic>(QStringLiteral("sora_dongmanduanju"));
  finish(l->fetchConfig());
  return l;
}
