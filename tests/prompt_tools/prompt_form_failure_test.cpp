// A writing tool's form that does not load: the tab says why (the service's message, or a
// generic one for an answer it cannot read) instead of a blank sheet and a grey button, and its
// retry button asks again, which shows the form once the back end answers it.
#include <QtTest/QTest>

#include <atomic>

#include "app/core/translations.h"
#include "app/widgets/forms/tool_form_fields.h"
#include "tests/prompt_tools/prompt_tools_fixture.h"

namespace prompttest {
namespace {

using localbackend::Reply;
using localbackend::Request;

class PromptFormFailureTest : public PromptToolsFixture {};

TEST_F(PromptFormFailureTest, AFormThatDidNotLoadSaysWhyAndOffersARetry) {
  struct Row {
    const char* id;
    QString shown;
  };
  const Row rows[] = {
      {"11", QStringLiteral("工具不存在")},        // a tool the server does not hold
      {"1203", QStringLiteral("工具不存在")},
      {"1204", tr_("global_server_error")},  // read, but no form in it
      {"1205", tr_("global_server_error")},  // a `list` that is no list
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    AiVideoTextPromptPage* page = openTool(r.id);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->failureText(), r.shown);
    EXPECT_TRUE(page->failureView()->isVisible());
    EXPECT_TRUE(clickable(page->retryButton()));
    EXPECT_FALSE(page->submitButton()->isVisible()) << "no grey button that never acts";
    EXPECT_EQ(page->formBlockCount(), 0);
    MiSheet::close(page);
    ASSERT_TRUE(sheetClosed());
  }
}

TEST_F(PromptFormFailureTest, RetryShowsTheFormOnceTheBackEndAnswers) {
  // The first answer refuses; every later one is the story tool's form.
  std::atomic<int> asked{0};
  backend.on("/toolCollection/info", [&asked](const Request&) {
    if (asked++ == 0) return Reply::failure(10500, "服务繁忙，请稍后再试");
    return Reply::ok(QJsonObject{
        {"list", QJsonArray{QJsonObject{{"item_id", "story"}, {"type", "text"}, {"name", "故事梗概"},
                                        {"placeholder", "请输入"}, {"default_value", "雨夜"}, {"max_length", "0"}}}}});
  });
  AiVideoTextPromptPage* page = openTool("12");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->failureText(), "服务繁忙，请稍后再试");
  ASSERT_TRUE(clickable(page->retryButton()));

  const int version = page->logic()->state.formVersion;
  QTest::mouseClick(page->retryButton(), Qt::LeftButton);
  // A second tap while the request is on its way asks nothing more.
  page->logic()->retryForm();
  ASSERT_TRUE(settleUntil([&] { return page->logic()->state.formVersion > version; }));
  settle();
  EXPECT_EQ(requestsTo("/toolCollection/info"), 2u);
  EXPECT_TRUE(page->failureText().isEmpty());
  EXPECT_FALSE(page->failureView()->isVisible());
  EXPECT_FALSE(page->retryButton()->isVisible());
  ASSERT_EQ(page->textFields().size(), 1);
  EXPECT_TRUE(page->submitButton()->isVisible());

  // The form works as any other: the example filled in, it can be sent.
  page->formArea()->findChildren<QAbstractButton*>("tool_detail_try_btn").value(0)->click();
  EXPECT_TRUE(clickable(page->submitButton()));
  backend.off("/toolCollection/info");
}

}  // namespace
}  // namespace prompttest
