/*
 * Keeps one process-wide table of functions through which the client reaches the interface, and
 * wraps each in a call that copes with an empty entry. The overlay entries start out bound to the
 * core functions; the others stay empty until a subsystem assigns them through backendHooks().
 * Wrappers look the entry up at call time, so a later registration takes effect at once.
 */
#include "app/backend/backend_hooks.h"

#include "app/core/log.h"
#include <QtWidgets/QWidget>  // overlay_host.h needs it complete

#include "app/core/overlay_host.h"

namespace {

BackendHooks defaults() {
  // The overlays are the core host's; the login sheet, version check, frame controller and
  // restart belong to subsystems that register themselves when they start.
  BackendHooks h;
  h.showToast = [](const QString& text, int durationMs, QPointF alignment) { ::showToast(text, durationMs, alignment); };
  h.showBusyIndicator = [] { ::showBusyIndicator(); };
  h.dismissBusyIndicator = [] { ::dismissBusyIndicator(); };
  h.hideLoading = [] { ::hideLoading(); };
  return h;
}

}  // namespace

BackendHooks& backendHooks() {
  static BackendHooks h = defaults();
  return h;
}

// Replaces the whole table, so functions that subsystems registered are dropped too.
void resetBackendHooks() { backendHooks() = defaults(); }

namespace hooks {

bool hasNavigationContext() {
  auto& f = backendHooks().hasNavigationContext;
  // Without a hook the answer is false, as if no page were there to open a sheet on.
  return f ? f() : false;
}

Task<> showLoginSheet() {
  auto& f = backendHooks().showLoginSheet;
  if (!f) {
    log("ResponseCodeInterceptor login sheet not registered");
    // An awaiting caller carries on as if the sheet had closed.
    co_return;
  }
  co_await f();
}

void checkAppVersion() {
  auto& f = backendHooks().checkAppVersion;
  if (f)
    f();
  else
    log("ResponseCodeInterceptor version check not registered");
}

void removeFrameController() {
  if (auto& f = backendHooks().removeFrameController) f();
}

void restartApp() {
  auto& f = backendHooks().restartApp;
  if (f)
    f();
  else
    log("expireSession restartApp not registered");
}

void showToast(const QString& text, int durationMs, QPointF alignment) {
  auto& f = backendHooks().showToast;
  if (f)
    f(text, durationMs, alignment);
  else
    log("toast ", text);
}

void showBusyIndicator() {
  if (auto& f = backendHooks().showBusyIndicator) f();
}

void dismissBusyIndicator() {
  if (auto& f = backendHooks().dismissBusyIndicator) f();
}

void hideLoading() {
  if (auto& f = backendHooks().hideLoading) f();
}

}  // namespace hooks
