/*
 * Decides whether a rating prompt is due and posts it on the event bus. Counting a chat raises a
 * stored total and then runs the check, which has three gates in turn: positive thresholds, enough
 * days since the last prompt, enough chats. Total and last prompt time both live in the
 * preferences.
 */
#include "app/shell/rating_prompt.h"

#include <QtCore/QDateTime>
#include <exception>
#include <stdexcept>
#include <string>

#include "app/core/clock.h"
#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/state/app_state.h"
#include "app/state/events.h"

namespace {

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
// The largest distance from the epoch a date can have.
constexpr qint64 kRatingMaxDateMs = 8'640'000'000'000'000LL;
constexpr int kRatePopCount = 6;

QString key(const char* k) { return QString::fromLatin1(k); }

}  // namespace

bool showingRatingPop(const AppState& state) {
  const qint64 interval = state.ratingIntervalDays;
  const qint64 needed = state.ratingChatCount;
  log("AppLogic _showingRatingPop ----- interval ", interval, " chat: ", needed);
  if (interval <= 0 || needed <= 0) return false;

  const qint64 now = appClock().wallMs();
  const qint64 last = prefs().getInt(key(kRatingPopLastTime));
  bool due = true;
  // Zero means no prompt has been posted, so due stays true and the chat count alone decides.
  if (last != 0) {
    if (last > kRatingMaxDateMs || last < -kRatingMaxDateMs)
      throw std::range_error("RATING_POP_LAST_TIME out of range: " + std::to_string(last));
    log("AppLogic _showingRatingPop ----- last ",
        QDateTime::fromMSecsSinceEpoch(last).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    // Whole days of 24 hours; an interval that ends past the last representable date never
    // comes due.
    const bool tooLong = interval > (kRatingMaxDateMs - last) / kDayMs;
    // The tooLong test also keeps this product from overflowing. With an interval of 3 and a last
    // time of 1,000,000, the prompt is due from 260,200,000.
    due = !tooLong && now >= last + interval * kDayMs;
  }
  log("AppLogic _showingRatingPop ----- isCheckNum ", due);
  if (!due) return false;

  const qint64 chats = prefs().getInt(key(kRatingPopChatNums));
  log("AppLogic _showingRatingPop ----- chatNums ", chats);
  if (chats < needed) return false;

  // The chat total is not reset, so once it reaches the threshold only this time holds back the
  // next prompt.
  prefs().setInt(key(kRatingPopLastTime), now);
  GlobalEvent event;
  event.type = GlobalEventType::showRatePop;
  event.count = kRatePopCount;
  appEventBus().fire(event);
  return true;
}

void countChatForRating(const AppState& state) {
  // Stored before the check, so with a threshold of 5 the fifth chat can already post.
  prefs().setInt(key(kRatingPopChatNums), prefs().getInt(key(kRatingPopChatNums)) + 1);
  try {
    showingRatingPop(state);
  } catch (const std::exception& e) {
    log("AppLogic _showingRatingPop error ", e.what());
  }
}
