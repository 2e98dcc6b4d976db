/*
 * Gives video works tests a scripted local back end, a clock moved by hand and a router over a
 * real window. Replies arrive in real event-loop time while the fake clock stands still, so each
 * clock step here is followed by a settle that lets answers land before the next one. A test
 * scripts its paths, builds the router, then steps the clock.
 */
#include "tests/video_works/video_fixture.h"

#include <QtCore/QDir>

#include "app/backend/dio_api.h"
#include "app/core/overlay_host.h"
#include "app/core/units.h"
#include "app/features/storyboard/ai_video_detail_page.h"
#include "app/features/storyboard/ai_video_list_page.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "tests/support/local_client.h"

namespace video_test {

void VideoFixture::SetUp() {
  clock = std::make_unique<FakeClock>();
  ASSERT_TRUE(testsupport::connectClient(backend, testsupport::Login::none));
  // This state lives outside the fixture, so a test that left early with the wide layout on
  // doesn't pass it to the next one.
  AppLogic::ensureRegistered()->state.isWideLayout = false;
  installVideoDetailPage();
  installVideoListPage();
}

// The router was built over the window, so it goes first. The overlay look is cleared because its
// lambdas capture this fixture.
void VideoFixture::TearDown() {
  router.reset();
  setRouter(nullptr);
  window.reset();
  setOverlayLook({});
  testsupport::disconnectClient(backend);
  clock.reset();
}

void VideoFixture::script(const std::string& path, std::vector<localbackend::Reply> replies) {
  // Shared, since the handler must be copyable and VideoScript holds a mutex. The script needs at
  // least one reply: the one it repeats is at size - 1.
  auto s = std::make_shared<VideoScript>(std::move(replies));
  backend.on(path, [s](const localbackend::Request&) { return s->next(); });
}

bool VideoFixture::waitAnswered(const std::string& path, size_t count, int limitMs) {
  return testsupport::waitAnswered(backend, path, count, limitMs);
}

// The wait gives up after 10 s without raising a failure, and requests to paths not listed here
// aren't waited for.
void VideoFixture::settle() {
  pumpUntil(
      [] {
        for (const char* path : {"/tweet/worksInfo", "/tweet/works", "/tweet/delWorks",
                                 "/tweetXiaoShuo/taskDetail", "/tweetLipsSync/templateInfo"})
          if (DioApi::requestsUnderWay(QString::fromLatin1(path)) != 0) return false;
        return true;
      },
      10000);
  pumpFor(1);
}

void VideoFixture::advance(int ms, int stepMs) {
  for (int done = 0; done < ms; done += stepMs) {
    // The last step is cut to what remains: 250 ms in steps of 100 goes 100, 100, 50.
    clock->advance(std::min(stepMs, ms - done));
    settle();
  }
}

void VideoFixture::seconds(int n) {
  for (int i = 0; i < n; ++i) {
    clock->advance(1000);
    settle();
  }
}

void VideoFixture::makeRouter(int width, int height, const RouteTable* table) {
  router.reset();
  setRouter(nullptr);
  window = std::make_unique<QWidget>();
  window->resize(width, height);
  Units::setScale(Units::scaleFor(width, height));
  OverlayHost::install(window.get());
  OverlayLook look;
  look.toast = [this](const QString& text) -> QWidget* {
    toasts.append(text);
    return new QWidget;
  };
  look.loading = [this]() -> QWidget* {
    auto* view = new QWidget;
    loadingViews.append(view);
    return view;
  };
  setOverlayLook(look);
  router = std::make_unique<Router>(window.get(), table ? *table : appRoutes());
  setRouter(router.get());
  window->show();
  router->toNamed(QStringLiteral("/setting"));
  advance(300, 20);
}

bool VideoFixture::loadingShown() const {
  // A view deleted since it was recorded reads as null through its QPointer and is skipped.
  for (const QPointer<QWidget>& view : loadingViews)
    if (view && view->isVisibleTo(window.get())) return true;
  return false;
}

QString VideoFixture::grabTo(QWidget* widget, const QString& name) {
  const QString dir = QStringLiteral(TAVRIN_BINARY_DIR "/video_works_shots");
  QDir().mkpath(dir);
  const QString path = dir + u'/' + name + QStringLiteral(".png");
  widget->grab().save(path);
  return path;
}

localbackend::Reply infoReply(QJsonObject info, QJsonObject extra) {
  extra.insert(QStringLiteral("info"), info);
  return localbackend::Reply::ok(extra);
}

QJsonObject videoWork(const QString& id, const QString& status, const QString& waiting) {
  QJsonObject o;
  o.insert(QStringLiteral("works_id"), id);
  o.insert(QStringLiteral("status"), status);
  o.insert(QStringLiteral("waiting_time"), waiting);
  o.insert(QStringLiteral("type"), QStringLiteral("sora_daihuo"));
  o.insert(QStringLiteral("module_title"), QStringLiteral("带货视频"));
  o.insert(QStringLiteral("create_time"), QStringLiteral("2026-12-17 10:00"));
  return o;
}

}  // namespace video_test
