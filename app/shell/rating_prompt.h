#pragma once
// The rating prompt: answered chats are counted for good, and once the profile's thresholds
// are met (a number of counted chats, a number of days since the last prompt) a GlobalEvent
// showRatePop is posted. Thresholds of 0 or less (-1 until the profile gives them) turn the
// prompt off; counting goes on regardless.
//
//   countChatForRating(app->state);   // after each answered chat was stored

struct AppState;

// Settings keys, integers, 0 when missing: chats counted since installation, and the time
// (ms since the epoch) at which the prompt was last posted (0: never).
inline constexpr char kRatingPopChatNums[] = "RATING_POP_CHAT_NUMS";
inline constexpr char kRatingPopLastTime[] = "RATING_POP_LAST_TIME";

// Counts one chat, then runs the check. Never throws: a check that fails is logged.
void countChatForRating(const AppState& state);
// The check: true when it posted the event (and stored the time). A stored last time outside
// the representable date range makes it fail with std::range_error.
bool showingRatingPop(const AppState& state);
