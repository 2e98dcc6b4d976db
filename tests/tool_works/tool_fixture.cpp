/*
 * Gives the tool work tests a small running client: a fake clock, a connection to the local
 * backend, and one window with a router and a list of the toasts shown. SetUp connects and
 * installs the pages, but a test must call makeRouter before it opens a route. From then on time
 * moves only in steps through advance or seconds, and each step waits for open requests to settle
 * before the next.
 */
#include "tests/tool_works/tool_fixture.h"

#include <QtCore/QDir>

#include "app/backend/dio_api.h"
#include "app/core/overlay_host.h"
#include "app/core/units.h"
#include "app/features/works/my_tools_list_page.h"
#include "app/features/works/tool_detail_page.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "tests/support/local_client.h"

namespace tool_test {

void ToolFixture::SetUp() {
  clock = std::make_unique<FakeClock>();
  ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
  AppLogic::ensureRegistered()->state.isWideLayout = false;
  installToolDetailPage();
  installMyToolsListPage();
}

void ToolFixture::TearDown() {
  // The router was built on the window, so it goes first. The overlay look is cleared as well,
  // because its toast callback holds this fixture.
  router.reset();
  setRouter(nullptr);
  window.reset();
  setOverlayLook({});
  testsupport::disconnectClient(backend);
  clock.reset();
}

void ToolFixture::script(const std::string& path, std::vector<localbackend::Reply> replies) {
  // The handler shares ownership of the script, which therefore lives on after this method
  // returns.
  auto s = std::make_shared<Script>(std::move(replies));
  backend.on(path, [s](const localbackend::Request&) { return s->next(); });
}

bool ToolFixture::waitAnswered(const std::string& path, size_t count, int limitMs) {
  return testsupport::waitAnswered(backend, path, count, limitMs);
}

void ToolFixture::settle() {
  pumpUntil(
      [] {
        // Only these three paths are waited for; a request to another path may still be open
        // afterwards.
        return DioApi::requestsUnderWay(QStringLiteral("/play/works")) == 0 &&
               DioApi::requestsUnderWay(QStringLiteral("/play/history")) == 0 &&
               DioApi::requestsUnderWay(QStringLiteral("/play/delete")) == 0;
      },
      10000);
  pumpFor(1);
}

void ToolFixture::advance(int ms, int stepMs) {
  for (int done = 0; done < ms; done += stepMs) {
    // The last step is cut to fit: 50 ms in steps of 20 moves 20, 20 and 10.
    clock->advance(std::min(stepMs, ms - done));
    settle();
  }
}

void ToolFixture::seconds(int n) {
  for (int i = 0; i < n; ++i) {
    clock->advance(1000);
    settle();
  }
}

void ToolFixture::makeRouter(int width, int height) {
  router.reset();
  setRouter(nullptr);
  window = std::make_unique<QWidget>();
  window->resize(width, height);
  // Set before the router builds its first page, so that sizes are computed for this window.
  Units::setScale(Units::scaleFor(width, height));
  OverlayHost::install(window.get());
  OverlayLook look;
  look.toast = [this](const QString& text) -> QWidget* {
    toasts.append(text);
    return new QWidget;
  };
  setOverlayLook(look);
  router = std::make_unique<Router>(window.get(), appRoutes());
  setRouter(router.get());
  window->show();
  // Leaves a page underneath, so a tool page can close and return to something.
  router->toNamed(QStringLiteral("/setting"));
  advance(300, 20);
}

QString ToolFixture::grabTo(QWidget* widget, const QString& name) {
  const QString dir = QStringLiteral(TAVRIN_BINARY_DIR "/tool_works_shots");
  QDir().mkpath(dir);
  const QString path = dir + u'/' + name + QStringLiteral(".png");
  widget->grab().save(path);
  return path;
}

localbackend::Reply infoReply(QJsonObject info, QJsonObject extra) {
  extra.insert(QStringLiteral("info"), info);
  return localbackend::Reply::ok(extra);
}

QJsonObject toolWork(const QString& id, const QString& status, const QString& waiting) {
  QJsonObject o;
  o.insert(QStringLiteral("works_id"), id);
  o.insert(QStringLiteral("status"), status);
  o.insert(QStringLiteral("waiting_time"), waiting);
  o.insert(QStringLiteral("tweet_title"), QStringLiteral("AI抠图"));
  o.insert(QStringLiteral("create_time"), QStringLiteral("2026-12-17 10:00"));
  return o;
}

}  // namespace tool_test
