/*
 * Answers the settings, template cards, models and prices of the "play_common_5" tool for tests.
 * No state is kept: the end of the request's type picks a variant, so one address can serve a
 * sound answer or a broken one. Control enters at answer(), which builds each reply from constants
 * and returns nullopt for what it does not handle. The credits_type codes tie the parts together:
 * the settings and the models hand them out, and "/credits/check" turns them into prices.
 */
#include "tests/backend/style5_studio.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace localbackend {

namespace {

// A prefix test, because the variant endings such as "_nokey" follow the tool's name.
bool isStyle5Type(const QString& type) { return type.startsWith(QLatin1String("play_common_5")); }

// Starts from the full settings and lets insert() replace members for a variant. No ending listed
// here is the tail of another, so at most one variant applies to a type.
QJsonObject style5Config(const QString& type) {
  QJsonObject c{{"type", type}, {"page", ""}, {"title", "多图合成"}, {"desc", "上传多张图片，选择模板生成新图"},
                {"credits_type", "play_common_5"}};
  // The use_* members are JSON carried as text inside the JSON answer, so the client has to parse
  // them a second time. Numbers in them are text too.
  c.insert("use_crop", R"({"crop":["3:4","1:1","4:3"],"size":{"min":"128"}})");
  c.insert("use_upload_tips", R"({"type":"full_clothes"})");
  c.insert("use_any_image", R"({"key":"cloth","name":"上传穿搭"})");
  c.insert("use_prompt", R"({"allow_edit":true,"max_words":"50"})");
  c.insert("use_image_max", "4");
  if (type.endsWith(QLatin1String("_nokey"))) c.insert("use_any_image", R"({"name":"上传衣服"})");
  if (type.endsWith(QLatin1String("_nowords"))) c.insert("use_prompt", R"({"allow_edit":true})");
  if (type.endsWith(QLatin1String("_nomin"))) c.insert("use_crop", R"({"crop":["1:1"],"size":{}})");
  // Breaks each member differently: "crop=1:1" and "{key:cloth}" do not parse, "[1,2]" parses but
  // is a list, and use_prompt parses with values of the wrong kind.
  if (type.endsWith(QLatin1String("_bad"))) {
    c.insert("use_crop", "crop=1:1");
    c.insert("use_upload_tips", "[1,2]");
    c.insert("use_any_image", "{key:cloth}");
    c.insert("use_prompt", R"({"allow_edit":"yes","max_words":"abc"})");
    c.insert("use_image_max", "abc");
  }
  // Members are emptied, not removed, so the client meets a present but blank setting.
  if (type.endsWith(QLatin1String("_one"))) {
    c.insert("use_crop", "");
    c.insert("use_upload_tips", "");
    c.insert("use_any_image", "");
    c.insert("use_prompt", R"({"allow_edit":false,"max_words":"50"})");
    c.insert("use_image_max", "1");
  }
  if (type.endsWith(QLatin1String("_free"))) c.insert("credits_type", "play_common_5_free");
  return c;
}

QJsonObject style5Template(const std::string& base, const QString& id, const char* name, const char* prompt,
                           int imageNum, const char* label) {
  // The base address must end with "/", as the path is appended directly. Both pictures are one
  // drawing in two sizes, 168 by 224 and 600 by 800, which both keep the 3:4 of img_size.
  const QString drawn = QString::fromStdString(base) + QStringLiteral("drawn/style5-%1.png").arg(id);
  return QJsonObject{{"template_id", id},
                     {"name", QString::fromUtf8(name)},
                     {"prompt", QString::fromUtf8(prompt)},
                     {"image_num", QString::number(imageNum)},
                     {"label", QString::fromUtf8(label)},
                     {"thumbnail", drawn + "?w=168&h=224"},
                     {"img_url", drawn + "?w=600&h=800"},
                     {"img_size", "3:4"}};
}

QJsonArray style5Groups(const QString& type, const std::string& base) {
  auto group = [](const char* id, const char* title, QJsonArray list) {
    return QJsonObject{{"class", QJsonObject{{"class_id", id}, {"class_title", QString::fromUtf8(title)}}}, {"list", list}};
  };
  QJsonArray groups{
      group("c1", "人像", {style5Template(base, "501", "写真", "精致人像写真，柔和光线", 1, "热门"),
                          style5Template(base, "502", "双人合照", "两人并肩站在海边，夕阳", 2, ""),
                          style5Template(base, "503", "全家福", "三人合影，温馨客厅", 3, "新")}),
      group("c2", "风景", {style5Template(base, "511", "雪山", "雪山下的湖泊，清晨薄雾", 1, ""),
                          style5Template(base, "512", "城市", "夜晚的城市天际线，霓虹", 2, "")}),
      group("c3", "创意", {style5Template(base, "521", "拼贴", "多张照片拼贴成海报", 3, "热门")})};
  if (type.endsWith(QLatin1String("_noclass")))
    groups.prepend(QJsonObject{{"list", QJsonArray{style5Template(base, "590", "无分类", "没有分类的模板", 1, "")}}});
  return groups;
}

QJsonObject style5Model(const char* id, const char* name, const char* desc, const char* maxImage, const char* credits) {
  return QJsonObject{{"model_id", id}, {"name", QString::fromUtf8(name)}, {"desc", QString::fromUtf8(desc)},
                     {"max_image", maxImage}, {"credits_type", credits}};
}

Reply style5Models(const QString& type) {
  // "/play/model" comes here whatever the type, so other tools get a successful answer with an
  // empty list, not a refusal.
  if (!isStyle5Type(type) || type.endsWith(QLatin1String("_nomodels"))) return Reply::ok(QJsonObject{{"gen_models", QJsonArray()}});
  if (type.endsWith(QLatin1String("_modelfail"))) return Reply::failure(10010, "模型列表获取失败");
  // Each credits_type here needs its own branch under "/credits/check" in answer(); a code without
  // one gets nullopt there.
  const QJsonArray models{style5Model("m3", "多图模型", "最多参考3张图片，细节丰富", "3", "play_common_5_m3"),
                          style5Model("m2", "双图模型", "最多参考2张图片", "2", "play_common_5_m2"),
                          style5Model("mx", "通用模型", "不限图片数量", "", "play_common_5_mx"),
                          style5Model("m0", "极速模型", "生成更快，免费体验", "0", "play_common_5_m0")};
  if (type.endsWith(QLatin1String("_modelmap"))) return Reply::ok(QJsonObject{{"gen_models", QJsonObject{{"m3", models[0]}}}});
  return Reply::ok(QJsonObject{{"gen_models", models}});
}

// The cost is a number but the balance is text. Without free uses credits_free is present as null,
// and with them the full cost is still given beside the one use left of three.
Reply style5Cost(qint64 credits, bool free = false) {
  QJsonObject check{{"credits", credits}, {"orig_credits", credits}, {"total_credits", "150"}};
  check.insert("credits_free", free ? QJsonValue(QJsonObject{{"free_times", 3}, {"left_times", 1}}) : QJsonValue());
  return Reply::ok(QJsonObject{{"check", check}, {"credits", "150"}});
}

}  // namespace

