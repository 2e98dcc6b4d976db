#include "tests/painting_create/paint_fixture.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QImage>

#include "app/backend/backend_hooks.h"
#include "app/backend/backend_settings.h"
#include "app/backend/dio_api.h"
#include "app/core/modal_tracker.h"
#include "app/core/page.h"
#include "app/core/overlay_host.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/units.h"
#include "app/features/painting/paint_create_page.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/shell/route_name_page.h"
#include "app/widgets/colors.h"
#include "app/widgets/create_button.h"
#include "tavrin/channels.h"

namespace {
// The detail page as the route table would give it: it stays until closed.
class StayingPage : public Page {
 public:
  explicit StayingPage(const RouteArgs& args) : Page(args) {}
};
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
}  // namespace

void PaintFixture::SetUp() {
  clock = std::make_unique<FakeClock>();
  ASSERT_TRUE(backend.start()) << backend.lastError();
  backend.setTokenCheck(false);
  qputenv("TAVRIN_API_BASE", QByteArray::fromStdString(backend.baseUrl()));
  reloadBackendSettings();
  ASSERT_TRUE(backendSettings().isComplete()) << backendSettings().error.toStdString();
  tavrin::ChannelRegistry::instance().setMethodHandler(
      QStringLiteral("secure_storage"),
      [](const QString&, const QVariant&, tavrin::MethodResult result) {
        result(tavrin::ChannelReply::success());
      });
  registry().clear();
  ModalTracker::instance().reset();
  setDarkTheme(false);
  prefs().clear();
  resetBackendHooks();
  DioApi::instance(true);
  AppLogic::ensureRegistered();
  // No consent question in these tests.
  setAiPrivacyAsker([]() -> Task<bool> { co_return true; });
  window = std::make_unique<QWidget>();
  window->resize(1200, 800);
  Units::setScale(Units::scaleFor(1200, 800));
  installPaintCreatePage();
  RouteTable table;
  table.add("/home", routeNamePageFactory("/home"), Transition::none)
      .add("/paintCreate", appRoutes().find("/paintCreate")->build, Transition::none)
      .add("/paintDetail", [](const RouteArgs& a) -> Page* { return new StayingPage(a); },
           Transition::none)
      .add("/inspireList", routeNamePageFactory("/inspireList"), Transition::none);
  router = std::make_unique<Router>(window.get(), std::move(table));
  setRouter(router.get());
  router->toNamed(QStringLiteral("/home"));
  settle(50);
}

void PaintFixture::TearDown() {
  router.reset();
  flushDeletes();
  window.reset();
  flushDeletes();
  setRouter(nullptr);
  setAiPrivacyAsker({});
  registry().clear();
  ModalTracker::instance().reset();
  setDarkTheme(false);
  backend.stop();
  resetBackendHooks();
  DioApi::instance(true);
  tavrin::ChannelRegistry::instance().setMethodHandler(QStringLiteral("secure_storage"), {});
  qunsetenv("TAVRIN_API_BASE");
  reloadBackendSettings();
  clock.reset();
}

void PaintFixture::settle(int ms) {
  for (int t = 0; t < ms; t += Clock::kFrameMs) {
    if (clock) clock->advance(Clock::kFrameMs);
    QCoreApplication::processEvents();
  }
  flushDeletes();
}

size_t PaintFixture::answered(const std::string& path) const {
  size_t n = 0;
  for (const auto& r : backend.requestsTo(path))
    if (r.answeredStatus != 0) ++n;
  return n;
}

bool PaintFixture::waitAnswered(const std::string& path, size_t count, int limitMs) {
  const bool ok = pumpUntil([&] { return answered(path) >= count; }, limitMs);
  pumpFor(30);  // the answer reaches the client
  return ok;
}

bool PaintFixture::settleUntil(const std::function<bool()>& done, int limitMs) {
  return pumpUntil(
      [&] {
        if (clock) clock->advance(Clock::kFrameMs);
        return done();
      },
      limitMs);
}

void PaintFixture::useWideLayout(bool wide) { AppLogic::ensureRegistered()->state.isWideLayout = wide; }

QString PaintFixture::grabTo(QWidget* w, const QString& name) {
  const QString dir = QStringLiteral(TAVRIN_TEST_OUTPUT_DIR);
  QDir().mkpath(dir);
  const QString path = dir + QLatin1Char('/') + name;
  w->grab().save(path);
  return path;
}

QByteArray jpegOfSize(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(0x3388cc));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return bytes;
}
