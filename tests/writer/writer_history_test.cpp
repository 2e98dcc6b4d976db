// The tools history through its page: paging by text page numbers, the pull-down that starts
// again from page 1, a failed page asked again, one load-more at a time and one a refresh
// overtook, an empty first answer, the drag that reveals a
// row's delete (removed only when the back end agrees), and a stored answer reopened without a
// stream, after which the list reloads the pages it showed and keeps its place.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <atomic>
#include <memory>

#include "app/backend/writer_stream.h"
#include "app/core/translations.h"
#include "app/features/tools/tools_generate_logic.h"
#include "app/features/tools/tools_history_logic.h"
#include "app/widgets/lists/empty_view.h"
#include "app/widgets/lists/refresh_list.h"
#include "app/widgets/lists/swipe_delete_row.h"
#include "tests/backend/held_pages.h"
#include "tests/writer/writer_pages_fixture.h"

using localbackend::Reply;
using localbackend::Request;

namespace {

// The numbers of answers these helpers take are running totals for the history route since the
// request log was last cleared, not increments. A test that has seen two pages answered therefore
// waits for the third with answered(3).
class WriterHistoryTest : public writertest::WriterPagesFixture {
 protected:
  // The null check stands before the wait, so a page that failed to open does not also cost a wait
  // for its answers. EXPECT does not end the test, which is why callers assert on the returned
  // pointer before they use it.
  ToolsHistoryPage* openHistory(size_t pagesAnswered = 1) {
    auto* page = open<ToolsHistoryPage>(QStringLiteral("/toolHistory"));
    EXPECT_TRUE(page && answered(pagesAnswered));
    return page;
  }
  // The frames stepped after the reply give the list time to take it in. Without them, a caller
  // reading rows() straight away could still see the state from before the answer.
  bool answered(size_t pages) {
    if (!testsupport::waitAnswered(backend, "/toolCollection/history", pages)) return false;
    settle();
    return true;
  }
  QStringList pagesAsked() const {
    QStringList out;
    for (const auto& r : requests("/toolCollection/history")) {
      // toString() on a JSON number yields an empty string, so a page number of the wrong type
      // gets a visible marker instead. A list comparison then fails with "not text" in its output.
      const QJsonValue p = r.bodyObject().value("page");
      out << (p.isString() ? p.toString() : QStringLiteral("not text"));
    }
    return out;
  }
  // A scroll from a little above the end to the end, as a wheel turn down would.
  void scrollToEnd(ToolsHistoryPage* page) {
    // Stopping 100 short of the end first makes the second jump a real movement, even when the
    // list already rested at its end. The maximum is read again for the second jump rather than
    // kept.
    page->list()->jumpTo(page->list()->maxScrollOffset() - 100);
    page->list()->jumpTo(page->list()->maxScrollOffset());
    settle();
  }
  // The id is 500 + n, so record(0) is "500" and record(8) is "508". Tests can tell from the ids
  // alone which page a row came from.
  static QJsonObject record(int n) {
    return QJsonObject{{"log_id", QString::number(500 + n)}, {"tool_id", "101"}, {"title", "作文"},
                       {"short_answer", "开头"}, {"answer", "回答"}, {"is_again", "1"}};
  }
  // Builds records from `from` up to but not including `from + count`: pageOf(8, 2) holds ids 508
  // and 509. A count of 0 gives a successful reply with an empty list, which is how the tests mark
  // the end of the history.
  static Reply pageOf(int from, int count) {
    QJsonArray list;
    for (int i = from; i < from + count; ++i) list.append(record(i));
    return Reply::ok(QJsonObject{{"list", list}});
  }
};

TEST_F(WriterHistoryTest, PagesFollowOnAndAPullDownStartsAgain) {
  ToolsHistoryPage* page = openHistory();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->rows().size(), 8) << "the unreadable record is left out, not the page";
  scrollToEnd(page);
  ASSERT_TRUE(answered(2));
  EXPECT_EQ(page->rows().size(), 16);
  scrollToEnd(page);
  ASSERT_TRUE(answered(3));
  // The third page brings no rows, so the count stays at 16, and that empty answer is what turns
  // the footer to noMore.
  EXPECT_EQ(page->rows().size(), 16);
  EXPECT_EQ(page->list()->footerState(), LoadFooterState::noMore);

