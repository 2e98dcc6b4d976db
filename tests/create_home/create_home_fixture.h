#pragma once
// The in-process local back end with the client pointed at it, a FakeClock, a window with
// a router whose every route records what it was opened with, and the toasts shown.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QWidget>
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
#include "app/paint/colors.h"
#include "app/shell/app_routes.h"
#include "tests/backend/local_backend.h"
#include "tests/backend_client/test_support.h"
#include "tests/support/local_client.h"
#include "tests/support/recording_routes.h"

struct PushedRoute {
  QString route;
  RouteArgs args;
};

class CreateHomeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::connectClient(backend_));
    hooks_.install();
    prefs().unload();
    prefs().load(prefsDir_.filePath(QStringLiteral("prefs.ini")));
    prefs().clear();
    waitFor(saveToken(tokenOf(backend_.issueTokens())));
    window_ = std::make_unique<QWidget>();
    window_->resize(1200, 800);
    Units::setScale(Units::scaleFor(1200, 800));
    OverlayHost::install(window_.get());
    OverlayLook look;
    look.toast = [this](const QString& text) -> QWidget* {
      toasts_.append(text);
      return new QWidget;
    };
    setOverlayLook(look);
    // Every route of the program, recorded.
    router_ = std::make_unique<Router>(window_.get(), recordingRouteTable([this](const QString& name, const RouteArgs& a) {
      pushed_.push_back({name, a});
    }));
    setRouter(router_.get());
    router_->toNamed(QStringLiteral("/home"));
    settle(50);
  }

  void TearDown() override {
    router_.reset();
    flushDeletes();
    setOverlayLook({});
    window_.reset();
    flushDeletes();
    setRouter(nullptr);
    testsupport::disconnectClient(backend_);
    prefs().clear();
    prefs().unload();
  }

  static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  // Fake time forward, a frame at a time, with the event loop turning.
  void settle(int ms = 100) { testsupport::stepFrames(clock_, ms); }

  void backHome() {
    while (router_->depth() > 1) {
      router_->back();
      settle(20);
    }
    flushDeletes();
  }

  QTemporaryDir prefsDir_;
  FakeClock clock_;
  localbackend::LocalBackend backend_;
  FakeSecureStorage secure_;
  HookRecorder hooks_;
  std::unique_ptr<QWidget> window_;
  std::unique_ptr<Router> router_;
  std::vector<PushedRoute> pushed_;
  QStringList toasts_;
};
