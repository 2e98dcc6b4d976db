#pragma once
// Controller of the AI-writing sheet's switch page: one tab per writing tool of the page's
// list (tools with `tool_id` "0" left out), the tab bar's controller, and the pager's page,
// which follows the tab bar once its move has come to rest. Registered without a tag: one
// switch page at a time.

#include "app/core/logic.h"
#include "app/state/prompt_tool_state.h"

class AVPSwitchLogic : public Logic {
 public:
  static constexpr int kTabAnimationMs = 200;

  AVPSwitchState state;

  AVPSwitchLogic();
  void loadTabs();
  void onTabChanged();

 private:
  Lifetime tabListener_;
};