  page->list()->jumpTo(0);
  // The list has to stand at offset 0 before the drag, so that the 300 goes into the pull instead
  // of into scrolling back through the rows.
  page->list()->dragBy(300);
  page->list()->releaseDrag();
  // There are three waits because the refresh passes three points: the request goes out, its reply
  // arrives, and the controller leaves the refreshing state. The row count is read after the last
  // of them.
  ASSERT_TRUE(settleUntil([&] { return requests("/toolCollection/history").size() == 4; }));
  ASSERT_TRUE(answered(4));
  ASSERT_TRUE(settleUntil([&] { return !page->list()->controller()->isRefreshing(); }));
  // Back to 8 from 16: the refreshed first page replaces the old rows instead of being added to
  // them. The footer has to leave noMore as well, or the new list could not page on.
  EXPECT_EQ(page->rows().size(), 8);
  EXPECT_NE(page->list()->footerState(), LoadFooterState::noMore);
  EXPECT_EQ(pagesAsked(), (QStringList{"1", "2", "3", "1"}));
}

TEST_F(WriterHistoryTest, AFailedPageIsAskedAgain) {
  // The handler stays in the fixture's back end after this test body returns, so the counter is
  // shared with it rather than referred to on the stack.
  auto secondFailures = std::make_shared<std::atomic<int>>(0);
  backend.on("/toolCollection/history", [secondFailures](const Request& r) {
    const QString page = r.bodyObject().value("page").toString();
    if (page == "1") return pageOf(0, 8);
    // fetch_add returns the value before the addition: 0 for the first request of page 2, which is
    // refused, and 1 for the next, which falls through to the line below. Requests for other pages
    // do not touch the counter.
    if (page == "2" && secondFailures->fetch_add(1) == 0) return Reply::failure(10001, "服务繁忙");
    if (page == "2") return pageOf(8, 2);
    return pageOf(0, 0);
  });
  ToolsHistoryPage* page = openHistory();
  ASSERT_TRUE(page);
  scrollToEnd(page);
  ASSERT_TRUE(answered(2));
  EXPECT_EQ(page->rows().size(), 8);
  EXPECT_NE(page->list()->footerState(), LoadFooterState::noMore) << "a failure is no end";
  // The failed load must not have moved the page number on: this scroll asks for "2" again, and
  // its two records bring the rows from 8 to 10.
  scrollToEnd(page);
  ASSERT_TRUE(answered(3));
  EXPECT_EQ(page->rows().size(), 10);
  EXPECT_EQ(pagesAsked(), (QStringList{"1", "2", "2"}));
}

