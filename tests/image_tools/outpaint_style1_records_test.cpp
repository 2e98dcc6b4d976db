// The outpaint and style-1 records against bad answers: ratio lists that keep their good
// entries, the ratio answer's effect on the chosen stop, and template aspects that never
// divide by zero.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "app/backend/api_result.h"
#include "app/core/log.h"
#include "app/features/image_tools/outpaint_logic.h"
#include "app/features/image_tools/play_api.h"
#include "app/features/image_tools/style1_logic.h"
#include "app/state/play_records.h"

namespace {

// Wraps any JSON value as a successful answer (code 10000), so a case can put a text, an object or
// nothing readable where the ratio list belongs.
ApiResult answerOf(const QJsonValue& ratios) {
  ApiResult a;
  a.success = true;
  a.code = 10000;
  a.data = QJsonObject{{"outpaint_ratio", ratios}};
  return a;
}

// The value and the mark are taken as QJsonValue so that a case can give them the wrong type. A
// mark of 0, the default here, means the stop is not the chosen one.
QJsonObject ratio(const char* name, QJsonValue value, QJsonValue def = 0) {
  return QJsonObject{{"name", name}, {"outpaint_ratio", value}, {"default", def}};
}

// Adds the bool from startsWith for each captured line, so the result is the number of matching
// lines. The tests use it to tell one logged problem per bad entry from one for the whole list.
int linesStartingWith(const LogCapture& logs, const char* prefix) {
  int n = 0;
  for (const QString& line : logs.lines()) n += line.startsWith(QString::fromUtf8(prefix));
  return n;
}

TEST(OutpaintRecords, BadRatioEntriesAreSkippedAndLoggedTheRestRead) {
  struct Case {
    const char* what;
    QJsonValue list;
    // std::nullopt and an empty list differ: the first says the answer held no list, the second
    // would say it held one with nothing usable in it.
    std::optional<QList<int>> values;  // none: no list read
    int logged;
  };
  // Only the bad entry is lost. With "150" as text beside 200, the text is dropped with one logged
  // line and the result is {200}. When the list itself has the wrong type there is one line and no
  // result.
  const Case cases[] = {
      {"a decimal is cut to its whole part", QJsonArray{ratio("a", 150.7)}, QList<int>{150}, 0},
      {"missing value and name read 100 and empty", QJsonArray{QJsonObject{{"default", 1}}}, QList<int>{100}, 0},
      {"a ratio as text is skipped", QJsonArray{ratio("a", "150"), ratio("b", 200)}, QList<int>{200}, 1},
      {"a default as text is skipped", QJsonArray{ratio("a", 125, "1"), ratio("b", 150)}, QList<int>{150}, 1},
      {"an entry that is no object is skipped", QJsonArray{7, ratio("b", 150)}, QList<int>{150}, 1},
      {"a list that is no list reads nothing", QJsonObject{{"x", 1}}, std::nullopt, 1},
      {"a text in place of the list reads nothing", QJsonValue("125,150"), std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each case keeps the lines of earlier cases out of the count below.
    LogCapture logs;
    const std::optional<QList<OutpaintRatio>> read = readOutpaintRatios(answerOf(c.list));
    // Must stay an ASSERT: the body under it dereferences *c.values, which is only there when both
    // sides agree.
    ASSERT_EQ(read.has_value(), c.values.has_value());
    if (read) {
      QList<int> values;
      for (const OutpaintRatio& r : *read) values << r.outpaint_ratio;
      EXPECT_EQ(values, *c.values);
    }
    EXPECT_EQ(linesStartingWith(logs, "AI扩图 _fetchData error "), c.logged) << logs.lines().join('\n').toStdString();
  }
  // An empty object gives the defaults, and toJson writes all three keys even though none was
  // read.
  const OutpaintRatio unnamed = OutpaintRatio::fromJson({});
  EXPECT_EQ(unnamed.name, "");
  EXPECT_EQ(unnamed.toJson(), (QJsonObject{{"name", ""}, {"outpaint_ratio", 100}, {"default", 0}}));
}

TEST(OutpaintRecords, TheRatioAnswerSetsTheChosenStop) {
  struct Case {
    const char* what;
    ApiResult answer;
    int index;
    int value;
    int count;
  };
  ApiResult failed;
  failed.code = 10010;
  failed.message = QStringLiteral("扩图配置获取失败");
  const QJsonArray three{ratio("a", 125), ratio("b", 150, 1), ratio("c", 200)};
  // The starting state is index 2 with ratio 100. With marks 0, 1, 0 on 125, 150, 200 the second
  // wins, giving index 1 and 150. An empty list still moves the index to 0, while a failed answer
  // or a missing list leaves it at 2.
  const Case cases[] = {
      {"the second is marked", answerOf(three), 1, 150, 3},
      {"none is marked: the first", answerOf(QJsonArray{ratio("a", 125), ratio("b", 150)}), 0, 125, 2},
      {"an empty list: the first stop, the value kept", answerOf(QJsonArray{}), 0, 100, 0},
      {"a failure keeps the starting stop", failed, 2, 100, 0},
      {"no list keeps the starting stop", answerOf(QJsonValue()), 2, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh logic, because the last rows check values that applyRatios must
    // leave as they started.
    auto logic = std::make_shared<AiToolOutPaintLogic>();
    logic->applyRatios(c.answer);
    EXPECT_EQ(logic->state.ratioIndex.get(), c.index);
    EXPECT_EQ(logic->state.outpaintRatio.get(), c.value);
    EXPECT_EQ(logic->state.ratios.size(), c.count);
  }
}

TEST(OutpaintRecords, PostDataKeysAndOrder) {
  OutpaintPostData d;
  d.type = QStringLiteral("play_outpaint");
  EXPECT_EQ(OutpaintPostData::keys(),
            (QStringList{"type", "image_url", "image_width", "image_height", "outpaint_ratio"}));
  const QJsonObject o = d.toJson();
  EXPECT_EQ(o.size(), 5);
  // A missing key reads as undefined, not as a string, so this also proves that each key is
  // present. With the size of 5 above, nothing else can be in the body.
  for (const QString& key : OutpaintPostData::keys()) EXPECT_TRUE(o.value(key).isString()) << key.toStdString();
}

TEST(Style1Records, CardSizesFollowTheFirstTemplatesAspect) {
  struct Case {
    const char* imgSize;
    QSizeF available;
    QSizeF card;
  };
  // The card is the largest one of that aspect inside the area. At 3:4, a width of 600 needs a
  // height of 800: it fits in 1000, but not in 700, so there the height leads and the width is 700
  // * 3 / 4 = 525. The square fallback takes the shorter side, 600.
  const Case cases[] = {
      {"3:4", {600, 1000}, {600, 800}},
      {"3:4", {600, 700}, {525, 700}},
      {"16:9", {800, 800}, {800, 450}},
      // No colon, a zero or negative side, an unreadable number: square.
      {"34", {600, 700}, {600, 600}},
      {"0:4", {600, 700}, {600, 600}},
      {"3:0", {600, 700}, {600, 600}},
      {"-3:4", {600, 700}, {600, 600}},
      {":", {600, 700}, {600, 600}},
      {"abc", {600, 700}, {600, 600}},
      {"a:b", {600, 700}, {600, 600}},
      {"", {600, 700}, {600, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.imgSize);
    const QSizeF card = style1CardSize(c.available, QString::fromUtf8(c.imgSize));
    EXPECT_NEAR(card.width(), c.card.width(), 0.01);
    EXPECT_NEAR(card.height(), c.card.height(), 0.01);
  }
  LogCapture logs;
  style1CardSize({600, 1000}, QStringLiteral("3:4"));
  EXPECT_TRUE(logs.contains(QStringLiteral("aspect: ")));
}

TEST(Style1Records, TemplatesWithNumbersForTextsAreSkipped) {
  ApiResult a;
  a.success = true;
  a.code = 10000;
  // The first entry has a number as its id and the second a number as its picture address. Either
  // one is enough to drop the whole entry, so only "53" is left.
  a.data = QJsonObject{{"template", QJsonArray{QJsonObject{{"template_id", 51}, {"img_size", "3:4"}},
                                               QJsonObject{{"template_id", "52"}, {"img_url", 7}},
                                               QJsonObject{{"template_id", "53"}, {"img_size", "3:4"}}}}};
  LogCapture logs;
  const QList<PlayTemplate> read = readPlayTemplates(a);
  ASSERT_EQ(read.size(), 1);
  EXPECT_EQ(read[0].template_id, "53");
  EXPECT_EQ(linesStartingWith(logs, "AI工具 获取模板 - 一级 error "), 2);
}

TEST(Style1Records, RenewTemplateIdChoosesTheCardAndAnEmptyListLeavesTheChoice) {
  auto one = [](const char* id) {
    PlayTemplate t;
    t.template_id = QString::fromLatin1(id);
    t.prompt = QStringLiteral("p") + t.template_id;
    return t;
  };
  struct Case {
    const char* renewId;  // nullptr: no renew data
    int index;
  };
  // The renew id is looked up in the list 51, 52, 53: "53" gives index 2, while "99" is not there
  // and falls back to the first card, as with no renew data.
  for (const Case& c : {Case{nullptr, 0}, Case{"52", 1}, Case{"53", 2}, Case{"99", 0}}) {
    SCOPED_TRACE(c.renewId ? c.renewId : "none");
    auto logic = std::make_shared<AiToolStyle1Logic>();
    if (c.renewId) {
      PlayPostData renew;
      renew.template_id = QString::fromLatin1(c.renewId);
      logic->state.renewData = renew;
    }
    logic->applyTemplates({one("51"), one("52"), one("53")});
    EXPECT_EQ(logic->state.selectedIndex, c.index);
    EXPECT_EQ(logic->state.selectedTemplate.template_id, logic->state.templates[c.index].template_id);
    // Moves to the second card before the empty list arrives, so that a reset to the first
    // template would show.
    logic->selectIndex(1);
    EXPECT_EQ(logic->state.selectedTemplate.template_id, "52");
    logic->applyTemplates({});
    EXPECT_EQ(logic->state.selectedTemplate.template_id, "52") << "an empty list leaves the choice";
  }
}

}  // namespace
