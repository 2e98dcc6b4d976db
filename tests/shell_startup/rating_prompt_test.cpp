// The rating prompt's table: thresholds off, the chat count, the day interval, and a stored
// time no date can hold.

#include <gtest/gtest.h>

#include <vector>

#include "app/core/clock.h"
#include "app/core/event_bus.h"
#include "app/core/log.h"
#include "app/core/prefs.h"
#include "app/shell/rating_prompt.h"
#include "app/state/app_state.h"
#include "app/state/events.h"

namespace {

constexpr qint64 kDay = 24LL * 60 * 60 * 1000;

struct Chat {
  qint64 afterMs;  // time that passes before this chat is counted
  bool posts;
};

struct RatingCase {
  const char* name;
  qint64 intervalDays;
  qint64 chatCount;
  std::vector<Chat> chats;
};

class RatingPromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs().clear();
    appEventBus().on<GlobalEvent>(life, [this](const GlobalEvent& e) { events.push_back(e); });
  }
  void TearDown() override { prefs().clear(); }

  FakeClock clock;
  Lifetime life;
  std::vector<GlobalEvent> events;
};

TEST_F(RatingPromptTest, PostsWhenTheCountAndTheIntervalAreMet) {
  const RatingCase cases[] = {
      {"no profile yet (-1)", -1, -1, {{0, false}, {0, false}, {kDay * 30, false}}},
      {"interval off", 0, 1, {{0, false}, {kDay, false}}},
      {"count off", 3, 0, {{0, false}, {kDay * 4, false}}},
      {"3 days, 5 chats",
       3,
       5,
       {{0, false},
        {0, false},
        {0, false},
        {0, false},
        {0, true},                 // the fifth chat
        {1000, false},             // within 3 days: nothing more
        {kDay * 3 - 1001, false},  // one millisecond short
        {1, true},                 // exactly 3 days after the last prompt
        {kDay, false},
        {kDay * 2, true}}},
      {"1 day, 1 chat", 1, 1, {{0, true}, {kDay - 1, false}, {1, true}}},
  };
  for (const RatingCase& c : cases) {
    SCOPED_TRACE(c.name);
    prefs().clear();
    events.clear();
    AppState state;
    state.ratingIntervalDays = c.intervalDays;
    state.ratingChatCount = c.chatCount;
    int expectedPosts = 0;
    qint64 lastPostAt = 0;
    for (size_t i = 0; i < c.chats.size(); ++i) {
      clock.advance(c.chats[i].afterMs);
      countChatForRating(state);
      if (c.chats[i].posts) {
        ++expectedPosts;
        lastPostAt = clock.wallMs();
      }
      ASSERT_EQ(int(events.size()), expectedPosts) << "chat " << i + 1;
      EXPECT_EQ(prefs().getInt(kRatingPopLastTime), lastPostAt) << "chat " << i + 1;
    }
    // Counting goes on whatever the thresholds say, and is never reset.
    EXPECT_EQ(prefs().getInt(kRatingPopChatNums), qint64(c.chats.size()));
    for (const GlobalEvent& e : events) {
      EXPECT_EQ(e.type, GlobalEventType::showRatePop);
      EXPECT_EQ(e.count, 6);
    }
  }
}

TEST_F(RatingPromptTest, AStoredTimeNoDateCanHoldFailsTheCheckButKeepsTheCount) {
  AppState state;
  state.ratingIntervalDays = 3;
  state.ratingChatCount = 1;
  prefs().setInt(kRatingPopLastTime, 8'640'000'000'000'001LL);
  LogCapture logs;
  countChatForRating(state);
  EXPECT_TRUE(logs.contains(QStringLiteral("AppLogic _showingRatingPop error ")));
  EXPECT_EQ(prefs().getInt(kRatingPopChatNums), 1);
  EXPECT_TRUE(events.empty());
  EXPECT_THROW(showingRatingPop(state), std::range_error);

  // The largest representable time with a long interval never comes due (no overflow).
  prefs().setInt(kRatingPopLastTime, 8'640'000'000'000'000LL);
  state.ratingIntervalDays = 1'000'000'000;
  EXPECT_FALSE(showingRatingPop(state));
}

}  // namespace