// A second load-more while a page is on its way asks and adds nothing; a refresh that overtakes
// one keeps the old list's page out and the paging on the refreshed list.
TEST_F(WriterHistoryTest, OneLoadMoreAtATimeAndARefreshOvertakesOne) {
  auto held = std::make_shared<localbackend::HeldPages>();
  backend.on("/toolCollection/history", [held](const Request& r) {
    const int asked = localbackend::HeldPages::pageOf(r);
    // Page n starts at record (n - 1) * 8, so page 3 holds records 16 to 23. From page 4 on, the
    // list is empty.
    Reply reply = pageOf((asked - 1) * 8, asked <= 3 ? 8 : 0);
    held->apply(asked, reply);
    return reply;
  });
  ToolsHistoryPage* page = openHistory();
  ASSERT_TRUE(page);
  ToolsHistoryLogic& logic = *page->logic();
  // Comparing ids rather than counts also catches a page added twice, rows in the wrong order, and
  // rows of an old list that happen to be equally many.
  const auto ids = [&] {
    QStringList out;
    for (const ToolHistoryItem& item : logic.state.records) out << item.log_id;
    return out;
  };
  const auto idsOf = [](int from, int count) {
    QStringList out;
    for (int n = from; n < from + count; ++n) out << QString::number(500 + n);
    return out;
  };
  ASSERT_EQ(ids(), idsOf(0, 8));

  // The hold is placed before the load starts, so page 2 is still unanswered when the second call
  // comes. Calling the logic directly lets the two loads overlap, which scrolling would not
  // guarantee.
  std::shared_ptr<localbackend::Gate> gate = held->hold(2);
  Task<> first = logic.onLoadMore();
  Task<> second = logic.onLoadMore();
  // The wait accepts more than two requests, so a surplus one does not stall it but shows up in
  // the comparison of the asked pages below.
  ASSERT_TRUE(settleUntil([&] { return requests("/toolCollection/history").size() >= 2; }));
  gate->open();
  ASSERT_TRUE(settleUntil([&] { return first.isDone() && second.isDone(); }));
  EXPECT_EQ(pagesAsked(), (QStringList{"1", "2"})) << "page 2 asked once";
  EXPECT_EQ(ids(), idsOf(0, 16)) << "and added once";
  // `page` holds the next page to ask, not the last one loaded: 3 after pages 1 and 2, and 2 after
  // the refresh further down.
  EXPECT_EQ(logic.state.page, 3);

  gate = held->hold(3);
  Task<> stale = logic.onLoadMore();
  ASSERT_TRUE(settleUntil([&] { return requests("/toolCollection/history").size() >= 3; }));
  // The refresh runs to its end while page 3 is still held. Opening the gate afterwards delivers
  // that page to a list which has since been replaced, the order in which a late reply could add
  // foreign rows.
  waitFor(logic.onRefresh());
  gate->open();
  ASSERT_TRUE(settleUntil([&] { return stale.isDone(); }));
  EXPECT_EQ(ids(), idsOf(0, 8)) << "the old list's page stays out";
  EXPECT_EQ(logic.state.page, 2);
  // The overtaken load must leave the footer neither loading nor at noMore, since either would
  // describe the list that is gone.
  EXPECT_EQ(logic.state.refresher->footerState(), LoadFooterState::idle);
  waitFor(logic.onLoadMore());
  EXPECT_EQ(pagesAsked().last(), "2") << "the paging goes on from the refreshed list";
}

TEST_F(WriterHistoryTest, AnEmptyFirstAnswerSaysSo) {
  auto gate = std::make_shared<localbackend::Gate>();
  // The first answer is held back so that the view can be read before it arrives. For the same
  // reason the page is opened directly here: openHistory() would wait for the answer.
  backend.on("/toolCollection/history", [gate](const Request&) {
    Reply r = pageOf(0, 0);
    r.gate = gate;
    return r;
  });
  auto* page = open<ToolsHistoryPage>(QStringLiteral("/toolHistory"));
  ASSERT_TRUE(page && page->emptyView());
  // Until the answer arrives the view carries the general empty title, and the writer's own title
  // comes with the empty list. A missing title reads as an empty string, so it fails the
  // comparison instead of throwing.
  EXPECT_EQ(page->emptyView()->title().value_or(QString()), tr_("global_empty_title"));
  gate->open();
  ASSERT_TRUE(answered(1));
  ASSERT_TRUE(page->emptyView());
  EXPECT_EQ(page->emptyView()->title().value_or(QString()), tr_("global_empty_writer_title"));
  EXPECT_TRUE(page->rows().isEmpty());
}

