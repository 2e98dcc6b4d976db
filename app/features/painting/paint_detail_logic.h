#pragma once
// The painting detail's controller: fetches the work, counts the expected wait down once a
// second while it is queued or running, polls quietly every sixth tick and once more 300 ms
// after the time is up, and saves or deletes the work.

#include <memory>

#include "app/core/lifetime.h"
#include "app/core/logic.h"
#include "app/core/task.h"
#include "app/state/paint_detail_state.h"

class AppLogic;
class QJsonObject;

// The work as its log lines show it: the picture addresses without their signed queries.
QJsonObject artInfoForLog(const PaintWorksInfo& info);

class AiPaintDetailLogic : public Logic {
 public:
  static constexpr int kTickMs = 1000;
  static constexpr int kQuietPollAfterTicks = 5;  // the quiet poll comes on the 6th tick
  static constexpr int kTimeUpFetchDelayMs = 300;
  // Counted instead of a waiting time that is not a whole number, and waited before asking
  // again when the poll after the time is up fails.
  static constexpr int kRetrySeconds = 10;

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

  double endTime() const { return endTime_; }
  int ticks() const { return ticks_; }
  bool isCounting() const { return !countdown_.empty(); }
  bool isRetryPending() const { return !retry_.empty(); }
  bool isTimeUpFetchPending() const { return !timeUp_.empty(); }

 protected:
  void onInit() override;
  void onClose() override;

 private:
  void tick();
  void cancelCountdown();
  void scheduleRetry();

  std::shared_ptr<AppLogic> app_;
  std::optional<PaintWorksInfo> artinfo_;
  std::optional<QString> from_;
  double endTime_ = 0;  // seconds since the epoch
  int ticks_ = 0;
  Lifetime countdown_;
  Lifetime timeUp_;
  Lifetime retry_;
};
