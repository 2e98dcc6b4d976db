// A bot chat with 500 stored exchanges: how long its newest entry takes to show, and that the
// list builds only the items in view.

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <cstdio>
#include <optional>

#include "tests/chat_page/chat_page_fixture.h"

namespace {

class LongHistorySpeed : public chatpage::PageFixture {
 protected:
  void SetUp() override {
    chatpage::PageFixture::SetUp();
    memory.emplace();
  }
  std::optional<chatpage::HistoryInMemory> memory;  // after TearDown, which closes the database
};

TEST_F(LongHistorySpeed, NewestEntryShowsAndOnlyItemsInViewAreBuilt) {
  constexpr int kExchanges = 500;
  chatpage::storeExchanges(QStringLiteral("long"), kExchanges, 1);  // the history reads 1000 rows at most
  QElapsedTimer timer;
  timer.start();
  ChatPage* page = build(chatpage::pushedArgs(chatpage::bot("long")));
  const int newest = 2 * kExchanges - 1;  // the last answer; the intro follows it
  auto newestInView = [&] {
    QWidget* item = page->list()->itemWidget(newest);
    if (!item || !item->isVisible()) return false;
    const QRect box = item->geometry();
    return box.bottom() > 0 && box.top() < page->list()->height();
  };
  ASSERT_TRUE(settleUntil(newestInView, 10000))
      << page->logic()->state.sessions.size() << " sessions, offset " << page->list()->offset() << " of "
      << page->list()->maxScrollExtent() << ", built " << ::testing::PrintToString(page->list()->builtIndices());
  const qint64 ms = timer.elapsed();
  settle(30);
  const size_t built = page->list()->builtIndices().size();
  std::printf("[ speed    ] newest of %d exchanges shown after %lld ms (goal 400 ms); %zu items built now, %d builds in all\n",
              kExchanges, static_cast<long long>(ms), built, page->list()->buildCount());
  RecordProperty("newest_shown_ms", int(ms));
  RecordProperty("items_built", int(built));
  // Reported, not asserted: a loaded machine is slower. The items built are what the view holds.
  EXPECT_GE(built, 1u);
  EXPECT_LE(built, 40u);
  EXPECT_LT(page->list()->buildCount(), 200);
  EXPECT_EQ(page->list()->itemCount(), 2 * kExchanges + 1);
}

}  // namespace
