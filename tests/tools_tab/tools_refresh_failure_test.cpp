// A pull-down of a tools category whose answer fails says so ("刷新失败"), not "刷新完成"; the
// next one that is answered says it is done.

#include <QtCore/QJsonObject>

#include "app/widgets/lists/refresh_list.h"
#include "tests/tools_tab/tools_fixture.h"
#include "tests/support/local_client.h"

namespace {

using localbackend::Reply;
using localbackend::Request;

class ToolsRefreshFailureTest : public ToolsFixture {
 protected:
  // The header's result once the list's answers are in.
  QString pullDown(RefreshList* list, size_t answers) {
    QString said;
    EXPECT_NO_FATAL_FAILURE(testsupport::pullToRefresh(*list, clock_, &said, 5000, [&] { answered(kList, answers); }));
    return said;
  }
};

TEST_F(ToolsRefreshFailureTest, AFailedPullDownSaysItFailed) {
  openTab();
  RefreshList* list = page()->listOf("1");
  ASSERT_TRUE(list);
  const size_t before = lists().size();

  struct Step {
    const char* name;
    std::function<Reply()> answer;  // none: the built-in one
    const char* said;
  };
  const Step steps[] = {
      {"refused", [] { return Reply::failure(10500, "服务繁忙，请稍后再试"); }, "刷新失败"},
      {"unreadable", [] { return Reply::ok(QJsonObject{{"list", "不是列表"}}); }, "刷新失败"},
      {"answered", nullptr, "刷新完成"},
  };
  size_t answers = before;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.answer)
      backend_.on(kList, [answer = s.answer](const Request&) { return answer(); });
    else
      backend_.off(kList);
    EXPECT_EQ(pullDown(list, ++answers), QString::fromUtf8(s.said));
    settle(RefreshList::kCompletedShowMs + 100);
    EXPECT_EQ(list->headerState(), RefreshHeaderState::idle);
  }
}

}  // namespace
