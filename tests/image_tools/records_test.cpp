// The image-tool records and the readers of the configuration answers: defaults, the JSON
// texts inside a tool's settings, and lists that keep their good entries.

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "app/backend/api_result.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/features/image_tools/play_api.h"
#include "app/state/play_records.h"

namespace {

// Takes the whole data object, so a case can leave out the expected key or give it the wrong type.
ApiResult okAnswer(const QJsonObject& data) {
  ApiResult a;
  a.success = true;
  a.code = 10000;
  a.data = data;
  return a;
}

TEST(PlayRecords, TemplateAndGroupDefaults) {
  // Only template_id is given, so the other fields show their defaults: image_num is the text "1",
  // ratio a number.
  const PlayTemplate plain = PlayTemplate::fromJson({{"template_id", "7"}});
  EXPECT_EQ(plain.image_num, "1");
  EXPECT_EQ(plain.ratio, 0);
  EXPECT_EQ(PlayTemplate::fromJson({{"ratio", 1}}).ratio, 1.0);
  // A null counts like a missing key: the default is used and nothing is thrown.
  EXPECT_EQ(PlayTemplate::fromJson({{"ratio", QJsonValue::Null}, {"image_num", QJsonValue::Null}}).image_num, "1");
  // Fields that were never set are written too, so the number of keys does not depend on the
  // input.
  EXPECT_EQ(plain.toJson().size(), 19);

  // A group may lack its class or its list. The class is optional and stays unset, while a missing
  // list becomes an empty one.
  const PlayTemplateGroup noClass = PlayTemplateGroup::fromJson({{"list", QJsonArray{QJsonObject{{"template_id", "1"}}}}});
  EXPECT_FALSE(noClass.klass.has_value());
  ASSERT_EQ(noClass.list.size(), 1);
  EXPECT_EQ(noClass.list[0].template_id, "1");
  const PlayTemplateGroup noList = PlayTemplateGroup::fromJson({{"class", QJsonObject{{"class_id", "c"}}}});
  EXPECT_TRUE(noList.list.isEmpty());
  EXPECT_EQ(noList.klass->class_id, "c");

  const OutpaintRatio ratio = OutpaintRatio::fromJson({{"name", "2x"}});
  EXPECT_EQ(ratio.outpaint_ratio, 100);
  EXPECT_EQ(ratio.default_, 0);
  EXPECT_EQ(PlayToolConfig::fromJson({}).use_image_max, "0");
}

TEST(PlayRecords, PostDataWritesNineKeysAndCarriesWorkParamsAsText) {
  // Nothing was read, yet all nine keys are written, with image_urls as an empty list and not
  // null.
  const QJsonObject empty = PlayPostData::fromJson({}).toJson();
  EXPECT_EQ(empty.keys().size(), 9);
  EXPECT_EQ(empty.value("image_urls").toArray(), QJsonArray());
  EXPECT_EQ(empty.value("any_input").toString(), "");

  const PlayPostData renew = PlayPostData::fromWorkParams(
      {{"any_input", QJsonArray{QJsonObject{{"replace_prompt", "猫"}}}}, {"any_image", "a"}, {"model_id", "m1"}});
  // A list in the work's parameters is turned into JSON text. It is parsed again here so that the
  // spacing of that text does not matter.
  EXPECT_EQ(json::parse(renew.any_input.toUtf8())->toArray(), (QJsonArray{QJsonObject{{"replace_prompt", "猫"}}}));
  EXPECT_EQ(renew.any_image, "a") << "a text stays as it is";
  EXPECT_EQ(renew.model_id, "m1");
  // A record read on its own throws on a number under a text key; the list readers tested below
  // skip such an entry and log it instead.
  EXPECT_THROW(PlayPostData::fromJson({{"template_id", 5}}), JsonTypeError);
}

TEST(PlayRecords, UseCropTable) {
  struct Row {
    const char* name;
    const char* useCrop;
    QStringList ratios;
    int minSide;
    bool logged;
  };
  // The smallest side must be a text: "512" gives 512, and "abc" gives 0 without a problem. The
  // number 512 also gives 0, but is reported. A bad size leaves the crop ratios readable, while a
  // text that is not JSON loses both.
  const Row rows[] = {
      {"two ratios and a side", R"({"crop":["1:1","3:4"],"size":{"min":"512"}})", {"1:1", "3:4"}, 512, false},
      {"min not a number", R"({"size":{"min":"abc"}})", {}, 0, false},
      {"no crop: no sheet", R"({"size":{"min":"64"}})", {}, 64, false},
      {"size as a list is ignored", R"({"crop":["1:1"],"size":[{"min":"512"}]})", {"1:1"}, 0, true},
      {"not JSON", "{crop", {}, 0, true},
      {"min as a number", R"({"size":{"min":512}})", {}, 0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Fresh for each row, so a problem from an earlier row cannot count for this one.
    QString problem;
    const ToolCropSettings s = readUseCrop(QString::fromUtf8(r.useCrop), &problem);
    EXPECT_EQ(s.cropRatios, r.ratios);
    EXPECT_EQ(s.minImageSide, r.minSide);
    EXPECT_EQ(!problem.isEmpty(), r.logged) << problem.toStdString();
  }
}

TEST(PlayAnswers, ConfigurationAndListReading) {
  // A list where one configuration object is expected gives no result, the same as a missing key.
  EXPECT_FALSE(readPlayToolConfig(okAnswer({{"tweet", QJsonArray{QJsonObject{{"type", "x"}}}}})));
  EXPECT_FALSE(readPlayToolConfig(okAnswer({})));
  EXPECT_EQ(readPlayToolConfig(okAnswer({{"tweet", QJsonObject{{"type", "play_remove_bg"}}}}))->type, "play_remove_bg");
  EXPECT_TRUE(readPlayTemplates(okAnswer({{"template", QJsonObject{{"template_id", "1"}}}})).isEmpty());

  // Started after the calls above so that lines they may log are not counted.
  LogCapture logs;
  // One entry whose text key holds a number, one that is no object: both skipped, both logged.
  const QList<PlayTemplate> templates = readPlayTemplates(okAnswer(
      {{"template", QJsonArray{QJsonObject{{"template_id", "1"}}, QJsonObject{{"name", 3}}, "oops",
                               QJsonObject{{"template_id", "4"}}}}}));
  ASSERT_EQ(templates.size(), 2);
  EXPECT_EQ(templates[0].template_id, "1");
  EXPECT_EQ(templates[1].template_id, "4");
  int logged = 0;
  for (const QString& line : logs.lines()) logged += line.startsWith(QString::fromUtf8("AI工具 获取模板 - 一级 error "));
  EXPECT_EQ(logged, 2) << logs.lines().join('\n').toStdString();

  // The first group has a text where its class object belongs and is dropped. The second has no
  // class at all, which is allowed, so one group is left.
  const QList<PlayTemplateGroup> groups = readPlayTemplateGroups(
      okAnswer({{"template", QJsonArray{QJsonObject{{"class", "c"}}, QJsonObject{{"list", QJsonArray()}}}}}));
  EXPECT_EQ(groups.size(), 1);
  EXPECT_TRUE(logs.contains(QString::fromUtf8("AI工具 获取模板 - 二级 error ")));
}

}  // namespace
