#pragma once
// The Xingtu screens in a router of their own over "/nav" (a plain page), in a shown 1200 x 800
// window offscreen, over the in-process local back end with a signed-in user and a FakeClock.
// "/xingtuTask", "/xingtuTaskDetail" and "/webview" are the real pages, every other route a
// plain page (the text-to-video page is real where a test asks for it); pushes are recorded with their arguments, toasts by their text, and the URL
// launcher is faked (`canLaunch` answers `launcherTakes`).

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrlQuery>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/backend/token_store.h"
#include "app/core/clock.h"
#include "app/core/overlay_host.h"
#include "app/core/page.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/storyboard/avtc_page.h"
#include "app/features/xingtu/xingtu_page.h"
#include "app/features/xingtu/xingtu_task_detail_page.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/shell/webview_page.h"
#include "tavrin/channels.h"
#include "tests/backend/local_backend.h"
#include "tests/backend_client/test_support.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

namespace xingtutest {

struct Pushed {
  QString route;
  RouteArgs args;
};

class XingtuFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::connectClient(backend));
    waitFor(saveToken(tokenOf(backend.issueTokens())));
    Units::setScale(Units::scaleFor(1200, 800));
    AppLogic::ensureRegistered()->state.isWideLayout = true;
    window = std::make_unique<QWidget>();
    window->resize(1200, 800);
    OverlayHost::install(window.get());
    OverlayLook look;
    look.toast = [this](const QString& text) -> QWidget* {
      toasts.append(text);
      return new QWidget;
    };
    setOverlayLook(look);
    tavrin::ChannelRegistry::instance().setMethodHandler(
        QStringLiteral("url_launcher"), [this](const QString& method, const QVariant& args, tavrin::MethodResult result) {
          const QString url = args.toMap().value(QStringLiteral("url")).toString();
          if (method == QLatin1String("canLaunch")) return result(tavrin::ChannelReply::success(launcherTakes));
          launched.append(url);
          result(tavrin::ChannelReply::success(true));
        });
    RouteTable table;
    for (const QString& name : appRouteNames()) {
      std::function<Page*(const RouteArgs&)> make = [](const RouteArgs& a) { return new Page(a); };
      if (name == QLatin1String("/xingtuTask")) make = [](const RouteArgs& a) { return new XingtuPage(a); };
      if (name == QLatin1String("/xingtuTaskDetail")) make = [](const RouteArgs& a) { return new XingtuTaskDetailPage(a); };
      if (name == QLatin1String("/webview")) make = [](const RouteArgs& a) { return new WebViewPage(a); };
      if (name == QLatin1String("/aiVideoTextCreate") && realTextVideo)
        make = [](const RouteArgs& a) { return new AVTCPage(a); };
      table.add(name, make, Transition::none);
    }
    router = std::make_unique<Router>(window.get(), std::move(table));
    setRouter(router.get());
    router->observer().onDidPush(window.get(), [this](const RouteInfo& r, const RouteInfo&) {
      pushed.push_back({r.name, r.args});
    });
    router->toNamed(QStringLiteral("/nav"));
    window->show();
    settle();
  }
  void TearDown() override {
    if (overlayHost()) overlayHost()->closeAll();
    settle(400);
    router.reset();
    flushDeletes();
    window.reset();
    flushDeletes();
    setRouter(nullptr);
    tavrin::ChannelRegistry::instance().setMethodHandler(QStringLiteral("url_launcher"), nullptr);
    testsupport::disconnectClient(backend);
  }

  static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  void settle(int ms = 100) { testsupport::stepFrames(clock, ms); }
  // Real time for the network, frames on the fake clock (at most a second ahead), until `done`.
  bool settleUntil(const std::function<bool()>& done, int limitMs = 10000) {
    return testsupport::settleInRealTime(clock, done, limitMs, [] { flushDeletes(); });
  }
  template <class T>
  T* top() const {
    return router ? dynamic_cast<T*>(router->top().widget) : nullptr;
  }
  template <class T>
  T* open(const QString& route, const RouteArgs& args = RouteArgs()) {
    router->toNamed(route, args);
    T* page = nullptr;
    EXPECT_TRUE(settleUntil([&] { return (page = top<T>()) != nullptr; })) << route.toStdString();
    return page;
  }
  std::vector<localbackend::Request> requests(const char* path) const { return backend.requestsTo(path); }
  // Waits until `path` has had `n` answers.
  bool answered(const char* path, size_t n) {
    return settleUntil([&] {
      size_t done = 0;
      for (const auto& r : backend.requestsTo(path))
        if (r.answeredStatus) ++done;
      return done >= n;
    });
  }
  std::vector<Pushed> pushesTo(const QString& route) const {
    std::vector<Pushed> out;
    for (const Pushed& p : pushed)
      if (p.route == route) out.push_back(p);
    return out;
  }
  static QJsonObject form(const localbackend::Request& r) { return r.bodyObject(); }

  FakeClock clock;
  localbackend::LocalBackend backend;
  FakeSecureStorage secure;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
  std::vector<Pushed> pushed;
  QStringList toasts;
  QStringList launched;
  bool launcherTakes = true;
  bool realTextVideo = false;  // "/aiVideoTextCreate" as the real page (set before SetUp)
};

}  // namespace xingtutest
