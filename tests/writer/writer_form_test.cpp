// The tool form's values and submit state, the chip width and the generation page's tag.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <memory>

#include "app/backend/api_result.h"
#include "app/core/log.h"
#include "app/core/units.h"
#include "app/features/tools/ai_writer_entry_logic.h"
#include "app/features/tools/tools_generate_logic.h"
#include "tests/backend/local_backend.h"
#include "tests/backend_client/test_support.h"
#include "tests/support/local_client.h"

namespace {

// Each test gets its own backend, connected without a login, and a new logic object. Forms are
// passed straight to applyForm, so no test here has to wait for a form to be fetched.
class WriterFormTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(testsupport::connectClient(backend_, testsupport::Login::none)); }
  void TearDown() override { testsupport::disconnectClient(backend_); }

  // Wraps the fields as a successful form answer, with the list and the tool's title side by side.
  static ApiResult form(QJsonArray list) {
    ApiResult r;
    r.success = true;
    r.code = 10000;
    r.data = QJsonObject{{"list", list}, {"tool", QJsonObject{{"title", "T"}}}};
    return r;
  }
  // The default is empty, so the choice starts unanswered and blocks sending. The tests choose
  // "B", the value of its one option.
  static QJsonObject choice(const char* id) {
    return QJsonObject{{"item_id", id}, {"type", "radio"}, {"name", id}, {"default_value", ""},
                       {"options", QJsonObject{{"A", "B"}}}};
  }

  localbackend::LocalBackend backend_;
  FakeSecureStorage secure_;
  std::shared_ptr<AiWriterEntryLogic> logic_ = std::make_shared<AiWriterEntryLogic>();
};

TEST_F(WriterFormTest, EmptyChoicesDisableSubmitUntilBothAreChosen) {
  ToolInfo tool;
  tool.tool_id = "1";
  logic_->state.tool_info = tool;
  logic_->applyForm(form(QJsonArray{choice("x"), choice("y")}));
  EXPECT_FALSE(logic_->state.submitEnabled.get()) << "an empty form is never sendable";
  // The second field is answered first on purpose, so that the order check below can tell form
  // order from the order of answering.
  logic_->field("y", false).value->set("B");
  // Called by hand after each change, so the flag is worked out from the values as they are now.
  // One answered choice of two is not enough.
  logic_->checkSubmitEnabled();
  EXPECT_FALSE(logic_->state.submitEnabled.get());
  logic_->field("x", false).value->set("B");
  logic_->checkSubmitEnabled();
  EXPECT_TRUE(logic_->state.submitEnabled.get());
  const QJsonArray sent = logic_->collectFormValues();
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[0].toObject().value("item_id").toString(), "x") << "form order, not choice order";
  EXPECT_EQ(sent[1].toObject().value("value").toString(), "B");
}

TEST_F(WriterFormTest, StoredValuesOnlyForTheSameTool) {
  struct Case {
    const char* name;
    const char* storedTool;
    const char* want;
  };
  const Case cases[] = {{"same tool", "1", "stored"}, {"other tool", "2", "default"}};
  for (const Case& c : cases) {
    // A new object for each case, so a value filled in by the first cannot reach the second.
    auto logic = std::make_shared<AiWriterEntryLogic>();
    ToolInfo tool;
    tool.tool_id = "1";
    ToolHistoryItem stored;
    stored.tool_id = c.storedTool;
    stored.form_info = {{{"item_id", "t"}, {"name", "n"}, {"value", "stored"}}};
    logic->state.tool_info = tool;
    // Both the tool and the stored item are set before applyForm, which compares their ids while
    // filling the fields. With ids "1" and "2" the stored text is ignored and the form's default
    // is used.
    logic->state.page_info = stored;
    logic->applyForm(form(QJsonArray{QJsonObject{{"item_id", "t"}, {"type", "input"}, {"default_value", "default"}}}));
    EXPECT_EQ(logic->field("t", true).value->get(), c.want) << c.name;
  }
}

TEST_F(WriterFormTest, ClearedFieldStaysEmptyAcrossRebuilds) {
  ToolInfo tool;
  tool.tool_id = "1";
  logic_->state.tool_info = tool;
  logic_->applyForm(form(QJsonArray{QJsonObject{{"item_id", "t"}, {"type", "text"}, {"default_value", "d"}}}));
  // Clearing also empties the item's default, not just the text shown. If "d" stayed there,
  // building the fields again from the items would bring it back. The emptied field also blocks
  // sending.
  logic_->clearField("t");
  EXPECT_TRUE(logic_->state.formItems.at(0).default_value.isEmpty());
  EXPECT_FALSE(logic_->state.submitEnabled.get());
}

TEST_F(WriterFormTest, AFormOfTensOfThousandsOfFieldsKeepsItsFirstPart) {
  ToolInfo tool;
  tool.tool_id = "1";
  logic_->state.tool_info = tool;
  QJsonArray list;
  // The ids count up from f0, so the last one kept shows that the front of the form survived: with
  // a bound of 100 it is f99.
  for (int i = 0; i < 46979; ++i)
    list.append(QJsonObject{{"item_id", QStringLiteral("f%1").arg(i)}, {"type", "input"}, {"default_value", "v"}});
  LogCapture logs;
  logic_->applyForm(form(list));
  ASSERT_EQ(logic_->state.formItems.size(), AiWriterEntryLogic::kMaxFormItems);
  EXPECT_EQ(logic_->state.formItems.last().item_id, QStringLiteral("f%1").arg(AiWriterEntryLogic::kMaxFormItems - 1));
  EXPECT_TRUE(logs.contains(QStringLiteral("AiWriterEntryPage shows the first 100 of 46979")));
  // What is sent is what is shown.
  EXPECT_TRUE(logic_->state.submitEnabled.get());
  // Dropped fields are not sent, so the user never submits values that were not on the screen.
  EXPECT_EQ(logic_->collectFormValues().size(), AiWriterEntryLogic::kMaxFormItems);

  // A form within the bound keeps every field and logs no cut.
  LogCapture small;
  // Applied to the same logic after the long form, so a count of 2 also shows that new fields
  // replace the old ones and are not added to them.
  logic_->applyForm(form(QJsonArray{choice("x"), choice("y")}));
  EXPECT_EQ(logic_->state.formItems.size(), 2);
  EXPECT_FALSE(small.contains(QStringLiteral("shows the first")));
}

TEST(WriterLayout, SixChipsBesideTheSideBar) {
  // Widths depend on the global scale, so it is set to 1 to make the expected pixels plain
  // numbers.
  Units::setScale(1.0);
  // The result agrees with six chips and five gaps of 10 in what the side bar leaves: 1600 - 127 -
  // 80 - 50 = 1343, and a sixth of that, cut to whole pixels, is 223.
  EXPECT_EQ(AiWriterEntryLogic::chipWidth(1600, true, 126 + 1), 223);
  // Without the side bar its width of 127 is not taken off, and four chips share the row: 1490 / 4
  // is cut to 372.
  EXPECT_EQ(AiWriterEntryLogic::chipWidth(1600, false, 127), (1600 - 80 - 30) / 4);
}

TEST(WriterLayout, GenerationTags) {
  ToolHistoryItem tool12;
  tool12.tool_id = "12";
  // The side that is missing is written as 0, so the tag keeps both parts: the first call has only
  // the 88, the second only the tool's 12.
  EXPECT_EQ(generateTagFor(QString("88"), std::nullopt), "#super-writer-g-l:88-t:0");
  EXPECT_EQ(generateTagFor(std::nullopt, tool12), "#super-writer-g-l:0-t:12");
}

}  // namespace
