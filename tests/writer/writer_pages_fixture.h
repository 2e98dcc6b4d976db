/*
 * Gives each test a connected client, a window and a router, and drives them by stepping a fake
 * clock. The client, token, preferences and scale are set before the router pushes its first page,
 * so pages are built on a finished environment. Tests then move with `open` and `home`, wait with
 * `settleUntil`, and check what happened in the recorded pushes and the back end's request log,
 * both of which go on growing through a test unless cleared. The tear-down removes the pages
 * first, while the window and client they use still exist.
 */
#pragma once
// The writer's three pages ("/toolEntry", "/toolGenerate", "/toolHistory") in a router of
// their own, in a shown 1200 x 800 window offscreen, over the in-process local back end with a
// signed-in user and a FakeClock. Every other route opens a plain page; every push is recorded
// with its arguments. The AI-privacy question answers `consent`.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/backend/token_store.h"
#include "app/core/clock.h"
#include "app/core/overlay_host.h"
#include "app/core/page.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/tools/ai_writer_entry_page.h"
#include "app/features/tools/tools_generate_page.h"
#include "app/features/tools/tools_history_page.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/widgets/forms/create_button.h"
#include "tests/backend/local_backend.h"
#include "tests/backend_client/test_support.h"
#include "tests/support/local_client.h"
#include "tests/support/pump.h"

namespace writertest {

struct Pushed {
  QString route;
  RouteArgs args;
};

class WriterPagesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::connectClient(backend));
    waitFor(saveToken(tokenOf(backend.issueTokens())));
    // The preferences are dropped and loaded again from a temporary directory, so a test neither
    // reads nor changes those of the machine or of the test before.
    prefs().unload();
    prefs().load(prefsDir_.filePath(QStringLiteral("prefs.ini")));
    prefs().clear();
    Units::setScale(Units::scaleFor(1200, 800));
    AppLogic::ensureRegistered()->state.isWideLayout = true;
    // `consent` is read when the question is asked, so a test can change it between cases. The
    // lambda holds `this`, which is why TearDown replaces it before the fixture goes.
    setAiPrivacyAsker([this]() -> Task<bool> {
      ++consentAsked;
      co_return consent;
    });
    window = std::make_unique<QWidget>();
    window->resize(1200, 800);
    OverlayHost::install(window.get());
    RouteTable table;
    table.add("/home", [](const RouteArgs& a) { return new Page(a); }, Transition::none);
    for (const QString& name : appRouteNames()) {
      // "/home" is already in the table from the line above the loop, with a plain page.
      if (name == QLatin1String("/home")) continue;
      std::function<Page*(const RouteArgs&)> make = [](const RouteArgs& a) { return new Page(a); };
      if (name == QLatin1String("/toolEntry")) make = [](const RouteArgs& a) { return new AiWriterEntryPage(a); };
      if (name == QLatin1String("/toolGenerate")) make = [](const RouteArgs& a) { return new ToolsGeneratePage(a); };
      if (name == QLatin1String("/toolHistory")) make = [](const RouteArgs& a) { return new ToolsHistoryPage(a); };
      table.add(name, make, Transition::none);
    }
    router = std::make_unique<Router>(window.get(), std::move(table));
    setRouter(router.get());
    // Registered before the first push, so "/home" itself is the first entry in `pushed`.
    router->observer().onDidPush(window.get(), [this](const RouteInfo& r, const RouteInfo&) {
      pushed.push_back({r.name, r.args});
    });
    router->toNamed(QStringLiteral("/home"));
    window->show();
    settle();
  }
  void TearDown() override {
    // The router goes before the window its pages live in, and the deferred deletes are run after
    // each of the two, so that no page or widget outlives what it depends on.
    router.reset();
    flushDeletes();
    window.reset();
    flushDeletes();
    setRouter(nullptr);
    setAiPrivacyAsker({});
    testsupport::disconnectClient(backend);
    prefs().clear();
    prefs().unload();
  }

  // Qt does not run deleteLater() from a plain processEvents() call. These events have to be sent
  // by name, or closed pages would linger while a test steps its frames.
  static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  void settle(int ms = 100) { testsupport::stepFrames(clock, ms); }
  // Real time for the network, frames on the fake clock (at most a second ahead), until `done`.
  bool settleUntil(const std::function<bool()>& done, int limitMs = 10000) {
    return testsupport::settleInRealTime(clock, done, limitMs, [this] { flushDeletes(); });
  }
  template <class T>
  T* top() const {
    return router ? dynamic_cast<T*>(router->top().widget) : nullptr;
  }
  // Pushes `route` and waits for its page of type T on top.
  template <class T>
  T* open(const QString& route, const RouteArgs& args = RouteArgs()) {
    router->toNamed(route, args);
    T* page = nullptr;
    EXPECT_TRUE(settleUntil([&] { return (page = top<T>()) != nullptr; })) << route.toStdString();
    return page;
  }
  // Back to "/home".
  void home() {
    // Relies on the "/home" that SetUp pushed first, at the bottom of the stack.
    while (router->currentRouteName() != QLatin1String("/home")) {
      router->back();
      settle(50);
    }
    flushDeletes();
  }
  std::vector<Pushed> pushesTo(const QString& route) const {
    std::vector<Pushed> out;
    for (const Pushed& p : pushed)
      if (p.route == route) out.push_back(p);
    return out;
  }
  std::vector<localbackend::Request> requests(const char* path) const { return backend.requestsTo(path); }

  // Members are destroyed in reverse order, so the clock and the back end outlast the window and
  // the router declared below them.
  FakeClock clock;
  localbackend::LocalBackend backend;
  FakeSecureStorage secure;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<Router> router;
  std::vector<Pushed> pushed;
  bool consent = true;
  int consentAsked = 0;

 private:
  QTemporaryDir prefsDir_;
};

}  // namespace writertest