QString Style5Studio::title() { return style5Config(QStringLiteral("play_common_5")).value("title").toString(); }

// Names only the path answered for every type. The other paths in answer() depend on the body, so
// a path alone cannot tell whether they belong here.
bool Style5Studio::isStyle5Path(const std::string& path) { return path == "/play/model"; }

std::optional<Reply> Style5Studio::answer(const Request& r, const std::string& base) {
  const QJsonObject body = r.bodyObject();
  const QString type = body.value("type").toString();
  if (r.path == "/play/model") return style5Models(type);
  if (r.path == "/play/tweet" && isStyle5Type(type)) return Reply::ok(QJsonObject{{"tweet", style5Config(type)}});
  if (r.path == "/play/template" && isStyle5Type(type))
    return Reply::ok(QJsonObject{{"template", style5Groups(type, base)}});
  // The price goes by credits_type alone and ignores type. An unknown code falls through to
  // nullopt.
  if (r.path == "/credits/check") {
    const QString credits = body.value("credits_type").toString();
    if (credits == QLatin1String("play_common_5")) return style5Cost(10);
    if (credits == QLatin1String("play_common_5_m3")) return style5Cost(30);
    if (credits == QLatin1String("play_common_5_m2")) return style5Cost(20);
    if (credits == QLatin1String("play_common_5_mx")) return style5Cost(15);
    if (credits == QLatin1String("play_common_5_m0")) return style5Cost(0);
    if (credits == QLatin1String("play_common_5_free")) return style5Cost(10, true);
  }
  return std::nullopt;
}

}  // namespace localbackend
