#pragma once
// The settings screens in a 1200 x 800 window: the frame with its router, the overlay host, a
// FakeClock, the local back end on loopback with the client pointed at it, the login sheet,
// the chat history on a SQLite file of the test's own, and fake URL-launcher and share
// channels. The four settings routes open their real pages; every other route opens a bare
// page that records its name and arguments.

#include <gtest/gtest.h>

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QVariant>
#include <functional>
#include <memory>

#include "app/core/clock.h"
#include "app/core/route_args.h"
#include "app/core/router.h"
#include "tests/backend/local_backend.h"
#include "tests/backend_client/test_support.h"

class AppLogic;
class DexPage;
class OverlayHost;
class QLibrary;
class Page;

namespace settingtest {

struct OpenedRoute {
  QString name;
  RouteArgs args;
};

class SettingsStudio : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::shared_ptr<AppLogic> app() const;
  // The system SQLite library the chat history opens.
  static QLibrary* sqliteLibrary();
  // The profile the back end answers from now on: the canned one changed by `edit`.
  void serveProfile(const std::function<void(QJsonObject&)>& edit);
  // Fetches and applies the profile.
  void loadProfile();

  // Opens `name` from the current page and returns its page once it is on top.
  template <typename T>
  T* open(const QString& name) {
    router_->toNamed(name);
    settle();
    return dynamic_cast<T*>(router_->top().widget);
  }
  Page* topPage() const;
  // Moves the fake clock in frames with the event loop turning.
  void settle(int ms = 400);
  // Turns the event loop (the clock stands still) until `done`.
  bool pump(const std::function<bool()>& done, int limitMs = 10000);
  // Moves the clock in frames (at most a second ahead of real time) while the event loop
  // turns, until `done`.
  bool settleUntil(const std::function<bool()>& done, int limitMs = 10000);
  void tap(QWidget* w);
  void pressEsc();
  QRect inWindow(const QWidget* w) const;
  QWidget* find(const char* objectName) const;
  // The open toast's text; "" when none shows.
  QString toastText() const;
  // The open confirm dialog's title and message; empty when none shows.
  QString dialogTitle() const;
  QString dialogMessage() const;

  FakeClock clock_;
  localbackend::LocalBackend backend_;
  FakeSecureStorage secure_;
  QTemporaryDir historyDir_;
  std::unique_ptr<QWidget> window_;
  DexPage* frame_ = nullptr;
  std::unique_ptr<Router> router_;
  OverlayHost* host_ = nullptr;

  // Routes the recording pages opened, in order.
  std::shared_ptr<QList<OpenedRoute>> opened_ = std::make_shared<QList<OpenedRoute>>();
  // The URL launcher's calls and its next answer: true, false, or an error when invalid.
  QList<QVariantMap> launched_;
  QVariant launcherAnswer_ = true;
  // The share channel's calls.
  QList<QVariantMap> shared_;
  int restarts_ = 0;
};

}  // namespace settingtest
