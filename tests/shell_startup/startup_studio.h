#pragma once
// The studio as the application root sets it up: a shown 1200 x 800 window with the main
// frame, its router in the page area ("/splash" and "/nav"), the overlay host and a
// FakeClock, the back-end client pointed at an in-process local back end, and fake URL
// launcher and window manager channels that record their calls. Network replies need the
// Qt event loop: pumpUntil() runs it in real time while the FakeClock stands still.

#include "tests/support/pump.h"
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "app/core/clock.h"
#include "app/core/overlay_host.h"
#include "app/core/router.h"
#include "tests/backend/local_backend.h"

class AppLogic;
class DexPage;
class NavPage;

namespace startup {

inline void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Runs the event loop until `done` holds or `limitMs` of real time have passed.

// The open overlays whose content has this object name.
QList<Overlay> openOverlaysNamed(const char* name);
bool isShowing(const char* name);
// The open confirm dialog (the system popup), or nullptr.
QWidget* openConfirmCard();

// Clicks `widget` through the window, as a user's click lands: on whatever is on top there.
void clickThroughWindow(QWidget* window, QWidget* widget);
void pressEscape(QWidget* window);

class StartupStudio : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // "/splash" at the bottom, replaced by "/nav" (whose controller starts the sequence after
  // its first frame), as after the splash.
  void openNav();
  // Past any transition or fade.
  void settle(int ms = 400);
  std::shared_ptr<AppLogic> app() const;
  NavPage* nav() const;
  // Serves `file` (relative to the canned data, e.g. "client/checkAppVersion/forced") for
  // "/client/checkAppVersion".
  void serveUpgrade(const std::string& variant);

  std::unique_ptr<FakeClock> clock;
  localbackend::LocalBackend backend;
  std::unique_ptr<QWidget> window;
  DexPage* frame = nullptr;
  std::unique_ptr<Router> router;
  QStringList launched;       // addresses handed to the URL launcher
  QStringList windowManager;  // window manager methods called
};

}  // namespace startup
