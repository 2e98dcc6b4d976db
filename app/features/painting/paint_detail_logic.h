#pragma once
// The painting detail's controller: fetches the work, counts the expected wait down once a
// second while it is queued or running, polls quietly every sixth tick and once more 300 ms
// after the time is up, and saves or deletes the work.

#include <memory>

#include "app/core/action_guard.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/features/works/detail_countdown.h"
#include "app/state/paint_detail_state.h"

class AppLogic;
class QJsonObject;

// The work as its log lines show it: the picture addresses without their signed queries.
QJsonObject artInfoForLog(const PaintWorksInfo& info);

class AiPaintDetailLogic : public Logic {
 public:
  static constexpr int kTickMs = DetailCountdown::kTickMs;
  static constexpr int kTimeUpFetchDelayMs = DetailCountdown::kTimeUpFetchDelayMs;
  static constexpr int kRetrySeconds = DetailCountdown::kRetrySeconds;

  AiPaintDetailState state;

  // `artinfo` and `from` as the route gave them (either may be absent).
  explicit AiPaintDetailLogic(std::optional<PaintWorksInfo> artinfo = std::nullopt,
                              std::optional<QString> from = std::nullopt);
  ~AiPaintDetailLogic() override;

  // Asks for the work; `restartCountdown` false is the quiet poll that keeps the countdown.
  Task<> fetchInfo(bool restartCountdown = true);
  void startCountdown();
  // Writes the remaining-time text and returns the remaining seconds.
  double updateLeftTime();

  // The address that saving takes ("" when there is nothing to save).
  QString saveAddress() const;
  Task<bool> saveWork();
  // Deletes the work; on success the page closes with the result "delete".
  Task<bool> deleteWork();

  double endTime() const { return countdown_.endTime(); }
  int ticks() const { return countdown_.ticks(); }
  bool isCounting() const { return countdown_.isCounting(); }
  bool isRetryPending() const { return countdown_.isRetryPending(); }
  bool isTimeUpFetchPending() const { return countdown_.isTimeUpFetchPending(); }

 protected:
  void onInit() override;
  void onClose() override;

 private:
  void scheduleRetry();
  void writeLeftTime(double remaining);

  std::shared_ptr<AppLogic> app_;
  std::optional<PaintWorksInfo> artinfo_;
  std::optional<QString> from_;
  DetailCountdown countdown_;
  ActionGuard saving_;
  ActionGuard deleting_;
};
