#pragma once
// The video work page's controller: asks "/tweet/worksInfo" for the work's latest state and
// applies it (flags, inputs, module, the work), counts the expected wait down once a second
// while the work is queued or running, polls quietly every sixth tick and again 300 ms after
// the time is up, looks up the Xingtu task the work was made for, and deletes the work.
// Everything it started ends with its page; while the page is open a failed time-up poll or
// an unreadable waiting time asks again 10 s later instead of standing at zero.

#include <memory>
#include <optional>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/features/works/detail_countdown.h"
#include "app/state/ai_video_detail_state.h"

class AppLogic;
struct ApiResult;

class AiVideoDetailLogic : public Logic {
 public:
  AiVideoDetailState state;

  // The route's arguments (each may be absent).
  explicit AiVideoDetailLogic(std::optional<VideoWorksInfo> artinfo = std::nullopt,
                              std::optional<ModuleInfo> module = std::nullopt,
                              std::optional<QString> from = std::nullopt,
                              std::optional<bool> isBack = std::nullopt);
  ~AiVideoDetailLogic() override;

  // Asks for the work; `restartCountdown` false is the quiet poll that keeps the countdown.
  Task<> fetchWorksInfo(bool restartCountdown = true);
  // Applies one answer's data (what fetchWorksInfo does with a success).
  void applyWorksInfo(const QJsonValue& data, bool restartCountdown);
  void createCountdown();
  // Writes the remaining-time text and returns the seconds left.
  double updateLeftTime();
  // Looks the work's Xingtu task up (only for an id that is neither "" nor "0").
  Task<> fetchXingtuTask();
  // Deletes the work; on success the page closes with "delete" and the mine page shows its
  // video works; a refusal toasts the back end's message.
  Task<bool> deleteWork();

  // The remaining-time text for `seconds` left.
  static QString leftTimeText(double seconds);

  double endTime() const { return countdown_.endTime(); }
  int ticks() const { return countdown_.ticks(); }
  bool isCounting() const { return countdown_.isCounting(); }
  bool isRetryPending() const { return countdown_.isRetryPending(); }
  bool isTimeUpFetchPending() const { return countdown_.isTimeUpFetchPending(); }

 protected:
  void onInit() override;
  void onClose() override;

 private:
  Task<> start();
  void retryWhileUnfinished();

  std::shared_ptr<AppLogic> app_;
  std::optional<VideoWorksInfo> artinfo_;
  ActionGuard deleting_;
  std::optional<ModuleInfo> moduleArg_;
  std::optional<QString> fromArg_;
  std::optional<bool> isBackArg_;
  DetailCountdown countdown_;
};
