#include "tests/painting_create/paint_fixture.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QImage>

#include "app/core/overlay_host.h"
#include "app/core/page.h"
#include "app/core/units.h"
#include "app/features/painting/paint_create_page.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/shell/route_name_page.h"
#include "app/widgets/forms/create_button.h"
#include "tests/support/local_client.h"

namespace {
// The detail page as the route table would give it: it stays until closed.
class StayingPage : public Page {
 public:
  explicit StayingPage(const RouteArgs& args) : Page(args) {}
};
// A plain processEvents() call leaves deleteLater() objects waiting, so their events are sent by
// hand.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
}  // namespace

void PaintFixture::SetUp() {
  clock = std::make_unique<FakeClock>();
  // A failed assert here returns from SetUp at once, yet TearDown still runs, so it has to cope
  // with a null router and window.
  ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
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
  testsupport::disconnectClient(backend);
  clock.reset();
}

void PaintFixture::settle(int ms) {
  // Whole frames only, so the time is rounded up: were a frame 16 ms, settle(50) would advance 64
  // ms.
  for (int t = 0; t < ms; t += Clock::kFrameMs) {
    if (clock) clock->advance(Clock::kFrameMs);
    QCoreApplication::processEvents();
  }
  flushDeletes();
}

size_t PaintFixture::answered(const std::string& path) const { return testsupport::answeredCount(backend, path); }

bool PaintFixture::waitAnswered(const std::string& path, size_t count, int limitMs) {
  return testsupport::waitAnswered(backend, path, count, limitMs);
}

bool PaintFixture::settleUntil(const std::function<bool()>& done, int limitMs) {
  // Without a clock there is nothing to step, so this falls back to pumping events.
  if (!clock) return pumpUntil(done, limitMs);
  return testsupport::settleInRealTime(*clock, done, limitMs);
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
