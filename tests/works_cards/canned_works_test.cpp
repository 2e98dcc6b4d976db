// The standalone local back end's works, as the cards meet them: an unfinished work of the
// canned lists moves on over a few polls until it is done, a failed and a refused one stay so.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>

#include "app/core/registry.h"
#include "app/features/works/work_card_logic.h"
#include "tests/works_cards/works_fixture.h"

using namespace works_test;

namespace {

// Drives real card controllers through works taken from the back end's canned lists. Each work is
// looked up by id, loaded into a controller in the registry and polled on the path that belongs to
// its list. One helper lets the fake clock bring on the quiet polls and records how the status
// moves; the other sends a single poll by hand and expects nothing to change.
class CannedWorks : public WorksFixture {
 protected:
  // The canned list entry `id` of `listPath`.
  QJsonObject entry(const std::string& listPath, const QString& id) const {
    for (const QJsonValue& v : backend.cannedData(listPath).toObject().value("list").toArray())
      if (v.toObject().value("works_id").toString() == id) return v.toObject();
    return {};
  }

  template <class L>
  void runsToDone(const std::string& listPath, const std::string& pollPath, const QString& id,
                  const QStringList& expected) {
    SCOPED_TRACE(id.toStdString());
    const QJsonObject canned = entry(listPath, id);
    ASSERT_FALSE(canned.isEmpty());
    auto logic = registry().put<L>(std::make_shared<L>(), id);
    logic->state.work = L::Record::fromJson(canned);
    // Starts with the canned status and grows only when an answer differs from the last one, so
    // answers 1, 1, 2 to a work at 1 leave just 1 and 2.
    QStringList seen{logic->state.work.status};
    logic->state.onUpdate = [&](const typename L::Record& r) {
      if (r.status != seen.last()) seen << r.status;
    };
    logic->start();
    ASSERT_TRUE(logic->isCounting());
    // A done work stops counting, so "2" has to come with the third poll and not sooner.
    for (int polls = 1; polls <= 3; ++polls) {
      tickSeconds(6);  // a quiet poll on every sixth tick
      ASSERT_TRUE(waitRequests(pollPath, size_t(polls)));
    }
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(logic->isCounting());
    EXPECT_TRUE(logic->state.leftTime.get().isEmpty());
  }

  template <class L>
  void staysAsItIs(const std::string& listPath, const std::string& pollPath, const QString& id) {
    SCOPED_TRACE(id.toStdString());
    auto logic = registry().put<L>(std::make_shared<L>(), id);
    logic->state.work = L::Record::fromJson(entry(listPath, id));
    const QString status = logic->state.work.status;
    ASSERT_TRUE(status == "3" || status == "4");
    // Two works of one test may share a poll path, so the wait counts on from the answers already
    // given.
    const size_t before = answered(pollPath);
    Task<> poll = logic->fetchData();
    ASSERT_TRUE(waitRequests(pollPath, before + 1));
    // The answer leaves the back end before the controller has applied it, so the task must finish
    // first.
    ASSERT_TRUE(pumpUntil([&] { return poll.isDone(); }));
    EXPECT_EQ(logic->state.work.status, status);
    EXPECT_FALSE(logic->isCounting());
  }
};

TEST_F(CannedWorks, UnfinishedWorksAreDoneAfterAFewPolls) {
  runsToDone<MusicCardLogic>("/music/history", "/music/works", "m302", {"0", "1", "2"});
  runsToDone<VideoCardLogic>("/tweet/works", "/tweet/worksInfo", "v202", {"1", "2"});
  runsToDone<ToolCardLogic>("/play/history", "/play/works", "t402", {"1", "2"});
}

TEST_F(CannedWorks, FailedAndRefusedWorksStaySo) {
  staysAsItIs<VideoCardLogic>("/tweet/works", "/tweet/worksInfo", "v203");
  staysAsItIs<VideoCardLogic>("/tweet/works", "/tweet/worksInfo", "v204");
  staysAsItIs<MusicCardLogic>("/music/history", "/music/works", "m303");
  staysAsItIs<ToolCardLogic>("/play/history", "/play/works", "t403");
}

}  // namespace
