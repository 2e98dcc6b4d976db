// A pull-down of the create tab whose banners or cards are refused says so ("刷新失败"), not
// "刷新完成", and keeps what it showed; answered, it says it is done.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <memory>

#include "app/features/inspiration/create_home_logic.h"
#include "app/features/inspiration/create_home_page.h"
#include "app/widgets/lists/refresh_list.h"
#include "tests/create_home/create_home_fixture.h"
#include "tests/support/local_client.h"

namespace {

using localbackend::Reply;
using localbackend::Request;

class CreateHomeRefreshFailureTest : public CreateHomeFixture {
 protected:
  void TearDown() override {
    page_.reset();
    flushDeletes();
    CreateHomeFixture::TearDown();
  }
  std::unique_ptr<CreateHomePage> page_;
};

TEST_F(CreateHomeRefreshFailureTest, AFailedPullDownSaysItFailed) {
  page_.reset(new CreateHomePage);
  page_->resize(1000, 800);
  page_->show();
  ASSERT_TRUE(pumpUntil([&] { return !page_->cards().isEmpty(); }, 10000));
  const qsizetype cards = page_->cards().size();
  RefreshList* list = page_->list();
  ASSERT_TRUE(list);

  struct Step {
    const char* name;
    const char* refused;  // the path answered with a refusal, or none
    const char* said;
  };
  const Step steps[] = {
      {"banners refused", "/tweet/fixed", "刷新失败"},
      {"cards refused", "/tweet/displayed", "刷新失败"},
      {"both answered", nullptr, "刷新完成"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    backend_.off("/tweet/fixed");
    backend_.off("/tweet/displayed");
    if (s.refused) backend_.on(s.refused, [](const Request&) { return Reply::failure(10500, "服务繁忙，请稍后再试"); });
    QString said;
    ASSERT_NO_FATAL_FAILURE(testsupport::pullToRefresh(*list, clock_, &said, 10000));
    EXPECT_EQ(said, QString::fromUtf8(s.said));
    EXPECT_EQ(page_->cards().size(), cards) << "what showed stays";
    settle(RefreshList::kCompletedShowMs + 100);
  }
}

}  // namespace
