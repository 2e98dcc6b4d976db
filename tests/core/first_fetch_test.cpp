/*
 * Runs first fetches on a fake clock and checks when the request goes out, what the resulting Task
 * yields and what is logged. A fetch is handed over as a lambda; the wrapper waits out the delay,
 * calls it and turns an exception into one log line and a false result. fetchNames stands in for a
 * screen's request and writes to a shared state, so a test can tell a complete answer from
 * untouched defaults.
 */
#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>

#include "app/core/clock.h"
#include "app/core/first_fetch.h"
#include "app/core/json.h"
#include "app/core/log.h"

namespace {

// A list screen's state with its placeholder defaults.
struct FakeListState {
  QString title = "placeholder";
  QStringList names;
};

QJsonObject parseObject(const char* text) {
  return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The usual first fetch: the answer arrives 50 ms after the request; the records are built
// first and stored only when all of them were read.
Task<bool> fetchNames(std::shared_ptr<FakeListState> state, QJsonObject data, int* requests) {
  // Counted before the first suspension, so a test sees that the request went out while its answer
  // is still pending.
  ++*requests;
  co_await delay(50);
  QStringList names;
  for (const QJsonValue& v : json::array(data, "list")) names << json::text(v.toObject(), "name");
  // The title is read before names is assigned. A title of the wrong type throws here, with the
  // local list already filled, and neither field of the state has changed.
  state->title = json::text(data, "title");
  state->names = names;
  co_return true;
}

TEST(FirstFetchTest, RunsAfterTheScreensDelay) {
  FakeClock clock;
  auto state = std::make_shared<FakeListState>();
  int requests = 0;
  const QJsonObject data = parseObject(R"({"title":"Bots","list":[{"name":"a"},{"name":"b"}]})");
  // The lambda copies state and data, and fetchNames takes both by value, so the suspended
  // coroutine holds its own copies. Only the request counter is shared by address and must outlive
  // the fetch.
  Task<bool> done = firstFetch("BotsLogic", "_fetchListData", 200,
                               [=, &requests] { return fetchNames(state, data, &requests); });
  // One millisecond short of the delay. The request goes out at 200 ms and the answer is due 50 ms
  // later, at 250.
  clock.advance(199);
  EXPECT_EQ(requests, 0);
  clock.advance(1);
  EXPECT_EQ(requests, 1);
  EXPECT_FALSE(done.isDone());
  clock.advance(50);
  ASSERT_TRUE(done.isDone());
  EXPECT_TRUE(done.result());
  EXPECT_EQ(state->names, (QStringList{"a", "b"}));

  // Without a delay the request goes out at once.
  Task<bool> now = firstFetch("BotsLogic", "_fetchListData", 0,
                              [=, &requests] { return fetchNames(state, data, &requests); });
  EXPECT_EQ(requests, 2);
  clock.advance(50);
  EXPECT_TRUE(now.isDone());
}

TEST(FirstFetchTest, AnErrorOnTheWayIsLoggedWithThePrefixAndTheDefaultsStay) {
  struct Case {
    const char* name;
    const char* data;
    const char* logged;
  };
  // The cases fail at three points of fetchNames: before a name is read, after "a" was collected,
  // and after the whole list was read.
  const Case cases[] = {
      {"list of the wrong type", R"({"title":"x","list":"oops"})",
       "灵感 _fetchTabsData error type 'text' is not a subtype of type 'list' (key list)"},
      {"wrong type in the last entry", R"({"title":"x","list":[{"name":"a"},{"name":5}]})",
       "灵感 _fetchTabsData error type 'number' is not a subtype of type 'text' (key name)"},
      {"title of the wrong type after the list", R"({"title":[],"list":[{"name":"a"}]})",
       "灵感 _fetchTabsData error type 'list' is not a subtype of type 'text' (key title)"},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    LogCapture logs;
    auto state = std::make_shared<FakeListState>();
    int requests = 0;
    const QJsonObject data = parseObject(c.data);
    Task<bool> done = firstFetch("灵感", "_fetchTabsData", 200,
                                 [=, &requests] { return fetchNames(state, data, &requests); });
    // Covers the 200 ms delay and the 50 ms answer in one step, so the clock must also run a timer
    // that is set while it advances.
    clock.advance(250);
    ASSERT_TRUE(done.isDone()) << c.name;
    EXPECT_FALSE(done.result()) << c.name;  // a tab fetch yields false
    EXPECT_EQ(logs.lines(), QStringList{QString::fromUtf8(c.logged)}) << c.name;
    EXPECT_EQ(state->title, "placeholder") << c.name;
    EXPECT_TRUE(state->names.isEmpty()) << c.name;
  }
}

TEST(FirstFetchTest, OtherErrorsAreCaughtToo) {
  FakeClock clock;
  LogCapture logs;
  // Neither this lambda nor the next contains co_await or co_return, so both are plain functions:
  // they throw in the call itself, before there is a Task that could carry the error.
  Task<bool> thrownAtOnce = firstFetch("ToolsListLogic", "fetchTabs", 0, []() -> Task<bool> {
    throw std::out_of_range("index 3 of 2");
  });
  // An int has no what() text to log, so the line ends in "unknown error".
  Task<bool> plainFunctionThrows = guardedFetch("ToolsListLogic", "fetchList",
                                                []() -> Task<bool> { throw 42; });
  bool ranToEnd = false;
  // A Task<> has no value of its own; reaching its end counts as true, an exception as false.
  Task<bool> voidFetch = firstFetch("MineLogic", "fetchProfile", 10, [&]() -> Task<> {
    co_await delay(5);
    ranToEnd = true;
  });
  Task<bool> voidFails = firstFetch("MineLogic", "fetchWorks", 10, []() -> Task<> {
    co_await delay(5);
    throw std::runtime_error("missing key works");
  });
  // The 10 ms delay plus the 5 ms inside each fetch.
  clock.advance(15);
  for (Task<bool>* t : {&thrownAtOnce, &plainFunctionThrows, &voidFetch, &voidFails})
    ASSERT_TRUE(t->isDone());
  EXPECT_FALSE(thrownAtOnce.result());
  EXPECT_FALSE(plainFunctionThrows.result());
  EXPECT_TRUE(voidFetch.result());
  EXPECT_TRUE(ranToEnd);
  EXPECT_FALSE(voidFails.result());
  EXPECT_EQ(logs.lines(), (QStringList{"ToolsListLogic fetchTabs error index 3 of 2",
                                       "ToolsListLogic fetchList error unknown error",
                                       "MineLogic fetchWorks error missing key works"}));
}

}  // namespace
