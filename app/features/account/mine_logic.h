#pragma once
// Controller of the mine tab: sets up the works sub-tabs and answers the frame's tab events
// for the mine tab (refresh the account, move to the asked sub-tab).

#include <memory>

#include "app/core/logic.h"
#include "app/state/mine_state.h"

class AppLogic;
struct TabChangeEvent;

class MineLogic : public Logic {
 public:
  static constexpr int kTabCount = 5;

  MineState state;

  // `app` refreshes the account; the registered AppLogic when not given.
  explicit MineLogic(std::shared_ptr<AppLogic> app = nullptr);

  // Makes the sub-tab and page controllers on `initialIndex` (0 when out of range); the page
  // follows the sub-tab bar once its animation has come to rest.
  void setUpTabs(int initialIndex);

  // A frame tab event: for the mine tab it refreshes the account (not waited for) and, when
  // the data's "index" is a whole number 0-4, moves to that sub-tab. Errors are logged.
  void onTabChange(const TabChangeEvent& event);

  // Account refreshes asked for by tab events.
  int profileRefreshes() const { return profileRefreshes_; }

 private:
  std::shared_ptr<AppLogic> app_;
  Lifetime tabListener_;
  int profileRefreshes_ = 0;
};

// The initial sub-tab: `initial_page` of the route arguments when it is a whole number,
// otherwise the frame's `fromFrame`.
int mineInitialPage(int fromFrame, const RouteArgs& args);
