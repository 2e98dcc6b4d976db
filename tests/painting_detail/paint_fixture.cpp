/*
 * Gives each painting test its own fake clock, connected client and, on request, a window with a
 * router. SetUp and TearDown run around the test body, while makeRouter is called from inside it
 * and may be called again for a fresh window. Time moves through advance, which lets works-info
 * polls finish after each step. The free functions build JSON for the replies the back end serves.
 */
#include "tests/painting_detail/paint_fixture.h"

#include <QtCore/QDir>

#include "app/backend/dio_api.h"
#include "app/core/overlay_host.h"
#include "app/core/units.h"
#include "app/features/painting/paint_detail_page.h"
#include "app/features/painting/paint_list_page.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

namespace paint_test {

void PaintFixture::SetUp() {
  clock = std::make_unique<FakeClock>();
  ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
  AppLogic::ensureRegistered();
  installPaintDetailPage();
  installPaintListPage();
}

void PaintFixture::TearDown() {
  // The router goes before the window it was built over, and the global pointer is cleared with
  // it. The clock goes last, so it outlives both and the client.
  router.reset();
  setRouter(nullptr);
  window.reset();
  testsupport::disconnectClient(backend);
  clock.reset();
}

size_t PaintFixture::answered(const std::string& path) const { return testsupport::answeredCount(backend, path); }

bool PaintFixture::waitAnswered(const std::string& path, size_t count, int limitMs) {
  return testsupport::waitAnswered(backend, path, count, limitMs);
}

void PaintFixture::advance(int ms, int stepMs) {
  for (int done = 0; done < ms; done += stepMs) {
    // The last step is cut to what is left: 250 ms in steps of 100 moves the clock by 100, 100 and
    // 50. stepMs must be above zero for the loop to end.
    clock->advance(std::min(stepMs, ms - done));
    settlePolls();
  }
}

void PaintFixture::settlePolls() {
  // Watches works-info requests only; list pages are waited for with waitAnswered.
  pumpUntil([] { return DioApi::requestsUnderWay(QStringLiteral("/draw/worksInfo")) == 0; }, 10000);
  pumpFor(1);
}

void PaintFixture::makeRouter(int width, int height) {
  router.reset();
  setRouter(nullptr);
  window = std::make_unique<QWidget>();
  window->resize(width, height);
  Units::setScale(Units::scaleFor(width, height));
  OverlayHost::install(window.get());
  router = std::make_unique<Router>(window.get(), appRoutes());
  setRouter(router.get());
  window->show();
}

QString PaintFixture::grabTo(QWidget* widget, const QString& name) {
  const QString dir = QStringLiteral(TAVRIN_BINARY_DIR "/painting_detail_shots");
  QDir().mkpath(dir);
  const QString path = dir + u'/' + name + QStringLiteral(".png");
  widget->grab().save(path);
  return path;
}

localbackend::Reply infoReply(QJsonObject info, QJsonObject extra) {
  extra.insert(QStringLiteral("info"), info);
  return localbackend::Reply::ok(extra);
}

QJsonObject work(const QString& id, const QString& status, const QString& waiting) {
  QJsonObject o;
  o.insert(QStringLiteral("works_id"), id);
  o.insert(QStringLiteral("status"), status);
  o.insert(QStringLiteral("waiting_time"), waiting);
  o.insert(QStringLiteral("title"), QStringLiteral("雪山日出"));
  o.insert(QStringLiteral("prompt"), QStringLiteral("清晨的雪山，金色的阳光洒在山顶，湖面倒映着山影"));
  o.insert(QStringLiteral("width"), QStringLiteral("1024"));
  o.insert(QStringLiteral("height"), QStringLiteral("1024"));
  return o;
}

}  // namespace paint_test
