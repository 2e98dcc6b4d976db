#pragma once
// Controller of "/xingtuTaskDetail", one per task (registered under xingtuDetailTag): the
// user's works for the task ("/tweetXiaoShuo/myTweet"), then the task's latest record, the
// creation the task's text leads into, and its release link.

#include <optional>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/xingtu_state.h"

class XingtuTaskDetailLogic : public Logic {
 public:
  // How long the create dialog's choice waits after the dialog closed.
  static constexpr int kConfirmDelayMs = 300;

  XingtuTaskDetailState state;

  explicit XingtuTaskDetailLogic(std::optional<XingtuTask> task = std::nullopt);
  void onInit() override;

  // The works, then the detail; the loading flag ends after both.
  Task<> loadData();
  // Replaces the works by a read answer; a failure or an unreadable list keeps them.
  Task<> fetchWorks();
  // Every route above the main frame closes and the text-to-video creation opens with the
  // task's text and id.
  void startCreation(const ModuleInfo& option);
  // Opens the task's link (http(s) only, else a toast); an ended task's release does nothing.
  Task<> release();

 private:
  ActionGuard releasing_;  // one launch of the link at a time
};
