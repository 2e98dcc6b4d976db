#pragma once
// The in-process local back end with the client pointed at it, a FakeClock, a router whose
// routes record what they were opened with, a fake video player plugin, and the inspiration
// page in a window of its own in the wide layout.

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
#include "app/core/router.h"
#include "app/core/units.h"
#include "app/features/inspiration/inspire_home_logic.h"
#include "app/features/inspiration/inspire_home_page.h"
#include "app/shell/app_logic.h"
#include "app/shell/app_routes.h"
#include "tests/backend/local_backend.h"
#include "tests/backend_client/test_support.h"
#include "tests/support/fake_video_plugin.h"
#include "tests/support/local_client.h"
#include "tests/support/recording_routes.h"

struct OpenedRoute {
  QString route;
  RouteArgs args;
};

class InspireFixture : public ::testing::Test {
 protected:
  static constexpr const char* kCategory = "/tweetExplore/category";
  static constexpr const char* kExplore = "/tweetExplore/explore";

  void SetUp() override {
    ASSERT_TRUE(testsupport::connectClient(backend_));
    prefs().unload();
    prefs().load(prefsDir_.filePath(QStringLiteral("prefs.ini")));
    prefs().clear();
    waitFor(saveToken(tokenOf(backend_.issueTokens())));
    Units::setScale(Units::scaleFor(1200, 800));
    app_ = AppLogic::ensureRegistered();
    app_->state.isWideLayout = true;
    window_ = std::make_unique<QWidget>();
    window_->resize(1200, 800);
    router_ = std::make_unique<Router>(window_.get(), routes());
    setRouter(router_.get());
    router_->toNamed(QStringLiteral("/home"));
    settle(32);
  }

  void TearDown() override {
    page_.reset();
    flushDeletes();
    router_.reset();
    flushDeletes();
    window_.reset();
    flushDeletes();
    setRouter(nullptr);
    testsupport::disconnectClient(backend_);
    prefs().clear();
    prefs().unload();
  }

  // Every route records what it was opened with; fixtures of pages the home opens swap theirs in.
  virtual RouteTable routes() {
    return recordingRouteTable([this](const QString& name, const RouteArgs& a) { opened_.push_back({name, a}); });
  }

  static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  void settle(int ms = 100) { testsupport::stepFrames(clock_, ms); }

  // Waits (real time) for `count` answers of `path`, then lets them reach the page.
  void answered(const char* path, size_t count) {
    ASSERT_TRUE(testsupport::waitAnswered(backend_, path, count)) << path << " x" << count;
    pumpFor(20);
    settle(16);
  }

  // The page in the wide layout, `width` logical pixels wide; after the categories and the
  // first page have arrived when `loaded`.
  InspireHomePage* open(int width = 1200, int height = 800, bool loaded = true) {
    page_ = std::make_unique<InspireHomePage>();
    page_->resize(width, height);
    page_->show();
    settle(16);
    if (loaded) {
      settle(InspireHomeLogic::kStartDelayMs);
      answered(kCategory, 1);
      answered(kExplore, 1);
      EXPECT_TRUE(pumpUntil([&] { return !logic()->currentCategoryItems().isEmpty(); }, 5000));
      settle(32);
    }
    return page_.get();
  }

  InspireHomeLogic* logic() const { return page_->logic().get(); }
  std::vector<localbackend::Request> explores() const { return backend_.requestsTo(kExplore); }
  QJsonObject exploreBody(size_t i) const { return explores().at(i).bodyObject(); }

  QTemporaryDir prefsDir_;
  FakeClock clock_;
  localbackend::LocalBackend backend_;
  FakeSecureStorage secure_;
  FakeVideoPlugin video_;
  std::shared_ptr<AppLogic> app_;
  std::unique_ptr<QWidget> window_;
  std::unique_ptr<Router> router_;
  std::unique_ptr<InspireHomePage> page_;
  std::vector<OpenedRoute> opened_;
};