TEST_F(WriterHistoryTest, ADragRevealsDeleteWhichRemovesOnlyWhenAgreed) {
  auto refusals = std::make_shared<std::atomic<int>>(1);
  backend.on("/toolCollection/delHistory", [refusals](const Request&) {
    // fetch_sub returns the value before the subtraction: 1 for the first delete, which is
    // refused, then 0 for the second, which is accepted.
    if (refusals->fetch_sub(1) > 0) return Reply::failure(10001, "删除失败");
    return Reply::ok();
  });
  ToolsHistoryPage* page = openHistory();
  ASSERT_TRUE(page);
  ASSERT_EQ(page->rows().size(), 8);
  const QString first = page->logic()->state.records.at(0).log_id;
  // Drags a third of the row's width to the left, starting at three quarters: on a row 600 wide,
  // from x = 450 to x = 250. The row is looked up afresh on each call, because the list may have
  // rebuilt its rows since the last one.
  auto reveal = [&] {
    SwipeDeleteRow* row = page->rows().at(0);
    const QPoint from(row->width() * 3 / 4, row->height() / 2);
    const QPoint to = from - QPoint(row->width() / 3, 0);
    QTest::mousePress(row, Qt::LeftButton, {}, from);
    QTest::mouseMove(row, from - QPoint(20, 0));
    QTest::mouseMove(row, to);
    QTest::mouseRelease(row, Qt::LeftButton, {}, to);
    settle();
    return row;
  };
  SwipeDeleteRow* row = reveal();
  ASSERT_TRUE(row->isOpen());
  EXPECT_TRUE(pushesTo("/toolGenerate").empty()) << "a drag is no tap";
  row->deleteButton()->click();
  ASSERT_TRUE(testsupport::waitAnswered(backend, "/toolCollection/delHistory", 1));
  settle();
  EXPECT_EQ(page->rows().size(), 8) << "refused: the row stays";

  row = reveal();
  ASSERT_TRUE(row->isOpen());
  row->deleteButton()->click();
  ASSERT_TRUE(testsupport::waitAnswered(backend, "/toolCollection/delHistory", 2));
  ASSERT_TRUE(settleUntil([&] { return page->rows().size() == 7; }));
  // The count alone would not show which row went. The first record must now be another one, and
  // the id sent must be the one that used to stand there.
  EXPECT_NE(page->logic()->state.records.at(0).log_id, first);
  EXPECT_EQ(requests("/toolCollection/delHistory").back().bodyObject().value("log_ids").toString(), first);
}

TEST_F(WriterHistoryTest, AReopenedAnswerShowsWithoutAStreamAndBackReloads) {
  ToolsHistoryPage* page = openHistory();
  ASSERT_TRUE(page);
  // A copy, because the reload after coming back may replace the records in the page's state.
  const ToolHistoryItem shown = page->logic()->state.records.at(0);
  SwipeDeleteRow* row = page->rows().at(0);
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
  ToolsGeneratePage* answer = nullptr;
  // top() gives null while the page on top is of another type, so the assignment inside the
  // condition both waits for the answer page and keeps its pointer.
  ASSERT_TRUE(settleUntil([&] { return (answer = top<ToolsGeneratePage>()) != nullptr; }));
  EXPECT_EQ(pushesTo("/toolGenerate").back().args.value("log_id").toString(), shown.log_id);
  ASSERT_TRUE(settleUntil([&] { return !answer->logic()->state.loading.get(); }));
  const QString text = answer->logic()->state.writer->answer.get();
  EXPECT_TRUE(text.startsWith(QStringLiteral("## 第0条回答"))) << text.toStdString();
  EXPECT_FALSE(answer->stopButton()->isVisible());
  // With no send request made, the text checked above can't have come from a new stream.
  EXPECT_TRUE(requests("/toolCollection/send").empty());

  router->back();
  ASSERT_TRUE(answered(2));
  // One page was shown, so one page is asked again. The page on top is the same object as before,
  // not a second history page.
  EXPECT_EQ(pagesAsked(), (QStringList{"1", "1"}));
  EXPECT_EQ(top<ToolsHistoryPage>(), page);
  EXPECT_EQ(page->rows().size(), 8);
}

