#pragma once
// The text-to-audio job of the two reading sources: the check with its toasts, one
// submission at a time (posted without being awaited, 240 s to answer), 600 ms under the
// loading overlay, then status checks that ask the back end only once it said the job runs,
// the lookup of a finished audio, and the confirmation of its name.
//
//   if (!co_await logic->submitTextToAudio()) co_return;       // the check toasted why
//   TaskResult first = co_await logic->checkTextToAudio();     // closed: refused in time

#include <memory>

#include "app/core/action_guard.h"
#include "app/core/task.h"
#include "app/state/talking_head_records.h"

struct ApiResult;
class OralVoiceLogic;

class TextToAudioJob {
 public:
  static constexpr int kReceiveTimeoutMs = 240000;
  static constexpr int kLoadingWaitMs = 600;

  explicit TextToAudioJob(OralVoiceLogic& owner);

  // False when the check fails; true otherwise, also while a submission runs (nothing new
  // is sent then).
  Task<bool> submit();
  Task<TaskResult> check();
  Task<> query();
  Task<bool> confirm(std::shared_ptr<DubbingAudio> audio);
  bool isSubmitting() const { return submitting_.isRunning(); }
  int submissions() const { return submissions_; }

 private:
  Task<> post(ActionGuard::Hold hold);
  Task<> onReply(ApiResult answer, bool submitted);
  void set(TaskStatus status, std::optional<QString> message = std::nullopt);

  OralVoiceLogic& owner_;
  ActionGuard submitting_;
  int submissions_ = 0;
};
