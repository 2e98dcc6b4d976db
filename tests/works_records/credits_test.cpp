/*
 * Follows a credits check from the request body, through reading the answer into a config and a
 * known flag, to the checker that hands results and balances to a page. A fake server holds each
 * request open until the test answers it, so answers can come late, out of order or after the
 * checker is gone. The order of questions decides what counts: an answer is used only if no newer
 * question was asked. A failed check clears the price but leaves the last balance in place.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>

#include "app/backend/api_result.h"
#include "app/core/log.h"
#include "app/features/works/credits_check.h"

namespace {

// Text that does not parse as a JSON object becomes a plain string value, so "timeout" gives the
// data of a transport failure, while "{}" stays an object with nothing in it.
ApiResult answerOf(bool ok, const char* data) {
  ApiResult r;
  r.success = ok;
  r.code = ok ? 10000 : 10001;
  const QJsonDocument d = QJsonDocument::fromJson(data);
  r.data = d.isObject() ? QJsonValue(d.object()) : QJsonValue(QString::fromUtf8(data));
  return r;
}

// Requests wait until the test answers them, in any order.
struct FakeCheckServer {
  struct Pending {
    QJsonObject body;
    Completer<ApiResult> reply;
  };
  // Shared pointers keep each open reply at a fixed address when the vector grows. The index is
  // the order of asking, starting at 0.
  std::vector<std::shared_ptr<Pending>> pending;
  CreditsRequest request() {
    // The lambda keeps a pointer to this server, so the server has to outlive a checker that may
    // still send; the tests declare it first.
    return [this](QString path, QJsonValue body) -> Task<ApiResult> {
      EXPECT_EQ(path, "/credits/check");
      auto p = std::make_shared<Pending>();
      p->body = body.toObject();
      pending.push_back(p);
      return p->reply.task();
    };
  }
  // at() throws for a question that was never asked, so a wrong step index cannot pass unnoticed.
  void answer(size_t i, const ApiResult& r) { pending.at(i)->reply.complete(r); }
};

TEST(CreditsCheck, AnswerTable) {
  struct Row {
    const char* name;
    bool ok;
    const char* data;
    bool known;
    qint64 credits, orig;
    const char* total;
    std::optional<CreditsFreeTimes> free;
  };
  // A text in data.credits beats check.total_credits, so "148" wins over "150". Fractions are cut
  // toward zero: 19.5 gives 19 and -2.9 gives -2. One field of the wrong kind makes the whole
  // answer unknown and leaves the defaults: the price of 20 is not kept next to a balance sent as
  // a number.
  const Row rows[] = {
      {"plain", true, R"({"check":{"credits":20,"orig_credits":30,"total_credits":"150"}})", true, 20, 30, "150", {}},
      {"data credits wins", true, R"({"check":{"credits":20,"total_credits":"150"},"credits":"148"})", true, 20, 0, "148", {}},
      {"fraction dropped", true, R"({"check":{"credits":19.5,"orig_credits":-2.9}})", true, 19, -2, "0", {}},
      {"free uses", true, R"({"check":{"credits":0,"credits_free":{"free_times":3,"left_times":1}}})", true, 0, 0, "0", CreditsFreeTimes{3, 1}},
      {"free null", true, R"({"check":{"credits":5,"credits_free":null}})", true, 5, 0, "0", {}},
      {"data credits a number", true, R"({"check":{"credits":20},"credits":148})", false, 0, 0, "0", {}},
      {"no check", true, R"({"other":1})", false, 0, 0, "0", {}},
      {"credits a text", true, R"({"check":{"credits":"20"}})", false, 0, 0, "0", {}},
      {"free a list", true, R"({"check":{"credits_free":[]}})", false, 0, 0, "0", {}},
      {"refused", false, R"({"check":{"credits":20}})", false, 0, 0, "0", {}},
      {"transport failure", false, "timeout", false, 0, 0, "0", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CreditsCheck c = readCreditsAnswer(answerOf(row.ok, row.data));
    EXPECT_EQ(c.known, row.known);
    EXPECT_EQ(c.config.credits, row.credits);
    EXPECT_EQ(c.config.orig_credits, row.orig);
    EXPECT_EQ(c.config.total_credits, row.total);
    EXPECT_EQ(c.config.credits_free, row.free);
  }
  // QJsonObject::value gives undefined for a missing key, and isNull is false for that, so the key
  // must be written with an explicit null.
  EXPECT_TRUE(CreditsConfig().toJson().value("credits_free").isNull());
}

TEST(CreditsCheck, BodyKeys) {
  // A missing type or missing args leave their keys out of the body; they are not sent as null or
  // empty.
  EXPECT_EQ(creditsCheckBody("music_credits", std::nullopt, std::nullopt),
            (QJsonObject{{"credits_type", "music_credits"}}));
  const QJsonObject full = creditsCheckBody("sora_credits", QString("sora"),
                                            CreditsArgs{{"duration", "5"}, {"sound", "1"}});
  EXPECT_EQ(full.value("type").toString(), "sora");
  EXPECT_EQ(full.value("args").toObject(), (QJsonObject{{"duration", "5"}, {"sound", "1"}}));
}

// The page helper: late answers to earlier choices are dropped, a failure keeps the balance
// shown and is not passed on as a balance of "0".
TEST(CreditsCheck, CheckerSequences) {
  struct Step {
    int answerIndex;
    bool ok;
    const char* data;
  };
  struct Row {
    const char* name;
    std::vector<Step> steps;
    bool expectKnown;
    qint64 expectCredits;
    const char* expectBalance;
    std::vector<QString> handedBalances;
  };
  const char* a20 = R"({"check":{"credits":20,"total_credits":"150"}})";
  const char* a40 = R"({"check":{"credits":40,"total_credits":"140"}})";
  // answerIndex -1 asks a question; otherwise it answers that question.
  const Step ask{-1, true, ""};
  // In "both asked, answered in order" answer 0 arrives when question 1 is already out, so 150 is
  // never handed on. In "known then failure" the call succeeds but "{}" has no check, so the price
  // falls to 0 while the balance stays at 150.
  const std::vector<Row> rows{
      {"one after another", {ask, {0, true, a20}, ask, {1, true, a40}}, true, 40, "140", {"150", "140"}},
      {"both asked, answered in order", {ask, ask, {0, true, a20}, {1, true, a40}}, true, 40, "140", {"140"}},
      {"late earlier answer dropped", {ask, ask, {1, true, a40}, {0, true, a20}}, true, 40, "140", {"140"}},
      {"failure keeps balance", {ask, {0, false, "timeout"}}, false, 0, "99", {}},
      {"known then failure", {ask, {0, true, a20}, ask, {1, true, "{}"}}, false, 0, "150", {"150"}},
      {"late failure dropped", {ask, ask, {1, true, a40}, {0, false, "x"}}, true, 40, "140", {"140"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeCheckServer server;
    CreditsChecker checker("Test page", server.request());
    // A start value unlike the balances in the answers shows where a balance came from: after a
    // first failure "99" must still stand, and it must not appear in handed.
    checker.setLastKnownBalance("99");
    std::vector<QString> handed;
    int results = 0;
    checker.onBalance([&](const QString& b) { handed.push_back(b); });
    checker.onResult([&](const CreditsCheck&) { ++results; });
    // Several questions can be open at once, so their tasks are all held until the row ends.
    std::vector<Task<bool>> tasks;
    for (const Step& s : row.steps) {
      if (s.answerIndex < 0) tasks.push_back(checker.check("sora_credits", QString("sora")));
      else server.answer(size_t(s.answerIndex), answerOf(s.ok, s.data));
    }
    EXPECT_EQ(checker.current().known, row.expectKnown);
    EXPECT_EQ(checker.current().config.credits, row.expectCredits);
    EXPECT_EQ(checker.current().config.total_credits, row.expectBalance);
    EXPECT_EQ(handed, row.handedBalances);
    // Each accepted answer gives one result, known or not, but only a known one hands on a
    // balance. These rows accept at most one failure, as the last answer: "known then failure"
    // gives 1 + 1 = 2 and "late failure dropped" gives 1 + 0 = 1.
    EXPECT_EQ(results, int(row.handedBalances.size()) + (row.expectKnown ? 0 : 1));
  }
}

TEST(CreditsCheck, AnswerAfterCheckerGoneIsDropped) {
  FakeCheckServer server;
  int results = 0;
  {
    CreditsChecker checker("Gone", server.request());
    checker.onResult([&](const CreditsCheck&) { ++results; });
    Task<bool> t = checker.check("music_credits");
  }
  // The checker ended with the block above, but the server still holds its open reply. Completing
  // it now must not reach the callback.
  server.answer(0, answerOf(true, R"({"check":{"credits":1}})"));
  EXPECT_EQ(results, 0);
}

// The local back end's canned answer reads as a known, paid check.
TEST(CreditsCheck, CannedAnswerOfTheLocalBackEnd) {
  // The path starts at the source folder, so the test does not depend on the folder it is run
  // from.
  QFile f(QStringLiteral(TAVRIN_SOURCE_DIR "/tests/backend/data/credits/check.json"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  ApiResult r;
  r.success = true;
  r.code = 10000;
  r.data = QJsonDocument::fromJson(f.readAll()).object();
  const CreditsCheck c = readCreditsAnswer(r);
  EXPECT_TRUE(c.known);
  EXPECT_EQ(c.config.credits, 20);
  EXPECT_EQ(c.config.total_credits, "150");
}

// Taking a ticket makes the one before it stale. invalidate makes the newest stale too without
// giving out another, so an answer still on its way can be dropped when nothing new is asked.
TEST(CreditsCheck, LatestOnlyTickets) {
  LatestOnly latest;
  const auto a = latest.take();
  const auto b = latest.take();
  EXPECT_FALSE(latest.isLatest(a));
  EXPECT_TRUE(latest.isLatest(b));
  latest.invalidate();
  EXPECT_FALSE(latest.isLatest(b));
}

}  // namespace
