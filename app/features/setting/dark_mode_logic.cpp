/*
 * Shows the stored mode when the page opens; a tap marks, stores and applies the new one at once,
 * then removes the route after a wait.
 */
#include "app/features/setting/dark_mode_logic.h"

#include <QtCore/QVariant>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/core/router.h"
#include "app/paint/colors.h"
#include "app/shell/theme.h"

void DarkModeLogic::onInit() {
  state.type = readThemeSetting();
  state.title = themeOptionTitle(state.options, state.type.get());
  Logic::onInit();
}

void DarkModeLogic::onClose() {
  closeTimer_.release();
  closePending_ = false;
}

void DarkModeLogic::choose(const QString& type) {
  state.type = type;
  select(type);
  // Releasing first drops an earlier tap's wait: with taps 100 ms apart the page closes once, 300
  // ms after the second.
  closeTimer_.release();
  closePending_ = true;
  appClock().after(kCloseDelayMs, closeTimer_, [this] {
    closePending_ = false;
    if (Router* router = installedRouter(); router && router->hasRoute(routeId()))
      router->removeRoute(routeId(), state.title.get());
  });
}

void DarkModeLogic::select(const QString& type) {
  saveThemeSetting(type);
  state.title = themeOptionTitle(state.options, type);
  applyThemeMode(type);
  log("update dark ", type, " ", isDarkTheme());
  update();
}
