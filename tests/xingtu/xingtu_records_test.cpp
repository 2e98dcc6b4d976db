// The filter text the task list sends, and what bad answers of the four Xingtu calls give.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include "app/features/xingtu/xingtu_logic.h"
#include "app/features/xingtu/xingtu_task_detail_logic.h"
#include "app/widgets/lists/refresh_list.h"
#include "xingtu_fixture.h"

namespace xingtutest {
namespace {

using localbackend::Reply;

// Makes one filter field with an option for each value. The option's name is the value in upper
// case ("a" is named "A"), so a filter text built from names instead of values would not match the
// expected rows.
XingtuFilterFieldPtr field(const char* name, const char* type, QStringList values) {
  auto f = std::make_shared<XingtuFilterField>();
  f->field = QString::fromLatin1(name);
  f->type = QString::fromLatin1(type);
  for (const QString& v : values) {
    auto o = std::make_shared<XingtuFilterOption>();
    o->name = v.toUpper();
    o->value = v;
    f->choose.append(o);
  }
  return f;
}

// Each row taps options one by one and compares the whole JSON text. Values within a field follow
// the order of the taps: tapping b, then a gives ["b","a"]. Fields follow their order in
// state.filters: tapping industry before pay still puts pay first. A field with nothing on is left
// out, so no choice at all gives "[]".
TEST(XingtuFilterText, TapsGiveTheTextTheBackEndReads) {
  struct Row {
    const char* name;
    // The first number indexes state.filters (0 pay, 1 industry, 2 platform), the second that
    // field's choose list.
    std::vector<std::pair<int, int>> taps;  // (field, option)
    const char* text;
  };
  const Row rows[] = {
      {"nothing chosen", {}, "[]"},
      {"checkbox in the order chosen", {{1, 1}, {1, 0}}, R"([{"field":"industry","value":["b","a"]}])"},
      {"checkbox tapped twice is off", {{1, 0}, {1, 1}, {1, 0}}, R"([{"field":"industry","value":["b"]}])"},
      {"radio gives one text", {{0, 1}}, R"([{"field":"pay","value":"y"}])"},
      {"radio takes the later choice", {{0, 0}, {0, 1}}, R"([{"field":"pay","value":"y"}])"},
      {"radio tapped twice is empty", {{0, 1}, {0, 1}}, "[]"},
      {"fields in their order", {{1, 0}, {0, 0}}, R"([{"field":"pay","value":"x"},{"field":"industry","value":["a"]}])"},
      {"other types collect like checkbox", {{2, 0}}, R"([{"field":"platform","value":["p"]}])"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new logic and new options for each row, so no choice carries over from the row before.
    XingtuTaskListLogic logic;
    logic.state.filters = {field("pay", "radio", {"x", "y"}), field("industry", "checkbox", {"a", "b"}),
                           field("platform", "select", {"p"})};
    for (auto [f, o] : row.taps) logic.toggleFilterOption(logic.state.filters.at(f), logic.state.filters.at(f)->choose.at(o));
    EXPECT_EQ(logic.filterText().toStdString(), row.text);
    // A radio field never keeps more than one option on.
    int on = 0;
    // Rows that never tap pay, or tap it off again, sum to 0, hence at most one and not exactly
    // one.
    for (const auto& o : logic.state.filters.at(0)->choose) on += o->on.get();
    EXPECT_LE(on, 1);
  }
}

class XingtuBadInput : public XingtuFixture {};

// Each answer gets its own result, and none crashes.
TEST_F(XingtuBadInput, EachBadAnswerGetsItsResult) {
  XingtuTask known;
  known.xiaoshuo_id = QStringLiteral("k1");
  known.xiaoshuo_name = QStringLiteral("kept");
  // An unfinished JSON object; the page opened at the end has to cope with it.
  known.xiaoshuo_rules = QStringLiteral("{");
  auto goodTask = [](const char* id) { return QJsonObject{{"xiaoshuo_id", id}, {"xiaoshuo_name", "t"}}; };
  // The handler runs after serve has returned, so it holds its own copy of data.
  auto serve = [this](const char* path, QJsonValue data) {
    backend.on(path, [data](const localbackend::Request&) { return Reply::ok(data); });
  };
  {
    SCOPED_TRACE("a numeric field skips that task");
    // Bad entries stand between and after good ones. Of four entries two stay, and "b" at index 1
    // shows that reading goes on past the numeric id.
    QJsonArray list{goodTask("a"), QJsonObject{{"xiaoshuo_id", 7}}, goodTask("b")};
    list.append(QJsonObject{{"xiaoshuo_name", "x"}, {"commission_rate_text", 30}});
    serve("/tweetXiaoShuo/task", QJsonObject{{"list", list}});
    auto logic = std::make_shared<XingtuTaskListLogic>();
    const XingtuTaskPage page = waitFor(logic->fetchTasks());
    EXPECT_TRUE(page.ok);
    ASSERT_EQ(page.tasks.size(), 2);
    EXPECT_EQ(page.tasks.at(1).xiaoshuo_id, "b");
    EXPECT_EQ(logic->state.page, 2) << "a page that was read moves on";
  }
  {
    SCOPED_TRACE("labels that are no list skip that task");
    QJsonArray list{QJsonObject{{"xiaoshuo_id", "m"}, {"labels", "美食"}}, goodTask("n")};
    serve("/tweetXiaoShuo/myTask", QJsonObject{{"list", list}});
    auto logic = std::make_shared<XingtuTaskMineLogic>();
    const XingtuTaskPage page = waitFor(logic->fetchTasks());
    ASSERT_EQ(page.tasks.size(), 1);
    EXPECT_EQ(page.tasks.at(0).xiaoshuo_id, "n");
  }
  {
    SCOPED_TRACE("data that is no map keeps the page number");
    // An array stands where the object holding "list" belongs, so the whole page fails, not single
    // tasks. The page number stays 1, and the next fetch can ask for the same page again.
    serve("/tweetXiaoShuo/task", QJsonArray{1});
    auto logic = std::make_shared<XingtuTaskListLogic>();
    const XingtuTaskPage page = waitFor(logic->fetchTasks());
    EXPECT_FALSE(page.ok);
    EXPECT_TRUE(page.tasks.isEmpty());
    EXPECT_EQ(logic->state.page, 1);
    EXPECT_FALSE(logic->state.loading);
  }
  {
    SCOPED_TRACE("a detail that is no map keeps the task");
    serve("/tweetXiaoShuo/taskDetail", QJsonObject{{"detail", "k1"}});
    // One text among the works rejects the whole list, unlike the task lists above, where only the
    // bad entry is dropped.
    serve("/tweetXiaoShuo/myTweet", QJsonObject{{"list", QJsonArray{QJsonObject{{"works_id", "w"}}, "w2"}}});
    auto logic = std::make_shared<XingtuTaskDetailLogic>(known);
    // This work has an empty id on purpose. Taking over just "w" would also leave one work, so
    // only the id check below tells the two results apart.
    logic->state.works = {VideoWorksInfo()};
    waitFor(logic->loadData());
    EXPECT_EQ(logic->state.task.xiaoshuo_name, "kept");
    EXPECT_FALSE(logic->state.loading);
    ASSERT_EQ(logic->state.works.size(), 1) << "works that are no maps keep the works";
    EXPECT_TRUE(logic->state.works.at(0).works_id.isEmpty());
  }
  {
    SCOPED_TRACE("choose that is no list leaves the filters empty");
    // A single malformed field is enough to leave no filters at all.
    QJsonArray filter{QJsonObject{{"name", "a"}, {"type", "radio"}, {"choose", "x"}}};
    serve("/tweetXiaoShuo/filter", QJsonObject{{"filter", filter}});
    auto logic = std::make_shared<XingtuTaskListLogic>();
    waitFor(logic->fetchFilterConfig());
    EXPECT_TRUE(logic->state.filters.isEmpty());
    EXPECT_EQ(logic->filterText(), "[]");
  }
  // Rules that are no JSON: the page shows no sections (and no works: none came).
  backend.on("/tweetXiaoShuo/taskDetail", [](const localbackend::Request&) { return Reply::failure(12002, "x"); });
  backend.on("/tweetXiaoShuo/myTweet", [](const localbackend::Request&) { return Reply::ok(QJsonObject{{"list", QJsonArray()}}); });
  auto* page = open<XingtuTaskDetailPage>("/xingtuTaskDetail", {{"tast_info", QVariant::fromValue(known)}});
  ASSERT_TRUE(page);
  // Without this wait a missing card would prove nothing, since the page might not have handled
  // the failed detail call yet. That failure brings no new task, so the broken rules passed in
  // with the route are what the page has.
  ASSERT_TRUE(answered("/tweetXiaoShuo/taskDetail", 1));
  settle();
  EXPECT_EQ(page->sectionsCard(), nullptr);
}

}  // namespace
}  // namespace xingtutest
