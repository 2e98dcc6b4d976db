#pragma once
// Controller of "/nav", the page that holds the five tab bodies. The tab model itself is the
// frame's (DexLogic); this controller keeps the back-press time and the tab bar's shadow.

#include <memory>

#include "app/core/logic.h"
#include "app/state/shell_state.h"

class AppLogic;

class NavLogic : public Logic {
 public:
  // Two back presses at most this far apart leave the app.
  static constexpr int kExitWindowMs = 1000;

  NavState state;

  explicit NavLogic(std::shared_ptr<AppLogic> app = nullptr);
  void onInit() override;
  void onReady() override;

  // The start-up popups and checks that run once the frame shows; they arrive with the
  // start-up issue.
  void runStartupSequence();

  // A back request on "/nav": true leaves the app; otherwise the exit toast shows.
  bool onNavWillPop();

  const std::shared_ptr<AppLogic>& app() const { return app_; }

 private:
  std::shared_ptr<AppLogic> app_;
};
