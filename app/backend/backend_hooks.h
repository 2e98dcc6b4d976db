#pragma once
// What the client asks of other subsystems: the login sheet (11002), the version check
// (10005), the frame controller and the interface restart (session expiry), and the
// overlays it closes or shows. Each subsystem registers its function here; until one is
// registered the hook logs and returns, and tests register fakes.

#include <QtCore/QString>
#include <functional>

#include "app/core/task.h"
#include "app/core/toast_defaults.h"

struct BackendHooks {
  // True when a window shows a page, so a login sheet can open.
  std::function<bool()> hasNavigationContext;
  // Opens the login sheet (or returns at once when one is open); completes when it closes.
  std::function<Task<>()> showLoginSheet;
  // Starts the version check without waiting for it.
  std::function<void()> checkAppVersion;
  // Removes the main frame's controller from the registry when one is registered.
  std::function<void()> removeFrameController;
  // Rebuilds the whole interface from its root (the splash runs again).
  std::function<void()> restartApp;

  // Overlays: by default the core overlay host's functions.
  std::function<void(const QString& text, int durationMs, QPointF alignment)> showToast;
  std::function<void()> showBusyIndicator;
  std::function<void()> dismissBusyIndicator;
  std::function<void()> hideLoading;
};

BackendHooks& backendHooks();
// Puts every hook back to its default (tests).
void resetBackendHooks();

// Calls through the hooks, logging when a hook is not registered.
namespace hooks {
bool hasNavigationContext();
Task<> showLoginSheet();
void checkAppVersion();
void removeFrameController();
void restartApp();
void showToast(const QString& text, int durationMs = kToastDefaultMs, QPointF alignment = kToastDefaultAlignment);
void showBusyIndicator();
void dismissBusyIndicator();
void hideLoading();
}  // namespace hooks
