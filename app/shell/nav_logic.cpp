/*
 * Controls the main page: it sets the bar's shadow from tab changes on the event bus, starts the
 * start-up sequence when the page is ready, and lets a back press leave the app only soon after
 * another.
 */
#include "app/shell/nav_logic.h"

#include <QtCore/QPointF>
#include <QtWidgets/QWidget>  // overlay_host.h needs it complete

#include "app/core/clock.h"
#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/overlay_host.h"
#include "app/core/translations.h"
#include "app/shell/startup_popups.h"
#include "app/state/events.h"

NavLogic::NavLogic(std::shared_ptr<AppLogic> app) : app_(std::move(app)) {}

void NavLogic::onInit() {
  appEventBus().on<TabChangeEvent>(
      lifetime(),
      [this](const TabChangeEvent& e) {
        log("NavLogic eventbus changetab ", e.index);
        state.barShadow.set(e.tabType != TabType::chat);
        update();
      },
      QStringLiteral("NavLogic eventbus changetab"));
  Logic::onInit();
}

void NavLogic::onReady() { runStartupSequence(); }

void NavLogic::runStartupSequence() {
  // Not waited for; it stops between steps once this controller has closed.
  StartupSequence::create(weak_from_this())->run();
}

bool NavLogic::onNavWillPop() {
  const qint64 now = appClock().nowMs();
  // After a press stored at 5000 ms, one at 5900 leaves the app; one at 6200 is stored as a new
  // first press and shows the toast.
  if (now - state.lastBackPress <= kExitWindowMs) return true;
  state.lastBackPress = now;
  showToast(tr_("global_exit_app"), 2000, QPointF(0, 0.85));
  return false;
}