// Back from a reopened record, the list asks its pages again from page 1, as many as were
// shown, and keeps its rows and its scroll place; the wheel at the end then pages on. A reload
// that fails keeps what was shown.
TEST_F(WriterHistoryTest, BackFromARecordKeepsThePagesAndThePlace) {
  struct Case {
    const char* name;
    int pagesShown;       // pages loaded before a record is opened
    bool reloadFails;     // the second page fails while the list reloads
    QStringList askedBack;  // the pages asked on coming back
    int rowsBack;
    bool wheelLoadsMore;  // the wheel at the end asks the next page afterwards
  };
  // Rows follow from eight a page: two pages give 16. The fourth page is empty, so "to the end"
  // stops at 24 and has nothing left to load. In the failing case page 2 is refused on the way
  // back, and the 16 rows are those from before.
  const std::vector<Case> cases = {
      {"two pages", 2, false, {"1", "2"}, 16, true},
      {"to the end", 4, false, {"1", "2", "3", "4"}, 24, false},
      {"the reload fails", 2, true, {"1", "2"}, 16, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Three pages of eight, then nothing; while `failing`, page 2 is refused.
    auto failing = std::make_shared<std::atomic<bool>>(false);
    backend.on("/toolCollection/history", [failing](const Request& r) {
      const int asked = localbackend::HeldPages::pageOf(r);
      if (asked == 2 && failing->load()) return Reply::failure(10001, "服务繁忙");
      return pageOf((asked - 1) * 8, asked <= 3 ? 8 : 0);
    });
    // The log starts empty for each case, because openHistory() waits for a total of one answer
    // and would be satisfied at once by requests of the case before.
    backend.clearRequests();
    ToolsHistoryPage* page = openHistory();
    ASSERT_TRUE(page);
    RefreshList* list = page->list();
    // Notches down until the end, and one at least: a list already at its end gets one there.
    const auto wheelToEnd = [&] {
      // A notch is an angle delta of -120. The loop tests the offset after sending, so a list at
      // its end still gets one notch, and the limit of 400 keeps a list that never reaches its end
      // from hanging the test.
      int turn = 0;
      do {
        QWheelEvent e(QPointF(50, 50), list->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list, &e);
      } while (++turn < 400 && list->scrollOffset() < list->maxScrollOffset());
      settle();
    };
    // Page 1 came with openHistory(), so the count starts at 1: for four pages the loop runs three
    // times and waits for totals of 2, 3 and 4.
    for (int shown = 1; shown < c.pagesShown; ++shown) {
      wheelToEnd();
      ASSERT_TRUE(answered(size_t(shown) + 1));
    }
    const int rowsBefore = int(page->rows().size());
    const size_t askedBefore = requests("/toolCollection/history").size();
    // Halfway down, a list that forgot its place would show as an offset of 0, and one that jumped
    // to its end would differ too.
    list->jumpTo(list->maxScrollOffset() / 2);
    settle();
    const double place = list->scrollOffset();
    ASSERT_GT(place, 0);

    // Set after the pages have loaded, so that the refusal meets the reload and not the first
    // loading.
    failing->store(c.reloadFails);
    SwipeDeleteRow* row = page->rows().at(rowsBefore / 2);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    ToolsGeneratePage* answer = nullptr;
    ASSERT_TRUE(settleUntil([&] { return (answer = top<ToolsGeneratePage>()) != nullptr; }));
    ASSERT_TRUE(settleUntil([&] { return !answer->logic()->state.loading.get(); }));
    router->back();
    // A refused page counts as answered too. With two pages shown the total is 2 + 2 = 4, whether
    // or not page 2 fails, and to the end it is 4 + 4 = 8.
    ASSERT_TRUE(answered(askedBefore + size_t(c.askedBack.size())));
    ASSERT_TRUE(settleUntil([&] { return top<ToolsHistoryPage>() == page && !list->controller()->isReloading(); }));
    settle();
    // mid() drops the requests made before the record was opened, leaving those of the reload.
    EXPECT_EQ(pagesAsked().mid(int(askedBefore)), c.askedBack);
    EXPECT_EQ(int(page->rows().size()), c.rowsBack);
    EXPECT_DOUBLE_EQ(list->scrollOffset(), place) << "the place in the list is kept";

    failing->store(false);
    const size_t askedAfterBack = requests("/toolCollection/history").size();
    wheelToEnd();
    if (c.wheelLoadsMore) {
      ASSERT_TRUE(answered(askedAfterBack + 1));
      // The next page is 3 after two shown, also when the reload failed: the paging position
      // survives along with the rows, which then go from 16 to 24.
      EXPECT_EQ(pagesAsked().last(), QString::number(c.pagesShown + 1));
      EXPECT_EQ(int(page->rows().size()), c.rowsBack + 8);
    } else {
      // A load the wheel started would show in the footer at once.
      EXPECT_EQ(list->footerState(), LoadFooterState::noMore) << "the paging had ended";
      EXPECT_EQ(requests("/toolCollection/history").size(), askedAfterBack);
    }
    // The history page has to be gone before the next case, since open() accepts a page of the
    // right type that is already on top.
    home();
  }
}

}  // namespace
