/*
 * Builds and takes down the surroundings a lip-sync or own-media flow runs in, and records what
 * the flow did to them. SetUp() connects the local back end, wraps the app's indicator hooks so
 * that they also keep flags, and opens a window whose router and file picker are under the test's
 * control. The flows then run their own code; the tests read `picks`, `busyUp`, `loadingUp` and
 * `opened` afterwards. settleUntil() moves fake time and the event queue on together, and
 * TearDown() clears the process-wide settings it installed, such as the router, the overlay look
 * and the temporary folder.
 */
#include "tests/lipsync_records/lipsync_fixture.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>

#include "app/backend/backend_hooks.h"
#include "app/core/overlay_host.h"
#include "app/core/page.h"
#include "app/core/units.h"
#include "app/media/media_cache.h"
#include "app/media/temp_folder.h"
#include "app/shell/app_logic.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "tavrin/channels.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"
#include "app/widgets/media/media_sheet_hooks.h"

namespace {

// processEvents() does not deliver DeferredDelete events, so widgets released with deleteLater()
// would stay alive and still be found by the tests until this sends the events.
void flushLipSyncDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

const char* const kRecordedRoutes[] = {"/aiVideoLipSync", "/aiVideoLipSyncCreate", "/aiVideoLipSyncCustom"};

}  // namespace

QByteArray jpegOf(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(0x55aa33));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return bytes;
}

void LipSyncFixture::SetUp() {
  installMediaSheetHooks();  // the flows' sheets and warnings are the app's own
  ASSERT_TRUE(dir.isValid());
  clock = std::make_unique<FakeClock>();
  ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
  setAppTempDir(dir.filePath(QStringLiteral("tmp")));
  warningMessage().set(QString());
  BackendHooks& hooks = backendHooks();
  // The flag is kept beside the app's own indicator, which is still shown, so a flow behaves as it
  // does in the app.
  hooks.showBusyIndicator = [this] {
    busyUp = true;
    ::showBusyIndicator();
  };
  hooks.dismissBusyIndicator = [this] {
    busyUp = false;
    ::dismissBusyIndicator();
  };
  hooks.hideLoading = [this] {
    loadingUp = false;
    ::hideLoading();
  };
  window = std::make_unique<QWidget>();
  window->resize(1200, 800);
  Units::setScale(Units::scaleFor(1200, 800));
  OverlayHost::install(window.get());
  OverlayLook look;
  // Runs when the overlay is built, which makes `loadingUp` true from that moment until the
  // hideLoading hook clears it.
  look.loading = [this]() -> QWidget* {
    loadingUp = true;
    return new QWidget;
  };
  setOverlayLook(look);
  tavrin::ChannelRegistry::instance().setMethodHandler(
      "file_selector", [this](const QString& method, const QVariant&, tavrin::MethodResult result) {
        if (method != QLatin1String("openFile")) {
          result(tavrin::ChannelReply::success(QVariant()));
          return;
        }
        // Counted for openFile alone, so a test can tell one pick from two; a null value in the
        // reply stands for a cancelled dialog.
        ++picks;
        result(tavrin::ChannelReply::success(nextPick.isEmpty() ? QVariant() : QVariant(nextPick)));
      });
  RouteTable table;
  table.add("/home", [](const RouteArgs& a) { return new Page(a); }, Transition::none);
  for (const char* name : kRecordedRoutes) {
    const QString route = QString::fromLatin1(name);
    table.add(name,
              [this, route](const RouteArgs& a) -> Page* {
                // Recorded before the page is constructed, so `loadingUp` shows the overlay's
                // state at the moment of navigation.
                opened.push_back({route, a, loadingUp});
                return new Page(a);
              },
              Transition::none);
  }
  router = std::make_unique<Router>(window.get(), std::move(table));
  setRouter(router.get());
  router->toNamed(QStringLiteral("/home"));
  // The crop sheet measures its frame on screen.
  window->show();
  ASSERT_TRUE(settleUntil([&] { return router->currentRouteName() == QLatin1String("/home"); }));
}

// The router goes first, then the window; each is followed by a flush so that objects they
// released with deleteLater() are gone before the next step.
void LipSyncFixture::TearDown() {
  tavrin::ChannelRegistry::instance().setMethodHandler("file_selector", {});
  router.reset();
  flushLipSyncDeletes();
  window.reset();
  flushLipSyncDeletes();
  setRouter(nullptr);
  setOverlayLook({});
  testsupport::disconnectClient(backend);
  setAppTempDir(QString());
  clock.reset();
}

bool LipSyncFixture::settleUntil(const std::function<bool()>& done, int limitMs) {
  // Without a FakeClock there is no time to step, so the wait falls back to plain pumping.
  if (!clock) return pumpUntil(done, limitMs);
  return testsupport::settleInRealTime(*clock, done, limitMs, flushLipSyncDeletes);
}

// The name holds just the size, so a second call with the same size overwrites the first file.
QString LipSyncFixture::userPicture(int width, int height) {
  const QString path = dir.filePath(QStringLiteral("pick_%1x%2.jpg").arg(width).arg(height));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(jpegOf(width, height));
  return path;
}

QStringList LipSyncFixture::jpegsIn(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
}

QString LipSyncFixture::cacheDir() const { return imageCacheDir(); }

QString LipSyncFixture::customDir() const { return localMediaDir(); }
