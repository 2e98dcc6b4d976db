#pragma once
// The main frame in a 1200 x 800 window with its router in the page area, the overlay host,
// a FakeClock, the local back end on loopback with the client pointed at it, an in-memory
// secure store and the login sheet installed as the shell's. Network replies need the Qt
// event loop: pump() turns it without moving the FakeClock; settle() moves the clock past
// transitions.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/core/clock.h"
#include "app/core/router.h"
#include "tests/backend/local_backend.h"
#include "tests/backend_client/test_support.h"

class AppLogic;
class DexPage;
class OverlayHost;
class PhoneLoginPage;

namespace loginguide {

// The code the local back end's verification accepts in these tests.
inline constexpr char kKnownSmsCode[] = "246810";
inline constexpr char kPhone[] = "13800138000";

class StudioTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::shared_ptr<AppLogic> app() const;
  // The clock past any transition or fade, in frame steps.
  void settle(int ms = 400);
  // Turns the event loop until `done` (real time, the FakeClock stands still).
  bool pump(const std::function<bool()>& done, int limitMs = 10000);
  void tap(QWidget* w);
  void type(QWidget* field, const QString& text);
  QRect inWindow(const QWidget* w) const;

  // The login pages on screen, bottom first.
  QList<PhoneLoginPage*> loginPages() const;
  PhoneLoginPage* topLoginPage() const;

  // "/account/verifyPhone" as the service answers it: the known code logs in with fresh
  // tokens, any other is refused.
  void serveVerifyPhone();
  // The fresh access token the last accepted verification issued.
  std::string issuedAccessToken() const;

  FakeClock clock_;
  localbackend::LocalBackend backend_;
  FakeSecureStorage secure_;
  std::unique_ptr<QWidget> window_;
  DexPage* frame_ = nullptr;
  std::unique_ptr<Router> router_;
  OverlayHost* host_ = nullptr;

 private:
  struct Issued {
    mutable std::mutex mutex;
    std::string accessToken;
  };
  std::shared_ptr<Issued> issued_ = std::make_shared<Issued>();
};

}  // namespace loginguide
