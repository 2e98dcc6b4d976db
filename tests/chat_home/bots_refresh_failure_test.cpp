// A pull-down of a bots category whose answer fails says so ("刷新失败"), not "刷新完成"; an
// answered one, even an empty category, says it is done.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "app/core/registry.h"
#include "app/features/chat/bots_logic.h"
#include "app/features/chat/bots_page.h"
#include "app/widgets/lists/refresh_list.h"
#include "tests/chat_home/chat_home_fixture.h"
#include "tests/support/local_client.h"

using namespace chathome;
using localbackend::Reply;
using localbackend::Request;

namespace {

class BotsRefreshFailureTest : public ChatHomeFixture {
 protected:
  // Null until the home page is up, and botsLogic likewise until it is registered, so waits must
  // test for that first.
  BotsPage* bots() const { return home() ? home()->botsPage() : nullptr; }
  std::shared_ptr<BotsLogic> botsLogic() const { return registry().tryFind<BotsLogic>(); }
};

TEST_F(BotsRefreshFailureTest, AFailedPullDownSaysItFailed) {
  openHome(QVariantMap{{"module_info", QVariant::fromValue(moduleOf("chat_bot"))}});
  // Starting from six bots, the first step's count of 0 shows that a failed pull-down empties the
  // category.
  ASSERT_TRUE(pumpUntil([&] { return botsLogic() && botsLogic()->botsOf("1").size() == 6; }, 5000));
  settle(32);
  RefreshList* list = bots()->listOf("1");
  ASSERT_NE(list, nullptr);

  // said is the header's text after the pull and bots the size of category "1". An answer that
  // succeeds but whose list is the number 5 counts as failed; an empty array counts as done.
  struct Step {
    const char* name;
    std::function<Reply()> answer;
    const char* said;
    int bots;
  };
  const Step steps[] = {
      {"refused", [] { return Reply::failure(10500, "服务繁忙，请稍后再试"); }, "刷新失败", 0},
      {"unreadable", [] { return Reply::ok(QJsonObject{{"list", 5}}); }, "刷新失败", 0},
      {"an empty category", [] { return Reply::ok(QJsonObject{{"list", QJsonArray{}}}); }, "刷新完成", 0},
      {"answered", [] { return Reply::ok(QJsonObject{{"list", QJsonArray{QJsonObject{{"bot_id", "77"}, {"title", "新助手"}}}}}); },
       "刷新完成", 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    backend_.on(kList, [answer = s.answer](const Request&) { return answer(); });
    QString said;
    ASSERT_NO_FATAL_FAILURE(testsupport::pullToRefresh(*list, clock_, &said));
    EXPECT_EQ(said, QString::fromUtf8(s.said));
    EXPECT_EQ(botsLogic()->botsOf("1").size(), s.bots);
    // Waits until the finished header's showing time has passed, so the next pull starts from a
    // resting list.
    settle(RefreshList::kCompletedShowMs + 100);
  }
  // Takes the last step's handler off the path again.
  backend_.off(kList);
}

}  // namespace
