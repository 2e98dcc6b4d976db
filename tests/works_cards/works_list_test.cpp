// The shared works-list base: first load, load-more with the page-number rule and one at a
// time, reload on the works-tab event.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <atomic>

#include "app/core/event_bus.h"
#include "app/core/registry.h"
#include "app/features/works/works_list_base.h"
#include "app/state/events.h"
#include "app/widgets/lists/refresh_list.h"
#include "tests/works_cards/works_fixture.h"

using namespace works_test;
using localbackend::Reply;
using localbackend::Request;

namespace {

// Bound to the paintings tab, which decides the MineWorksTabEvent that reloads this list.
class PaintList final : public WorksListLogic<PaintWorksInfo> {
 public:
  PaintList() : WorksListLogic(QStringLiteral("/draw/works"), QStringLiteral("AiPaintListLogic"),
                               MineWorksTab::paintings) {}
};

// Builds a reply of finished works (status 2) that carry just an id. With no ids the list is
// empty, which the controller takes as the end.
Reply pageOf(std::initializer_list<const char*> ids) {
  QJsonArray list;
  for (const char* id : ids) {
    QJsonObject o;
    o.insert(QStringLiteral("works_id"), QString::fromLatin1(id));
    o.insert(QStringLiteral("status"), QStringLiteral("2"));
    list.append(o);
  }
  QJsonObject data;
  data.insert(QStringLiteral("list"), list);
  return Reply::ok(data);
}

class WorksListTest : public WorksFixture {
 protected:
  std::shared_ptr<PaintList> open() {
    // The registry gets the controller without any page around it, so the tests call its loads
    // directly.
    auto list = registry().put<PaintList>(std::make_shared<PaintList>());
    clock->advance(40);  // the ready hook runs after the next frame: the first load
    return list;
  }
  QStringList pagesAsked() const {
    QStringList pages;
    for (const auto& r : backend.requestsTo("/draw/works"))
      pages << r.bodyObject().value(QStringLiteral("page")).toString();
    return pages;
  }
  QStringList ids(const PaintList& list) const {
    QStringList out;
    for (const auto& w : list.state.items) out << w.works_id;
    return out;
  }
};

TEST_F(WorksListTest, FirstLoadReadsTheCannedPage) {
  auto list = open();
  ASSERT_TRUE(waitRequests("/draw/works", 1));
  ASSERT_TRUE(pumpUntil([&] { return list->state.items.size() == 5; }));
  // The cursor holds the page to ask for next, so it stands at 2 after page 1 was read.
  EXPECT_EQ(list->state.cursor.page, 2);
  EXPECT_FALSE(list->state.cursor.firstLoad);
  EXPECT_FALSE(list->state.cursor.tips.content.isEmpty());
  EXPECT_EQ(pagesAsked(), QStringList{"1"});
  // unfinished works got their local end time
  EXPECT_DOUBLE_EQ(list->state.items.at(1).waiting_end_time, double(clock->wallMs()) / 1000 + 40);
}

TEST_F(WorksListTest, FailedLoadsAskForTheSamePageAgain) {
  std::atomic<int> calls{0};
  backend.on("/draw/works", [&](const Request&) {
    const int n = ++calls;
    // The call number picks the answer: page 1, two failures of different kinds, then one work and
    // an empty page. The steps below have to keep this order.
    if (n == 1) return pageOf({"a", "b"});
    if (n == 2) return Reply::failure(10005, "busy");  // refused
    if (n == 3) return Reply::raw("bad gateway", "text/plain", 502);  // transport failure
    if (n == 4) return pageOf({"c"});
    return pageOf({});
  });
  auto list = open();
  ASSERT_TRUE(waitRequests("/draw/works", 1));
  ASSERT_TRUE(pumpUntil([&] { return list->state.items.size() == 2; }));

  for (int i = 0; i < 2; ++i) {
    Task<> more = list->loadMoreWorks();
    ASSERT_TRUE(pumpUntil([&] { return more.isDone(); }, 15000));
    EXPECT_EQ(list->state.cursor.page, 2) << "after failure " << i;
    // A failure must not pass for the end of the list, or the footer would stop asking for a page
    // that does exist.
    EXPECT_NE(list->state.refresher->footerState(), LoadFooterState::noMore);
  }
  EXPECT_EQ(ids(*list), (QStringList{"a", "b"}));

  Task<> more = list->loadMoreWorks();
  ASSERT_TRUE(pumpUntil([&] { return more.isDone(); }));
  EXPECT_EQ(ids(*list), (QStringList{"a", "b", "c"}));
  Task<> last = list->loadMoreWorks();
  ASSERT_TRUE(pumpUntil([&] { return last.isDone(); }));
  // Page 2 is asked for three times: twice in vain, then with "c" as the answer. That moves the
  // cursor to 3, and the empty page 3 ends the list.
  EXPECT_EQ(pagesAsked(), (QStringList{"1", "2", "2", "2", "3"}));
  EXPECT_EQ(list->state.refresher->footerState(), LoadFooterState::noMore);
}

TEST_F(WorksListTest, WorksTabEventReloadsOnlyItsOwnTab) {
  std::atomic<int> calls{0};
  backend.on("/draw/works", [&](const Request&) {
    return ++calls == 1 ? pageOf({"a"}) : pageOf({"fresh", "b"});
  });
  auto list = open();
  ASSERT_TRUE(waitRequests("/draw/works", 1));
  ASSERT_TRUE(pumpUntil([&] { return list->state.items.size() == 1; }));

  appEventBus().fire(MineWorksTabEvent{MineWorksTab::music});
  // A request that should not happen cannot be waited for, so the test gives it 100 ms of real
  // time to show itself.
  pumpFor(100);
  EXPECT_EQ(backend.requestCount("/draw/works"), 1u);

  appEventBus().fire(MineWorksTabEvent{MineWorksTab::paintings});
  ASSERT_TRUE(waitRequests("/draw/works", 2));
  ASSERT_TRUE(pumpUntil([&] { return list->state.items.size() == 2; }));
  EXPECT_EQ(ids(*list), (QStringList{"fresh", "b"}));
  // The reload starts over at page 1 although the cursor already stood at 2, and its items replace
  // "a" instead of following it.
  EXPECT_EQ(pagesAsked(), (QStringList{"1", "1"}));
  EXPECT_EQ(list->state.cursor.page, 2);

  // a polled record goes in place of its item
  PaintWorksInfo polled = list->state.items.at(1);
  polled.title = QStringLiteral("polled");
  // No index is passed, so the list has to find the place from the record itself.
  list->replaceItem(polled);
  EXPECT_EQ(list->state.items.at(1).title, "polled");
}

TEST_F(WorksListTest, RefreshOvertakesALoadMoreOnItsWay) {
  auto gate = std::make_shared<localbackend::Gate>();
  std::atomic<int> calls{0};
  backend.on("/draw/works", [&, gate](const Request&) {
    const int n = ++calls;
    if (n == 1) return pageOf({"a"});
    if (n == 2) {
      Reply r = pageOf({"stale"});
      // The gate holds this answer back until the test opens it, which settles the order in which
      // the answers arrive.
      r.gate = gate;
      return r;
    }
    return pageOf({"fresh"});
  });
  auto list = open();
  ASSERT_TRUE(waitRequests("/draw/works", 1));
  ASSERT_TRUE(pumpUntil([&] { return list->state.items.size() == 1; }));
  Task<> more = list->loadMoreWorks();
  // The load-more must have reached the back end before the refresh starts; otherwise the refresh
  // could become call 2 and wait at the gate itself.
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/draw/works") == 2; }));
  Task<> refresh = list->refreshWorks();
  ASSERT_TRUE(pumpUntil([&] { return refresh.isDone(); }));
  // Opened after the refresh is done, so "stale" arrives last. It must neither be added behind
  // "fresh" nor move the cursor on to 3.
  gate->open();
  ASSERT_TRUE(pumpUntil([&] { return more.isDone(); }));
  EXPECT_EQ(ids(*list), QStringList{"fresh"});
  EXPECT_EQ(list->state.cursor.page, 2);
}

// The list's end and a second reach of it while page 2 is on its way: one request, one append.
TEST_F(WorksListTest, ALoadMoreWhileOneRunsAsksAndAddsNothing) {
  auto gate = std::make_shared<localbackend::Gate>();
  std::atomic<int> calls{0};
  backend.on("/draw/works", [&, gate](const Request& r) {
    const int n = ++calls;
    // The answer follows the page asked for, not the call number, so a repeated request for page 2
    // would bring a second "b" into the list.
    Reply reply = r.bodyObject().value("page").toString() == "2" ? pageOf({"b"}) : pageOf({"a"});
    if (n == 2) reply.gate = gate;
    return reply;
  });
  auto list = open();
  ASSERT_TRUE(pumpUntil([&] { return list->state.items.size() == 1; }));
  Task<> first = list->loadMoreWorks();
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/draw/works") == 2; }));
  // Started while the first load is held at the gate. It has to finish as well, without a request
  // of its own.
  Task<> second = list->loadMoreWorks();
  gate->open();
  ASSERT_TRUE(pumpUntil([&] { return first.isDone() && second.isDone(); }));
  EXPECT_EQ(pagesAsked(), (QStringList{"1", "2"}));
  EXPECT_EQ(ids(*list), (QStringList{"a", "b"}));
  // Two calls but one page read: the cursor goes from 2 to 3, not to 4.
  EXPECT_EQ(list->state.cursor.page, 3);
  EXPECT_EQ(list->state.refresher->footerState(), LoadFooterState::idle);
}

TEST_F(WorksListTest, AReloadTheFirstLoadOvertookEndsWithIt) {
  // The mine page's jump: the works-tab event reloads the list just made, before its first load.
  auto gate = std::make_shared<localbackend::Gate>();
  std::atomic<int> calls{0};
  backend.on("/draw/works", [&, gate](const Request&) {
    if (++calls == 1) {
      Reply r = pageOf({"stale"});
      r.gate = gate;
      return r;
    }
    return pageOf({"a", "b"});
  });
  auto list = registry().put<PaintList>(std::make_shared<PaintList>());
  // The clock has not moved since the list was registered, so its first load has not run and this
  // reload becomes call 1, the one held at the gate.
  appEventBus().fire(MineWorksTabEvent{MineWorksTab::paintings});
  ASSERT_TRUE(pumpUntil([&] { return backend.requestCount("/draw/works") == 1; }));
  // The first load becomes call 2 and is answered at once, so "a" and "b" are in the list while
  // the reload still waits.
  clock->advance(40);  // the first load
  ASSERT_TRUE(pumpUntil([&] { return list->state.items.size() == 2; }));
  gate->open();
  // The reload's answer is out of date by now, yet its end must still clear the reloading flag.
  ASSERT_TRUE(pumpUntil([&] { return !list->state.refresher->isReloading(); }))
      << "the overtaken reload still holds the list's own loads back";
  // Leaves time for the late "stale" answer to do harm before the items, the cursor and both
  // indicators are checked.
  pumpFor(100);
  EXPECT_EQ(ids(*list), (QStringList{"a", "b"}));
  EXPECT_EQ(list->state.cursor.page, 2);
  EXPECT_EQ(list->state.refresher->footerState(), LoadFooterState::idle);
  EXPECT_EQ(list->state.refresher->headerState(), RefreshHeaderState::idle);
}

}  // namespace
