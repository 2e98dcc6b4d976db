/*
 * Gives a test a small app in one process: a client connected to a local back end, a window with a
 * router, and hooks that answer in place of the user. SetUp installs the pages first, because the
 * route table takes their builders from appRoutes(), and then builds the router and opens /home.
 * Tests set nextPick, tap, pump with settle or settleUntil, and read picks, toasts, detailArgs and
 * the back end's requests. The toast hook and the file picker capture the fixture, so TearDown
 * replaces both before the fixture is gone.
 */
#include "tests/image_tools/tool_fixture.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtGui/QImage>

#include "app/core/overlay_host.h"
#include "app/core/page.h"
#include "app/core/units.h"
#include "app/features/image_tools/add_page.h"
#include "app/features/image_tools/erasure_page.h"
#include "app/features/image_tools/hires_fix_page.h"
#include "app/features/image_tools/old_photo_page.h"
#include "app/features/image_tools/outpaint_page.h"
#include "app/features/image_tools/remove_bg_page.h"
#include "app/features/image_tools/style1_page.h"
#include "app/features/image_tools/style4_page.h"
#include "app/features/image_tools/style5_page.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/shell/route_name_page.h"
#include "app/widgets/dialogs/warning_dialog.h"
#include "app/widgets/forms/create_button.h"
#include "tavrin/channels.h"
#include "tests/support/local_client.h"
#include "app/widgets/media/media_sheet_hooks.h"

namespace {

class StayingToolPage : public Page {
 public:
  explicit StayingToolPage(const RouteArgs& args) : Page(args) {}
};

// A null receiver covers every object waiting in deleteLater. processEvents() outside a running
// event loop can leave these events queued, and a closed page would then still be found by
// findChild.
void flushToolDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

QByteArray jpegBytes(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(0x3388cc));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return bytes;
}

void ToolFixture::SetUp() {
  installMediaSheetHooks();  // the flows' sheets and warnings are the app's own
  clock = std::make_unique<FakeClock>();
  ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
  AppLogic::ensureRegistered()->state.isAudit = false;
  setAiPrivacyAsker([]() -> Task<bool> { co_return true; });
  // The message is shared by the whole process, so a text left by an earlier test would look like
  // a warning from this one.
  warningMessage().set(QString());
  window = std::make_unique<QWidget>();
  window->resize(1200, 800);
  Units::setScale(Units::scaleFor(1200, 800));
  OverlayHost::install(window.get());
  OverlayLook look;
  look.toast = [this](const QString& text) -> QWidget* {
    toasts.append(text);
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
        // An empty nextPick answers with a null value, which stands for a cancelled dialog. The
        // pick has been counted by then either way.
        result(tavrin::ChannelReply::success(nextPick.isEmpty() ? QVariant() : QVariant(nextPick)));
      });
  installHiresFixPage();
  installOldPhotoPage();
  installRemoveBgPage();
  installOutPaintPage();
  installStyle1Page();
  installStyle5Page();
  installStyle4Page();
  // The canvas tools.
  installAddPage();
  installErasurePage();
  RouteTable table;
  table.add("/home", routeNamePageFactory("/home"), Transition::none);
  for (const char* name : {"/aiToolHiresFix", "/aiToolOldPhoto", "/aiToolRemoveBg", "/aiToolOutPaint", "/aiToolStyle1", "/aiToolStyle5",
                           "/aiToolStyle4"})
    table.add(name, appRoutes().find(name)->build, Transition::none);
  for (const char* name : {"/aiToolAdd", "/aiToolErasure"}) table.add(name, appRoutes().find(name)->build, Transition::none);
  table.add("/aiToolDetail",
            [this](const RouteArgs& a) -> Page* {
              detailArgs.push_back(a);
              return new StayingToolPage(a);
            },
            Transition::none);
  router = std::make_unique<Router>(window.get(), std::move(table));
  setRouter(router.get());
  router->toNamed(QStringLiteral("/home"));
  // The crop sheet measures its frame on screen.
  window->show();
  settle(50);
}

// The router goes before the window it was built on. Deferred deletes are delivered after each, so
// the widgets die while the clock, the client and the toast hook still exist.
void ToolFixture::TearDown() {
  tavrin::ChannelRegistry::instance().setMethodHandler("file_selector", {});
  router.reset();
  flushToolDeletes();
  window.reset();
  flushToolDeletes();
  setRouter(nullptr);
  setOverlayLook({});
  setAiPrivacyAsker({});
  testsupport::disconnectClient(backend);
  clock.reset();
}

void ToolFixture::settle(int ms) {
  // Time moves in whole frames, so `ms` is rounded up to the next frame. It is the fake clock's
  // time: settle(300) does not wait 300 real milliseconds for a reply, which is what settleUntil
  // is for.
  for (int t = 0; t < ms; t += Clock::kFrameMs) {
    if (clock) clock->advance(Clock::kFrameMs);
    QCoreApplication::processEvents();
  }
  flushToolDeletes();
}

bool ToolFixture::settleUntil(const std::function<bool()>& done, int limitMs) {
  if (!clock) return pumpUntil(done, limitMs);
  return testsupport::settleInRealTime(*clock, done, limitMs);
}

QString ToolFixture::pictureFile(int width, int height) {
  // The name comes from the size alone, so a second call with the same size rewrites the same
  // file.
  const QString path = dir.filePath(QStringLiteral("pick_%1x%2.jpg").arg(width).arg(height));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(jpegBytes(width, height));
  return path;
}

size_t ToolFixture::puts() const {
  size_t n = 0;
  for (const auto& r : backend.requests()) n += r.method == "PUT";
  return n;
}

ModuleInfo ToolFixture::module(const char* type, const char* title) const {
  ModuleInfo m;
  m.type = QString::fromLatin1(type);
  m.title = QString::fromUtf8(title);
  return m;
}
