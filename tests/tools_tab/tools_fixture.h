#pragma once
// The in-process local back end with the client pointed at it, a FakeClock, and the main frame's
// "/nav" (the real one, the tools tab showing) under a restart scope in a 1200 x 800 window,
// in the wide layout. Every other route opens a plain page, and every push is recorded through
// the router's observer.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QWidget>
#include <memory>
#include <vector>

#include "app/backend/token_store.h"
#include "app/core/clock.h"
#include "app/core/page.h"
#include "app/core/prefs.h"
#include "app/core/registry.h"
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/tools/ai_writer_search_page.h"
#include "app/features/tools/tools_list_logic.h"
#include "app/features/tools/tools_list_page.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "app/shell/dex_logic.h"
#include "app/shell/nav_page.h"
#include "app/shell/restart_scope.h"
#include "tests/support/find_widget.h"
#include "tests/backend/local_backend.h"
#include "tests/backend_client/test_support.h"
#include "tests/support/local_client.h"

struct PushedRoute {
  QString route;
  RouteArgs args;
};

class ToolsFixture : public ::testing::Test {
 protected:
  static constexpr const char* kTabs = "/toolCollection/tabs";
  static constexpr const char* kList = "/toolCollection/list";
  static constexpr const char* kHot = "/toolCollection/hotSearch";
  static constexpr const char* kSearch = "/toolCollection/search";
  static constexpr int kToolsTab = 3;

  void SetUp() override {
    ASSERT_TRUE(testsupport::connectClient(backend_));
    prefs().unload();
    prefs().load(prefsFile());
    prefs().clear();
    // No compliance sheet over the frame.
    prefs().setBool(QStringLiteral("ALREADY_SHOWEN_COMPLIANT"), true);
    waitFor(saveToken(tokenOf(backend_.issueTokens())));
    Units::setScale(Units::scaleFor(1200, 800));
    installToolsListPage();
    installAiWriterSearchPage();
    app_ = AppLogic::ensureRegistered();
    app_->state.isWideLayout = true;
    {
      Registry::RouteScope outsideAnyRoute(0, RouteArgs());
      dex_ = registry().put<DexLogic>(std::make_shared<DexLogic>(app_));
    }
    dex_->state.pageController->jumpToPage(kToolsTab);
    // No start-up popup sheet over the frame.
    backend_.on("/activity/popup", [](const localbackend::Request&) { return localbackend::Reply::ok(); });
    beforeFrame();
    window_ = std::make_unique<QWidget>();
    window_->resize(1200, 800);
    new RestartScope([this](QWidget* parent) { return buildRoot(parent); }, window_.get());
    window_->show();
  }

  void TearDown() override {
    window_.reset();
    flushDeletes();
    setRouter(nullptr);
    testsupport::disconnectClient(backend_);
    prefs().clear();
    prefs().unload();
  }

  // What a test sets up before the frame asks its first requests.
  virtual void beforeFrame() {}

  // The navigator: "/nav" on the first build, "/splash" after a restart (as the app does).
  QWidget* buildRoot(QWidget* parent) {
    auto* host = new QWidget(parent);
    host->resize(1200, 800);
    RouteTable table;
    for (const QString& name : appRouteNames()) {
      if (name == QLatin1String("/nav"))
        table.add(name, [](const RouteArgs& a) { return new NavPage(a); }, Transition::none);
      else if (name == QLatin1String("/toolSearch"))
        table.add(name, [](const RouteArgs& a) { return new AiWriterSearchPage(a); }, Transition::none);
      else
        table.add(name, [](const RouteArgs& a) { return new Page(a); }, Transition::none);
    }
    router_ = new Router(host, std::move(table), host);
    setRouter(router_);
    router_->observer().onDidPush(host, [this](const RouteInfo& r, const RouteInfo&) {
      pushed_.push_back({r.name, r.args});
    });
    router_->toNamed(builds_++ == 0 ? QStringLiteral("/nav") : QStringLiteral("/splash"));
    return host;
  }

  QString prefsFile() const { return prefsDir_.filePath(QStringLiteral("prefs.ini")); }
  static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  void settle(int ms = 100) { testsupport::stepFrames(clock_, ms); }

  // Waits (real time) for `count` answers of `path`, then lets them reach the page.
  void answered(const char* path, size_t count) {
    ASSERT_TRUE(testsupport::waitAnswered(backend_, path, count)) << path << " x" << count;
    pumpFor(20);
    settle(16);
  }

  // The tools tab once its categories and first tools have arrived.
  ToolsListPage* openTab(bool loaded = true) {
    settle(16);
    if (loaded) {
      answered(kTabs, 1);
      answered(kList, 1);
      EXPECT_TRUE(pumpUntil([&] { return !logic()->toolsOf("1").isEmpty(); }, 5000));
      settle(32);
    }
    return page();
  }

  ToolsListPage* page() const {
    auto* nav = router_ ? dynamic_cast<NavPage*>(router_->top().widget) : nullptr;
    if (!nav) {
      for (NavPage* n : findWidgets<NavPage>(window_.get())) nav = n;
    }
    return nav ? dynamic_cast<ToolsListPage*>(nav->tabBody(kToolsTab)) : nullptr;
  }
  std::shared_ptr<ToolsListLogic> logic() const { return registry().tryFind<ToolsListLogic>(); }
  std::vector<localbackend::Request> lists() const { return backend_.requestsTo(kList); }
  size_t listsOf(const QString& id) const {
    size_t n = 0;
    for (const auto& r : lists()) n += r.bodyObject().value("category_id").toString() == id;
    return n;
  }

  QTemporaryDir prefsDir_;
  FakeClock clock_;
  localbackend::LocalBackend backend_;
  FakeSecureStorage secure_;
  std::shared_ptr<AppLogic> app_;
  std::shared_ptr<DexLogic> dex_;
  std::unique_ptr<QWidget> window_;
  Router* router_ = nullptr;
  int builds_ = 0;
  std::vector<PushedRoute> pushed_;
};
